// The areas built into the service. A static library drops an area's file
// that nothing names, so start installs them by name here.
#pragma once

class ServiceCore;

void installBuiltInAreas(ServiceCore& service);
