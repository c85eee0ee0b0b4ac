#include "Service/Core/Source/Areas.h"

#include "Service/Core/Header/AccountRoutes.h"

void installBuiltInAreas(ServiceCore& service) { AccountRoutes::install(service); }
