#include "Classes/Reader/ReadingPage/Header/ReadingPage.h"

#include <cmath>
#include <random>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Platform/Graphics/Header/CGContext.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

Ref<UIImage> underlineImage(bool vertical) {
  return QVResourceObjects::imageForName(vertical ? "digest_line_v"_ns : "digest_line"_ns);
}
Ref<UIImage> noteIcon(bool vertical) {
  return QVResourceObjects::imageForName(vertical ? "v3_yuedu_pizhushu"_ns : "v3_yuedu_pizhu"_ns);
}
CGSize sizeOf(const Ref<UIImage>& image) { return image ? image->size() : CGSizeMake(0, 0); }

double screenLongSide() {
  CGRect b = UIScreen::mainScreen()->bounds();
  return std::max(b.size.width, b.size.height);
}

// Texture offsets, built once per process. A fixed seed keeps the
// underlines the same from run to run.
const std::vector<long>& phaseTable(double textureLength) {
  static const std::vector<long> table = [textureLength] {
    double side = screenLongSide();
    auto n = static_cast<long>(side / 10);
    if (n < 1) n = 1;
    long modulo = std::max(static_cast<long>(textureLength - side), 1L);
    std::mt19937 random(20141224u);
    std::vector<long> t(static_cast<size_t>(n));
    for (auto& v : t) v = static_cast<long>(random() % static_cast<unsigned long>(modulo));
    return t;
  }();
  return table;
}

bool hasNote(const Ref<DigestModel>& digest) {
  return digest && digest->notes() && digest->notes()->length() > 0;
}

}  // namespace

// ------------------------------------------------------------ digest view

Ref<ReadingDigestView> ReadingDigestView::initWithFrame_scale_digestModel_isLastLine_isVertical_currentLineGap(
    CGRect frame, double scale, const Ref<DigestModel>& digest, bool isLastLine, bool isVertical,
    double currentLineGap) {
  digest_ = digest;
  isLastLine_ = isLastLine;
  vertical_ = isVertical;
  lineGap_ = currentLineGap;
  if (vertical_) {
    frame.size.height = std::max(frame.size.height, sizeOf(noteIcon(true)).height);
  } else {
    frame.size.width = std::max(frame.size.width, sizeOf(noteIcon(false)).width);
  }
  if (!UIView::initWithFrame(frame)) return nullptr;
  setBackgroundColor(UIColor::clearColor());
  double s = scale > 0 ? scale : 1;
  unscaledFrame_ = CGRectMake(frame.origin.x / s, frame.origin.y / s, frame.size.width / s,
                              frame.size.height / s);
  return self();
}

void ReadingDigestView::setScale(double scale) {
  setFrame(CGRectMake(unscaledFrame_.origin.x * scale, unscaledFrame_.origin.y * scale,
                      unscaledFrame_.size.width * scale, unscaledFrame_.size.height * scale));
}

void ReadingDigestView::setFrame(CGRect frame) {
  CGRect f = CGRectMake(std::round(frame.origin.x), std::round(frame.origin.y), std::round(frame.size.width),
                        std::round(frame.size.height));
  double iconHeight = sizeOf(noteIcon(false)).height;
  if (vertical_) {
    f.origin.x -= iconHeight;
    f.size.width += iconHeight;
  } else {
    f.size.height += iconHeight;
  }
  if (CGRectEqualToRect(f, this->frame())) return;
  UIView::setFrame(f);
  setNeedsDisplay();
}

double ReadingDigestView::texturePhase() const {
  CGSize texture = sizeOf(underlineImage(vertical_));
  double length = vertical_ ? texture.height : texture.width;
  const auto& table = phaseTable(length);
  CGRect f = frame();
  double p = vertical_ ? f.origin.x : f.origin.y;
  auto slot = static_cast<size_t>(std::labs(static_cast<long>(p / 10))) % table.size();
  return static_cast<double>(table[slot]) + std::trunc(vertical_ ? f.origin.y : f.origin.x);
}

