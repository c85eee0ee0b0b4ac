// Queries over an open text book's bytes: search and snippets, and the
// chapter-heading scan behind its table of contents.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Lang/Header/CharClass.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/KernelEncoding.h"
#include "Engine/Txt/QVTBook.h"

namespace {

struct IterDeleter {
  void operator()(CharIter* it) const { delete it; }
};
using IterPtr = std::unique_ptr<CharIter, IterDeleter>;

int32_t IterCode(int32_t encoding) { return encoding == KE_SYSTEM ? KE_UTF8 : encoding; }

// A private read handle on the book's bytes (the file, or its decoded text),
// at `at`.
std::unique_ptr<IQvStream> OpenPrivate(IQvStream* file, uint32_t at) {
  if (file == nullptr) return nullptr;
  std::unique_ptr<IQvStream> s(file->Clone());
  if (!s) return nullptr;
  const int32_t rc = s->Open(QV_STATE_READ);
  if ((rc != QV_STREAM_OK && rc != QV_STREAM_ALREADYOPEN) || s->Seek(at, 0) != QV_STREAM_OK) {
    return nullptr;
  }
  return s;
}

uint32_t* HeapCopy(const std::vector<uint32_t>& v) {
  if (v.empty()) return nullptr;
  auto* out = static_cast<uint32_t*>(std::malloc(v.size() * sizeof(uint32_t)));
  if (out != nullptr) std::memcpy(out, v.data(), v.size() * sizeof(uint32_t));
  return out;
}

// Decodes bytes to UCS-4; false when some byte did not decode (a character
// cut by the end of the bytes counts as decoded when partialEnd).
bool Decode(int32_t encoding, const uint8_t* bytes, size_t n, bool partialEnd, std::wstring* out) {
  out->assign(n + 1, L'\0');
  if (n == 0) {
    out->clear();
    return true;
  }
  size_t inCount = n, outCount = (n + 1) * sizeof(wchar_t);
  const size_t rc = IconvConvert(encoding, KE_UCS4LE, bytes, &inCount, out->data(), &outCount);
  out->resize(outCount / sizeof(wchar_t));
  if (rc == static_cast<size_t>(-1) && inCount == n && outCount == (n + 1) * sizeof(wchar_t)) {
    return false;  // no converter
  }
  if (inCount == n) return true;
  return partialEnd && n - inCount < 6;
}

bool IsBlank(wchar_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || (c >= 0x2000 && c <= 0x200D) ||
         c == 0x3000;
}

bool IsHeadingSymbol(wchar_t c) {
  return IsCJKSymbol(c) || IsAsciiSymbol(c) || c == 0x7E || c == 0xFF5E || c == 0xABA1;
}

bool IsNumeral(wchar_t c) {
  if ((c >= L'0' && c <= L'9') || c == 0x3007) return true;
  static constexpr wchar_t kNumerals[] = L"一七万三两九二五仟伍佰八六十千叁四壹拾捌柒玖百肆萬贰陆零";
  return c != 0 && std::wcschr(kNumerals, c) != nullptr;
}

bool IsUnit(wchar_t c) { return c != 0 && std::wcschr(L"章节節回卷集部篇冊册首", c) != nullptr; }
bool IsPart(wchar_t c) { return c == L'上' || c == L'下' || c == L'中'; }

// After blanks, a numeral, further numerals and blanks, and a unit.
bool NumberedUnit(const std::wstring& s, size_t i) {
  while (i < s.size() && IsBlank(s[i])) ++i;
  if (i >= s.size() || !IsNumeral(s[i])) return false;
  while (i < s.size() && (IsNumeral(s[i]) || IsBlank(s[i]))) ++i;
  return i < s.size() && IsUnit(s[i]);
}

}  // namespace

