#include "Service/Core/Source/Areas.h"

#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ReportBugRoutes.h"

void installBuiltInAreas(ServiceCore& service) {
  AccountRoutes::install(service);
  ReportBugRoutes::install(service);
}
