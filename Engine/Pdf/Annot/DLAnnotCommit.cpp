// The common entries written back into an annotation's dictionary, and the
// change records that commits leave on the document.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Engine/Kernel/Text/Header/KernelEncoding.h"
#include "Engine/Pdf/Header/CodeConvert.h"
#include "Engine/Pdf/Header/DLAnnotation.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"

namespace {

// Differences from 1 no larger than this (a single-precision 0.0001) leave
// a width or opacity as its default.
constexpr double kTiny = 0.00009999999747378752;

OLDict* AsDict(OLObject* o) {
  return o != nullptr && o->GetType() == OL_DICT ? static_cast<OLDict*>(o) : nullptr;
}
OLArray* AsArray(OLObject* o) {
  return o != nullptr && o->GetType() == OL_ARRAY ? static_cast<OLArray*>(o) : nullptr;
}

void PutBytes(OLDict* d, const char* key, const void* bytes, size_t n) {
  d->Set(key, new OLString(d->GetOwner(), 0, -1, -1, bytes, static_cast<int32_t>(n)));
}

// The PDFDocEncoding bytes of the text, or false when a character has no
// code there (or the bytes would read as a byte-order mark).
bool EncodeDocText(const wchar_t* text, std::string* out) {
  PDFDocEncoding* map = PDFDocEncoding::Instance(PdfEncodingMutex());
  if (map == nullptr) return false;
  uint32_t codes[256] = {};
  for (int32_t b = 1; b < 256; ++b) codes[b] = static_cast<uint32_t>(map->Map(b)) & 0xFFFF;
  for (const wchar_t* p = text; *p != 0; ++p) {
    auto c = static_cast<uint32_t>(*p);
    int32_t found = 0;
    // Most text is ASCII, which maps to itself.
    if (c < 256 && codes[c] == c) found = static_cast<int32_t>(c);
    for (int32_t b = 1; b < 256 && found == 0; ++b)
      if (codes[b] == c) found = b;
    if (found == 0) return false;
    *out += static_cast<char>(found);
  }
  if (out->size() >= 2) {
    auto b0 = static_cast<uint8_t>((*out)[0]), b1 = static_cast<uint8_t>((*out)[1]);
    if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE)) return false;
  }
  return true;
}

std::string EncodeUtf16(const wchar_t* text) {
  std::string bytes = "\xFE\xFF";
  auto unit = [&](uint32_t u) {
    bytes += static_cast<char>(u >> 8);
    bytes += static_cast<char>(u & 0xFF);
  };
  for (const wchar_t* p = text; *p != 0; ++p) {
    auto c = static_cast<uint32_t>(*p);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    } else {
      unit(c <= 0xFFFF ? c : 0xFFFD);
    }
  }
  return bytes;
}

void AddRecord(DLDoc* document, OLObject* object, int32_t kind) {
  if (document == nullptr || object == nullptr) return;
  document->AddChangeRecord(std::make_unique<DLChangeRecord>(DLChangeRecord{object, 0, kind}));
}

// A new object number (generation 0) for an object made in memory.
void Number(DLDoc* document, OLObject* object) {
  int32_t number = -1, generation = 0;
  document->AllocateObjectNumber(&number, &generation);
  object->SetIndirect(1, number, generation);
}

bool UsesBorderStyle(uint32_t subtype) {
  switch (subtype) {
    case QVP_ANNOT_FREETEXT:
    case QVP_ANNOT_INK:
    case QVP_ANNOT_LINE:
    case QVP_ANNOT_POLYGON:
    case QVP_ANNOT_POLYLINE:
    case QVP_ANNOT_SQUARE:
    case QVP_ANNOT_CIRCLE:
      return true;
    default:
      return false;
  }
}

}  // namespace

void WriteColorComponents(OLDict* dict, const char* key, const double* components,
                          uint32_t count) {
  if (dict == nullptr || components == nullptr || (count != 1 && count != 3 && count != 4))
    return;
  auto* a = new OLArray(dict->GetOwner(), 0, -1, -1);
  a->Reserve(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) a->Push(new OLDouble(components[i]));
  dict->Set(key, a);
}

void WriteTextField(OLDict* dict, const char* key, const wchar_t* text) {
  if (dict == nullptr || text == nullptr) return;
  std::string bytes;
  if (!EncodeDocText(text, &bytes)) bytes = EncodeUtf16(text);
  PutBytes(dict, key, bytes.data(), bytes.size());
}

