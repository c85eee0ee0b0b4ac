// The common base of the display-list objects that a Pattern colour space
// names: tiling patterns and shadings.
#pragma once

#include "Engine/Pdf/Header/ISLGraphics.h"

class SLPattern : public ISLGraphics {};
