// A cheap guess of a text region's language, good enough to pick quotation
// tailoring and hyphenation patterns: "zh" unless the sample is Latin-script
// text, then "de", "fr", "es" or "en".
#pragma once

#include <cstddef>

class LanguageDetector {
 public:
  // Samples shorter than this are not guessed.
  static constexpr size_t kMinSample = 20;
  // Only this many characters of a sample are looked at.
  static constexpr size_t kMaxSample = 4096;

  // A static string: "zh", "en", "de", "fr" or "es".
  const char* Detect(const wchar_t* text, size_t length) const;
};
