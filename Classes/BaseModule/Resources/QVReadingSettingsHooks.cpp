#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"

#include <memory>
#include <mutex>

#include "Platform/Foundation/Header/Sandbox.h"

namespace {

std::mutex g_mutex;
std::shared_ptr<const QVReadingSettingsAnswers> g_answers = std::make_shared<const QVReadingSettingsAnswers>();

// A snapshot, so an answer runs without the lock (the render queue asks too).
std::shared_ptr<const QVReadingSettingsAnswers> Answers() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_answers;
}

template <class T, class F>
T Ask(F QVReadingSettingsAnswers::*field, T fallback) {
  auto a = Answers();
  const F& fn = (*a).*field;
  return fn ? fn() : fallback;
}

}  // namespace

void QVReadingSettingsHooks::install(QVReadingSettingsAnswers answers) {
  auto next = std::make_shared<const QVReadingSettingsAnswers>(std::move(answers));
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answers = std::move(next);
}

uint32_t QVReadingSettingsHooks::readingTheme() {
  return Ask<uint32_t>(&QVReadingSettingsAnswers::readingTheme, 0u);
}
bool QVReadingSettingsHooks::isNightThemeInConfigFile() {
  return Ask<bool>(&QVReadingSettingsAnswers::isNightThemeInConfigFile, false);
}
UIEdgeInsets QVReadingSettingsHooks::readingEdgeInsets() {
  return Ask<UIEdgeInsets>(&QVReadingSettingsAnswers::readingEdgeInsets, UIEdgeInsetsZero);
}
int64_t QVReadingSettingsHooks::autoPageSpeedIndex() {
  return Ask<int64_t>(&QVReadingSettingsAnswers::autoPageSpeedIndex, int64_t{5});
}
int32_t QVReadingSettingsHooks::readingStyle() {
  return Ask<int32_t>(&QVReadingSettingsAnswers::readingStyle, int32_t{5});
}
QVReadingStyleValue QVReadingSettingsHooks::readingStyleValue() {
  return Ask<QVReadingStyleValue>(&QVReadingSettingsAnswers::readingStyleValue, QVReadingStyleValue{});
}
double QVReadingSettingsHooks::lineGap() { return readingStyleValue().lineGap; }
Ref<NSString> QVReadingSettingsHooks::bodyChFont() {
  return Ask<Ref<NSString>>(&QVReadingSettingsAnswers::bodyChFont, Ref<NSString>());
}
Ref<NSString> QVReadingSettingsHooks::defaultChFont() {
  return Ask<Ref<NSString>>(&QVReadingSettingsAnswers::defaultChFont, Ref<NSString>());
}
double QVReadingSettingsHooks::fontSize() { return Ask<double>(&QVReadingSettingsAnswers::fontSize, 0.0); }
Ref<NSString> QVReadingSettingsHooks::globalUserDataDir() {
  Ref<NSString> dir = Ask<Ref<NSString>>(&QVReadingSettingsAnswers::globalUserDataDir, Ref<NSString>());
  if (dir && dir->length() > 0) return dir;
  return NSString::fromUTF8(Sandbox::libraryDirectory() + "/Application Support/UserData");
}
