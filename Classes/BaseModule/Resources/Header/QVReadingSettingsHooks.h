// What the reading themes, margins, page speeds and the books' reading
// style ask of the user settings, which sit above this module: the account
// module installs the answers at start. Until then, or for an answer left
// empty: theme 0 (day), no margins, speed index 5, style 5 (the book's own
// spacing) with line gap 1 and no spacing or indent, font size 0, no
// Chinese fonts, and the Application Support folder's "UserData".
#pragma once

#include <cstdint>
#include <functional>

#include "Platform/Foundation/Header/NSString.h"
#include "Platform/Graphics/Header/UIImage.h"

// A reading style's line gap, paragraph spacing and first-line indent.
struct QVReadingStyleValue {
  double lineGap = 1, paraSpacing = 0, firstLineIndent = 0;
};

struct QVReadingSettingsAnswers {
  std::function<uint32_t()> readingTheme;             // UserSettings::readingTheme
  std::function<bool()> isNightThemeInConfigFile;     // UserSettings::isNightThemeInConfigFile
  std::function<UIEdgeInsets()> readingEdgeInsets;    // UserSettings::getReadingEdgeInsets, points
  std::function<int64_t()> autoPageSpeedIndex;        // UserSettings::autoPageSpeedIndex
  std::function<int32_t()> readingStyle;              // UserSettings::readingStyle
  std::function<QVReadingStyleValue()> readingStyleValue;  // UserSettings::getReadingStyleValue
  std::function<Ref<NSString>()> bodyChFont;          // UserSettings::bodyChFont
  std::function<Ref<NSString>()> defaultChFont;       // UserSettings::defaultChFont
  std::function<double()> fontSize;                   // UserSettings::fontSize, device pixels
  std::function<Ref<NSString>()> globalUserDataDir;   // AccountManager::globalUserDataDir
};

class QVReadingSettingsHooks {
 public:
  QVReadingSettingsHooks() = delete;
  // Replaces every answer at once; callable from any thread.
  static void install(QVReadingSettingsAnswers answers);
  static void reset() { install({}); }

  static uint32_t readingTheme();
  static bool isNightThemeInConfigFile();
  static UIEdgeInsets readingEdgeInsets();
  static int64_t autoPageSpeedIndex();
  // 0 to 3 presets, 4 the user's own values, 5 the book's own spacing.
  static int32_t readingStyle();
  static QVReadingStyleValue readingStyleValue();
  static double lineGap();  // readingStyleValue().lineGap
  static Ref<NSString> bodyChFont();
  static Ref<NSString> defaultChFont();
  static double fontSize();
  static Ref<NSString> globalUserDataDir();
};
