#include "Engine/Pdf/Header/DLAction.h"

#include <cstring>
#include <cwchar>

#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/DLCatalog.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFUtil.h"

namespace {

OLDict* AsDict(OLObject* o) {
  return o != nullptr && o->GetType() == OL_DICT ? static_cast<OLDict*>(o) : nullptr;
}

bool Absent(OLObject* o) { return o == nullptr || o->GetType() == OL_NULL || o->GetType() == OL_BASE; }

bool NumberOf(OLObject* o, double* out) {
  if (o == nullptr) return false;
  if (o->GetType() == OL_INTEGER) {
    *out = static_cast<OLInteger*>(o)->GetValue();
    return true;
  }
  if (o->GetType() == OL_DOUBLE) {
    *out = static_cast<OLDouble*>(o)->GetValue();
    return true;
  }
  return false;
}

std::string StringBytes(OLObject* o) {
  if (o == nullptr || o->GetType() != OL_STRING) return {};
  auto* s = static_cast<OLString*>(o);
  return std::string(reinterpret_cast<const char*>(s->GetBytes()), static_cast<size_t>(s->GetLength()));
}

// A PDF text string as UTF-8.
std::string TextString(OLObject* o) {
  if (o == nullptr || o->GetType() != OL_STRING) return {};
  auto* s = static_cast<OLString*>(o);
  UnicodeString u;
  DecodePDFTextString(s->GetBytes(), &u, s->GetLength());
  const char* utf8 = u.GetUtf8();
  return utf8 != nullptr ? std::string(utf8) : std::string();
}

// UTF-8 into a fixed wide field; false when it does not convert or fit.
bool WriteWide(const std::string& text, wchar_t* field, size_t chars) {
  UnicodeString u;
  if (!text.empty() && !u.SetUtf8(text.data(), text.size())) return false;
  size_t n = text.empty() ? 0 : static_cast<size_t>(u.GetLength());
  if (n + 1 > chars) return false;
  if (n > 0) std::wmemcpy(field, u.GetBuffer(), n);
  field[n] = L'\0';
  return true;
}

// Optional number at `index`: absent or null leaves the flag clear.
bool Optional(OLArray* a, int32_t index, double* value, uint8_t* has) {
  if (index >= a->GetCount()) return true;
  OLObject* o = a->Get(index);
  if (Absent(o)) return true;
  if (!NumberOf(o, value)) return false;
  if (has != nullptr) *has = 1;
  return true;
}

int32_t ParseInto(DLDestination* d, OLObject* object) {
  d->hasLeft = d->hasTop = d->hasRight = d->hasBottom = 0;
  OLDict* dict = AsDict(object);
  if (dict != nullptr) object = dict->Get(pdfname::D);
  if (object == nullptr || object->GetType() != OL_ARRAY) return 0;
  auto* a = static_cast<OLArray*>(object);
  if (a->GetCount() < 2) return 0;
  OLObject* page = a->Get(0);
  if (page != nullptr && page->GetType() == OL_DICT) {
    d->byReference = 1;
    d->page = page->GetObjNum();
    d->generation = page->GetGenNum();
  } else if (page != nullptr && page->GetType() == OL_INTEGER) {
    d->byReference = 0;
    d->page = static_cast<OLInteger*>(page)->GetValue();
    d->generation = 0;
  } else {
    return 0;
  }
  OLObject* kind = a->Get(1);
  if (kind == nullptr || kind->GetType() != OL_NAME) return 0;
  const char* k = static_cast<OLName*>(kind)->GetName();
  d->zoom = 0;
  if (std::strcmp(k, "XYZ") == 0) {
    d->fit = DL_FIT_XYZ;
    return Optional(a, 2, &d->left, &d->hasLeft) && Optional(a, 3, &d->top, &d->hasTop) &&
                   Optional(a, 4, &d->zoom, nullptr)
               ? 1
               : 0;
  }
  if (std::strcmp(k, "Fit") == 0 || std::strcmp(k, "FitB") == 0) {
    d->fit = k[3] == 'B' ? DL_FIT_B : DL_FIT_FIT;
    return 1;
  }
  if (std::strcmp(k, "FitH") == 0 || std::strcmp(k, "FitBH") == 0) {
    d->fit = k[3] == 'B' ? DL_FIT_BH : DL_FIT_H;
    return Optional(a, 2, &d->top, &d->hasTop) ? 1 : 0;
  }
  if (std::strcmp(k, "FitV") == 0 || std::strcmp(k, "FitBV") == 0) {
    d->fit = k[3] == 'B' ? DL_FIT_BV : DL_FIT_V;
    return Optional(a, 2, &d->left, &d->hasLeft) ? 1 : 0;
  }
  if (std::strcmp(k, "FitR") == 0) {
    d->fit = DL_FIT_R;
    if (a->GetCount() < 6) return 0;
    if (!NumberOf(a->Get(2), &d->left) || !NumberOf(a->Get(3), &d->bottom) ||
        !NumberOf(a->Get(4), &d->right) || !NumberOf(a->Get(5), &d->top))
      return 0;
    d->hasLeft = d->hasBottom = d->hasRight = d->hasTop = 1;
    return 1;
  }
  return 0;
}

}  // namespace

