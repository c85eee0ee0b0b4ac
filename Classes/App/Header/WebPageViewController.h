// The store's page screen is the web store's (Classes/Store); the personal
// menu that slides in from the left is the personal centre's.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Personal/Menu/Header/QVPersonalMenuViewController.h"
#include "Classes/Store/Header/WebPageViewController.h"
