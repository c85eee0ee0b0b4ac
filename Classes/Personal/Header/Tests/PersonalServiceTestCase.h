// Moved to Classes/TestSupport/Personal; kept for the user card's test only.
#pragma once

#include "Classes/TestSupport/Personal/Header/PersonalServiceTestCase.h"
