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

// How far past the declared end of stream data the end marker is looked for.
constexpr int32_t kStreamTailWindow = 128;
constexpr int32_t kEndMarkerSlack = 11;
// Room the element stack starts with (most arrays are short), and the most
// it keeps between reads.
constexpr size_t kElementStackStart = 64;
constexpr size_t kElementStackKept = 1 << 16;

std::vector<OLObject*>& ElementStack() {
  thread_local std::vector<OLObject*> stack;
  return stack;
}

int32_t FindIn(const uint8_t* data, int32_t size, const char* pattern, int32_t startLimit) {
  auto n = static_cast<int32_t>(std::strlen(pattern));
  for (int32_t i = 0; i + n <= size && i < startLimit; ++i)
    if (std::memcmp(data + i, pattern, static_cast<size_t>(n)) == 0) return i;
  return -1;
}

// How much is read at a time when a stream's end is searched for.
constexpr int32_t kScanChunk = 1 << 16;

// The offset from `start` of the first "endstream" after it (the line end
// before it left out), or of an "endobj" that comes first (the object ended
// without its stream's end); -1 when neither comes.
int64_t ScanForStreamEnd(PDFLexer* lexer, int64_t start) {
  static const char* const kMarkers[2] = {"endstream", "endobj"};
  std::vector<uint8_t> chunk(static_cast<size_t>(kScanChunk));
  int64_t found[2] = {-1, -1};
  constexpr int32_t kOverlap = 8;  // a marker's length - 1
  for (int64_t at = start;;) {
    if (lexer->Seek(at) != 0 || lexer->Tell() != at) break;
    int64_t got = 0;
    lexer->Read(chunk.data(), kScanChunk, &got);
    if (got <= 0) break;
    const auto size = static_cast<int32_t>(got);
    for (int32_t m = 0; m < 2; ++m) {
      if (found[m] >= 0) continue;
      const int32_t i = FindIn(chunk.data(), size, kMarkers[m], size);
      if (i >= 0) found[m] = at + i - start;
    }
    if (found[0] >= 0 || found[1] >= 0) break;
    if (got < kScanChunk) break;
    at += got - kOverlap;
  }
  int64_t end = found[0];
  if (end < 0 || (found[1] >= 0 && found[1] < end)) end = found[1];
  if (end < 0) return -1;
  // The line end before the marker belongs to neither the data nor it.
  const int64_t back = end >= 2 ? 2 : end;
  uint8_t before[2] = {0, 0};
  int64_t got = 0;
  if (back > 0 && lexer->Seek(start + end - back) == 0) lexer->Read(before, back, &got);
  if (got == 2 && before[0] == '\r' && before[1] == '\n') {
    end -= 2;
  } else if (got == back && back > 0 && (before[back - 1] == '\n' || before[back - 1] == '\r')) {
    end -= 1;
  }
  return end;
}

}  // namespace

PDFObjectReader::PDFObjectReader(PDFLexer* lexer, PDFParser* parser, bool ownsLexer)
    : lexer_(lexer), ownsLexer_(ownsLexer), parser_(parser) {
  Fill(&slots_[0]);
  Fill(&slots_[1]);
}

PDFObjectReader::~PDFObjectReader() {
  Dispose(&slots_[0]);
  Dispose(&slots_[1]);
  if (ownsLexer_) delete lexer_;
}

void PDFObjectReader::Fill(Slot* slot) {
  slot->object = nullptr;
  if (lexer_ == nullptr) {
    slot->token.type = OL_EOF;
    return;
  }
  lexer_->ReadToken(&slot->token);
  if (slot->token.type == OL_STRING) {
    slot->object = PDFLexer::MakeObject(slot->token);
  } else if (slot->token.type == OL_CMD) {
    // Keywords keep three bytes, as their objects do.
    const int32_t n = slot->token.length < 3 ? slot->token.length : 3;
    std::memcpy(slot->keyword, slot->token.bytes, static_cast<size_t>(n));
    slot->keyword[n] = 0;
  }
}

OLObject* PDFObjectReader::Materialize(Slot* slot) {
  if (slot->object == nullptr) {
    if (slot->token.type == OL_CMD) {
      slot->object = new OLCmd(slot->keyword);
    } else {
      slot->object = PDFLexer::MakeObject(slot->token);
    }
  }
  return slot->object;
}

void PDFObjectReader::Dispose(Slot* slot) {
  SafeReleaseObject(&slot->object);
  slot->object = nullptr;
}

// A separator token is always the lexer's own object of its kind.
bool PDFObjectReader::CurrentIs(int32_t separatorKind) {
  const PDFToken& t = Current().token;
  return t.type == OL_SEPARATOR && t.separator->GetKind() == separatorKind;
}

bool PDFObjectReader::NextIs(int32_t separatorKind) {
  const PDFToken& t = Next().token;
  return t.type == OL_SEPARATOR && t.separator->GetKind() == separatorKind;
}

void PDFObjectReader::Shift(bool keepCurrent) {
  Slot& next = Next();
  if (inlineState_ == 1) {
    // The bytes after "ID" are image data, not tokens.
    if (lexer_ != nullptr) lexer_->SkipInlineImageData();
    inlineState_ = 0;
  } else if (next.token.type == OL_CMD && std::strcmp(next.keyword, "ID") == 0) {
    if (lexer_ != nullptr) lexer_->SkipByte();
    inlineState_ = 1;
  }
  Slot& old = Current();
  if (keepCurrent) {
    old.object = nullptr;  // the caller holds it
  } else {
    Dispose(&old);
  }
  current_ ^= 1;
  // The old current slot is read into as the new next one.
  if (inlineState_ == 1) {
    old.object = nullptr;
    old.token.type = OL_NULL;
  } else {
    Fill(&old);
  }
}

