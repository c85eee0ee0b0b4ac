#include "Platform/Graphics/Header/UIImage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Graphics/ContextImpl.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/ImageData.h"

namespace {

bool Turned(UIImageOrientation o) {
  return o == UIImageOrientationLeft || o == UIImageOrientationRight || o == UIImageOrientationLeftMirrored ||
         o == UIImageOrientationRightMirrored;
}

// Maps the bitmap's pixels (u, v; v down) to where they show upright
// (x, y; y down), in pixels, for an image of w x h stored pixels.
CGAffineTransform OrientationMatrix(UIImageOrientation o, double w, double h) {
  switch (o) {
    case UIImageOrientationDown:  // (w - u, h - v)
      return CGAffineTransformMake(-1, 0, 0, -1, w, h);
    case UIImageOrientationLeft:  // (v, w - u)
      return CGAffineTransformMake(0, -1, 1, 0, 0, w);
    case UIImageOrientationRight:  // (h - v, u)
      return CGAffineTransformMake(0, 1, -1, 0, h, 0);
    case UIImageOrientationUpMirrored:  // (w - u, v)
      return CGAffineTransformMake(-1, 0, 0, 1, w, 0);
    case UIImageOrientationDownMirrored:  // (u, h - v)
      return CGAffineTransformMake(1, 0, 0, -1, 0, h);
    case UIImageOrientationLeftMirrored:  // (v, u)
      return CGAffineTransformMake(0, 1, 1, 0, 0, 0);
    case UIImageOrientationRightMirrored:  // (h - v, w - u)
      return CGAffineTransformMake(0, -1, -1, 0, h, w);
    default:
      return CGAffineTransformIdentity;
  }
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      static_cast<uint64_t>(st.st_size) > graphics::kMaxBytes)
    return {};
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The scale an "@2x" or "@3x" before the extension names; 1 without.
double ScaleOfName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos) base.resize(dot);
  const size_t at = base.rfind('@');
  if (at != std::string::npos && at + 3 == base.size() && base[at + 2] == 'x' && base[at + 1] >= '1' &&
      base[at + 1] <= '9')
    return base[at + 1] - '0';
  return 1;
}

std::mutex g_namedMutex;
std::vector<std::string> g_folders;  // set by the host; else the defaults below

// The main bundle's resources, then the kit's own copy of the app's.
std::vector<std::string> Folders() {
  if (!g_folders.empty()) return g_folders;
  std::vector<std::string> out;
  if (auto b = NSBundle::mainBundle(); b && b->resourcePath()) {
    const std::string r = b->resourcePath()->utf8();
    out.push_back(r + "/Images");
    out.push_back(r);
  }
  out.push_back(SORVEL_GRAPHICS_RESOURCE_DIR "/Images");
  out.push_back(SORVEL_GRAPHICS_RESOURCE_DIR);
  return out;
}
// Icons and small pictures stay for the run. A large one (a launch picture,
// a guide page) is held only while something else holds it: kept for good,
// it and the scaled copies drawing makes of it would stay long after its
// screen has gone.
constexpr size_t kKeptNamedBytes = 1 << 20;
struct NamedImage {
  Ref<UIImage> kept;
  Weak<UIImage> shown;
};
std::map<std::string, NamedImage> g_named;

