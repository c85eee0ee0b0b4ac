#include "Engine/LayoutForge/Simple/Header/LanguageDetector.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Unicode blocks that mark Chinese text.
bool IsChineseMark(uint32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) ||  // CJK Unified Ideographs
         (c >= 0x3100 && c <= 0x312F) ||  // Bopomofo
         (c >= 0x31A0 && c <= 0x31BF) ||  // Bopomofo Extended
         (c >= 0x2F00 && c <= 0x2FDF);    // KangXi Radicals
}

// Letters of Basic Latin and Extended Latin (Latin-1 letters, Extended A/B).
bool IsLatinLetter(uint32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7;
}

// What neither helps nor hurts the guess: blanks, ASCII digits and
// punctuation, Latin-1 and general punctuation.
bool IsNeutral(uint32_t c) {
  return c < 0x80 || (c >= 0xA0 && c <= 0xBF) || (c >= 0x2000 && c <= 0x206F) || c == 0x3000;
}

enum Lang { kEn, kDe, kFr, kEs, kLangs };

int LetterLanguage(uint32_t c) {
  switch (c) {
    case 0xE4: case 0xF6: case 0xFC: case 0xDF: case 0xC4: case 0xD6: case 0xDC:
      return kDe;
    case 0xE9: case 0xE8: case 0xEA: case 0xE0: case 0xE7: case 0x153:
    case 0xC9: case 0xC8: case 0xCA: case 0xC0: case 0xC7: case 0x152:
      return kFr;
    case 0xF1: case 0xD1: case 0xBF: case 0xA1:
      return kEs;
    default:
      return -1;
  }
}

struct FunctionWord {
  const char* word;
  int lang;
};

// Frequent short words that the other languages of the table lack.
constexpr FunctionWord kWords[] = {
    {"the", kEn}, {"and", kEn}, {"of", kEn},   {"to", kEn},   {"is", kEn},  {"that", kEn},
    {"with", kEn}, {"was", kEn}, {"for", kEn}, {"it", kEn},   {"der", kDe}, {"die", kDe},
    {"das", kDe}, {"und", kDe}, {"ist", kDe},  {"nicht", kDe}, {"ein", kDe}, {"eine", kDe},
    {"ich", kDe}, {"sie", kDe}, {"mit", kDe},  {"auf", kDe},  {"le", kFr},  {"les", kFr},
    {"et", kFr},  {"est", kFr}, {"une", kFr},  {"des", kFr},  {"du", kFr},  {"dans", kFr},
    {"pas", kFr}, {"qui", kFr}, {"il", kFr},   {"je", kFr},   {"el", kEs},  {"los", kEs},
    {"las", kEs}, {"y", kEs},   {"del", kEs},  {"por", kEs},  {"con", kEs}, {"una", kEs},
    {"es", kEs},  {"pero", kEs}, {"muy", kEs}, {"yo", kEs},
};

int WordLanguage(const char* word) {
  for (const FunctionWord& w : kWords) {
    if (std::strcmp(w.word, word) == 0) return w.lang;
  }
  return -1;
}

}  // namespace

const char* LanguageDetector::Detect(const wchar_t* text, size_t length) const {
  if (text == nullptr || length < kMinSample) return "zh";
  const size_t n = std::min(length, kMaxSample);
  int score[kLangs] = {};
  size_t latin = 0, other = 0;
  char word[8];
  size_t wordLength = 0;
  bool wordAscii = true;
  auto endWord = [&] {
    if (wordLength > 0 && wordLength < sizeof word && wordAscii) {
      word[wordLength] = '\0';
      const int lang = WordLanguage(word);
      if (lang >= 0) ++score[lang];
    }
    wordLength = 0;
    wordAscii = true;
  };
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = static_cast<uint32_t>(text[i]);
    if (IsChineseMark(c)) return "zh";
    const int letterLang = LetterLanguage(c);
    if (letterLang >= 0) ++score[letterLang];
    if (IsLatinLetter(c)) {
      ++latin;
      if (c < 0x80) {
        if (wordLength < sizeof word) word[wordLength] = static_cast<char>(c | 0x20);
      } else {
        wordAscii = false;
      }
      ++wordLength;
      continue;
    }
    endWord();
    if (!IsNeutral(c)) ++other;
  }
  endWord();
  if (latin == 0 || latin <= other) return "zh";
  int best = kEn;
  for (int lang = kDe; lang < kLangs; ++lang) {
    if (score[lang] > score[best]) best = lang;
  }
  static const char* const kCodes[kLangs] = {"en", "de", "fr", "es"};
  return kCodes[best];
}