OLObject* PDFObjectReader::TakeCurrent() {
  OLObject* object = Materialize(&Current());
  Shift(true);
  return object;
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
  const PDFToken& token = Current().token;
  if (token.type == OL_SEPARATOR && (token.separator->GetKind() == SEP_ARRAY_BEGIN ||
                                     token.separator->GetKind() == SEP_DICT_BEGIN)) {
    if (depth >= kMaxObjectDepth) return new OLError;
    return token.separator->GetKind() == SEP_ARRAY_BEGIN
               ? ReadArray(decrypt, indirect, number, generation, depth + 1)
               : ReadDict(decrypt, indirect, number, generation, depth + 1);
  }
  if (token.type == OL_INTEGER) {
    int32_t value = token.integer;
    Shift();
    const Slot& next = Next();
    if (Current().token.type == OL_INTEGER && next.token.type == OL_CMD &&
        next.keyword[0] == 'R' && next.keyword[1] == 0) {
      auto* ref = new OLRef(value, Current().token.integer);
      Shift();
      Shift();
      return ref;
    }
    return new OLInteger(value);
  }
  if (token.type == OL_STRING && decrypt)
    DecryptString(static_cast<OLString*>(Current().object), number, generation);
  return TakeCurrent();
}

OLObject* PDFObjectReader::ReadArray(bool decrypt, bool indirect, int32_t number,
                                     int32_t generation, int32_t depth) {
  Shift();
  (void)indirect;
  // Elements gather on a stack that nested arrays (and readers nested in a
  // read) share, so that each array is allocated once at its size.
  std::vector<OLObject*>& elements = ElementStack();
  if (elements.capacity() == 0) elements.reserve(kElementStackStart);
  const size_t base = elements.size();
  auto drop = [&] {
    elements.resize(base);
    // A hostile array's room is not kept.
    if (base == 0 && elements.capacity() > kElementStackKept) std::vector<OLObject*>().swap(elements);
  };
  auto finish = [&] {
    auto* array = new OLArray(parser_, 0, number, generation);
    array->Reserve(static_cast<int32_t>(elements.size() - base));
    for (size_t i = base; i < elements.size(); ++i) array->Push(elements[i]);
    drop();
    return array;
  };
  for (;;) {
    if (CurrentIs(SEP_ARRAY_END)) {
      Shift();
      return finish();
    }
    if (Current().token.type == OL_EOF) return finish();
    OLObject* element = Read(decrypt, false, number, generation, depth);
    if (element->GetType() == OL_ERROR) {
      SafeReleaseObject(element);
      for (size_t i = base; i < elements.size(); ++i) SafeReleaseObject(elements[i]);
      drop();
      return new OLError;
    }
    elements.push_back(element);
  }
}

OLObject* PDFObjectReader::ReadDict(bool decrypt, bool indirect, int32_t number,
                                    int32_t generation, int32_t depth) {
  Shift();
  auto* dict = new OLDict(parser_, 0, number, generation);
  for (;;) {
    if (CurrentIs(SEP_DICT_END) || Current().token.type == OL_EOF) break;
    if (Current().token.type != OL_NAME) {
      Shift();  // junk where a key should be
      continue;
    }
    const char* key = Current().token.name;
    Shift();
    // A key without a value: the end of the input, an error, or the end of
    // the dictionary, which then ends here (not swallowing what follows).
    const int32_t type = Current().token.type;
    if (type == OL_EOF || type == OL_ERROR || CurrentIs(SEP_DICT_END)) break;
    OLObject* value = Read(decrypt, false, number, generation, depth);
    if (value->GetType() == OL_ERROR) {
      SafeReleaseObject(value);
      delete dict;
      return new OLError;
    }
    dict->Set(key, value);
  }
  if (NextIs(SEP_STREAM)) {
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
  if (start < 0) return nullptr;
  // A /Length that is missing, not an integer or a reference to nothing
  // leaves the data to end at its "endstream".
  OLObject* lengthObject = dict->Get(pdfname::Length);
  const bool declared = lengthObject != nullptr && lengthObject->GetType() == OL_INTEGER;
  int64_t length = declared ? static_cast<OLInteger*>(lengthObject)->GetValue() : 0;
  if (length < 0) length = 0;

  uint8_t tail[kStreamTailWindow];
  int64_t got = 0;
  // Past the end nothing comes (a failed seek must not read elsewhere).
  lexer_->Seek(start + length);
  if (lexer_->Tell() == start + length) lexer_->Read(tail, kStreamTailWindow, &got);
  auto size = static_cast<int32_t>(got);
  int32_t marked = -1;
  if (size > 0) {
    for (const char* marker : {"\r\nendstream", "\rendstream", "\nendstream", "endstream"}) {
      marked = FindIn(tail, size, marker, kEndMarkerSlack);
      if (marked >= 0) break;
    }
  }
  if (marked < 0 || !declared) {
    // The declared end is wrong: the data runs to the first "endstream"
    // after its start, or to "endobj" when there is none.
    const int64_t end = ScanForStreamEnd(lexer_, start);
    if (end >= 0) {
      length = end;
      size = 0;
    } else if (!declared) {
      return nullptr;
    }
  }
  dict->SetIndirect(0, -1, -1);
  if (size > 0) {
    int32_t at = marked;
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
  for (Slot& slot : slots_) {
    Dispose(&slot);
    slot.token.type = OL_EOF;
  }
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
