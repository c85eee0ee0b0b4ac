#include "Engine/Pdf/Graphics/SLContentReader.h"

#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFLexer.h"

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

}  // namespace

SLContentReader::~SLContentReader() { delete lexer_; }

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
