#include "Engine/Pdf/Header/SLResources.h"

#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"

namespace {

// A scope chain is as long as the nesting of content passes; past this the
// lookup gives up rather than follow a corrupted chain.
constexpr int32_t kMaxScopeChain = 64;

OLDict* AsDict(OLObject* object) {
  return object != nullptr && object->GetType() == OL_DICT ? static_cast<OLDict*>(object)
                                                           : nullptr;
}

}  // namespace

SLResources::SLResources(const void* owner, OLObject* resources, SLResources* parent,
                         SLResourceCache* documentCache, int32_t noImages)
    : owner_(owner), parent_(parent), documentCache_(documentCache), noImages_(noImages) {
  resources_ = AsDict(resources);
  if (resources_ == nullptr) return;
  static const char* const kKeys[SL_RES_CATEGORY_COUNT] = {
      pdfname::Font,    pdfname::XObject, pdfname::ColorSpace,
      pdfname::Pattern, pdfname::Shading, pdfname::ExtGState};
  for (int32_t i = 0; i < SL_RES_CATEGORY_COUNT; ++i) {
    dictionaries_[i] = AsDict(resources_->Get(kKeys[i]));
  }
}

SLResources::~SLResources() = default;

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
