#include "Engine/Pdf/Graphics/SLContentReader.h"

#include <cstring>

#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFLexer.h"
#include "Engine/Pdf/Header/PDFNameTable.h"

namespace {

// The lexer's shared separators, fetched once.
struct Separators {
  OLObject* arrayBegin = OLSeparator::Get(SEP_ARRAY_BEGIN);
  OLObject* arrayEnd = OLSeparator::Get(SEP_ARRAY_END);
  OLObject* dictBegin = OLSeparator::Get(SEP_DICT_BEGIN);
  OLObject* dictEnd = OLSeparator::Get(SEP_DICT_END);
};
const Separators& Seps() {
  static const Separators separators;
  return separators;
}

bool IsId(OLObject* object) {
  if (object == nullptr || object->GetType() != OL_CMD) return false;
  const char* text = static_cast<OLCmd*>(object)->GetText();
  return text[0] == 'I' && text[1] == 'D' && text[2] == 0;
}

bool IsWhite(int32_t c) {
  return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

// A pooled string that grew past this is replaced rather than kept.
constexpr int32_t kKeptStringBytes = 64 << 10;

template <typename T, typename Make>
T* Take(std::vector<T*>* items, size_t* used, Make make) {
  if (*used < items->size()) return (*items)[(*used)++];
  items->push_back(make());
  ++*used;
  return items->back();
}

}  // namespace

SLContentReader::SLContentReader(PDFLexer* lexer, PDFParser* parser)
    : lexer_(lexer), parser_(parser) {}

SLContentReader::~SLContentReader() {
  // Pooled arrays hold pooled objects: empty them before anything is freed.
  for (OLArray* array : arrays_.items) array->TakeValues(&scratch_);
  scratch_.clear();
  for (OLObject* object : owned_) SafeReleaseObject(object);
  for (OLInteger* o : integers_.items) delete o;
  for (OLDouble* o : reals_.items) delete o;
  for (OLName* o : names_.items) delete o;
  for (OLString* o : strings_.items) delete o;
  for (OLArray* o : arrays_.items) delete o;
  delete lexer_;
}

void SLContentReader::SkipPendingInlineData() {
  if (!inlinePending_) return;
  inlinePending_ = false;
  lexer_->SkipByte();
  lexer_->SkipInlineImageData();
}

bool SLContentReader::TakeInlineData(int64_t* start, int64_t* length, bool* ended) {
  if (!inlinePending_) return false;
  inlinePending_ = false;
  lexer_->SkipByte();
  *start = lexer_->Tell();
  lexer_->SkipInlineImageData();
  const int64_t end = lexer_->Tell();
  // At "EI" unless the input ran out first.
  *ended = lexer_->PeekByte() < 0;
  *length = end - *start;
  if (!*ended && *length > 0) {
    // The white-space byte before "EI" belongs to the syntax, not the data.
    ICommonStream* source = lexer_->GetSource();
    if (source != nullptr) {
      const int64_t keep = source->Tell();
      if (source->Seek(end - 1) == 0) {
        // The lexer's buffer is bypassed: read the byte from the source.
        if (IsWhite(source->PeekByte())) --*length;
      }
      source->Seek(keep);
    }
  }
  return *start >= 0;
}

OLObject* SLContentReader::ReadObject() {
  SkipPendingInlineData();
  OLObject* object = Read(lexer_->NextToken(), 0);
  if (IsId(object)) inlinePending_ = true;
  return object;
}

OLObject* SLContentReader::Read(OLObject* token, int32_t depth) {
  const Separators& seps = Seps();
  if (token == seps.arrayBegin) {
    return depth >= kMaxObjectDepth ? new OLError : ReadArray(depth + 1);
  }
  if (token == seps.dictBegin) {
    return depth >= kMaxObjectDepth ? new OLError : ReadDict(depth + 1);
  }
  return token;
}

OLObject* SLContentReader::ReadArray(int32_t depth) {
  auto* array = new OLArray(parser_, 0, -1, -1);
  OLObject* arrayEnd = Seps().arrayEnd;
  for (;;) {
    OLObject* token = lexer_->NextToken();
    if (token == arrayEnd) return array;
    if (token->GetType() == OL_EOF) {
      SafeReleaseObject(&token);
      return array;
    }
    OLObject* element = Read(token, depth);
    if (element->GetType() == OL_ERROR) {
      SafeReleaseObject(&element);
      delete array;
      return new OLError;
    }
    array->Push(element);
  }
}

OLObject* SLContentReader::ReadDict(int32_t depth) {
  auto* dict = new OLDict(parser_, 0, -1, -1);
  OLObject* dictEnd = Seps().dictEnd;
  for (;;) {
    OLObject* token = lexer_->NextToken();
    if (token == dictEnd) return dict;
    if (token->GetType() == OL_EOF) {
      SafeReleaseObject(&token);
      return dict;
    }
    if (token->GetType() != OL_NAME) {
      SafeReleaseObject(&token);  // junk where a key should be
      continue;
    }
    auto* key = static_cast<OLName*>(token);
    OLObject* value = lexer_->NextToken();
    if (value->GetType() == OL_EOF || value->GetType() == OL_ERROR || value == dictEnd) {
      delete key;
      SafeReleaseObject(&value);
      return dict;
    }
    value = Read(value, depth);
    if (value->GetType() == OL_ERROR) {
      delete key;
      SafeReleaseObject(&value);
      delete dict;
      return new OLError;
    }
    dict->Set(key->GetName(), value);
    delete key;
  }
}

// --- The operator loop's reading: pooled operands ---

SLContentReader::Mark SLContentReader::GetMark() const {
  return Mark{integers_.used, reals_.used, names_.used, strings_.used, arrays_.used,
              owned_.size()};
}

void SLContentReader::Rewind(const Mark& mark) {
  integers_.used = mark.integers;
  reals_.used = mark.reals;
  names_.used = mark.names;
  strings_.used = mark.strings;
  arrays_.used = mark.arrays;
  while (owned_.size() > mark.owned) {
    SafeReleaseObject(owned_.back());
    owned_.pop_back();
  }
}

OLObject* SLContentReader::Own(OLObject* object) {
  owned_.push_back(object);
  return object;
}

OLObject* SLContentReader::Operand(const PDFToken& token, int32_t depth) {
  switch (token.type) {
    case OL_INTEGER: {
      OLInteger* o = Take(&integers_.items, &integers_.used, [] { return new OLInteger(0); });
      o->SetValue(token.integer);
      return o;
    }
    case OL_DOUBLE: {
      OLDouble* o = Take(&reals_.items, &reals_.used, [] { return new OLDouble(0.0); });
      o->SetValue(token.real);
      return o;
    }
    case OL_NAME: {
      OLName* o = Take(&names_.items, &names_.used, [] { return new OLName(kPdfEmptyName); });
      o->SetName(token.name);
      return o;
    }
    case OL_STRING: {
      auto make = [] { return new OLString(nullptr, 0, 0, 0, nullptr, 0); };
      OLString* o = Take(&strings_.items, &strings_.used, make);
      if (o->GetLength() > kKeptStringBytes) {
        delete o;
        o = make();
        strings_.items[strings_.used - 1] = o;
      }
      o->SetLength(0);
      o->Append(token.bytes, token.length);
      return o;
    }
    case OL_BOOLEAN: return token.integer != 0 ? &true_ : &false_;
    case OL_NULL: return &null_;
    case OL_CMD:
      // Only inside arrays: an open array takes keywords in.
      return Own(PDFLexer::MakeObject(token));
    case OL_SEPARATOR: {
      const Separators& seps = Seps();
      if (token.separator == seps.arrayBegin) {
        return depth >= kMaxObjectDepth ? &error_ : PooledArray(depth + 1);
      }
      if (token.separator == seps.dictBegin) {
        if (depth >= kMaxObjectDepth) return &error_;
        OLObject* dict = ReadDict(depth + 1);
        if (dict->GetType() == OL_ERROR) {
          SafeReleaseObject(&dict);
          return &error_;
        }
        return Own(dict);
      }
      return token.separator;
    }
    default: return &error_;
  }
}

OLObject* SLContentReader::PooledArray(int32_t depth) {
  OLArray* array = Take(&arrays_.items, &arrays_.used,
                        [this] { return new OLArray(parser_, 0, -1, -1); });
  // What it held last belongs to the pools.
  array->TakeValues(&scratch_);
  scratch_.clear();
  OLObject* arrayEnd = Seps().arrayEnd;
  PDFToken token;
  for (;;) {
    lexer_->ReadToken(&token);
    if (token.type == OL_EOF) return array;
    if (token.type == OL_SEPARATOR && token.separator == arrayEnd) return array;
    OLObject* element = Operand(token, depth);
    if (element == &error_) return &error_;
    array->Push(element);
  }
}

bool SLContentReader::ReadOperation(OLObject** operands, int32_t capacity, int32_t* count,
                                    char name[4]) {
  Rewind(Mark{0, 0, 0, 0, 0, 0});
  *count = 0;
  name[0] = 0;
  PDFToken token;
  for (;;) {
    SkipPendingInlineData();
    lexer_->ReadToken(&token);
    if (token.type == OL_EOF) return false;
    if (token.type == OL_CMD) {
      const int32_t n = token.length < 3 ? token.length : 3;
      std::memcpy(name, token.bytes, static_cast<size_t>(n));
      name[n] = 0;
      if (n == 2 && name[0] == 'I' && name[1] == 'D') inlinePending_ = true;
      return true;
    }
    if (token.type == OL_SEPARATOR && token.separator != Seps().arrayBegin &&
        token.separator != Seps().dictBegin) {
      return true;
    }
    if (*count < capacity) {
      operands[(*count)++] = Operand(token, 0);
    } else {
      const Mark mark = GetMark();
      Operand(token, 0);
      Rewind(mark);
    }
  }
}