ReadingDigestView::Layout ReadingDigestView::layoutForBounds(CGRect bounds) const {
  Layout out{CGRectZero, CGRectZero};
  CGSize texture = sizeOf(underlineImage(vertical_));
  CGSize icon = sizeOf(noteIcon(vertical_));
  CGSize hIcon = sizeOf(noteIcon(false));
  CGSize hTexture = sizeOf(underlineImage(false));
  double offset = 0;
  if (!vertical_) {
    double wide = QVLayoutBase::getValuebyIPhone_iPad(1.6f, 2.0f);
    if (lineGap_ < 1.2) offset = -2;
    else if (lineGap_ < wide) offset = -1;
  }
  bool icon_ = isLastLine_ && hasNote(digest_);
  if (!vertical_) {
    double y = offset + (bounds.size.height - hIcon.height);
    double end = bounds.size.width - (icon_ ? icon.width / 2 : 0);
    out.band = CGRectMake(0, y, std::max(end, 0.0), texture.height);
    if (icon_)
      out.icon = CGRectMake(bounds.size.width - icon.width,
                            offset + bounds.size.height - icon.height + (texture.height - icon.height) / 2,
                            icon.width, icon.height);
  } else {
    double x = offset + (hIcon.height - hTexture.height);
    double end = bounds.size.height - (icon_ ? icon.height / 2 : 0);
    out.band = CGRectMake(x, 0, texture.width, std::max(end, 0.0));
    if (icon_)
      out.icon = CGRectMake(offset + (hIcon.height - hTexture.height) / 2, bounds.size.height - icon.height,
                            icon.width, icon.height);
  }
  return out;
}

void ReadingDigestView::drawRect(CGRect) {
  auto c = UIGraphicsGetCurrentContext();
  if (!c) return;
  auto texture = underlineImage(vertical_);
  if (!texture) return;
  Ref<UIColor> color = digest_ && digest_->lineColor() ? digest_->lineColor() : nullptr;
  if (!color) color = AccountManager::sharedManager()->userSetting()->defaultDigestLineColor();
  Layout layout = layoutForBounds(bounds());
  CGSize t = texture->size();
  double length = vertical_ ? t.height : t.width;
  if (length <= 0) return;
  double start = -std::fmod(texturePhase(), length);
  CGContextSaveGState(c);
  CGContextClipToRect(c, layout.band);
  CGContextSetFillColorWithColor(c, color->CGColor());
  double limit = vertical_ ? CGRectGetMaxY(layout.band) : CGRectGetMaxX(layout.band);
  // The texture is an alpha mask filled with the digest's colour, laid in
  // pieces of one texture length.
  for (double at = start; at < limit; at += length) {
    CGRect piece = vertical_ ? CGRectMake(layout.band.origin.x, at, t.width, t.height)
                             : CGRectMake(at, layout.band.origin.y, t.width, t.height);
    CGContextSaveGState(c);
    CGContextClipToMask(c, piece, texture->CGImage());
    CGContextFillRect(c, piece);
    CGContextRestoreGState(c);
  }
  CGContextRestoreGState(c);
  if (!CGRectIsEmpty(layout.icon)) {
    if (auto icon = noteIcon(vertical_)) icon->drawAtPoint(layout.icon.origin);
  }
}

// ------------------------------------------------------------------ page

Ref<ReadingPage> ReadingPage::initWithDelegate(const Ref<ReadingPageDelegate>& delegate) {
  if (!UIView::initWithFrame(CGRectZero)) return nullptr;
  delegate_ = delegate;
  ReadingPanelPage::setFitScale(1.0);
  ReadingPanelPage::setUserScale(1.0);
  setState(kReadingPageDirty);
  bool reflow = isReflow();
  if (reflow) {
    setClipsToBounds(true);
    setBackgroundColor(QVResourceObjects::shareObject()->currentReadingBgColor());
  } else {
    setBackgroundColor(UIColor::whiteColor());
  }
  auto sizing = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
  bgBorderView_ = UIImageView::alloc()->initWithFrame(bounds());
  bgBorderView_->setAutoresizingMask(sizing);
  bgBorderView_->setImage(QVResourceObjects::shareObject()->currentReadingBgBorderImage());
  bgBorderView_->setHidden(!reflow);
  addSubview(bgBorderView_);
  pageContentView_ = UIImageView::alloc()->initWithFrame(bounds());
  pageContentView_->setAutoresizingMask(sizing);
  addSubview(pageContentView_);
  return self();
}

ReadingPage::~ReadingPage() {
  stopMedias();
  removeAllMediaBrowsers();
}

bool ReadingPage::isReflow() const {
  auto d = delegate_.lock();
  return d && d->readingPageIsReflow();
}

void ReadingPage::setFrame(CGRect frame) {
  UIView::setFrame(frame);
  ReadingPanelPage::setVisibleFrame(CGRectMake(0, 0, frame.size.width, frame.size.height));
}

void ReadingPage::setDirty() {
  if (state() != kReadingPageLoadFailed) setState(kReadingPageDirty);
}

void ReadingPage::setVisibleFrame(CGRect frame) {
  CGRect r = CGRectIntersection(frame, bounds());
  if (CGRectEqualToRect(r, visibleFrame())) return;
  ReadingPanelPage::setVisibleFrame(r);
  bool covered = pageContentView_ && pageContentView_->image() &&
                 CGRectContainsRect(pageContentView_->frame(), r);
  if (!covered) setDirty();
}

