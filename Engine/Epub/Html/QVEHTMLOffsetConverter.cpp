#include "Engine/Epub/Html/Header/QVEHTMLOffsetConverter.h"

#include <cwchar>

#include "Engine/Epub/Html/Header/QVEHTMLEntities.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace {

// Longer names are in no table entry, so a name is read no further.
constexpr int kMaxEntityNameLength = 8;
// Character references stop growing here: every larger value is refused.
constexpr uint32_t kCharRefCeiling = 0x110000;

bool IsWhiteSpace(uint32_t c) { return c == 32 || (c >= 9 && c <= 13); }

bool IsAsciiAlnum(int b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
}

// XML 1.0 section 2.2 Char: what the push parser lets a reference give.
bool IsXmlChar(uint32_t c) {
  return c == 9 || c == 10 || c == 13 || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

int HexValue(int b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  return -1;
}

}  // namespace

QVEHTMLOffsetConverter::QVEHTMLOffsetConverter(IQvStream* stream, int32_t encoding,
                                               int64_t sourceStart, int64_t sourceLength,
                                               const wchar_t* text, int32_t exactMode)
    : stream(stream),
      encoding(encoding),
      sourceStart(sourceStart),
      sourceLength(sourceLength),
      text(text),
      exactMode(exactMode) {}

// The span is read through a window of the stream: byte by byte through the
// stream's interface would cost a call per byte.
bool QVEHTMLOffsetConverter::Fill() {
  if (at >= windowStart && at < windowStart + windowLength) return true;
  windowStart = at;
  windowLength = 0;
  if (stream->Seek(at, 0) != 0) return false;
  int64_t count = 0;
  if (stream->Read(window, kWindowBytes, &count) != 0 || count <= 0) return false;
  windowLength = count;
  return true;
}

int QVEHTMLOffsetConverter::NextByte() {
  if (!Fill()) return -1;
  return window[at++ - windowStart];
}

int QVEHTMLOffsetConverter::PeekNext() {
  if (!Fill()) return -1;
  return window[at - windowStart];
}

// The push parser's reading: "&#" is always consumed, then decimal digits or
// "x" and hex digits up to the first other byte, and a ";" right after.
int32_t QVEHTMLOffsetConverter::ReadCharRef(uint32_t* c, bool* has) {
  int b = PeekNext();
  int base = 10;
  if (b == 'x' || b == 'X') {
    base = 16;
    NextByte();
    b = PeekNext();
  }
  uint32_t value = 0;
  for (;;) {
    const int digit = base == 16 ? HexValue(b) : (b >= '0' && b <= '9' ? b - '0' : -1);
    if (digit < 0) break;
    NextByte();
    if (value < kCharRefCeiling) value = value * static_cast<uint32_t>(base) +
                                         static_cast<uint32_t>(digit);
    b = PeekNext();
  }
  if (b == ';') NextByte();
  *has = IsXmlChar(value);
  *c = value;
  return 0;
}

// A name from the table followed by ";"; anything else leaves the
// ampersand literal (the caller seeks back).
int32_t QVEHTMLOffsetConverter::ReadEntityRef(int first, uint32_t* c) {
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return 1;
  char name[kMaxEntityNameLength + 1];
  int length = 0;
  name[length++] = static_cast<char>(first);
  int b = NextByte();
  while (IsAsciiAlnum(b)) {
    if (length == kMaxEntityNameLength) return 1;
    name[length++] = static_cast<char>(b);
    b = NextByte();
  }
  if (b != ';') return 1;
  name[length] = '\0';
  const uint32_t value = QVEHTMLEntities::Find(name);
  if (value == 0) return 1;
  *c = value;
  return 0;
}

int32_t QVEHTMLOffsetConverter::ReadChar(uint32_t* c, bool* has, bool* fromReference) {
  *has = true;
  *fromReference = false;
  if (encoding != 7 && encoding != 8) return QVE_OFFSET_READ_FAILED;
  const int b = NextByte();
  if (b <= 0) return QVE_OFFSET_READ_FAILED;
  if (b == '&') {
    const int64_t after = at;
    const int next = NextByte();
    if (next <= 0) return QVE_OFFSET_READ_FAILED;
    if (next == '#') {
      *fromReference = true;
      return ReadCharRef(c, has);
    }
    if (ReadEntityRef(next, c) == 0) {
      *fromReference = true;
      return 0;
    }
    at = after;
    *c = '&';
    return 0;
  }
  if (encoding == 8 || b < 0x80) {
    *c = static_cast<uint32_t>(b);
    return 0;
  }
  int more = 1;
  uint32_t value = static_cast<uint32_t>(b) & 0x1F;
  if (b >= 0xF0) {
    more = 3;
    value = static_cast<uint32_t>(b) & 0x07;
  } else if (b >= 0xE0) {
    more = 2;
    value = static_cast<uint32_t>(b) & 0x0F;
  }
  for (int k = 0; k < more; ++k) {
    const int t = NextByte();
    if (t <= 0) return QVE_OFFSET_READ_FAILED;
    value = (value << 6) | (static_cast<uint32_t>(t) & 0x3F);
  }
  *c = value;
  return 0;
}

