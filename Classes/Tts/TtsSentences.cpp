#include "Classes/Tts/Header/TtsSentences.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace TtsSentences {
namespace {

bool blank(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) || c == 0xFFFC || c == 0; }

void add(const std::u32string& text, size_t b, size_t e, std::vector<TtsSentenceRange>* out) {
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  while (e - b > kMaxSentence) {
    size_t cut = b + kMaxSentence;
    for (size_t i = cut; i > b + kMaxSentence / 2; --i)
      if (blank(text[i])) {
        cut = i;
        break;
      }
    out->push_back({b, cut});
    b = cut;
    while (b < e && blank(text[b])) ++b;
  }
  if (e > b) out->push_back({b, e});
}

}  // namespace

std::vector<TtsSentenceRange> split(const std::u32string& text, const std::string& language) {
  std::vector<TtsSentenceRange> out;
  if (text.empty()) return out;
  // UTF-16 for ICU, with each unit's character index.
  icu::UnicodeString u16;
  std::vector<size_t> charAt;
  for (size_t i = 0; i < text.size(); ++i) {
    UChar32 c = static_cast<UChar32>(text[i]);
    if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    u16.append(c);
    while (charAt.size() < static_cast<size_t>(u16.length())) charAt.push_back(i);
  }
  charAt.push_back(text.size());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createSentenceInstance(icu::Locale(language.c_str()), status));
  if (U_FAILURE(status) || !it) {
    add(text, 0, text.size(), &out);
    return out;
  }
  it->setText(u16);
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
    add(text, charAt[static_cast<size_t>(start)], charAt[static_cast<size_t>(end)], &out);
  return out;
}

}  // namespace TtsSentences