// The heading kind of a line (1-4), or 0.
int32_t ClassifyHeading(const std::wstring& line) {
  size_t lead = 0;
  while (lead < line.size() && IsBlank(line[lead])) ++lead;
  for (size_t i = lead; i < line.size(); ++i) {
    if (line[i] != 0x7B2C) continue;
    if ((i == lead || IsBlank(line[i - 1]) || IsHeadingSymbol(line[i - 1])) && NumberedUnit(line, i + 1)) {
      return 1;
    }
  }
  if (lead < line.size() && IsPart(line[lead])) {
    size_t i = lead + 1;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i < line.size() && IsUnit(line[i])) return 2;
  }
  if (NumberedUnit(line, lead)) return 3;
  static constexpr char kChapter[] = "chapter ";
  size_t k = 0;
  for (; k < 8 && lead + k < line.size(); ++k) {
    wchar_t c = line[lead + k];
    if (c >= L'A' && c <= L'Z') c += 32;
    if (c != static_cast<wchar_t>(kChapter[k])) break;
  }
  return k == 8 ? 4 : 0;
}

int32_t QVTBook::EncodePattern(const wchar_t* text, size_t length, std::string* pattern) const {
  std::string out(6 * length + 6, '\0');
  size_t inCount = length * sizeof(wchar_t), outCount = out.size();
  const size_t rc = IconvConvert(KE_UCS4LE, encoding_, text, &inCount, out.data(), &outCount);
  if (rc == static_cast<size_t>(-1) && inCount == length * sizeof(wchar_t)) return 3005;
  if (inCount != length * sizeof(wchar_t) || outCount > out.size()) return 3005;
  out.resize(outCount);
  *pattern = std::move(out);
  return pattern->empty() ? 3005 : 0;
}

