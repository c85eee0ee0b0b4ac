#include "Engine/Pdf/Header/SLResources.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include "Engine/Pdf/Header/ISLGraphics.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/SLColorSpace.h"
#include "Engine/Pdf/Header/SLFont.h"
#include "Engine/Pdf/Header/SLForm.h"
#include "Engine/Pdf/Header/SLImage.h"
#include "Engine/Pdf/Header/SLResourceCache.h"
#include "Engine/Pdf/Header/SLShadingPattern.h"

namespace {

// A scope chain is as long as the nesting of content passes; past this the
// lookup gives up rather than follow a corrupted chain.
constexpr int32_t kMaxScopeChain = 64;

OLDict* AsDict(OLObject* object) {
  return object != nullptr && object->GetType() == OL_DICT ? static_cast<OLDict*>(object) : nullptr;
}

}  // namespace

SLResources::SLResources(const void* owner, OLObject* resources, SLResources* parent,
                         SLResourceCache* documentCache, int32_t noImages)
    : owner_(owner), parent_(parent), documentCache_(documentCache), noImages_(noImages) {
  resources_ = AsDict(resources);
  if (resources_ == nullptr) return;
  static const char* const kKeys[SL_RES_CATEGORY_COUNT] = {pdfname::Font,       pdfname::XObject,
                                                           pdfname::ColorSpace, pdfname::Pattern,
                                                           pdfname::Shading,    pdfname::ExtGState};
  for (int32_t i = 0; i < SL_RES_CATEGORY_COUNT; ++i) {
    dictionaries_[i] = AsDict(resources_->Get(kKeys[i]));
  }
}

SLResources::~SLResources() {
  for (auto& map : loaded_)
    for (auto& entry : map) ISLGraphics::Release(entry.second);
  for (SLImage* image : inlineImages_) ISLGraphics::Release(image);
  for (SLColorSpace* space : ownedSpaces_) delete space;
}

OLDict* SLResources::GetDictionary(int32_t category) {
  if (category < 0 || category >= SL_RES_CATEGORY_COUNT) return nullptr;
  return dictionaries_[category];
}

OLObject* SLResources::Find(int32_t category, const char* name) {
  if (name == nullptr || category < 0 || category >= SL_RES_CATEGORY_COUNT) return nullptr;
  SLResources* scope = this;
  for (int32_t hops = 0; scope != nullptr && hops < kMaxScopeChain; ++hops) {
    OLDict* dict = scope->dictionaries_[category];
    if (dict != nullptr) {
      OLObject* value = dict->GetByName(name);
      if (value != nullptr && value->GetType() != OL_NULL && value->GetType() != OL_BASE) {
        return value;
      }
    }
    scope = scope->parent_;
  }
  return nullptr;
}

OLObject* SLResources::FindNamed(const char* key, const char* name) {
  if (key == nullptr || name == nullptr) return nullptr;
  SLResources* scope = this;
  for (int32_t hops = 0; scope != nullptr && hops < kMaxScopeChain; ++hops) {
    OLDict* dict = scope->resources_ != nullptr ? AsDict(scope->resources_->GetByName(key)) : nullptr;
    OLObject* value = dict != nullptr ? dict->GetByName(name) : nullptr;
    if (value != nullptr && value->GetType() != OL_NULL && value->GetType() != OL_BASE) return value;
    scope = scope->parent_;
  }
  return nullptr;
}

namespace {

bool Usable(OLObject* value) {
  return value != nullptr && value->GetType() != OL_NULL && value->GetType() != OL_BASE;
}

}  // namespace

