#include "Engine/Kernel/QvTiXml/Source/QvTiXmlRead.h"

#include <cstring>

namespace QvTiXml::read {

namespace {

// Character references beyond this saturate; anything above U+10FFFF is
// refused anyway, so the exact value no longer matters.
constexpr uint32_t kCharRefCeiling = 0x110000;

int32_t HexValue(unsigned char c) {
  if (IsAsciiDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int32_t EncodeUtf8(uint32_t value, char out[4]) {
  if (value < 0x80) {
    out[0] = static_cast<char>(value);
    return 1;
  }
  if (value < 0x800) {
    out[0] = static_cast<char>(0xC0 | (value >> 6));
    out[1] = static_cast<char>(0x80 | (value & 0x3F));
    return 2;
  }
  if (value < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (value >> 12));
    out[1] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (value & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (value >> 18));
  out[1] = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (value & 0x3F));
  return 4;
}

struct NamedEntity {
  const char* text;
  size_t length;
  char value;
};

constexpr NamedEntity kNamedEntities[] = {
    {"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''},
};

// p stands on '&'.
const char* GetEntity(const char* p, char out[4], int32_t* length, int32_t encoding,
                      CharStatus* status) {
  *length = 0;
  if (p[1] == '#') {
    uint32_t value = 0;
    const char* q;
    if (p[2] == 'x') {
      q = p + 3;
      for (int32_t d; (d = HexValue(static_cast<unsigned char>(*q))) >= 0; ++q)
        value = value >= kCharRefCeiling ? kCharRefCeiling : value * 16 + static_cast<uint32_t>(d);
    } else {
      q = p + 2;
      if (!IsAsciiDigit(static_cast<unsigned char>(*q))) {
        *status = CharStatus::kMalformed;
        return nullptr;
      }
      for (; IsAsciiDigit(static_cast<unsigned char>(*q)); ++q)
        value = value >= kCharRefCeiling ? kCharRefCeiling
                                         : value * 10 + static_cast<uint32_t>(*q - '0');
    }
    if (*q != ';') {
      *status = CharStatus::kMalformed;
      return nullptr;
    }
    // XML 1.0 4.1 (Legal Character): no NUL, no surrogate, nothing past
    // U+10FFFF; such a reference would yield a truncated or invalid text.
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
      *status = CharStatus::kOutOfRange;
      return nullptr;
    }
    if (encoding == QVTIXML_ENCODING_UTF8) {
      *length = EncodeUtf8(value, out);
    } else {
      out[0] = static_cast<char>(value & 0xFF);
      *length = 1;
    }
    return q + 1;
  }
  for (const NamedEntity& e : kNamedEntities) {
    if (std::strncmp(p, e.text, e.length) == 0) {
      out[0] = e.value;
      *length = 1;
      return p + e.length;
    }
  }
  // Any other '&' stands for itself.
  out[0] = '&';
  *length = 1;
  return p + 1;
}

}  // namespace

int32_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

const char* SkipWhiteSpace(const char* p, int32_t encoding) {
  if (!p) return nullptr;
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  while (true) {
    if (encoding == QVTIXML_ENCODING_UTF8 && u[0] == 0xEF) {
      // Byte-order mark and the two non-characters U+FFFE, U+FFFF.
      if ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF))) {
        u += 3;
        continue;
      }
    }
    if (IsWhiteByte(*u)) {
      ++u;
      continue;
    }
    break;
  }
  return reinterpret_cast<const char*>(u);
}

bool StringEqual(const char* p, const char* tag, bool ignoreCase) {
  if (!p || !tag) return false;
  for (; *tag; ++p, ++tag) {
    unsigned char a = static_cast<unsigned char>(*p);
    unsigned char b = static_cast<unsigned char>(*tag);
    if (a == 0) return false;
    if (a == b) continue;
    if (ignoreCase && IsAsciiLetter(a) && IsAsciiLetter(b) && (a | 0x20) == (b | 0x20)) continue;
    return false;
  }
  return true;
}

const char* ReadName(const char* p, QvTiXmlString* name) {
  if (!p) return nullptr;
  unsigned char c = static_cast<unsigned char>(*p);
  if (!IsAsciiLetter(c) && c != '_') return nullptr;
  const char* start = p;
  for (;; ++p) {
    c = static_cast<unsigned char>(*p);
    if (!(IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '.' || c == '_')) break;
  }
  name->assign(start, static_cast<size_t>(p - start));
  return p;
}

const char* GetChar(const char* p, char out[4], int32_t* length, int32_t encoding,
                    CharStatus* status) {
  *status = CharStatus::kOk;
  unsigned char lead = static_cast<unsigned char>(*p);
  if (encoding == QVTIXML_ENCODING_UTF8) {
    int32_t n = Utf8SequenceLength(lead);
    if (n > 1) {
      // A sequence cut short by the terminator is copied as far as it goes.
      int32_t i = 0;
      while (i < n && p[i]) {
        out[i] = p[i];
        ++i;
      }
      *length = i;
      return p + i;
    }
  }
  if (lead == '&') return GetEntity(p, out, length, encoding, status);
  out[0] = *p;
  *length = 1;
  return p + 1;
}

const char* ReadText(const char* p, QvTiXmlString* text, bool trim, const char* endTag,
                     bool ignoreCase, int32_t encoding, QvTiXmlDocument* document,
                     QvTiXmlParsingData* data) {
  *text = "";
  if (!p) return nullptr;
  char c[4];
  int32_t len = 0;
  CharStatus status;
  bool pendingSpace = false;
  if (trim) p = SkipWhiteSpace(p, encoding);
  while (*p && !StringEqual(p, endTag, ignoreCase)) {
    if (trim && IsWhiteByte(static_cast<unsigned char>(*p))) {
      pendingSpace = true;
      ++p;
      continue;
    }
    if (pendingSpace) {
      *text += ' ';
      pendingSpace = false;
    }
    const char* at = p;
    p = GetChar(p, c, &len, encoding, &status);
    if (!p) {
      if (status == CharStatus::kOutOfRange && document)
        document->SetError(QVTIXML_ERROR_BAD_CHARACTER_REFERENCE, at, data, encoding);
      return nullptr;
    }
    text->append(c, static_cast<size_t>(len));
  }
  if (!*p) return nullptr;
  p += std::strlen(endTag);
  return *p ? p : nullptr;
}

}  // namespace QvTiXml::read