int32_t QVTBook::FindText(uint32_t from, const wchar_t* text, int32_t maximum, uint32_t** results,
                          int32_t* count) {
  if (!file_) return QVT_NO_STREAM;
  if (!Prepared()) return QVT_NOT_PREPARED;
  if (text == nullptr || text[0] == 0) return QVT_BAD_ARGUMENT;
  if (results == nullptr) return QVT_NO_STREAM;
  *results = nullptr;
  if (maximum <= 0) return QVT_BAD_ARGUMENT;
  if (count == nullptr) return QVT_NO_STREAM;
  *count = 0;
  const size_t n = std::wcslen(text);
  if (n > kMaxFindChars || n > static_cast<uint64_t>(fileLength_)) return 3006;
  std::string pattern;
  if (const int32_t rc = EncodePattern(text, n, &pattern)) return rc;
  const size_t e = pattern.size();

  // The block holding from starts on a character boundary: no need to step
  // through the bytes before it.
  uint64_t base = from > 0 ? source_->GetBlockOffset(source_->FindBlock(from)) : 0;
  if (base > from) base = 0;
  std::unique_ptr<IQvStream> s = OpenPrivate(source_->ContentStream(), static_cast<uint32_t>(base));
  if (!s) return QVT_NO_STREAM;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kQueryReadSize]);
  if (!buffer) return QVT_NO_STREAM;
  uint8_t* const buf = buffer.get();
  std::vector<uint32_t> pairs;
  IterPtr iter;
  int64_t remaining = fileLength_ - static_cast<int64_t>(base);
  size_t pending = 0;
  bool begun = from == 0;
  bool full = false;
  // Walks over a read's end stop this far short of it: a multibyte decoder
  // shown the first byte of a character alone would take it for a whole one.
  const size_t holdBack =
      static_cast<size_t>(std::max(GetMaxCharBytes(IterCode(encoding_)), 1)) - 1;
  // Moves the iterator to the block start nearest below target when that
  // lies ahead of it in the read: block starts are character boundaries, so
  // the walk to target is at most a block long.
  auto skipToBlock = [&](const uint8_t* target, const uint8_t* end) {
    const uint64_t at = base + static_cast<uint64_t>(iter->Position() - buf);
    const uint64_t t = base + static_cast<uint64_t>(target - buf);
    const uint64_t b = source_->GetBlockOffset(source_->FindBlock(static_cast<uint32_t>(t)));
    if (b > at && b <= t) iter->SetRange(buf + (b - base), end);
  };
  while (remaining > 0 && !full) {
    const size_t want = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(kQueryReadSize - pending), remaining));
    int64_t got = 0;
    if (s->Read(buf + pending, static_cast<int64_t>(want), &got) != QV_STREAM_OK || got <= 0) break;
    remaining -= got;
    const size_t valid = pending + static_cast<size_t>(got);
    if (!iter) {
      iter.reset(CreateCharIter(buf, static_cast<uint32_t>(valid), IterCode(encoding_)));
      if (!iter) break;
    } else {
      iter->SetRange(buf, buf + valid);
    }
    const uint8_t* const end = buf + valid;
    if (!begun) {
      if (base + valid <= from + holdBack && remaining > 0) {
        if (static_cast<size_t>(end - iter->Position()) > holdBack) {
          iter->AdvanceBytes(static_cast<uint32_t>(end - iter->Position() - holdBack));
        }
        pending = static_cast<size_t>(end - iter->Position());
        std::memmove(buf, iter->Position(), pending);
        base += valid - pending;
        continue;
      }
      const uint64_t at = base + static_cast<uint64_t>(iter->Position() - buf);
      if (from > at) iter->AdvanceBytes(static_cast<uint32_t>(from - at));
      iter->Next(1, nullptr);
      begun = true;
    }
    for (;;) {
      const uint8_t* cur = iter->Position();
      if (cur >= end || static_cast<size_t>(end - cur) < e) break;
      const void* hit = memmem(cur, static_cast<size_t>(end - cur), pattern.data(), e);
      if (hit == nullptr) break;
      const auto* p = static_cast<const uint8_t*>(hit);
      skipToBlock(p, end);
      iter->AdvanceBytes(static_cast<uint32_t>(p - iter->Position()));
      if (iter->Position() == p) {
        const uint64_t start = base + static_cast<uint64_t>(p - buf);
        pairs.push_back(static_cast<uint32_t>(start));
        pairs.push_back(static_cast<uint32_t>(start + e));
        if (pairs.size() / 2 >= static_cast<size_t>(maximum)) {
          full = true;
          break;
        }
        if (iter->Next(static_cast<uint32_t>(n), nullptr) == 0) break;
      } else if (iter->Next(1, nullptr) == 0) {
        // Bytes the decoder cannot step over (a broken character): nothing
        // after them is reached in this read, and trying again would spin.
        break;
      }
    }
    if (full || remaining <= 0) break;
    // Keep the boundaries a match could still start at for the next read.
    const size_t keep = std::max(e - 1, holdBack);
    if (static_cast<size_t>(end - buf) > keep) skipToBlock(end - keep, end);
    const uint8_t* cur = iter->Position();
    if (cur < end && static_cast<size_t>(end - cur) > keep) {
      iter->AdvanceBytes(static_cast<uint32_t>((end - cur) - keep));
    }
    cur = std::min(iter->Position(), end);
    pending = static_cast<size_t>(end - cur);
    std::memmove(buf, cur, pending);
    base += valid - pending;
  }
  if (!pairs.empty()) {
    *results = HeapCopy(pairs);
    if (*results == nullptr) return QVT_NO_STREAM;
  }
  *count = static_cast<int32_t>(pairs.size() / 2);
  return QVT_OK;
}

void QVTBook::FreeFindResults(uint32_t* results) { std::free(results); }

