// Hands the user's reading settings to the engine bridge. Apart from the
// delegate because the accounts and the bridge each name their own
// QVReadingStyleValue.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "Platform/Foundation/Header/NSString.h"

namespace app_reading {

struct ReadingSettingsSource {
  std::function<int32_t()> readingStyle;
  // Line gap, paragraph spacing and first-line indent of the current style.
  std::function<std::array<double, 3>()> readingStyleValue;
  std::function<Ref<NSString>()> bodyChFont;
  std::function<Ref<NSString>()> defaultChFont;
  std::function<double()> fontSize;
};

void InstallReadingSettings(ReadingSettingsSource source);

}  // namespace app_reading
