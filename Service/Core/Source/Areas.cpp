#include "Service/Core/Source/Areas.h"

#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/StartImageRoutes.h"

void installBuiltInAreas(ServiceCore& service) {
  AccountRoutes::install(service);
  StartImageRoutes::install(service);
}