int32_t QVTBook::GetFoundTextSnippet(uint32_t offset, const wchar_t* text, const wchar_t* ellipsis,
                                     uint32_t length, wchar_t* buffer, int32_t* start,
                                     int32_t* end) {
  if (!file_) return QVT_NO_STREAM;
  if (!Prepared()) return QVT_NOT_PREPARED;
  if (text == nullptr || text[0] == 0) return QVT_BAD_ARGUMENT;
  if (buffer == nullptr) return QVT_NO_STREAM;
  if (length > kMaxSnippetChars) return 3007;
  if (start == nullptr || end == nullptr) return QVT_NO_STREAM;
  *start = *end = 0;
  buffer[0] = 0;
  const size_t n = std::wcslen(text);
  if (n > kMaxFindChars || n > static_cast<uint64_t>(fileLength_)) return 3006;
  std::string pattern;
  if (const int32_t rc = EncodePattern(text, n, &pattern)) return rc;
  const uint64_t e = pattern.size();
  const uint64_t fileLength = static_cast<uint64_t>(fileLength_);
  if (offset + e > fileLength) return QVT_BAD_ARGUMENT;
  const uint64_t span = static_cast<uint64_t>(length) * static_cast<uint64_t>(maxCharBytes_);
  const uint64_t rangeStart = offset > span ? offset - span : 0;
  const uint64_t rangeEnd = std::min(fileLength, offset + e + span);
  if (rangeEnd - rangeStart >= kQueryReadSize) return 3006;

  // Read from the start of the block holding the range: a character boundary.
  const uint32_t blockStart =
      std::min<uint32_t>(source_->GetBlockOffset(source_->FindBlock(static_cast<uint32_t>(rangeStart))),
                         static_cast<uint32_t>(rangeStart));
  uint8_t* bytes = source_->ReadBytes(blockStart, static_cast<uint32_t>(rangeEnd));
  if (bytes == nullptr) return QVT_NO_STREAM;
  const size_t total = static_cast<size_t>(rangeEnd - blockStart);
  IterPtr iter(CreateCharIter(bytes, static_cast<uint32_t>(total), IterCode(encoding_)));
  if (!iter) {
    std::free(bytes);
    return QVT_NO_STREAM;
  }
  const size_t skipped = static_cast<size_t>(iter->Position() - bytes);
  if (rangeStart - blockStart > skipped) {
    iter->AdvanceBytes(static_cast<uint32_t>(rangeStart - blockStart - skipped));
  }
  const size_t from = static_cast<size_t>(iter->Position() - bytes);
  const size_t matchAt = offset - blockStart;
  std::wstring before, after;
  const bool beforeOk =
      matchAt < from || Decode(IterCode(encoding_), bytes + from, matchAt - from, false, &before);
  if (matchAt < from) before.clear();
  if (beforeOk) {
    Decode(IterCode(encoding_), bytes + matchAt + e, total - matchAt - static_cast<size_t>(e), true,
           &after);
  }
  std::free(bytes);
  if (!beforeOk) return 3005;
  // Only the last characters before the match can reach the snippet.
  if (before.size() > kSnippetContextChars) before.erase(0, before.size() - kSnippetContextChars);
  if (after.size() > kSnippetContextChars) after.resize(kSnippetContextChars);

  const size_t cut = before.find_last_of(L"\r\n");
  if (cut != std::wstring::npos) before.erase(0, cut + 1);
  const size_t lineEnd = after.find_first_of(L"\r\n");
  if (lineEnd != std::wstring::npos) after.resize(lineEnd);

  const size_t L = length;
  std::wstring snippet;
  size_t first = 0;
  bool lineStart = false;
  bool shortened = false;
  if (n < L) {
    const size_t half = (L - n + 1) / 2;
    const size_t drop = before.size() > half ? before.size() - half : 0;
    lineStart = drop == 0;
    snippet.assign(before, drop, std::wstring::npos);
    first = snippet.size();
    snippet.append(text, n);
    const size_t room = L > snippet.size() ? L - snippet.size() : 0;
    shortened = after.size() > room;
    snippet.append(after, 0, std::min(room, after.size()));
  } else {
    lineStart = before.empty();
    snippet.assign(text, L);
    shortened = !after.empty();
  }
  size_t last = first + std::min(n, L);
  if (ellipsis != nullptr && ellipsis[0] != 0) {
    const size_t el = std::wcslen(ellipsis);
    if (!lineStart) {
      snippet.insert(0, ellipsis, el);
      first += el;
      last += el;
    }
    if (shortened) snippet.append(ellipsis, el);
  }
  std::memcpy(buffer, snippet.data(), snippet.size() * sizeof(wchar_t));
  buffer[snippet.size()] = 0;
  *start = static_cast<int32_t>(first);
  *end = static_cast<int32_t>(last);
  return QVT_OK;
}

