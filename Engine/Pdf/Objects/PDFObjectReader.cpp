#include "Engine/Pdf/Header/PDFObjectReader.h"

#include <cstring>
#include <vector>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Codecs/Factory/Header/Codec.h"
#include "Engine/Pdf/Header/IQVPDrmDecrypt.h"
#include "Engine/Pdf/Header/PDFLexer.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Header/PDFStreamFilters.h"

namespace {

inline bool IsCmd(OLObject* token, const char* text) {
  return token != nullptr && token->GetType() == OL_CMD && static_cast<OLCmd*>(token)->Is(text);
}

// How far past the declared end of stream data the end marker is looked for.
constexpr int32_t kStreamTailWindow = 128;
constexpr int32_t kEndMarkerSlack = 11;

int32_t FindIn(const uint8_t* data, int32_t size, const char* pattern, int32_t startLimit) {
  auto n = static_cast<int32_t>(std::strlen(pattern));
  for (int32_t i = 0; i + n <= size && i < startLimit; ++i)
    if (std::memcmp(data + i, pattern, static_cast<size_t>(n)) == 0) return i;
  return -1;
}

}  // namespace

PDFObjectReader::PDFObjectReader(PDFLexer* lexer, PDFParser* parser)
    : lexer_(lexer), parser_(parser) {
  if (lexer_ != nullptr) {
    current_ = lexer_->NextToken();
    next_ = lexer_->NextToken();
  } else {
    current_ = new OLEof;
    next_ = new OLEof;
  }
}

PDFObjectReader::~PDFObjectReader() {
  SafeReleaseObject(&current_);
  SafeReleaseObject(&next_);
  delete lexer_;
}

void PDFObjectReader::Shift(bool keepCurrent) {
  if (inlineState_ == 1) {
    // The bytes after "ID" are image data, not tokens.
    if (lexer_ != nullptr) lexer_->SkipInlineImageData();
    inlineState_ = 0;
  } else if (IsCmd(next_, "ID")) {
    if (lexer_ != nullptr) lexer_->SkipByte();
    inlineState_ = 1;
  }
  if (!keepCurrent) SafeReleaseObject(&current_);
  current_ = next_;
  if (inlineState_ == 1)
    next_ = new OLNull;
  else
    next_ = lexer_ != nullptr ? lexer_->NextToken() : new OLEof;
}

OLObject* PDFObjectReader::ReadObject(bool decrypt, bool indirect, int32_t number,
                                      int32_t generation) {
  OLObject* object = Read(decrypt, indirect, number, generation, 0);
  if (indirect && object != nullptr && object->GetType() != OL_SEPARATOR)
    object->SetIndirect(1, number, generation);
  return object;
}

OLObject* PDFObjectReader::Read(bool decrypt, bool indirect, int32_t number, int32_t generation,
                                int32_t depth) {
  OLObject* token = current_;
  if (token == OLSeparator::Get(SEP_ARRAY_BEGIN) || token == OLSeparator::Get(SEP_DICT_BEGIN)) {
    if (depth >= kMaxObjectDepth) return new OLError;
    return token == OLSeparator::Get(SEP_ARRAY_BEGIN)
               ? ReadArray(decrypt, indirect, number, generation, depth + 1)
               : ReadDict(decrypt, indirect, number, generation, depth + 1);
  }
  if (token->GetType() == OL_INTEGER) {
    int32_t value = static_cast<OLInteger*>(token)->GetValue();
    Shift();
    if (current_->GetType() == OL_INTEGER && IsCmd(next_, "R")) {
      auto* ref = new OLRef(value, static_cast<OLInteger*>(current_)->GetValue());
      Shift();
      Shift();
      return ref;
    }
    return new OLInteger(value);
  }
  if (token->GetType() == OL_STRING && decrypt)
    DecryptString(static_cast<OLString*>(token), number, generation);
  Shift(true);
  return token;
}

OLObject* PDFObjectReader::ReadArray(bool decrypt, bool indirect, int32_t number,
                                     int32_t generation, int32_t depth) {
  Shift();
  auto* array = new OLArray(parser_, 0, number, generation);
  (void)indirect;
  for (;;) {
    if (current_ == OLSeparator::Get(SEP_ARRAY_END)) {
      Shift();
      return array;
    }
    if (current_->GetType() == OL_EOF) return array;
    OLObject* element = Read(decrypt, false, number, generation, depth);
    if (element->GetType() == OL_ERROR) {
      SafeReleaseObject(element);
      delete array;
      return new OLError;
    }
    array->Push(element);
  }
}

