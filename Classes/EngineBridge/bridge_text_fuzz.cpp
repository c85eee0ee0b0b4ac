// Outside text crossing the engine boundary, read four ways: as UTF-16 going
// to the engines, as engine characters coming back, as an engine text
// record with inline images at hostile offsets, and as the texts the app
// parses (format versions, stored positions, words to segment). Each way
// checks what the conversion promises, not only that nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVEBookWrapper.h"
#include "Classes/EngineBridge/Header/QVFlowPosWrapper.h"
#include "Engine/Epub/Html/Header/QVEHTMLTextContent.h"

namespace {

// Inputs beyond this size add nothing but time.
constexpr size_t kMaxInput = 64 * 1024;
// Inline entries made from one input.
constexpr size_t kMaxEntries = 64;

void check(bool ok) {
  if (!ok) std::abort();
}

bool isSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// No lone surrogate in a UTF-16 text.
bool wellFormed(const std::u16string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] >= 0xD800 && s[i] <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

void appToEngine(const uint8_t* data, size_t size) {
  std::u16string units(size / 2, u'\0');
  std::memcpy(units.data(), data, units.size() * 2);
  // An inner NUL would end the engine string early.
  for (char16_t& u : units)
    if (u == 0) u = u' ';
  auto s = NSString::fromUTF16(units);
  auto holder = DocUtil::convertNSStringToWideCharArray(s);
  const wchar_t* w = holder->str();
  check((w == nullptr) == units.empty());
  if (!w) return;
  for (const wchar_t* p = w; *p; ++p) check(!isSurrogate(static_cast<uint32_t>(*p)));
  auto back = DocUtil::convertWideCharArrayToNSString(w);
  check(back && wellFormed(back->utf16()));
  // Well-formed text comes back unchanged.
  if (wellFormed(units)) check(back->utf16() == units);
  check(back->length() == units.size());  // a lone surrogate is one unit either way
  const int64_t chars = static_cast<int64_t>(std::char_traits<wchar_t>::length(w));
  check(DocUtil::characterOffsetOfUTF16Offset(back, back->length()) == chars);
  check(DocUtil::utf16OffsetOfCharacterOffset(w, chars) == back->length());
  for (int64_t i = 0; i <= chars; i += 1 + chars / 16)
    check(DocUtil::characterOffsetOfUTF16Offset(back, DocUtil::utf16OffsetOfCharacterOffset(w, i)) ==
          i);
}

void engineToApp(const uint8_t* data, size_t size) {
  std::vector<wchar_t> chars(size / 4);
  if (!chars.empty()) std::memcpy(chars.data(), data, chars.size() * 4);
  for (wchar_t& c : chars)
    if (c == 0) c = L' ';
  chars.push_back(0);
  auto s = DocUtil::convertWideCharArrayToNSString(chars.data());
  check(s && wellFormed(s->utf16()));
  check(s->length() == DocUtil::utf16OffsetOfCharacterOffset(chars.data(), INT64_MAX));
  check(DocUtil::characterOffsetOfUTF16Offset(s, s->length()) ==
        static_cast<int64_t>(chars.size() - 1));
}

// Text, then entries of (kind, offset, alternative text) from the input.
void merge(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const size_t textChars = data[0] % 32;
  size_t at = 1;
  std::wstring text;
  for (size_t i = 0; i < textChars && at < size; ++i) text.push_back(L'a' + data[at++] % 26);
  std::vector<std::wstring> alts;
  std::vector<QVETextContentEntry> entries;
  alts.reserve(kMaxEntries);
  size_t altChars = 0;
  while (at + 6 <= size && entries.size() < kMaxEntries) {
    QVETextContentEntry e{};
    e.kind = data[at] % 3;
    int32_t offset;
    std::memcpy(&offset, data + at + 1, 4);
    e.textIndex = offset;
    const size_t altLength = data[at + 5] % 8;
    at += 6;
    alts.emplace_back();
    for (size_t i = 0; i < altLength && at < size; ++i)
      alts.back().push_back(static_cast<wchar_t>(0x1F600 + data[at++] % 64));
    e.altText = alts.back().empty() ? nullptr : alts.back().data();
    if (e.kind == 1) altChars += alts.back().size();
    entries.push_back(e);
  }
  QVETextContentInfo info{text.empty() ? nullptr : text.data(),
                          entries.empty() ? nullptr : entries.data(),
                          static_cast<uint32_t>(entries.size())};
  auto merged = QVEBookWrapper::mergeTextWithQVETextContentInfo(&info);
  check(merged != nullptr);
  // Every alternative text went in whole, whatever its offset said (each is
  // emoji: two units a character). The stand-in for missing ones is empty
  // without a strings table.
  check(merged->length() == text.size() + 2 * altChars);
}

void parsedTexts(const uint8_t* data, size_t size) {
  std::string utf8(reinterpret_cast<const char*>(data), size);
  auto text = NSString::fromUTF8(utf8);
  if (!text) return;
  DocKernelAdapter::supportFileFormatVersion(text);
  if (auto w = QVFlowPosWrapper::alloc()->initWithString(text)) {
    // The string form reads back as the position cut to the engine's
    // 32 bits.
    auto again = QVFlowPosWrapper::alloc()->initWithString(w->stringRepresentation());
    check(again != nullptr);
    const QVFlowPosition a = w->pos(), b = again->pos();
    check(b.chapterIndex == static_cast<int32_t>(a.chapterIndex));
    check(b.paraIndex == static_cast<int32_t>(a.paraIndex));
    check(b.atomIndex == static_cast<int32_t>(a.atomIndex));
  }
  const std::string terminated = text->utf8();
  std::vector<int32_t> ends(256, -1);
  int32_t count = -1;
  if (PlatformWordSegmentCallback(terminated.c_str(), ends.data(), 256, &count)) {
    check(count >= 0 && count <= 256);
    for (int32_t i = 1; i < count; ++i) check(ends[i] > ends[i - 1] && ends[i - 1] >= 1);
    // The callback sees the text up to its first NUL.
    auto seen = NSString::stringWithUTF8String(terminated.c_str());
    const auto chars = static_cast<int64_t>(seen ? seen->ucs4().size() : 0);
    if (count > 0) check(ends[count - 1] == chars);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  static const uint8_t kNothing = 0;
  if (!data) data = &kNothing;  // an empty input may come without a buffer
  appToEngine(data, size);
  engineToApp(data, size);
  merge(data, size);
  parsedTexts(data, size);
  return 0;
}
