#include "Platform/Graphics/Header/UIFont.h"

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "Platform/Graphics/FontSystem.h"

namespace {

constexpr const char* kSystem = ".SystemUIFont";
constexpr const char* kSystemBold = ".SystemUIFont-Bold";
constexpr const char* kSystemItalic = ".SystemUIFont-Italic";
// Sizes past this are no text anyone reads; they would only overflow.
constexpr CGFloat kMaxPointSize = 10000;

CGFloat CleanSize(CGFloat s) {
  if (!(s > 0) || !std::isfinite(s)) return UIFont::systemFontSize();
  return std::min(s, kMaxPointSize);
}

Ref<UIFont> Named(const char* name, CGFloat size) {
  auto face = graphics::ResolveFontName(name);
  return face ? UIFont::make(face, nsstr(name), size) : nullptr;
}

}  // namespace

Ref<UIFont> UIFont::make(std::shared_ptr<const graphics::FontFace> face, const Ref<NSString>& name, CGFloat size) {
  auto f = UIFont::alloc();
  f->face_ = std::move(face);
  f->name_ = name;
  f->size_ = CleanSize(size);
  return f;
}

Ref<UIFont> UIFont::fontWithName_size(const Ref<NSString>& fontName, CGFloat fontSize) {
  if (!fontName || fontName->length() == 0) return nullptr;
  auto face = graphics::ResolveFontName(fontName->utf8());
  if (!face) return nullptr;
  return make(face, fontName, fontSize);
}

Ref<UIFont> UIFont::systemFontOfSize(CGFloat s) { return Named(kSystem, s); }
Ref<UIFont> UIFont::boldSystemFontOfSize(CGFloat s) { return Named(kSystemBold, s); }
Ref<UIFont> UIFont::italicSystemFontOfSize(CGFloat s) { return Named(kSystemItalic, s); }

Ref<NSArray> UIFont::familyNames() {
  FcPattern* pat = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fs = FcFontList(nullptr, pat, os);
  std::set<std::string> names;
  for (int i = 0; fs != nullptr && i < fs->nfont; ++i) {
    FcChar8* s = nullptr;
    if (FcPatternGetString(fs->fonts[i], FC_FAMILY, 0, &s) == FcResultMatch) names.insert(reinterpret_cast<char*>(s));
  }
  if (fs != nullptr) FcFontSetDestroy(fs);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  std::vector<id> out;
  for (const auto& n : names) out.push_back(nsstr(n));
  return NSArray::arrayWithVector(std::move(out));
}

Ref<UIFont> UIFont::fontWithSize(CGFloat s) const { return make(face_, name_, s); }
Ref<NSString> UIFont::familyName() const { return nsstr(face_->family); }
Ref<NSString> UIFont::fontFilePath() const { return face_->file.empty() ? nullptr : nsstr(face_->file); }
CGFloat UIFont::ascender() const { return face_->ascender * size_; }
CGFloat UIFont::descender() const { return face_->descender * size_; }
CGFloat UIFont::leading() const { return face_->leading * size_; }
CGFloat UIFont::capHeight() const { return face_->capHeight * size_; }
CGFloat UIFont::xHeight() const { return face_->xHeight * size_; }
CGFloat UIFont::lineHeight() const { return ascender() - descender() + leading(); }

bool UIFont::isEqual(const id& other) const {
  auto o = as<UIFont>(other);
  return o && o->face_ == face_ && o->size_ == size_;
}

NSUInteger UIFont::hash() const {
  return std::hash<const void*>()(face_.get()) ^ static_cast<NSUInteger>(std::lround(size_ * 64));
}

Ref<NSString> UIFont::description() const {
  char buf[256];
  std::snprintf(buf, sizeof buf, "<UIFont font-family: \"%s\"; font-size: %gpt>", face_->family.c_str(), size_);
  return nsstr(buf);
}
