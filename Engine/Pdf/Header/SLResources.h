// The resource scope of one content pass (a page, a form, a pattern cell, a
// glyph procedure, an appearance): finds named resources in its /Resources
// and in those of the scopes it was opened from.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class ISLGraphics;
class OLDict;
class OLObject;
class SLColorSpace;
class SLFont;
class SLImage;
class SLResourceCache;

enum SLResourceCategory : int32_t {
  SL_RES_FONT = 0,
  SL_RES_XOBJECT = 1,
  SL_RES_COLORSPACE = 2,
  SL_RES_PATTERN = 3,
  SL_RES_SHADING = 4,
  SL_RES_EXTGSTATE = 5,
  SL_RES_CATEGORY_COUNT = 6,
};

class SLResources {
 public:
  // resources may be null (an empty scope); everything given is borrowed.
  SLResources(const void* owner, OLObject* resources, SLResources* parent,
              SLResourceCache* documentCache, int32_t noImages);
  SLResources(const SLResources&) = delete;
  SLResources& operator=(const SLResources&) = delete;
  virtual ~SLResources();

  // The category's dictionary of this scope, or null.
  OLDict* GetDictionary(int32_t category);
  // The resolved object of that name in the first scope of the chain whose
  // dictionary has it (null values skipped); null when none has it.
  OLObject* Find(int32_t category, const char* name);
  // The same for a category the scope does not keep apart (such as
  // /Properties), by its key.
  OLObject* FindNamed(const char* key, const char* name);
  // The font with a reference for the caller, or null.
  SLFont* GetFont(const char* name);
  // Borrowed (from this scope or the document cache), or null.
  SLColorSpace* GetColorSpace(const char* name);
  SLColorSpace* ResolveColorSpace(OLObject* object);
  // XObjects (1: images and forms), patterns (3: tiling and shading) and
  // shadings (4) with a reference for the caller; null for anything else.
  // A name loads once per scope: later calls give the same object.
  ISLGraphics* GetGraphics(int32_t category, const char* name, int32_t mode);
  // Keeps a decoded inline image for the scope's lifetime: null when it was
  // added, otherwise the equal image already held (use that one instead).
  SLImage* AddInlineImage(SLImage* image);

  OLDict* GetResources() { return resources_; }
  SLResources* GetParent() { return parent_; }
  SLResourceCache* GetDocumentCache() { return documentCache_; }
  const void* GetOwner() const { return owner_; }
  int32_t GetNoImages() const { return noImages_; }

 private:
  OLDict* dictionaries_[SL_RES_CATEGORY_COUNT] = {};
  const void* owner_;
  OLDict* resources_ = nullptr;
  SLResources* parent_;
  SLResourceCache* documentCache_;
  int32_t noImages_;
  std::vector<SLColorSpace*> ownedSpaces_;
  // XObjects, patterns and shadings this scope loaded, one reference each.
  std::map<std::string, ISLGraphics*> loaded_[3];
  struct InlineOrder {
    bool operator()(SLImage* a, SLImage* b) const;
  };
  std::set<SLImage*, InlineOrder> inlineImages_;

  ISLGraphics* Load(int32_t category, const char* name, int32_t mode);
};