// Names from outside data must not climb out of the resource folders.
bool SafeName(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos || name[0] == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

std::string FindNamed(const std::string& name, double screenScale) {
  const bool hasExt = name.find('.', name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/')) !=
                      std::string::npos;
  std::vector<std::string> candidates;
  if (hasExt) {
    const size_t dot = name.find_last_of('.');
    const std::string stem = name.substr(0, dot), ext = name.substr(dot);
    for (int s : {static_cast<int>(screenScale), 3, 2})
      if (s > 1) candidates.push_back(stem + "@" + std::to_string(s) + "x" + ext);
    candidates.push_back(name);
  } else {
    std::vector<int> scales;
    const int want = std::clamp(static_cast<int>(std::lround(screenScale)), 1, 3);
    scales.push_back(want);
    for (int s = want + 1; s <= 3; ++s) scales.push_back(s);
    for (int s = want - 1; s >= 1; --s) scales.push_back(s);
    for (const char* ext : {".png", ".jpg"})
      for (int s : scales) candidates.push_back(name + (s > 1 ? "@" + std::to_string(s) + "x" : "") + ext);
  }
  for (const std::string& folder : Folders())
    for (const std::string& c : candidates)
      if (IsFile(folder + "/" + c)) return folder + "/" + c;
  return {};
}

}  // namespace

void UIImageSetNamedImageFolders(std::vector<std::string> folders) {
  std::lock_guard<std::mutex> lock(g_namedMutex);
  g_folders = std::move(folders);
  g_named.clear();
}

Ref<UIImage> UIImage::imageNamed(const Ref<NSString>& name) {
  if (!name || name->length() == 0) return nullptr;
  const std::string n = name->utf8();
  if (!SafeName(n)) return nullptr;
  std::lock_guard<std::mutex> lock(g_namedMutex);
  auto it = g_named.find(n);
  if (it != g_named.end()) {
    if (it->second.kept) return it->second.kept;
    if (auto shown = it->second.shown.lock()) return shown;
  }
  const std::string path = FindNamed(n, UIGraphicsGetMainScreenScale());
  Ref<UIImage> image = path.empty() ? nullptr : UIImage::imageWithContentsOfFile(nsstr(path));
  // Misses are not cached: the resources may gain the file later.
  if (image) {
    const CGImageRef& cg = image->CGImage();
    const size_t bytes = cg ? cg->height() * cg->bytesPerRow() : 0;
    g_named[n] = bytes < kKeptNamedBytes ? NamedImage{image, {}} : NamedImage{nullptr, image};
  }
  return image;
}

Ref<UIImage> UIImage::imageWithContentsOfFile(const Ref<NSString>& path) {
  return UIImage::alloc()->initWithContentsOfFile(path);
}
Ref<UIImage> UIImage::imageWithData(const Ref<NSData>& data) { return UIImage::alloc()->initWithData(data); }
Ref<UIImage> UIImage::imageWithData_scale(const Ref<NSData>& data, CGFloat scale) {
  return UIImage::alloc()->initWithData_scale(data, scale);
}
Ref<UIImage> UIImage::imageWithCGImage(const CGImageRef& image) { return UIImage::alloc()->initWithCGImage(image); }
Ref<UIImage> UIImage::imageWithCGImage_scale_orientation(const CGImageRef& image, CGFloat scale,
                                                         UIImageOrientation orientation) {
  return UIImage::alloc()->initWithCGImage_scale_orientation(image, scale, orientation);
}

Ref<UIImage> UIImage::initWithContentsOfFile(const Ref<NSString>& path) {
  if (!path) return nullptr;
  const std::string p = path->utf8();
  const std::vector<uint8_t> bytes = ReadFile(p);
  if (bytes.empty()) return nullptr;
  auto px = graphics::DecodeImageBytes(bytes);
  if (!px) return nullptr;
  return initWithCGImage_scale_orientation(CGImage::make(std::move(px)), ScaleOfName(p), UIImageOrientationUp);
}

Ref<UIImage> UIImage::initWithData(const Ref<NSData>& data) { return initWithData_scale(data, 1); }

Ref<UIImage> UIImage::initWithData_scale(const Ref<NSData>& data, CGFloat scale) {
  if (!data || data->length() == 0) return nullptr;
  auto px = graphics::DecodeImageBytes(data->span());
  if (!px) return nullptr;
  return initWithCGImage_scale_orientation(CGImage::make(std::move(px)), scale, UIImageOrientationUp);
}

Ref<UIImage> UIImage::initWithCGImage(const CGImageRef& image) {
  return initWithCGImage_scale_orientation(image, 1, UIImageOrientationUp);
}

Ref<UIImage> UIImage::initWithCGImage_scale_orientation(const CGImageRef& image, CGFloat scale,
                                                        UIImageOrientation orientation) {
  if (!image) return nullptr;
  cg_ = image;
  scale_ = scale > 0 && std::isfinite(scale) ? scale : 1;
  orientation_ = orientation >= UIImageOrientationUp && orientation <= UIImageOrientationRightMirrored
                     ? orientation
                     : UIImageOrientationUp;
  return self();
}

CGSize UIImage::size() const {
  if (!cg_) return CGSizeZero;
  const double w = cg_->width() / scale_, h = cg_->height() / scale_;
  return Turned(orientation_) ? CGSizeMake(h, w) : CGSizeMake(w, h);
}

Ref<UIImage> UIImage::copyWith() const {
  auto i = UIImage::alloc();
  i->cg_ = cg_;
  i->scale_ = scale_;
  i->orientation_ = orientation_;
  i->caps_ = caps_;
  i->resizing_ = resizing_;
  i->rendering_ = rendering_;
  i->leftCap_ = leftCap_;
  i->topCap_ = topCap_;
  return i;
}

Ref<UIImage> UIImage::stretchableImageWithLeftCapWidth_topCapHeight(NSInteger left, NSInteger top) const {
  const CGSize s = size();
  auto i = copyWith();
  i->leftCap_ = std::max<NSInteger>(0, left);
  i->topCap_ = std::max<NSInteger>(0, top);
  // One point after each cap stretches; a zero cap stretches the whole.
  const double l = static_cast<double>(i->leftCap_), t = static_cast<double>(i->topCap_);
  i->caps_ = UIEdgeInsetsMake(t, l, t > 0 ? std::max(0.0, s.height - t - 1) : 0,
                              l > 0 ? std::max(0.0, s.width - l - 1) : 0);
  i->resizing_ = UIImageResizingModeStretch;
  return i;
}

Ref<UIImage> UIImage::resizableImageWithCapInsets(UIEdgeInsets insets) const {
  return resizableImageWithCapInsets_resizingMode(insets, UIImageResizingModeTile);
}

Ref<UIImage> UIImage::resizableImageWithCapInsets_resizingMode(UIEdgeInsets insets, UIImageResizingMode mode) const {
  auto i = copyWith();
  auto clean = [](CGFloat v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
  i->caps_ = UIEdgeInsetsMake(clean(insets.top), clean(insets.left), clean(insets.bottom), clean(insets.right));
  i->resizing_ = mode;
  i->leftCap_ = static_cast<NSInteger>(i->caps_.left);
  i->topCap_ = static_cast<NSInteger>(i->caps_.top);
  return i;
}

Ref<UIImage> UIImage::imageWithRenderingMode(UIImageRenderingMode mode) const {
  auto i = copyWith();
  i->rendering_ = mode;
  return i;
}

void UIImage::drawAtPoint(CGPoint p) const { drawInRect(CGRect{p, size()}); }

void UIImage::drawAtPoint_blendMode_alpha(CGPoint p, CGBlendMode mode, CGFloat alpha) const {
  drawInRect_blendMode_alpha(CGRect{p, size()}, mode, alpha);
}

void UIImage::drawInRect(CGRect rect) const {
  CGContextRef c = UIGraphicsGetCurrentContext();
  auto* i = graphics::Impl(c);
  if (!i || !cg_) return;
  rect = CGRectStandardize(rect);
  if (!(rect.size.width > 0) || !(rect.size.height > 0)) return;
  if (!(caps_ == UIEdgeInsetsZero)) {
    drawNinePart(c, rect);
  } else {
    const double w = cg_->width(), h = cg_->height();
    const double uw = Turned(orientation_) ? h : w, uh = Turned(orientation_) ? w : h;
    CGAffineTransform m = OrientationMatrix(orientation_, w, h);
    m = CGAffineTransformConcat(
        m, CGAffineTransformMake(rect.size.width / uw, 0, 0, rect.size.height / uh, rect.origin.x, rect.origin.y));
    i->drawImageMatrix(*cg_, m);
  }
  i->identity();
  i->didDraw();
}

void UIImage::drawInRect_blendMode_alpha(CGRect rect, CGBlendMode mode, CGFloat alpha) const {
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  CGContextSaveGState(c);
  CGContextSetBlendMode(c, mode);
  CGContextSetAlpha(c, alpha);
  drawInRect(rect);
  CGContextRestoreGState(c);
}

void UIImage::drawAsPatternInRect(CGRect rect) const {
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  auto self_ = std::const_pointer_cast<UIImage>(self());
  CGContextSaveGState(c);
  CGContextSetFillColorWithColor(c, UIColor::colorWithPatternImage(self_)->CGColor());
  CGContextFillRect(c, rect);
  CGContextRestoreGState(c);
}

void UIImage::drawNinePart(const CGContextRef& c, CGRect rect) const {
  auto* impl = graphics::Impl(c);
  CGImageRef upright = cg_;
  if (orientation_ != UIImageOrientationUp) {
    // Caps are in the upright image: draw it upright once.
    const CGSize s = size();
    UIGraphicsBeginImageContextWithOptions(s, false, scale_);
    auto plain = copyWith();
    plain->caps_ = UIEdgeInsetsZero;
    plain->drawInRect(CGRect{CGPointZero, s});
    auto img = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    if (!img) return;
    upright = img->CGImage();
  }
  const double s = scale_;
  const double W = upright->width() / s, H = upright->height() / s;
  double l = caps_.left, r = caps_.right, t = caps_.top, b = caps_.bottom;
  l = std::min(l, W), r = std::min(r, W - l), t = std::min(t, H), b = std::min(b, H - t);
  // Caps wider than the target shrink in proportion.
  double dl = l, dr = r, dt = t, db = b;
  if (dl + dr > rect.size.width && dl + dr > 0) {
    const double k = rect.size.width / (dl + dr);
    dl *= k, dr *= k;
  }
  if (dt + db > rect.size.height && dt + db > 0) {
    const double k = rect.size.height / (dt + db);
    dt *= k, db *= k;
  }
  const double sx[4] = {0, l, W - r, W}, sy[4] = {0, t, H - b, H};
  const double dx[4] = {rect.origin.x, rect.origin.x + dl, rect.origin.x + rect.size.width - dr,
                        rect.origin.x + rect.size.width};
  const double dy[4] = {rect.origin.y, rect.origin.y + dt, rect.origin.y + rect.size.height - db,
                        rect.origin.y + rect.size.height};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      const double sw = sx[col + 1] - sx[col], sh = sy[row + 1] - sy[row];
      const double dw = dx[col + 1] - dx[col], dh = dy[row + 1] - dy[row];
      if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
      CGImageRef part = CGImageCreateWithImageInRect(upright, CGRectMake(sx[col] * s, sy[row] * s, sw * s, sh * s));
      if (!part) continue;
      const double pw = part->width(), ph = part->height();
      const bool middle = col == 1 || row == 1;
      if (middle && resizing_ == UIImageResizingModeTile) {
        // Tiles at their own size from the part's top left, clipped to it.
        CGContextSaveGState(c);
        CGContextClipToRect(c, CGRectMake(dx[col], dy[row], dw, dh));
        const double tw = col == 1 ? pw / s : dw, th = row == 1 ? ph / s : dh;
        impl->drawImageMatrix(*part, CGAffineTransformMake(tw / pw, 0, 0, th / ph, dx[col], dy[row]), true);
        CGContextRestoreGState(c);
      } else {
        impl->drawImageMatrix(*part, CGAffineTransformMake(dw / pw, 0, 0, dh / ph, dx[col], dy[row]));
      }
    }
}

Ref<NSString> UIImage::description() const {
  char buf[128];
  const CGSize s = size();
  std::snprintf(buf, sizeof buf, "<UIImage %gx%g @%g orientation %ld>", s.width, s.height, scale_,
                static_cast<long>(orientation_));
  return nsstr(buf);
}

Ref<NSData> UIImagePNGRepresentation(const Ref<UIImage>& image) {
  if (!image || !image->CGImage()) return nullptr;
  std::vector<uint8_t> png = graphics::EncodePNG(*image->CGImage()->pixels());
  if (png.empty()) return nullptr;
  return NSData::dataWithVector(std::move(png));
}

Ref<NSData> UIImageJPEGRepresentation(const Ref<UIImage>& image, CGFloat quality) {
  if (!image || !image->CGImage()) return nullptr;
  std::vector<uint8_t> jpg = graphics::EncodeJPEG(*image->CGImage()->pixels(), quality);
  if (jpg.empty()) return nullptr;
  return NSData::dataWithVector(std::move(jpg));
}
