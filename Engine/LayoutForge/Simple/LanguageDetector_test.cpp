#include "Engine/LayoutForge/Simple/Header/LanguageDetector.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

TEST(LanguageDetectorTest, Guesses) {
  struct Case {
    const wchar_t* text;
    const char* language;
  };
  const Case cases[] = {
      {L"", "zh"},
      {L"short english", "zh"},  // under 20 characters
      {L"The quick brown fox jumps over the lazy dog.", "en"},
      {L"Der Hund und die Katze sind nicht zu Hause, sagt er.", "de"},
      {L"Über Größe läßt sich streiten, meinte Müller", "de"},
      {L"Le chat et le chien sont dans la maison, je pense.", "fr"},
      {L"Où est passé l'été? Ça m'échappe, dit Cécile.", "fr"},
      {L"¿Dónde está el niño? ¡Mañana lo sabremos con certeza!", "es"},
      {L"El perro y los gatos están en la casa, pero yo no.", "es"},
      {L"The first line is English\n\u4E2D\u6587 text follows here", "zh"},
      {L"\u3105\u3106\u3107 bopomofo with plenty of latin letters", "zh"},
      {L"\u2F00 kangxi radical with plenty of latin letters", "zh"},
      {L"\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440, "
       L"\u043A\u0430\u043A \u0434\u0435\u043B\u0430? ok",
       "zh"},  // Cyrillic is not Latin
      {L"1234567890 1234567890 1234567890", "zh"},  // no letters
      {L"Lorem ipsum dolor sit amet consectetur", "en"},  // nothing wins
  };
  LanguageDetector detector;
  for (const Case& c : cases) {
    EXPECT_STREQ(detector.Detect(c.text, std::wcslen(c.text)), c.language) << "text: "
                                                                           << c.text;
  }
  EXPECT_STREQ(detector.Detect(nullptr, 100), "zh");
}

TEST(LanguageDetectorTest, LooksAtTheFirstCharactersOnly) {
  std::wstring text;
  while (text.size() < LanguageDetector::kMaxSample) text += L"the cat and the dog ";
  text += L"\u4E2D\u6587";
  LanguageDetector detector;
  EXPECT_STREQ(detector.Detect(text.data(), text.size()), "en");
}

}  // namespace
