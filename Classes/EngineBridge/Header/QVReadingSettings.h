// What the bridge reads of the user's reading settings. The accounts' user
// settings fill it at start; until then nothing is set and the reading style
// changes nothing.
#pragma once

#include <cstdint>
#include <functional>

#include "Platform/Foundation/Header/NSString.h"

struct QVReadingStyleValue {
  double lineGap = 0;
  double paraSpacing = 0;
  double firstLineIndent = 0;
};

struct QVReadingSettings {
  // 0 to 3 presets, 4 the user's own values, 5 the book's own spacing.
  std::function<int32_t()> readingStyle;
  // The current style's three values on this device.
  std::function<QVReadingStyleValue()> readingStyleValue;
  // The user's chosen Chinese body font, and the app's default one.
  std::function<Ref<NSString>()> bodyChFont;
  std::function<Ref<NSString>()> defaultChFont;
  // The user's reading font size (code blocks are drawn in it).
  std::function<double()> fontSize;

  static void install(QVReadingSettings settings);
  static QVReadingSettings current();
};