SLFont* SLResources::GetFont(const char* name) {
  if (name == nullptr || documentCache_ == nullptr) return nullptr;
  OLObject* raw = nullptr;
  OLObject* resolved = nullptr;
  SLResources* scope = this;
  for (int32_t hops = 0; scope != nullptr && hops < kMaxScopeChain; ++hops) {
    OLDict* dict = scope->dictionaries_[SL_RES_FONT];
    if (dict != nullptr) {
      OLObject* value = dict->GetByName(name);
      if (Usable(value)) {
        raw = dict->GetRawByName(name);
        resolved = value;
        break;
      }
    }
    scope = scope->parent_;
  }
  char key[1024];
  if (raw != nullptr && raw->GetType() == OL_REF) {
    auto* ref = static_cast<OLRef*>(raw);
    std::snprintf(key, sizeof key, "%d %d obj", ref->GetRefNum(), ref->GetRefGen());
    return documentCache_->GetFont(raw, key);
  }
  if (resolved != nullptr && resolved->GetType() == OL_DICT) {
    std::snprintf(key, sizeof key, "%d %d obj", resolved->GetObjNum(), resolved->GetGenNum());
    return documentCache_->GetFont(resolved, key);
  }
  return nullptr;
}

SLColorSpace* SLResources::GetColorSpace(const char* name) {
  if (name == nullptr) return nullptr;
  SLResources* scope = this;
  for (int32_t hops = 0; scope != nullptr && hops < kMaxScopeChain; ++hops) {
    OLDict* dict = scope->dictionaries_[SL_RES_COLORSPACE];
    if (dict != nullptr) {
      OLObject* value = dict->GetByName(name);
      if (Usable(value)) {
        OLObject* raw = dict->GetRawByName(name);
        if (raw != nullptr && raw->GetType() == OL_REF && documentCache_ != nullptr) {
          return documentCache_->GetColorSpaceByReference(static_cast<OLRef*>(raw));
        }
        SLColorSpace* space = SLColorSpace::Parse(value);
        if (space != nullptr) ownedSpaces_.push_back(space);
        return space;
      }
    }
    scope = scope->parent_;
  }
  return documentCache_ != nullptr ? documentCache_->GetColorSpaceByName(name) : nullptr;
}

SLColorSpace* SLResources::ResolveColorSpace(OLObject* object) {
  if (!Usable(object)) return nullptr;
  switch (object->GetType()) {
    case OL_NAME:
      return GetColorSpace(static_cast<OLName*>(object)->GetName());
    case OL_REF:
      return documentCache_ != nullptr
                 ? documentCache_->GetColorSpaceByReference(static_cast<OLRef*>(object))
                 : nullptr;
    case OL_ARRAY: {
      SLColorSpace* space = SLColorSpace::Parse(object);
      if (space != nullptr) ownedSpaces_.push_back(space);
      return space;
    }
    default:
      return nullptr;
  }
}

namespace {

bool IsNamed(OLDict* dict, const char* key, const char* value) {
  OLObject* o = dict != nullptr ? dict->Get(key) : nullptr;
  return o != nullptr && o->GetType() == OL_NAME &&
         std::strcmp(static_cast<OLName*>(o)->GetName(), value) == 0;
}

// /PatternType as an integer or a real; 0 when absent.
int32_t PatternTypeOf(OLDict* dict) {
  OLObject* o = dict != nullptr ? dict->Get(pdfname::PatternType) : nullptr;
  if (o == nullptr) return 0;
  if (o->GetType() == OL_INTEGER) return static_cast<OLInteger*>(o)->GetValue();
  if (o->GetType() == OL_DOUBLE) {
    const double v = static_cast<OLDouble*>(o)->GetValue();
    return v >= 0 && v < 16 ? static_cast<int32_t>(v) : 0;
  }
  return 0;
}

}  // namespace

