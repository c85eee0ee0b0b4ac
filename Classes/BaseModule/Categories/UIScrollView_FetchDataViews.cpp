#include "Classes/BaseModule/Categories/Header/UIScrollView_FetchDataViews.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Categories/Localized.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"

namespace UIScrollView_FetchDataViews {

namespace {

char kHeaderKey, kFooterKey, kInsetsKey, kImagesKey, kTitlesKey, kInfosKey;

constexpr CGFloat kTextSide = 15;
constexpr CGFloat kGap = 10;

id Get(const Ref<UIScrollView>& s, const void* key) { return objc_getAssociatedObject(s, key); }
void Put(const Ref<UIScrollView>& s, const void* key, const id& value) {
  objc_setAssociatedObject(s, key, value, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
}

// The stored values answer to their names, so observers asking for old and
// new values get them through valueForKey.
void ExposeGetters() {
  static std::once_flag once;
  std::call_once(once, [] {
    // One free function per key: the method table takes plain function pointers.
    Class c = UIScrollView::class_();
    class_addMethod(c, "refreshHeader", +[](const id& s) -> id { return objc_getAssociatedObject(s, &kHeaderKey); });
    class_addMethod(c, "refreshFooter", +[](const id& s) -> id { return objc_getAssociatedObject(s, &kFooterKey); });
    class_addMethod(c, "resultInsets", +[](const id& s) -> id { return objc_getAssociatedObject(s, &kInsetsKey); });
    class_addMethod(c, "dictImage", +[](const id& s) -> id { return objc_getAssociatedObject(s, &kImagesKey); });
    class_addMethod(c, "dictTitle", +[](const id& s) -> id { return objc_getAssociatedObject(s, &kTitlesKey); });
    class_addMethod(c, "dictInfo", +[](const id& s) -> id { return objc_getAssociatedObject(s, &kInfosKey); });
  });
}

const char* KeyName(const void* key) {
  if (key == &kHeaderKey) return "refreshHeader";
  if (key == &kFooterKey) return "refreshFooter";
  if (key == &kInsetsKey) return "resultInsets";
  if (key == &kImagesKey) return "dictImage";
  if (key == &kTitlesKey) return "dictTitle";
  return "dictInfo";
}

// Stores a property and tells its observers under the property's name.
void Announce(const Ref<UIScrollView>& s, const void* key, const id& value) {
  ExposeGetters();
  auto name = NSString::stringWithUTF8String(KeyName(key));
  s->willChangeValueForKey(name);
  Put(s, key, value);
  s->didChangeValueForKey(name);
}

void SetSlot(const Ref<UIScrollView>& scroll, const void* key, const Ref<UIView>& view) {
  if (!scroll) return;
  Ref<UIView> old = as<UIView>(Get(scroll, key));
  if (old == view) return;
  if (old) old->removeFromSuperview();
  if (view) scroll->addSubview(view);
  Announce(scroll, key, view);
}

Ref<NSMutableDictionary> Map(const Ref<UIScrollView>& scroll, const void* key) {
  auto map = as<NSMutableDictionary>(Get(scroll, key));
  if (!map) {
    map = NSMutableDictionary::dictionary();
    Announce(scroll, key, map);
  }
  return map;
}

void SetEntry(const Ref<UIScrollView>& scroll, const void* key, const id& value, NSInteger status) {
  if (!scroll) return;
  auto map = Map(scroll, key);
  if (value)
    map->setObject_forKey(value, box(status));
  else
    map->removeObjectForKey(box(status));
}

id Entry(const Ref<UIScrollView>& scroll, const void* key, NSInteger status) {
  auto map = as<NSMutableDictionary>(Get(scroll, key));
  if (!map) return nullptr;
  if (id value = map->objectForKey(box(status))) return value;
  return map->objectForKey(box(NSInteger{0}));
}

bool Phone() { return QVLayoutBase::getValuebyIPhone_iPad(1, 0) == 1; }

Ref<UIImageView> ImageView(const Ref<UIScrollView>& scroll, bool make) {
  auto view = as<UIImageView>(UIView_QVExtend::viewWithTag_recursively(scroll, kResultImageTag, false));
  if (view || !make) return view;
  const CGFloat w = Phone() ? 65 : 129;
  const CGFloat h = std::round(0.8 * w);
  view = UIImageView::new_()->initWithFrame(
      CGRectMake(std::round((scroll->frame().size.width - w) / 2), Phone() ? 100 : 150, w, h));
  view->setContentMode(UIViewContentModeScaleAspectFill);
  view->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                            UIViewAutoresizingFlexibleBottomMargin);
  view->setTag(kResultImageTag);
  scroll->addSubview(view);
  return view;
}

Ref<UILabel> Label(const Ref<UIScrollView>& scroll, NSInteger tag, bool make) {
  auto label = as<UILabel>(UIView_QVExtend::viewWithTag_recursively(scroll, tag, false));
  if (label || !make) return label;
  const bool title = tag == kResultTitleTag;
  label = UILabel::new_()->initWithFrame(CGRectZero);
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setFont(QVResourceObjects::createFontNamedFzlthWithSize(title ? (Phone() ? 16 : 20) : (Phone() ? 14 : 18)));
  const CGFloat grey = (title ? 153 : 204) / 255.0;
  label->setTextColor(UIColor::colorWithRed_green_blue_alpha(grey, grey, grey, 1));
  label->setBackgroundColor(UIColor::clearColor());
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  label->setTag(tag);
  scroll->addSubview(label);
  return label;
}

bool HasText(const Ref<UILabel>& label) { return label && label->text() && label->text()->length() > 0; }

}  // namespace

void setRefreshHeader(const Ref<UIScrollView>& scroll, const Ref<UIView>& header) { SetSlot(scroll, &kHeaderKey, header); }
Ref<UIView> refreshHeader(const Ref<UIScrollView>& scroll) { return scroll ? as<UIView>(Get(scroll, &kHeaderKey)) : nullptr; }
void setRefreshFooter(const Ref<UIScrollView>& scroll, const Ref<UIView>& footer) { SetSlot(scroll, &kFooterKey, footer); }
Ref<UIView> refreshFooter(const Ref<UIScrollView>& scroll) { return scroll ? as<UIView>(Get(scroll, &kFooterKey)) : nullptr; }

void setResultInsets(const Ref<UIScrollView>& scroll, UIEdgeInsets i) {
  if (scroll)
    Announce(scroll, &kInsetsKey, NSString::stringWithFormat("{%g, %g, %g, %g}", i.top, i.left, i.bottom, i.right));
}
UIEdgeInsets resultInsets(const Ref<UIScrollView>& scroll) {
  UIEdgeInsets i{0, 0, 0, 0};
  auto text = scroll ? as<NSString>(Get(scroll, &kInsetsKey)) : nullptr;
  double t = 0, l = 0, b = 0, r = 0;
  if (text && std::sscanf(text->UTF8String(), "{%lf, %lf, %lf, %lf}", &t, &l, &b, &r) == 4) i = UIEdgeInsets{t, l, b, r};
  return i;
}

void setDictImage(const Ref<UIScrollView>& s, const Ref<NSMutableDictionary>& m) { if (s) Announce(s, &kImagesKey, m); }
void setDictTitle(const Ref<UIScrollView>& s, const Ref<NSMutableDictionary>& m) { if (s) Announce(s, &kTitlesKey, m); }
void setDictInfo(const Ref<UIScrollView>& s, const Ref<NSMutableDictionary>& m) { if (s) Announce(s, &kInfosKey, m); }
Ref<NSMutableDictionary> dictImage(const Ref<UIScrollView>& s) { return s ? as<NSMutableDictionary>(Get(s, &kImagesKey)) : nullptr; }
Ref<NSMutableDictionary> dictTitle(const Ref<UIScrollView>& s) { return s ? as<NSMutableDictionary>(Get(s, &kTitlesKey)) : nullptr; }
Ref<NSMutableDictionary> dictInfo(const Ref<UIScrollView>& s) { return s ? as<NSMutableDictionary>(Get(s, &kInfosKey)) : nullptr; }

void setResultImage_forStatus(const Ref<UIScrollView>& scroll, const Ref<UIImage>& image, NSInteger status) {
  SetEntry(scroll, &kImagesKey, image, status);
}
void setResultTitle_forStatus(const Ref<UIScrollView>& scroll, const Ref<NSString>& title, NSInteger status) {
  SetEntry(scroll, &kTitlesKey, title && title->length() > 0 ? title : nullptr, status);
}
void setResultInfo_forStatus(const Ref<UIScrollView>& scroll, const Ref<NSString>& info, NSInteger status) {
  SetEntry(scroll, &kInfosKey, info && info->length() > 0 ? info : nullptr, status);
}

void setResultDefault(const Ref<UIScrollView>& scroll) {
  using qv_detail::Localized;
  Ref<UIImage> failed = QVResourceObjects::imageForName("common_load_failed"_ns);
  setResultImage_forStatus(scroll, nullptr, kFetchStatusEmpty);
  setResultTitle_forStatus(scroll, Localized("STRING_FETCH_DATA_EMPTY_TITLE"_ns), kFetchStatusEmpty);
  setResultInfo_forStatus(scroll, Localized("STRING_FETCH_DATA_EMPTY_INFO"_ns), kFetchStatusEmpty);
  setResultImage_forStatus(scroll, failed, kFetchStatusFailed);
  setResultTitle_forStatus(scroll, Localized("STRING_FETCH_DATA_FAILED_TITLE"_ns), kFetchStatusFailed);
  setResultInfo_forStatus(scroll, Localized("STRING_FETCH_DATA_FAILED_INFO"_ns), kFetchStatusFailed);
  setResultImage_forStatus(scroll, failed, kFetchStatusNetworkError);
  setResultTitle_forStatus(scroll, Localized("STRING_FETCH_DATA_NETWORK_ERROR_TITLE"_ns), kFetchStatusNetworkError);
  setResultInfo_forStatus(scroll, Localized("STRING_FETCH_DATA_NETWORK_ERROR_INFO"_ns), kFetchStatusNetworkError);
}

void setFetchStatus(const Ref<UIScrollView>& scroll, NSInteger status) {
  if (!scroll) return;
  if (status == kFetchStatusNone || status == kFetchStatusLoaded) {
    setFetchResultViewHidden(scroll, true);
    return;
  }
  if (status < kFetchStatusEmpty || status > kFetchStatusCustom) return;
  setFetchResultImage(scroll, as<UIImage>(Entry(scroll, &kImagesKey, status)));
  setFetchResultTitle(scroll, as<NSString>(Entry(scroll, &kTitlesKey, status)));
  setFetchResultInfo(scroll, as<NSString>(Entry(scroll, &kInfosKey, status)));
  setFetchResultViewHidden(scroll, false);
}

void setFetchResultImage(const Ref<UIScrollView>& scroll, const Ref<UIImage>& image) {
  if (!scroll) return;
  ImageView(scroll, true)->setImage(image);
  layoutFetchResultViews(scroll);
}
void setFetchResultTitle(const Ref<UIScrollView>& scroll, const Ref<NSString>& title) {
  if (!scroll) return;
  Label(scroll, kResultTitleTag, true)->setText(title);
  layoutFetchResultViews(scroll);
}
void setFetchResultInfo(const Ref<UIScrollView>& scroll, const Ref<NSString>& info) {
  if (!scroll) return;
  Label(scroll, kResultInfoTag, true)->setText(info);
  layoutFetchResultViews(scroll);
}

void setFetchResultViewHidden(const Ref<UIScrollView>& scroll, bool hidden) {
  if (!scroll) return;
  auto image = ImageView(scroll, false);
  auto title = Label(scroll, kResultTitleTag, false), info = Label(scroll, kResultInfoTag, false);
  if (image) image->setHidden(hidden || !image->image());
  if (title) title->setHidden(hidden || !HasText(title));
  if (info) info->setHidden(hidden || !HasText(info));
}

void layoutFetchResultViews(const Ref<UIScrollView>& scroll) {
  if (!scroll) return;
  const CGFloat W = scroll->frame().size.width, H = scroll->frame().size.height;
  const UIEdgeInsets in = resultInsets(scroll);
  auto image = ImageView(scroll, false);
  auto title = Label(scroll, kResultTitleTag, false), info = Label(scroll, kResultInfoTag, false);
  CGFloat iw = 0, ih = 0;
  if (image && image->image()) {
    iw = Phone() ? 65 : 129;
    ih = std::round(0.8f * static_cast<float>(iw));
  }
  const CGFloat tw = W - 2 * kTextSide;
  auto textHeight = [&](const Ref<UILabel>& label) -> CGFloat {
    if (!HasText(label)) return 0;
    return label->textRectForBounds_limitedToNumberOfLines(CGRectMake(0, 0, tw, H), 0).size.height;
  };
  const CGFloat th = textHeight(title), fh = textHeight(info);
  // Both gaps count in the centring, used or not.
  const CGFloat y0 = std::round((H - in.top - in.bottom - (ih + th + fh + 2 * kGap)) / 2) + in.top;
  if (image) image->setFrame(CGRectMake(std::round((W - iw) / 2), y0, iw, ih));
  const CGFloat y1 = ih != 0 ? y0 + ih + kGap : y0;
  if (title) title->setFrame(CGRectMake(kTextSide, y1, tw, th));
  if (info) info->setFrame(CGRectMake(kTextSide, th > 0 ? y1 + th + kGap : y1, tw, fh));
}

}  // namespace UIScrollView_FetchDataViews