int32_t QVTBook::BuildToc(uint32_t** offsets, int32_t* count) {
  if (!file_) return QVT_NO_STREAM;
  if (offsets == nullptr || count == nullptr) return QVT_BAD_ARGUMENT;
  *offsets = nullptr;
  *count = 0;
  std::unique_ptr<IQvStream> s = OpenPrivate(source_->ContentStream(), 0);
  if (!s) return QVT_NO_STREAM;
  const int64_t fileLength = s->GetSize();
  if (fileLength < 1 || fileLength >= kMaxFileLength) return QVT_NOT_PREPARED;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kQueryReadSize]);
  if (!buffer) return QVT_NO_STREAM;
  uint8_t* const buf = buffer.get();
  const int32_t code = IterCode(encoding_);
  const size_t maxChar = static_cast<size_t>(GetMaxCharBytes(code));
  const bool byteBreaks = code != KE_UTF16LE && code != KE_UTF16BE && code != KE_UCS4LE &&
                          code != KE_UCS4BE;
  std::vector<uint32_t> found[5];
  // The line being read: its start, characters so far and, while it can
  // still be a heading, its bytes. Longer lines keep no bytes, so a line of
  // any length never fills the read buffer.
  bool inLine = false;
  uint64_t lineStart = 0;
  size_t lineChars = 0;
  std::string lineBytes;
  std::wstring decoded;
  auto examine = [&]() {
    inLine = false;
    if (lineChars > kMaxHeadingChars || lineBytes.empty()) return;
    decoded.assign(lineBytes.size() + 1, L'\0');
    size_t inCount = lineBytes.size(), outCount = decoded.size() * sizeof(wchar_t);
    ConvertEncodingRetry(code, KE_UCS4LE, lineBytes.data(), &inCount, decoded.data(), &outCount);
    decoded.resize(std::min(outCount / sizeof(wchar_t), lineBytes.size()));
    const int32_t kind = ClassifyHeading(decoded);
    if (kind > 0) found[kind].push_back(static_cast<uint32_t>(lineStart));
  };
  IterPtr iter;
  int64_t remaining = fileLength;
  size_t pending = 0;
  uint64_t base = 0;
  while (remaining > 0) {
    const size_t want = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(kQueryReadSize - pending), remaining));
    int64_t got = 0;
    if (s->Read(buf + pending, static_cast<int64_t>(want), &got) != QV_STREAM_OK || got <= 0) break;
    remaining -= got;
    const size_t valid = pending + static_cast<size_t>(got);
    const bool atEnd = remaining <= 0 || static_cast<size_t>(got) < want;
    if (!iter) {
      iter.reset(CreateCharIter(buf, static_cast<uint32_t>(valid), code));
      if (!iter) break;
    } else {
      iter->SetRange(buf, buf + valid);
    }
    const uint8_t* const end = buf + valid;
    for (;;) {
      const uint8_t* p = iter->Position();
      if (p >= end) break;
      // A character the buffer may cut waits for the next read.
      if (!atEnd && p + maxChar > end) break;
      if (iter->IsLineBreak()) {
        if (inLine) examine();
        iter->Next(1, nullptr);
        continue;
      }
      // A line past the heading length can only end: in the byte encodings
      // CR and LF bytes are always whole characters, so jump to the next one.
      if (inLine && lineChars > kMaxHeadingChars && byteBreaks) {
        const uint8_t* lf = static_cast<const uint8_t*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const uint8_t* cr = static_cast<const uint8_t*>(
            std::memchr(p, '\r', static_cast<size_t>((lf ? lf : end) - p)));
        const uint8_t* stop = cr ? cr : lf ? lf : end;
        if (stop != end || atEnd) {
          if (stop != p) {
            iter->SetRange(stop, end);
            continue;
          }
        } else if (static_cast<size_t>(end - p) > maxChar) {
          // No break in this read: step whole characters up to the last few,
          // which wait for the next read.
          iter->AdvanceBytes(static_cast<uint32_t>(static_cast<size_t>(end - p) - maxChar));
          if (iter->Position() != p) continue;
        }
      }
      if (!inLine) {
        inLine = true;
        lineStart = base + static_cast<uint64_t>(p - buf);
        lineChars = 0;
        lineBytes.clear();
      }
      if (iter->Next(1, nullptr) == 0) break;
      ++lineChars;
      if (lineChars <= kMaxHeadingChars) {
        lineBytes.append(reinterpret_cast<const char*>(p), static_cast<size_t>(iter->Position() - p));
      } else if (!lineBytes.empty()) {
        lineBytes.clear();
        lineBytes.shrink_to_fit();
      }
    }
    if (atEnd) break;
    const uint8_t* cur = std::min(iter->Position(), end);
    pending = static_cast<size_t>(end - cur);
    std::memmove(buf, cur, pending);
    base += valid - pending;
  }
  if (inLine) examine();
  // Ties go to the later pattern.
  int32_t winner = 1;
  if (found[4].size() >= std::max({found[1].size(), found[2].size(), found[3].size()})) {
    winner = 4;
  } else if (found[3].size() >= std::max(found[1].size(), found[2].size())) {
    winner = 3;
  } else if (found[2].size() >= found[1].size()) {
    winner = 2;
  }
  const std::vector<uint32_t>& chosen = found[winner];
  if (!chosen.empty()) {
    *offsets = HeapCopy(chosen);
    if (*offsets == nullptr) return QVT_NO_STREAM;
  }
  *count = static_cast<int32_t>(chosen.size());
  return QVT_OK;
}