namespace {

int32_t LoadedSlot(int32_t category) {
  switch (category) {
    case SL_RES_XOBJECT:
      return 0;
    case SL_RES_PATTERN:
      return 1;
    case SL_RES_SHADING:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

ISLGraphics* SLResources::GetGraphics(int32_t category, const char* name, int32_t mode) {
  const int32_t slot = LoadedSlot(category);
  if (slot < 0 || name == nullptr) return nullptr;
  auto& map = loaded_[slot];
  auto hit = map.find(name);
  if (hit != map.end()) {
    ISLGraphics::Retain(hit->second);
    return hit->second;
  }
  ISLGraphics* object = Load(category, name, mode);
  if (object == nullptr) return nullptr;
  // An uncoloured tiling pattern's cell is built in the colour given with
  // it, so each use gets a pattern of its own.
  if (object->GetType() == SL_TILING &&
      static_cast<SLTilingPattern*>(object)->GetPaintType() == 2) {
    return object;
  }
  ISLGraphics::Retain(object);
  map.emplace(name, object);
  return object;
}

bool SLResources::InlineOrder::operator()(SLImage* a, SLImage* b) const {
  if (SLImage::Compare(a, b)) return true;
  if (SLImage::Compare(b, a)) return false;
  // Equal bitmaps still draw apart when their masks differ.
  if (a->IsImageMask() != b->IsImageMask()) return a->IsImageMask() < b->IsImageMask();
  if (a->IsInverted() != b->IsInverted()) return a->IsInverted() < b->IsInverted();
  if (a->GetMaskKind() != b->GetMaskKind()) return a->GetMaskKind() < b->GetMaskKind();
  const int keys = std::memcmp(a->GetKeyLow(), b->GetKeyLow(), 4);
  if (keys != 0) return keys < 0;
  const int high = std::memcmp(a->GetKeyHigh(), b->GetKeyHigh(), 4);
  if (high != 0) return high < 0;
  // Masked inline images are rare: they share only with themselves.
  const bool ma = a->GetMaskHeader() != nullptr, mb = b->GetMaskHeader() != nullptr;
  if (ma != mb) return mb;
  return ma && std::less<SLImage*>()(a, b);
}

SLImage* SLResources::AddInlineImage(SLImage* image) {
  if (image == nullptr) return nullptr;
  auto found = inlineImages_.find(image);
  if (found != inlineImages_.end()) return *found == image ? nullptr : *found;
  ISLGraphics::Retain(image);
  inlineImages_.insert(image);
  return nullptr;
}

// Image and form XObjects, tiling and shading patterns, shadings.
ISLGraphics* SLResources::Load(int32_t category, const char* name, int32_t mode) {
  if (category == SL_RES_SHADING) {
    SLShadingPattern* shading = SLShadingPattern::FromResource(category, Find(category, name));
    if (shading != nullptr) shading->SetResources(this);
    return shading;
  }
  if (category == SL_RES_PATTERN) {
    OLObject* object = Find(category, name);
    if (object == nullptr) return nullptr;
    OLDict* dict = object->GetType() == OL_STREAM ? static_cast<OLStream*>(object)->GetDict()
                   : object->GetType() == OL_DICT ? static_cast<OLDict*>(object)
                                                  : nullptr;
    if (object->GetType() == OL_STREAM && PatternTypeOf(dict) == 1) {
      auto* pattern = static_cast<SLTilingPattern*>(ISLGraphics::Create(SL_TILING));
      ISLGraphics::Retain(pattern);
      pattern->SetResources(this);
      pattern->Init(static_cast<OLStream*>(object));
      if (!pattern->Load()) {
        ISLGraphics::Release(pattern);
        return nullptr;
      }
      return pattern;
    }
    // Shading patterns (/PatternType 2) are made by the shading factory.
    SLShadingPattern* shading = SLShadingPattern::FromResource(category, object);
    if (shading != nullptr) shading->SetResources(this);
    return shading;
  }
  if (category != SL_RES_XOBJECT) return nullptr;
  OLObject* object = Find(category, name);
  if (object == nullptr || object->GetType() != OL_STREAM) return nullptr;
  auto* stream = static_cast<OLStream*>(object);
  OLDict* dict = stream->GetDict();
  if (IsNamed(dict, pdfname::Subtype, "Form")) {
    auto* form = static_cast<SLForm*>(ISLGraphics::Create(SL_FORM));
    ISLGraphics::Retain(form);
    form->SetResources(this);
    form->Init(stream, nullptr);
    if (!form->Load(mode)) {
      ISLGraphics::Release(form);
      return nullptr;
    }
    return form;
  }
  if (noImages_ != 0 || !IsNamed(dict, pdfname::Subtype, "Image")) return nullptr;
  auto* image = static_cast<SLImage*>(ISLGraphics::Create(SL_IMAGE));
  ISLGraphics::Retain(image);
  image->SetResources(this);
  image->Init(stream, nullptr, false, false);
  if (!image->Load(mode, -1, -1)) {
    ISLGraphics::Release(image);
    return nullptr;
  }
  return image;
}
