// The viewers' side of the reading view's hit tests lives with the viewers,
// so the image browsers can adopt it.
#pragma once

#include "Classes/Reader/Viewer/Header/ReadingPageHitTargets.h"