void ReadingPage::setFitScale(double scale) {
  if (scale == fitScale()) return;
  ReadingPanelPage::setFitScale(scale);
  setDirty();
}

void ReadingPage::setUserScale(double scale) {
  if (scale == userScale()) return;
  ReadingPanelPage::setUserScale(scale);
  setDirty();
  if (digestViews_) {
    for (NSUInteger i = 0; i < digestViews_->count(); ++i)
      if (auto v = digestViews_->objectAtIndexAs<ReadingDigestView>(i)) v->setScale(scale);
  }
  // The old image, stretched, stands in until the new one arrives.
  if (pageContentView_ && pageContentView_->image())
    placeImage(pageContentView_->image(), imageScale_, imageOffset_, true);
}

bool ReadingPage::getNeededPageScale_bounds(double* scale, CGRect* out) const {
  if (scale) *scale = fitScale() * userScale();
  CGRect v = visibleFrame();
  CGRect region = CGRectMake(v.origin.x - 0.15 * v.size.width, v.origin.y - 0.15 * v.size.height,
                             1.3 * v.size.width, 2.15 * v.size.height);
  CGRect r = CGRectIntersection(region, bounds());
  if (CGRectIsNull(r) || CGRectIsEmpty(r)) return false;
  if (out) *out = CGRectIntegral(r);
  return true;
}

void ReadingPage::setPageImage_scale_offset(const Ref<UIImage>& image, double scale, CGPoint offset) {
  placeImage(image, scale, offset, false);
}

void ReadingPage::placeImage(const Ref<UIImage>& image, double scale, CGPoint offset, bool forced) {
  if (auto d = delegate_.lock(); d && d->isFullscreenSpread(self())) return;
  double needed = fitScale() * userScale();
  bool atScale = scale == needed;
  if ((atScale || forced) && image && scale > 0) {
    double r = needed / scale;
    CGSize s = image->size();
    pageContentView_->setFrame(CGRectMake(offset.x * r, offset.y * r, s.width * r, s.height * r));
    pageContentView_->setImage(image);
    imageScale_ = scale;
    imageOffset_ = offset;
  }
  if (atScale && image && CGRectContainsRect(pageContentView_->frame(), visibleFrame())) {
    setState(kReadingPageReady);
    return;
  }
  setDirty();
}

void ReadingPage::clearPageImage(bool failed) {
  pageContentView_->setImage(nullptr);
  removeAllDigestViews();
  if (!failed) return;
  bool reflow = isReflow();
  if (!reflow) setBackgroundColor(UIColor::clearColor());
  bgBorderView_->setHidden(!reflow);
  setState(kReadingPageLoadFailed);
  if (auto d = delegate_.lock()) d->readingPageLoadFail(self());
}

Ref<NSMutableArray> ReadingPage::digestViews() {
  if (!digestViews_) digestViews_ = NSMutableArray::array();
  return digestViews_;
}

void ReadingPage::addDigestViewByDigestModel_andRect_andIsLastRect(const Ref<DigestModel>& digest, CGRect rect,
                                                                  bool isLast) {
  auto d = delegate_.lock();
  auto view = ReadingDigestView::alloc()->initWithFrame_scale_digestModel_isLastLine_isVertical_currentLineGap(
      rect, userScale(), digest, isLast, d && d->readingPageIsVerticalWritingMode(),
      d ? d->readingPageCurrentLineGap() : 0);
  if (!view) return;
  addSubview(view);
  digestViews()->addObject(view);
}

void ReadingPage::removeDigestViewByDigestModel(const Ref<DigestModel>& digest) {
  if (!digestViews_) return;
  for (NSUInteger i = digestViews_->count(); i-- > 0;) {
    auto v = digestViews_->objectAtIndexAs<ReadingDigestView>(i);
    if (v && v->digestModel() == digest) {
      v->removeFromSuperview();
      digestViews_->removeObjectAtIndex(i);
    }
  }
}

namespace {
void removeAll(const Ref<NSMutableArray>& list) {
  if (!list) return;
  for (NSUInteger i = 0; i < list->count(); ++i)
    if (auto v = list->objectAtIndexAs<UIView>(i)) v->removeFromSuperview();
  list->removeAllObjects();
}
}  // namespace

void ReadingPage::removeAllDigestViews() { removeAll(digestViews_); }

void ReadingPage::stopMedias() {
  auto videos = videoBrowsers();
  // The video viewer is another module's; it answers "pause" by name.
  static const SEL pause("pause");
  for (NSUInteger i = 0; i < videos->count(); ++i) {
    auto v = videos->objectAtIndex(i);
    if (v && v->respondsToSelector(pause)) v->performSelector(pause);
  }
}

void ReadingPage::setDiscarded(bool d) {
  ReadingPanelPage::setDiscarded(d);
  if (d) delegate_.reset();
}
