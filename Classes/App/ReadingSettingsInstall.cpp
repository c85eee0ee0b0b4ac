#include "Classes/App/ReadingSettingsInstall.h"

#include "Classes/EngineBridge/Header/QVReadingSettings.h"

namespace app_reading {

void InstallReadingSettings(ReadingSettingsSource source) {
  QVReadingSettings s;
  s.readingStyle = source.readingStyle;
  if (auto values = source.readingStyleValue)
    s.readingStyleValue = [values] {
      const auto v = values();
      QVReadingStyleValue out;
      out.lineGap = v[0];
      out.paraSpacing = v[1];
      out.firstLineIndent = v[2];
      return out;
    };
  s.bodyChFont = source.bodyChFont;
  s.defaultChFont = source.defaultChFont;
  s.fontSize = source.fontSize;
  QVReadingSettings::install(std::move(s));
}

}  // namespace app_reading
