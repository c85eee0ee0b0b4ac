#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"

#include <sys/stat.h>

#include <cmath>
#include <mutex>
#include <string>

#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

Ref<UIColor> Rgb(double r, double g, double b, double a) {
  return UIColor::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, a);
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Ref<QVResourceObjects> QVResourceObjects::shareObject() {
  static std::once_flag once;
  static Ref<QVResourceObjects>* shared = nullptr;
  std::call_once(once, [] { shared = new Ref<QVResourceObjects>(QVResourceObjects::new_()); });
  return *shared;
}

Ref<QVResourceObjects> QVResourceObjects::init() {
#define QV_COLOR(getter, Setter, r, g, b, a) getter##_ = Rgb(r, g, b, a);
#define QV_IMAGE(getter, Setter, picture) getter##_ = imageForName(NSString::fromUTF8(picture));
#define QV_CHOICE(getter, Setter)                                                      \
  getter##_ = QVLayoutBase::isPadIdiom() ? generalMenuBackGroundColorB_ : generalMenuBackGroundColorA_;
#include "Classes/BaseModule/Resources/Header/QVResourcePalette.def"
#undef QV_COLOR
#undef QV_IMAGE
#undef QV_CHOICE
  if (textFieldBgImage_) textFieldBgImage_ = textFieldBgImage_->stretchableImageWithLeftCapWidth_topCapHeight(7, 7);
  return self();
}

Ref<UIImage> QVResourceObjects::imageForName(const Ref<NSString>& name) {
  if (!name || name->length() == 0) return nullptr;
  auto bundle = NSBundle::mainBundle();
  // The pictures stand in the bundle's Images folder, or at its top.
  Ref<NSString> path = bundle->pathForResource_ofType_inDirectory(name, "png"_ns, "Images"_ns);
  if (!path) path = bundle->pathForResource_ofType(name, "png"_ns);
  if (!path) return nullptr;
  // The screen's own scale first, as the phone's file reader does.
  const long scale = std::lround(UIGraphicsGetMainScreenScale());
  if (scale > 1) {
    std::string base = path->utf8();
    base.resize(base.size() - 4);
    const std::string variant = base + "@" + std::to_string(scale) + "x.png";
    if (IsFile(variant)) return UIImage::imageWithContentsOfFile(NSString::fromUTF8(variant));
  }
  return UIImage::imageWithContentsOfFile(path);
}

Ref<UIFont> QVResourceObjects::createFontNamedFzlthWithSize(CGFloat size) {
  if (QVUtility::currentLocaleIsWesternLanguage()) return createFontNamedHelveticaNeueLightWithSize(size);
  return UIFont::fontWithName_size("FZLTHK--GBK1-0"_ns, size);
}

Ref<UIFont> QVResourceObjects::createFontNamedFzssWithSize(CGFloat size) {
  if (QVUtility::currentLocaleIsWesternLanguage()) return createFontNamedHelveticaNeueLightWithSize(size);
  return UIFont::fontWithName_size("FZSS_GBK"_ns, size);
}

Ref<UIFont> QVResourceObjects::createFontNamedPalatinoWithSize(CGFloat size) {
  return UIFont::fontWithName_size("Palatino"_ns, size);
}

Ref<UIFont> QVResourceObjects::createFontNamedFuturaWithSize(CGFloat size) {
  return UIFont::fontWithName_size("Futura"_ns, size);
}

Ref<UIFont> QVResourceObjects::createFontNamedHelveticaNeueWithSize(CGFloat size) {
  return UIFont::fontWithName_size("HelveticaNeue"_ns, size);
}

Ref<UIFont> QVResourceObjects::createFontNamedHelveticaNeueLightWithSize(CGFloat size) {
  return UIFont::fontWithName_size("HelveticaNeue-Light"_ns, size);
}
