// A page's text cut into the sentences read aloud, by ICU's sentence
// breaks for the book's language. Ranges are in characters (code points)
// of the text, without the white space around them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct TtsSentenceRange {
  size_t begin = 0;  // first character
  size_t end = 0;    // one past the last
};

namespace TtsSentences {

// A sentence longer than this is cut at its last space before it, so one
// synthesis stays short.
inline constexpr size_t kMaxSentence = 400;

std::vector<TtsSentenceRange> split(const std::u32string& text, const std::string& language);

}  // namespace TtsSentences
