// What the reading themes, margins and page speeds ask of the user
// settings, which sit above this module: the account module installs the
// answers at start. Until then, or for an answer left empty: theme 0 (day),
// no margins, speed index 5, line gap 1, font size 0, and the Application
// Support folder's "UserData".
#pragma once

#include <cstdint>
#include <functional>

#include "Platform/Foundation/Header/NSString.h"
#include "Platform/Graphics/Header/UIImage.h"

struct QVReadingSettingsAnswers {
  std::function<uint32_t()> readingTheme;             // UserSettings::readingTheme
  std::function<bool()> isNightThemeInConfigFile;     // UserSettings::isNightThemeInConfigFile
  std::function<UIEdgeInsets()> readingEdgeInsets;    // UserSettings::getReadingEdgeInsets, points
  std::function<int64_t()> autoPageSpeedIndex;        // UserSettings::autoPageSpeedIndex
  std::function<double()> lineGap;                    // getReadingStyleValue().lineGap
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
  static double lineGap();
  static double fontSize();
  static Ref<NSString> globalUserDataDir();
};