OLObject* PDFObjectReader::ReadDict(bool decrypt, bool indirect, int32_t number,
                                    int32_t generation, int32_t depth) {
  Shift();
  auto* dict = new OLDict(parser_, 0, number, generation);
  OLObject* dictEnd = OLSeparator::Get(SEP_DICT_END);
  for (;;) {
    if (current_ == dictEnd || current_->GetType() == OL_EOF) break;
    if (current_->GetType() != OL_NAME) {
      Shift();  // junk where a key should be
      continue;
    }
    auto* key = static_cast<OLName*>(current_);
    Shift(true);
    // A key without a value: the end of the input, an error, or the end of
    // the dictionary, which then ends here (not swallowing what follows).
    if (current_->GetType() == OL_EOF || current_->GetType() == OL_ERROR || current_ == dictEnd) {
      delete key;
      break;
    }
    OLObject* value = Read(decrypt, false, number, generation, depth);
    if (value->GetType() == OL_ERROR) {
      delete key;
      SafeReleaseObject(value);
      delete dict;
      return new OLError;
    }
    dict->Set(key->GetName(), value);
    delete key;
  }
  if (next_ == OLSeparator::Get(SEP_STREAM)) {
    OLObject* stream = indirect ? ReadStream(dict, indirect, number, generation) : nullptr;
    if (stream == nullptr) {
      delete dict;
      return new OLError;
    }
    return stream;
  }
  Shift();
  return dict;
}

OLObject* PDFObjectReader::ReadStream(OLDict* dict, bool indirect, int32_t number,
                                      int32_t generation) {
  // The stream takes the lexer's source over, so a source the lexer does not
  // own (a content stream's data) cannot carry a stream.
  if (lexer_ == nullptr || !lexer_->OwnsSource()) return nullptr;
  for (;;) {
    int32_t c = lexer_->ReadByte();
    if (c < 0 || c == '\n') break;
    if (c == '\r') {
      if (lexer_->PeekByte() == '\n') lexer_->SkipByte();
      break;
    }
  }
  int64_t start = lexer_->Tell();
  OLObject* lengthObject = dict->Get(pdfname::Length);
  if (lengthObject == nullptr || lengthObject->GetType() != OL_INTEGER || start < 0) return nullptr;
  int64_t length = static_cast<OLInteger*>(lengthObject)->GetValue();
  if (length < 0) length = 0;
  dict->SetIndirect(0, -1, -1);

  uint8_t tail[kStreamTailWindow];
  int64_t got = 0;
  // Past the end nothing comes (a failed seek must not read elsewhere).
  lexer_->Seek(start + length);
  if (lexer_->Tell() == start + length) lexer_->Read(tail, kStreamTailWindow, &got);
  auto size = static_cast<int32_t>(got);
  if (size > 0) {
    int32_t at = -1;
    for (const char* marker : {"\r\nendstream", "\rendstream", "\nendstream", "endstream"}) {
      at = FindIn(tail, size, marker, kEndMarkerSlack);
      if (at >= 0) break;
    }
    if (at < 0) {
      constexpr int32_t kNone = INT32_MAX;
      auto pos = [&](const char* p) {
        int32_t i = FindIn(tail, size, p, size);
        return i < 0 ? kNone : i;
      };
      int32_t s = pos("stream"), t = pos("trailer"), o = pos("obj");
      int32_t rn = pos("\r\nendstream"), n = pos("\nendstream"), e = pos("endstream");
      if (rn != kNone && rn <= s && rn <= t && rn <= o && rn <= n && rn <= e)
        at = rn;
      else if (n != kNone && n <= s && n <= t && n <= o && n <= e)
        at = n;
      else if (e != kNone && e <= s && e <= t && e <= o)
        at = e;
      else if (o == kNone || o > t || o > s)
        at = (s < t ? s : t) == kNone ? -1 : (s < t ? s : t);
      else
        at = o;
    }
    if (at > 0) length += at;
  }
  if (start + length > UINT32_MAX) length = UINT32_MAX - start;
  lexer_->Seek(start);
  ICommonStream* source = lexer_->DetachSource();
  // ">>" and "stream" are consumed, and nothing follows in this reader.
  SafeReleaseObject(&current_);
  SafeReleaseObject(&next_);
  current_ = new OLEof;
  next_ = new OLEof;
  return new OLStream(parser_, indirect ? 1 : 0, number, generation, dict, source,
                      static_cast<uint32_t>(start), static_cast<uint32_t>(length));
}

void PDFObjectReader::DecryptString(OLString* string, int32_t number, int32_t generation) {
  if (parser_ == nullptr || parser_->GetSecurityHandler() == nullptr ||
      parser_->IsEncryptionUnsupported())
    return;
  uint8_t* data = string->GetBytes();
  int32_t length = string->GetLength();
  if (data == nullptr || length < 0) return;
  uint32_t count = 0;
  if (PdfDecryptBytes(parser_, parser_->GetStringMethod(), number, generation, data,
                      static_cast<uint32_t>(length), data, &count) != 0)
    return;
  string->SetLength(static_cast<int32_t>(count));
}