int32_t DLDestination::Parse(DLDestination* record, OLObject* object) {
  if (record == nullptr) return 0;
  if (ParseInto(record, object) == 1) {
    record->valid = 1;
    return 1;
  }
  record->valid = 0;
  record->hasLeft = record->hasTop = record->hasRight = record->hasBottom = 0;
  return 0;
}

int32_t DLDestinationPage(const DLDestination* dest, DLCatalog* catalog) {
  if (dest == nullptr || catalog == nullptr) return 0;
  if (dest->byReference != 0) return catalog->FindPageIndex(dest->page, dest->generation) + 1;
  // A number outside the document names no page.
  if (dest->page < 0 || dest->page >= catalog->GetPageCount()) return 0;
  return dest->page + 1;
}

DLAction* DLAction::Create(OLObject* object, DLCatalog* catalog, const char* /*base*/) {
  OLDict* dict = AsDict(object);
  if (dict == nullptr) return nullptr;
  OLObject* s = dict->Get(pdfname::S);
  if (s == nullptr || s->GetType() != OL_NAME) return nullptr;
  const char* kind = static_cast<OLName*>(s)->GetName();
  if (std::strcmp(kind, "GoTo") == 0) {
    auto* a = new DLActionGoTo(catalog);
    a->Load(dict);
    return a;
  }
  if (std::strcmp(kind, "GoToR") == 0) {
    auto* a = new DLActionGoToR(catalog);
    a->Load(dict);
    OLObject* nw = dict->Get(pdfname::NewWindow);
    if (nw != nullptr && nw->GetType() == OL_BOOLEAN) a->SetNewWindow(static_cast<OLBoolean*>(nw)->GetValue());
    a->SetFileSpec(dict->Get(pdfname::F));
    return a;
  }
  if (std::strcmp(kind, "Launch") == 0) {
    auto* a = new DLActionLaunch;
    a->Fill(dict);
    return a;
  }
  if (std::strcmp(kind, "URI") == 0) return new DLActionLinkURI(StringBytes(dict->Get(pdfname::URI)));
  if (std::strcmp(kind, "Named") == 0) {
    OLObject* n = dict->Get(pdfname::N);
    return new DLActionNamed(n != nullptr && n->GetType() == OL_NAME ? static_cast<OLName*>(n)->GetName() : "");
  }
  return new DLActionUnknown(kind);
}

void DLActionGoTo::Load(OLObject* object) {
  if (object == nullptr) return;
  if (OLDict* d = AsDict(object)) {
    object = d->Get(pdfname::D);
    if (object == nullptr) return;
  }
  switch (object->GetType()) {
    case OL_NAME:
      name_ = static_cast<OLName*>(object)->GetName();
      named_ = 1;
      break;
    case OL_STRING:
      name_ = TextString(object);
      named_ = 1;
      break;
    case OL_ARRAY: {
      auto* d = new DLDestination;
      if (DLDestination::Parse(d, object) == 1) {
        dest_ = d;
      } else {
        delete d;
      }
      break;
    }
    default:
      break;
  }
}

DLActionGoTo* DLActionGoTo::FromDestination(OLObject* dest, DLCatalog* catalog) {
  auto* a = new DLActionGoTo(catalog);
  a->Load(dest);
  return a;
}

DLDestination* DLActionGoTo::GetDestination() {
  if (dest_ != nullptr || named_ == 0 || catalog_ == nullptr) return dest_;
  OLObject* target = catalog_->FindNamedDestination(name_.c_str());
  if (target == nullptr) return nullptr;
  auto* d = new DLDestination;
  if (DLDestination::Parse(d, target) == 1) {
    dest_ = d;
  } else {
    delete d;
  }
  return dest_;
}