int32_t DLAnnotation::Save() {
  OLDict* d = dict_;
  if (d == nullptr) return 0;
  PDFParser* owner = d->GetOwner();
  if (flags_ != 0) d->Set(pdfname::F, new OLInteger(static_cast<int32_t>(flags_)));
  if (name_ != nullptr) WriteTextField(d, pdfname::NM, name_);
  if (contents_ != nullptr) WriteTextField(d, pdfname::Contents, contents_);
  auto* rect = new OLArray(owner, 0, -1, -1);
  for (double v : {rect_.left, rect_.bottom, rect_.right, rect_.top}) rect->Push(new OLDouble(v));
  d->Set(pdfname::Rect, rect);

  bool width = borderWidth_ - 1 > kTiny || 1 - borderWidth_ > kTiny;
  if (width || dash_ != nullptr) {
    if (UsesBorderStyle(subtype_)) {
      // A /BS (or its /D) held by reference belongs to the parser: it is
      // edited where it lies and the reference stays.
      OLDict* bs = AsDict(d->Get(pdfname::BS));
      bool made = bs == nullptr;
      if (made) bs = new OLDict(owner, 0, -1, -1);
      if (width) bs->Set(pdfname::W, new OLDouble(borderWidth_));
      if (dash_ != nullptr) {
        OLArray* values = AsArray(bs->Get(pdfname::D));
        bool madeD = values == nullptr;
        if (madeD) {
          values = new OLArray(owner, 0, -1, -1);
        } else {
          while (values->GetCount() > 0) values->Remove(values->GetCount() - 1);
        }
        for (uint32_t i = 0; i < dashCount_; ++i) values->Push(new OLDouble(dash_[i]));
        if (madeD) bs->Set(pdfname::D, values);
      }
      if (made) d->Set(pdfname::BS, bs);
    } else {
      auto* border = new OLArray(owner, 0, -1, -1);
      border->Push(new OLInteger(0));
      border->Push(new OLInteger(0));
      border->Push(new OLDouble(borderWidth_));
      if (dash_ != nullptr) {
        auto* values = new OLArray(owner, 0, -1, -1);
        for (uint32_t i = 0; i < dashCount_; ++i) values->Push(new OLDouble(dash_[i]));
        border->Push(values);
      }
      d->Set(pdfname::Border, border);
    }
  }

  WriteColorComponents(d, pdfname::C, color_, colorCount_);
  if (modDate_ != nullptr) {
    if (char* gb = WideToEncoded(modDate_, KE_GB18030)) {
      PutBytes(d, pdfname::M, gb, std::strlen(gb));
      std::free(gb);
    }
  }

  if (appearance_ != nullptr && appearance_->IsModified() && appearance_->StoreContent()) {
    OLStream* stream = appearance_->GetStream();
    OLDict* ap = AsDict(d->Get(pdfname::AP));
    if (ap == nullptr) {
      ap = new OLDict(owner, 0, -1, -1);
      d->Set(pdfname::AP, ap);
    }
    // Left alone when it already holds the stream, also by reference.
    if (ap->Get(pdfname::N) != stream) ap->Set(pdfname::N, stream);
    if (document_ != nullptr) {
      Number(document_, stream);
      AddRecord(document_, stream, DL_NEW);
    }
  }
  return 1;
}

int32_t DLAnnotation::Commit() {
  if (dict_ == nullptr || document_ == nullptr) return 0;
  switch (modState_) {
    case DL_UNCHANGED:
      return 0;
    case DL_MODIFIED:
      Save();
      AddRecord(document_, dict_, DL_MODIFIED);
      return 0;
    case DL_NEW:
      Save();
      Number(document_, dict_);
      AddRecord(document_, dict_, DL_NEW);
      return 0;
    case DL_DELETED:
      AddRecord(document_, dict_, DL_DELETED);
      return 0;
    default:
      AddRecord(document_, dict_, 0);
      return 0;
  }
}

int32_t DLAnnotList::Commit() {
  for (DLAnnotation* a : annotations_) a->Commit();
  if (modState_ == DL_UNCHANGED) return 0;
  if (annots_ == nullptr) return 0;
  if (!annots_->IsIndirect()) return 1;
  int32_t kind = 0;
  if (modState_ == DL_DELETED) {
    kind = DL_DELETED;
  } else if (modState_ == DL_MODIFIED || modState_ == DL_NEW) {
    Save();
    kind = static_cast<int32_t>(modState_);
  }
  AddRecord(document_, annots_, kind);
  return 0;
}
