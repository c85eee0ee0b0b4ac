#include "Service/Core/Source/Areas.h"

#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/BlockNode.h"
#include "Service/Core/Header/CloudShelfRoutes.h"
#include "Service/Core/Header/CommentRoutes.h"
#include "Service/Core/Header/CurrencyRoutes.h"
#include "Service/Core/Header/DiscoverRoutes.h"
#include "Service/Core/Header/DrvRoutes.h"
#include "Service/Core/Header/FontRoutes.h"
#include "Service/Core/Header/MessageRoutes.h"
#include "Service/Core/Header/MicroblogRoutes.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/PushRoutes.h"
#include "Service/Core/Header/ReadStatRoutes.h"
#include "Service/Core/Header/ReportBugRoutes.h"
#include "Service/Core/Header/SerialRoutes.h"
#include "Service/Core/Header/SocialRoutes.h"
#include "Service/Core/Header/StartImageRoutes.h"
#include "Service/Core/Header/StoreBookRoutes.h"
#include "Service/Core/Header/StorePageRoutes.h"
#include "Service/Core/Header/StoreSearchRoutes.h"
#include "Service/Core/Header/StoreTabRoutes.h"
#include "Service/Core/Header/SyncRoutes.h"
#include "Service/Core/Header/UserCardRoutes.h"
#include "Service/Core/Header/UserListRoutes.h"

void installBuiltInAreas(ServiceCore& service) {
  AccountRoutes::install(service);
  StartImageRoutes::install(service);
  ReportBugRoutes::install(service);
  SyncRoutes::install(service);
  PushRoutes::install(service);
  CommentRoutes::install(service);
  StoreSearchRoutes::install(service);
  StoreBookRoutes::install(service);
  PurchaseRoutes::install(service);
  CloudShelfRoutes::install(service);
  DrvRoutes::install(service);
  SerialRoutes::install(service);
  StorePageRoutes::install(service);
  CurrencyRoutes::install(service);
  DiscoverRoutes::install(service);
  BlockNode::install(service);
  FontRoutes::install(service);
  ReadStatRoutes::install(service);
  UserCardRoutes::install(service);
  StoreTabRoutes::install(service);
  MicroblogRoutes::install(service);
  MessageRoutes::install(service);
  SocialRoutes::install(service);
  UserListRoutes::install(service);
  DrvRoutes::installSpace(service);
  SocialRoutes::installStore(service);
  MessageRoutes::installStore(service);
}