// After a "<": a comment is skipped whole (its text may hold ">"), any
// other tag up to and including the next ">".
int32_t QVEHTMLOffsetConverter::SkipMarkup() {
  const int64_t start = at;
  static const char kOpen[] = "!--";
  bool comment = true;
  for (int k = 0; k < 3 && comment; ++k) comment = NextByte() == kOpen[k];
  if (!comment) {
    at = start;
    for (;;) {
      const int b = NextByte();
      if (b <= 0) return QVE_OFFSET_READ_FAILED;
      if (b == '>') return 0;
    }
  }
  int dashes = 0;
  for (;;) {
    const int b = NextByte();
    if (b <= 0) return QVE_OFFSET_READ_FAILED;
    if (b == '>' && dashes >= 2) return 0;
    dashes = b == '-' ? dashes + 1 : 0;
  }
}

int32_t QVEHTMLOffsetConverter::Walk(bool toOffset, uint32_t index, int64_t byteOffset,
                                     int64_t* offsetOut, int32_t* indexOut) {
  if (!stream) return QVE_OFFSET_STREAM_FAILED;
  if (stream->GetState() == QV_STATE_READY && stream->Open(QV_STATE_READ) != 0)
    return QVE_OFFSET_STREAM_FAILED;
  if (stream->Seek(sourceStart, 0) != 0) return QVE_OFFSET_STREAM_FAILED;
  windowStart = sourceStart;
  windowLength = 0;
  at = sourceStart;
  const int64_t end = sourceStart + sourceLength;
  const size_t length = text ? std::wcslen(text) : 0;
  int64_t pos = sourceStart;
  size_t i = 0;
  bool inWhiteSpace = false;
  for (;;) {
    if (!toOffset && (i >= length || pos >= byteOffset)) {
      *indexOut = static_cast<int32_t>(i);
      return 0;
    }
    if (pos >= end) {
      if (toOffset) {
        // A malformed multi-byte sequence may have read past the span.
        *offsetOut = end;
      } else {
        *indexOut = static_cast<int32_t>(i);
      }
      return 0;
    }
    uint32_t c = 0;
    bool has = true;
    bool fromReference = false;
    const int32_t read = ReadChar(&c, &has, &fromReference);
    if (read != 0) return read;
    if (has) {
      if (exactMode != 1) {
        if (IsWhiteSpace(c)) {
          if (inWhiteSpace) {
            pos = at;
            continue;
          }
          c = ' ';
          inWhiteSpace = true;
        } else {
          inWhiteSpace = false;
        }
      }
      if (i >= length || c != static_cast<uint32_t>(text[i])) {
        if (c == '<' && !fromReference) {
          // Markup inside the span: tags outside preformatted runs, comments
          // in any.
          const int64_t markup = at;
          bool comment = true;
          static const char kOpen[] = "!--";
          for (int k = 0; k < 3 && comment; ++k) comment = NextByte() == kOpen[k];
          at = markup;
          if (exactMode == 1 && !comment) return QVE_OFFSET_MISMATCH;
          const int32_t skipped = SkipMarkup();
          if (skipped != 0) return skipped;
        } else if (exactMode == 1 || c > 127 || !IsWhiteSpace(c)) {
          return QVE_OFFSET_MISMATCH;
        }
      } else {
        if (toOffset && i == index) {
          *offsetOut = pos;
          return 0;
        }
        ++i;
      }
    }
    pos = at;
  }
}

int32_t QVEHTMLOffsetConverter::CharIndexToByteOffset(uint32_t index, int64_t* offset) {
  if (!offset) return 6;
  const size_t length = text ? std::wcslen(text) : 0;
  if (index >= length) {
    *offset = sourceStart + sourceLength;
    return 0;
  }
  return Walk(true, index, 0, offset, nullptr);
}

int32_t QVEHTMLOffsetConverter::ByteOffsetToCharIndex(int64_t offset, int32_t* index) {
  if (!index) return 6;
  if (offset >= sourceStart + sourceLength) {
    *index = static_cast<int32_t>(text ? std::wcslen(text) : 0);
    return 0;
  }
  return Walk(false, 0, offset, nullptr, index);
}