void QVTBook::FreeToc(uint32_t* offsets) { std::free(offsets); }

int32_t QVTBook::GetTocTitle(uint32_t offset, wchar_t* buffer) {
  if (buffer == nullptr) return QVT_BAD_ARGUMENT;
  buffer[0] = 0;
  if (!file_) return QVT_NO_STREAM;
  const int64_t fileLength = source_->GetFileLength();
  if (static_cast<int64_t>(offset) >= fileLength) return QVT_BAD_ARGUMENT;
  const uint64_t last = std::min<uint64_t>(
      static_cast<uint64_t>(fileLength),
      offset + kMaxHeadingChars * static_cast<uint64_t>(GetMaxCharBytes(IterCode(encoding_))));
  uint8_t* bytes = source_->ReadBytes(offset, static_cast<uint32_t>(last));
  if (bytes == nullptr) return QVT_NO_STREAM;
  size_t inCount = static_cast<size_t>(last - offset);
  size_t outCount = kMaxHeadingChars * sizeof(wchar_t);
  IconvConvert(IterCode(encoding_), KE_UCS4LE, bytes, &inCount, buffer, &outCount);
  std::free(bytes);
  const size_t chars = std::min(outCount / sizeof(wchar_t), kMaxHeadingChars);
  buffer[chars] = 0;
  size_t a = 0;
  while (a < chars && IsBlank(buffer[a])) ++a;
  size_t b = a;
  while (b < chars && buffer[b] != 0 && buffer[b] != L'\n' && buffer[b] != L'\r') ++b;
  std::memmove(buffer, buffer + a, (b - a) * sizeof(wchar_t));
  buffer[b - a] = 0;
  return QVT_OK;
}