int32_t DLActionGoTo::GetInfo(void* record) {
  DLDestination* d = GetDestination();
  if (d == nullptr || record == nullptr || catalog_ == nullptr) return 0;
  auto* out = static_cast<QVP_DEST_INFO*>(record);
  int32_t page = d->byReference != 0 ? catalog_->FindPageIndex(d->page, d->generation) + 1 : d->page + 1;
  out->page = page;
  const QV_BOX* crop = catalog_->GetCropBox(page - 1);
  const QV_BOX* media = catalog_->GetMediaBox(page - 1);
  if (crop == nullptr || media == nullptr) return 0;
  out->fit = d->fit;
  out->hasLeft = d->hasLeft;
  out->hasTop = d->hasTop;
  out->hasRight = d->hasRight;
  out->hasBottom = d->hasBottom;
  out->left = d->left - crop->x0 + media->x0;
  out->right = d->right - crop->x0 + media->x0;
  // The catalog's boxes run top-down: y1 is the lower edge.
  out->bottom = d->bottom - crop->y1 + media->y1;
  out->top = d->top - crop->y1 + media->y1;
  out->zoom = static_cast<float>(d->zoom);
  return 1;
}

void DLActionGoToR::SetFileSpec(OLObject* fileSpec) {
  fileSpec_ = fileSpec;
  fileName_.clear();
  if (fileSpec == nullptr) return;
  if (fileSpec->GetType() == OL_STRING) {
    fileName_ = TextString(fileSpec);
  } else if (OLDict* d = AsDict(fileSpec)) {
    OLObject* uf = d->Get(pdfname::UF);
    fileName_ = TextString(uf != nullptr && uf->GetType() == OL_STRING ? uf : d->Get(pdfname::F));
  }
}

int32_t DLActionGoToR::GetInfo(void* record) {
  if (GetDestination() == nullptr || record == nullptr) return 0;
  auto* out = static_cast<QVP_GOTOR_INFO*>(record);
  out->newWindow = newWindow_;
  out->file[0] = L'\0';
  if (fileName_.size() <= kActionFileChars - 2) WriteWide(fileName_, out->file, kActionFileChars);
  return DLActionGoTo::GetInfo(&out->dest);
}

void DLActionLaunch::ParseFileSpec(OLObject* fileSpec, std::string* out) {
  if (fileSpec == nullptr) return;
  if (fileSpec->GetType() == OL_STRING) {
    *out = StringBytes(fileSpec);
  } else if (OLDict* d = AsDict(fileSpec)) {
    OLObject* win = d->Get(pdfname::Win);
    if (win != nullptr && win->GetType() == OL_STRING) {
      *out = StringBytes(win);
    } else {
      OLObject* f = d->Get(pdfname::F);
      if (f != nullptr && f->GetType() == OL_STRING) *out = StringBytes(f);
    }
  }
}

void DLActionLaunch::Fill(OLObject* object) {
  OLDict* dict = AsDict(object);
  if (dict == nullptr) return;
  OLObject* f = dict->Get(pdfname::F);
  if (!Absent(f)) {
    ParseFileSpec(f, &file_);
  } else if (OLDict* win = AsDict(dict->Get(pdfname::Win))) {
    ParseFileSpec(win->Get(pdfname::F), &file_);
    OLObject* p = win->Get(pdfname::P);
    if (p != nullptr && p->GetType() == OL_STRING) parameters_ = StringBytes(p);
  }
}

int32_t DLActionLaunch::GetInfo(void* record) {
  if (record == nullptr) return 0;
  auto* out = static_cast<QVP_LAUNCH_INFO*>(record);
  out->reserved = 0;
  if (file_.size() > kActionFileChars - 2 || parameters_.size() > kActionFileChars - 2) return 0;
  if (!WriteWide(file_, out->file, kActionFileChars)) return 0;
  if (!WriteWide(parameters_, out->parameters, kActionFileChars)) return 0;
  return 1;
}

int32_t DLActionLinkURI::GetInfo(void* record) {
  if (record == nullptr || uri_.size() > kActionUriChars - 2) return 0;
  auto* out = static_cast<QVP_URI_INFO*>(record);
  if (!WriteWide(uri_, out->uri, kActionUriChars)) return 0;
  std::wmemcpy(out->text, out->uri, std::wcslen(out->uri) + 1);
  return 1;
}
