#include "Engine/Pdf/Header/PDFLexer.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "Engine/Pdf/Header/PDFNameTable.h"

namespace {

// Byte classes: 1 white space between tokens (9-13, 32), 2 ends a name or a
// keyword (9, 10, 13, 32 and the delimiters; 11, 12 and 0 do not).
enum : uint8_t { kSpace = 1, kStop = 2, kDigit = 4, kHex = 8, kImageEnd = 16 };

struct ByteClasses {
  uint8_t table[256] = {};
  ByteClasses() {
    for (int c = 9; c <= 13; ++c) table[c] |= kSpace;
    table[32] |= kSpace;
    for (int c : std::initializer_list<int>{9, 10, 13, 32, '%', '(', ')', '/', '<', '>', '[', ']', '{', '}'})
      table[c] |= kStop;
    for (int c = '0'; c <= '9'; ++c) table[c] |= kDigit | kHex;
    for (int c = 'a'; c <= 'f'; ++c) table[c] |= kHex;
    for (int c = 'A'; c <= 'F'; ++c) table[c] |= kHex;
    // What may follow the "EI" that ends inline image data.
    for (int c : std::initializer_list<int>{0, 9, 10, 12, 13, 32, 128, 255, '%', '(', ')', '/',
                                            '<', '>', '[', ']', '{', '}'})
      table[c] |= kImageEnd;
  }
};

const ByteClasses kClasses;

inline bool Is(int32_t c, uint8_t cls) { return (kClasses.table[static_cast<uint8_t>(c)] & cls) != 0; }

inline int32_t HexValue(int32_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

constexpr double kPow10[] = {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
constexpr int32_t kMaxFractionDigits = 7;
// Above this the integer part goes on in floating point (it reads as a real
// anyway, being far outside int32).
constexpr int64_t kIntegerSwitch = 100000000000000000LL;

}  // namespace

PDFLexer::PDFLexer(ICommonStream* source, PDFNameTable* names, bool ownsSource)
    : source_(source), ownsSource_(ownsSource), names_(names) {
  if (names_ != nullptr) names_->Retain();
  if (source_ != nullptr) source_->Rewind();
}

PDFLexer::PDFLexer(OLArray* contents, PDFNameTable* names) : contents_(contents), names_(names) {
  if (names_ != nullptr) names_->Retain();
  contentIndex_ = -1;
  NextContentSource();
}

PDFLexer::PDFLexer(OLObject* contents, PDFNameTable* names) : names_(names) {
  if (names_ != nullptr) names_->Retain();
  if (contents != nullptr && contents->GetType() == OL_ARRAY)
    contents_ = static_cast<OLArray*>(contents);
  else if (contents != nullptr && contents->GetType() == OL_STREAM)
    singleContent_ = contents;
  contentIndex_ = -1;
  NextContentSource();
}

int32_t PDFLexer::ContentCount() {
  if (contents_ != nullptr) return contents_->GetCount();
  return singleContent_ != nullptr ? 1 : 0;
}

OLObject* PDFLexer::ContentAt(int32_t index) {
  if (contents_ != nullptr) return contents_->Get(index);
  return index == 0 ? singleContent_ : nullptr;
}

PDFLexer::~PDFLexer() {
  if (names_ != nullptr) names_->ReleaseRef();
  if (ownsSource_ && source_ != nullptr) source_->Release();
}

bool PDFLexer::NextContentSource() {
  // At the last stream the input ends; its source stays for Tell and Seek.
  if (contentIndex_ + 1 >= ContentCount()) return false;
  if (ownsSource_ && source_ != nullptr) source_->Release();
  source_ = nullptr;
  ownsSource_ = false;
  currentContent_ = nullptr;
  ++contentIndex_;
  if (contentIndex_ >= ContentCount()) return false;
  OLObject* element = ContentAt(contentIndex_);
  ICommonStream* data = nullptr;
  if (element != nullptr && element->GetType() == OL_STREAM)
    data = static_cast<OLStream*>(element)->GetDecodedStream(1.0);
  if (data == nullptr) {
    // Data that cannot be decoded ends the input.
    contentIndex_ = ContentCount();
    return false;
  }
  currentContent_ = element;
  source_ = data;
  source_->Rewind();
  return true;
}

int32_t PDFLexer::Ensure(int32_t n) {
  int32_t avail = endPos_ - readPos_;
  while (avail < n) {
    if (readPos_ > 0) {
      std::memmove(buffer_, buffer_ + readPos_, static_cast<size_t>(avail));
      readPos_ = 0;
      endPos_ = avail;
    }
    if (source_ == nullptr) break;
    int64_t got = 0;
    source_->Read(buffer_ + endPos_, kBufferSize - endPos_, &got);
    if (got > 0) {
      endPos_ += static_cast<int32_t>(got);
    } else if (NextContentSource()) {
      // Tokens never run across two content streams.
      buffer_[endPos_++] = ' ';
    } else {
      break;
    }
    avail = endPos_ - readPos_;
  }
  return avail;
}

bool PDFLexer::FillBuffer() { return Ensure(1) > 0; }

int32_t PDFLexer::PeekByte() {
  if (readPos_ < endPos_ || Ensure(1) > 0) return buffer_[readPos_];
  return -1;
}

int32_t PDFLexer::ReadByte() {
  if (readPos_ < endPos_ || Ensure(1) > 0) return buffer_[readPos_++];
  return -1;
}

int32_t PDFLexer::SkipByte() {
  if (readPos_ < endPos_ || Ensure(1) > 0) {
    ++readPos_;
    return 0;
  }
  return 1;
}

int32_t PDFLexer::GetState() { return source_ != nullptr ? source_->GetState() : 0; }

int32_t PDFLexer::Rewind() {
  readPos_ = endPos_ = 0;
  pendingCount_ = 0;
  return source_ != nullptr ? source_->Rewind() : 1;
}

int32_t PDFLexer::Close() {
  readPos_ = endPos_ = 0;
  return 0;
}

int64_t PDFLexer::Tell() {
  if (source_ == nullptr) return -1;
  return source_->Tell() - (endPos_ - readPos_);
}

int32_t PDFLexer::Seek(int64_t offset) {
  readPos_ = endPos_ = 0;
  return source_ != nullptr ? source_->Seek(offset) : 1;
}

bool PDFLexer::IsEOF() {
  if (readPos_ < endPos_) return false;
  if (source_ != nullptr && !source_->IsEOF()) return false;
  if (contentIndex_ + 1 < ContentCount()) return false;
  return true;
}

int64_t PDFLexer::GetSize() { return source_ != nullptr ? source_->GetSize() : 0; }

bool PDFLexer::Read(void* buffer, int64_t length, int64_t* count) {
  if (count != nullptr) *count = 0;
  if (buffer == nullptr || length <= 0) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  int32_t buffered = endPos_ - readPos_;
  if (buffered > 0) {
    int64_t take = buffered < length ? buffered : length;
    std::memcpy(out, buffer_ + readPos_, static_cast<size_t>(take));
    readPos_ += static_cast<int32_t>(take);
    done = take;
  }
  while (done < length && source_ != nullptr) {
    int64_t got = 0;
    source_->Read(out + done, length - done, &got);
    if (got > 0) {
      done += got;
    } else if (!NextContentSource()) {
      break;
    }
  }
  if (count != nullptr) *count = done;
  return done > 0;
}

OLObject* PDFLexer::GetObject() { return source_ != nullptr ? source_->GetObject() : nullptr; }

int32_t PDFLexer::GetKind() {
  return source_ != nullptr ? source_->GetKind() : kCommonStreamKind;
}

ICommonStream* PDFLexer::DetachSource() {
  ICommonStream* source = source_;
  source_ = nullptr;
  ownsSource_ = false;
  readPos_ = endPos_ = 0;
  return source;
}

void PDFLexer::SkipInlineImageData() {
  for (;;) {
    int32_t avail = Ensure(3);
    if (avail == 0) return;
    const uint8_t* p = buffer_ + readPos_;
    if (p[0] == 'E' && avail >= 2 && p[1] == 'I' && (avail == 2 || Is(p[2], kImageEnd))) return;
    ++readPos_;
  }
}

OLObject* PDFLexer::NextToken() {
  PDFToken token;
  ReadToken(&token);
  return MakeObject(token);
}

OLObject* PDFLexer::MakeObject(const PDFToken& token) {
  switch (token.type) {
    case OL_EOF: return new OLEof;
    case OL_ERROR: return new OLError;
    case OL_SEPARATOR: return token.separator;
    case OL_INTEGER: return new OLInteger(token.integer);
    case OL_DOUBLE: return new OLDouble(token.real);
    case OL_BOOLEAN: return new OLBoolean(token.integer != 0);
    case OL_NULL: return new OLNull;
    case OL_NAME: return new OLName(token.name);
    case OL_STRING: return new OLString(nullptr, 0, 0, 0, token.bytes, token.length);
    default:
      return new OLCmd(reinterpret_cast<const char*>(token.bytes),
                       static_cast<size_t>(token.length));
  }
}

void PDFLexer::ReadToken(PDFToken* token) {
  int32_t c;
  for (;;) {
    while (readPos_ < endPos_ && Is(buffer_[readPos_], kSpace)) ++readPos_;
    c = Peek();
    if (c < 0) {
      token->type = OL_EOF;
      return;
    }
    if (Is(c, kSpace)) continue;
    if (c == '%') {
      ++readPos_;
      for (;;) {
        while (readPos_ < endPos_ && buffer_[readPos_] != '\r' && buffer_[readPos_] != '\n')
          ++readPos_;
        int32_t d = ReadByte();
        if (d < 0 || d == '\r' || d == '\n') break;
      }
      continue;
    }
    break;
  }
  auto separator = [token](int32_t kind) {
    token->type = OL_SEPARATOR;
    token->separator = OLSeparator::Get(kind);
  };
  switch (c) {
    case '(':
      ++readPos_;
      ReadLiteralString(token);
      return;
    case '<':
      ++readPos_;
      if (Peek() == '<') {
        ++readPos_;
        separator(SEP_DICT_BEGIN);
        return;
      }
      ReadHexString(token);
      return;
    case '>':
      ++readPos_;
      if (Peek() == '>') {
        ++readPos_;
        separator(SEP_DICT_END);
        return;
      }
      token->type = OL_ERROR;
      return;
    case ')':
    case '{':
    case '}':
      ++readPos_;
      token->type = OL_ERROR;
      return;
    case '[':
      ++readPos_;
      separator(SEP_ARRAY_BEGIN);
      return;
    case ']':
      ++readPos_;
      separator(SEP_ARRAY_END);
      return;
    case '/':
      ++readPos_;
      ReadName(token);
      return;
    default:
      break;
  }
  if (c == '-' || c == '+' || c == '.' || Is(c, kDigit)) {
    ReadNumber(c, token);
    return;
  }
  ReadKeyword(c, token);
}

void PDFLexer::ReadNumber(int32_t first, PDFToken* token) {
  bool negative = false;
  if (first == '-' || first == '+') {
    negative = first == '-';
    ++readPos_;
  }
  int64_t integer = 0;
  double big = 0;
  bool isBig = false;
  int32_t c;
  // Digits straight from the buffer while no overflow is near.
  while (readPos_ < endPos_ && Is(buffer_[readPos_], kDigit) && integer < kIntegerSwitch / 10)
    integer = integer * 10 + (buffer_[readPos_++] - '0');
  while ((c = Peek()) >= 0 && Is(c, kDigit)) {
    ++readPos_;
    if (!isBig) {
      integer = integer * 10 + (c - '0');
      if (integer > kIntegerSwitch) {
        isBig = true;
        big = static_cast<double>(integer);
      }
    } else {
      big = big * 10 + (c - '0');
    }
  }
  bool real = false;
  int64_t fraction = 0;
  int32_t fractionDigits = 0;
  if (c == '.') {
    ++readPos_;
    real = true;
    while ((c = Peek()) >= 0 && Is(c, kDigit)) {
      ++readPos_;
      if (fractionDigits < kMaxFractionDigits) {
        fraction = fraction * 10 + (c - '0');
        ++fractionDigits;
      }
    }
  }
  if (!real && !isBig) {
    int64_t value = negative ? -integer : integer;
    if (value >= INT32_MIN && value <= INT32_MAX) {
      token->type = OL_INTEGER;
      token->integer = static_cast<int32_t>(value);
      return;
    }
  }
  double value = isBig ? big : static_cast<double>(integer);
  if (fractionDigits > 0) value += static_cast<double>(fraction) / kPow10[fractionDigits];
  token->type = OL_DOUBLE;
  token->real = negative ? -value : value;
}

namespace {
// A string buffer larger than this is given back before the next string.
constexpr size_t kKeptStringCapacity = 64 << 10;
}  // namespace

void PDFLexer::StartString() {
  // Short strings stay in the token buffer; longer ones move to string_.
  stringLength_ = 0;
  stringInline_ = true;
  if (string_.capacity() > kKeptStringCapacity) {
    std::vector<uint8_t>().swap(string_);
  } else {
    string_.clear();
  }
}

void PDFLexer::AppendString(const uint8_t* bytes, int32_t length) {
  if (stringInline_) {
    if (stringLength_ + length <= kTokenSize) {
      std::memcpy(token_ + stringLength_, bytes, static_cast<size_t>(length));
      stringLength_ += length;
      return;
    }
    string_.assign(reinterpret_cast<uint8_t*>(token_), reinterpret_cast<uint8_t*>(token_) + stringLength_);
    stringInline_ = false;
  }
  // Bytes past the longest string an object keeps are dropped.
  const size_t room = static_cast<size_t>(OLString::kMaxLength) - string_.size();
  string_.insert(string_.end(), bytes, bytes + std::min(room, static_cast<size_t>(length)));
  stringLength_ = static_cast<int32_t>(string_.size());
}

void PDFLexer::PutString(int32_t byte) {
  if (stringInline_ && stringLength_ < kTokenSize) {
    token_[stringLength_++] = static_cast<char>(byte);
    return;
  }
  const auto b = static_cast<uint8_t>(byte);
  AppendString(&b, 1);
}

void PDFLexer::EndString(PDFToken* token) {
  token->type = OL_STRING;
  token->bytes = stringInline_ ? reinterpret_cast<const uint8_t*>(token_) : string_.data();
  token->length = stringLength_;
}

void PDFLexer::ReadLiteralString(PDFToken* token) {
  StartString();
  auto put = [this](int32_t b) { PutString(b); };
  int32_t depth = 1;
  for (;;) {
    // Plain bytes straight from the buffer.
    const int32_t run = readPos_;
    while (readPos_ < endPos_) {
      uint8_t b = buffer_[readPos_];
      if (b == '(' || b == ')' || b == '\\') break;
      ++readPos_;
    }
    if (readPos_ > run) AppendString(buffer_ + run, readPos_ - run);
    int32_t c = ReadByte();
    if (c < 0) break;
    if (c == '(') {
      ++depth;
      put(c);
    } else if (c == ')') {
      if (--depth == 0) break;
      put(c);
    } else if (c == '\\') {
      int32_t e = ReadByte();
      if (e < 0) break;
      switch (e) {
        case 'n': put(10); break;
        case 'r': put(13); break;
        case 't': put(9); break;
        case 'b': put(8); break;
        case 'f': put(12); break;
        case '\n': break;
        case '\r':
          if (PeekByte() == '\n') ++readPos_;
          break;
        default:
          if (e >= '0' && e <= '7') {
            int32_t value = e - '0';
            for (int32_t i = 0; i < 2; ++i) {
              int32_t d = PeekByte();
              if (d < '0' || d > '7') break;
              ++readPos_;
              value = value * 8 + (d - '0');
            }
            put(value & 0xFF);
          } else {
            put(e);
          }
          break;
      }
    } else {
      put(c);
    }
  }
  EndString(token);
}

void PDFLexer::ReadHexString(PDFToken* token) {
  StartString();
  auto put = [this](int32_t b) { PutString(b); };
  int32_t high = -1;
  for (;;) {
    int32_t c = ReadByte();
    if (c < 0 || c == '>') break;
    if (Is(c, kSpace)) continue;
    int32_t v = HexValue(c);
    if (high < 0) {
      high = v;
      continue;
    }
    put(high << 4 | v);
    high = -1;
  }
  if (high >= 0) put(high << 4);
  EndString(token);
}

const char* PDFLexer::InternToken(size_t length, uint32_t hash) {
  // Interning takes the table's lock; content and object streams repeat a
  // few names many times. The hash is the one the well-known names use.
  NameSlot& slot = nameCache_[hash & (kNameCacheSize - 1)];
  if (slot.name != nullptr && slot.hash == hash && std::strcmp(slot.name, token_) == 0)
    return slot.name;
  const char* name = FindWellKnownName(token_, length, hash);
  if (name == nullptr) {
    name = names_ != nullptr ? names_->Intern(token_) : PDFNameTable::Detached()->Intern(token_);
  }
  slot.hash = hash;
  slot.name = name;
  return name;
}

void PDFLexer::ReadName(PDFToken* token) {
  // The FNV-1a hash of the bytes up to the first zero byte (what interning
  // sees of the name), taken as the bytes are read.
  uint32_t hash = 2166136261u;
  int32_t length = 0;
  int32_t hashed = 0;
  bool zero = false;
  auto keep = [&](int32_t c) {
    token_[length++] = static_cast<char>(c);
    if (c == 0) zero = true;
    if (!zero) {
      hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
      ++hashed;
    }
  };
  for (;;) {
    // Plain name bytes straight from the buffer.
    while (readPos_ < endPos_ && length < kTokenSize - 1) {
      const uint8_t b = buffer_[readPos_];
      if (Is(b, kStop) || b == '#') break;
      ++readPos_;
      keep(b);
    }
    int32_t c = Peek();
    if (c < 0 || Is(c, kStop)) break;
    ++readPos_;
    if (c == '#') {
      int32_t h1 = Peek();
      if (h1 >= 0 && Is(h1, kHex)) {
        ++readPos_;
        int32_t h2 = Peek();
        if (h2 >= 0 && Is(h2, kHex)) {
          ++readPos_;
          c = HexValue(h1) * 16 + HexValue(h2);
        } else {
          c = HexValue(h1);
        }
      }
    }
    if (length == kTokenSize - 1) break;  // the 128th byte is dropped
    keep(c);
  }
  token_[length] = 0;
  token->type = OL_NAME;
  token->name = InternToken(static_cast<size_t>(hashed), hash);
}

void PDFLexer::ReadKeyword(int32_t first, PDFToken* token) {
  int32_t length = 0;
  token_[length++] = static_cast<char>(first);
  ++readPos_;
  bool done = false;
  while (!done) {
    while (readPos_ < endPos_) {
      uint8_t c = buffer_[readPos_];
      if (Is(c, kStop)) {
        done = true;
        break;
      }
      ++readPos_;
      if (length == kTokenSize - 1) {  // the 128th byte is dropped
        done = true;
        break;
      }
      token_[length++] = static_cast<char>(c);
    }
    if (!done && Ensure(1) == 0) break;
  }
  token_[length] = 0;
  auto is = [&](const char* word, int32_t n) {
    return length == n && std::memcmp(token_, word, static_cast<size_t>(n)) == 0;
  };
  auto separator = [token](int32_t kind) {
    token->type = OL_SEPARATOR;
    token->separator = OLSeparator::Get(kind);
  };
  switch (first) {
    case 'e':
      if (is("endstream", 9)) return separator(SEP_ENDSTREAM);
      if (is("endobj", 6)) return separator(SEP_ENDOBJ);
      break;
    case 's':
      if (is("stream", 6)) return separator(SEP_STREAM);
      if (is("startxref", 9)) return separator(SEP_STARTXREF);
      break;
    case 't':
      if (is("trailer", 7)) return separator(SEP_TRAILER);
      if (is("true", 4)) {
        token->type = OL_BOOLEAN;
        token->integer = 1;
        return;
      }
      break;
    case 'o':
      if (is("obj", 3)) return separator(SEP_OBJ);
      break;
    case 'x':
      if (is("xref", 4)) return separator(SEP_XREF);
      break;
    case 'f':
      if (is("false", 5)) {
        token->type = OL_BOOLEAN;
        token->integer = 0;
        return;
      }
      break;
    case 'n':
      if (is("null", 4)) {
        token->type = OL_NULL;
        return;
      }
      break;
    default:
      break;
  }
  token->type = OL_CMD;
  token->bytes = reinterpret_cast<const uint8_t*>(token_);
  token->length = length;
}
