#include "Classes/Reader/Viewer/Browsers/Header/QVImageBlockBrowser.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Graphics/Header/UIFont.h"

namespace {

bool Usable(double v) { return std::isfinite(v) && v > 0; }

Ref<UIImage> Named(const std::string& name) { return QVResourceObjects::imageForName(NSString::fromUTF8(name)); }

constexpr UIControlState kDisabledSelected = UIControlStateDisabled | UIControlStateSelected;
constexpr UIControlState kDisabledHighlighted = UIControlStateDisabled | UIControlStateHighlighted;

// A bar button: disabled (the reading controller takes the touches), its
// looks by state as background pictures.
Ref<UIButton> BarButton(CGRect frame, const std::string& normal, const std::string& selected,
                        const std::string& pressed) {
  auto b = UIButton::alloc()->initWithFrame(frame);
  b->setBackgroundImage_forState(Named(normal), UIControlStateDisabled);
  if (!selected.empty()) b->setBackgroundImage_forState(Named(selected), kDisabledSelected);
  b->setBackgroundImage_forState(Named(pressed), kDisabledHighlighted);
  b->setEnabled(false);
  return b;
}

struct Bar {
  Ref<UIButton> prev, next, init;
  Ref<UIView> row;
};

// Previous and next at the given places, and between them the row of the
// whole-image button and one numbered button per callout, shrunk to fit.
Bar BuildBar(const Ref<UIView>& bar, double c, double y, double A, double prevX, double nextX, int64_t n,
             bool white, const Ref<NSMutableDictionary>& table) {
  const std::string tail = white ? "_white" : "";
  Bar out;
  out.prev = BarButton(CGRectMake(prevX, y, c, c), "v3_yuedu_imageblock_left_normal" + tail, "",
                       "v3_yuedu_imageblock_left_pressed" + tail);
  out.prev->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin);
  out.next = BarButton(CGRectMake(nextX, y, c, c), "v3_yuedu_imageblock_right_normal" + tail, "",
                       "v3_yuedu_imageblock_right_pressed" + tail);
  out.next->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  bar->addSubview(out.prev);
  bar->addSubview(out.next);

  const double E = nextX - prevX - c - 2 * A;
  double size = c;
  if (E - c * (n + 1) < A * n) {
    size = std::round((E - A * n) / (n + 1));
    if (std::fmod(size, 2) != 0) size -= 1;
    // Many callouts: the buttons keep a point, the bar clips the row.
    size = std::max(size, 1.0);
  }
  const double width = A * n + size * (n + 1);
  out.row = UIView::alloc()->initWithFrame(CGRectMake(prevX + c + A + (E - width) / 2, y, width, c));
  out.row->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
  const double by = std::floor((c - size) / 2);
  out.init = BarButton(CGRectMake(0, by, size, size), "v3_yuedu_imageblock_init_normal" + tail,
                       "v3_yuedu_imageblock_init_pressed" + tail, "v3_yuedu_imageblock_init_pressed" + tail);
  out.init->setSelected(true);
  out.row->addSubview(out.init);
  auto font = UIFont::fontWithName_size("HelveticaNeue-Light"_ns, QVLayoutBase::getValuebyIPhone6plus_other(16, 14));
  auto grey = UIColor::colorWithRed_green_blue_alpha(0.5647, 0.5647, 0.5647, 1);
  table->removeAllObjects();
  for (int64_t i = 0; i < n; ++i) {
    auto b = BarButton(CGRectMake((i + 1) * (A + size), by, size, size), "v3_yuedu_imageblock_btn_normal" + tail,
                       "v3_yuedu_imageblock_btn_selected" + tail, "v3_yuedu_imageblock_btn_pressed" + tail);
    b->setTitle_forState(NSString::stringWithFormat("%d", static_cast<int>(i + 1)), UIControlStateNormal);
    b->titleLabel()->setFont(font);
    b->setTitleColor_forState(grey, UIControlStateDisabled);
    b->setTitleColor_forState(grey, kDisabledSelected);
    out.row->addSubview(b);
    table->setObject_forKey(b, NSNumber::numberWithInteger(i));
  }
  bar->addSubview(out.row);
  bar->setClipsToBounds(true);
  return out;
}

}  // namespace

Ref<QVImageBlockBrowser> QVImageBlockBrowser::initWithFrame(CGRect frame) {
  QVImageBrowser::initWithFrame(frame);
  setBtnRectInset(CGPointMake(-20, -20));
  setShadowWidth(17);
  setBtnBlocks(NSMutableDictionary::dictionary());
  setBtnFullBlocks(NSMutableDictionary::dictionary());
  setTitleViews(NSMutableDictionary::dictionary());
  return self();
}

int64_t QVImageBlockBrowser::calloutCount() const {
  return imageModel() ? std::max<int64_t>(imageModel()->getCellCount(), 0) : 0;
}

void QVImageBlockBrowser::initialize() {
  expandIndex_ = -1;
  auto bar = QVImageTitleView::alloc()->initWithFrame(CGRectMake(0, 0, bounds().size.width, 100));
  bar->setDatasource(Weak<QVImageTitleViewDatasource>(self()));
  bar->setDelegate(Weak<QVImageTitleViewDelegate>(self()));
  bar->setBackgroundColor(UIColor::clearColor());
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  bar->setAlpha(0);
  bar->setTitleCollapsed(false);
  setTitlePanel(bar);
  addSubview(bar);
  prepareImages();
}

void QVImageBlockBrowser::prepareImages() {
  if (imageObj()) imageObj()->updatePanelViews();
  expandIndex_ = -1;
  prepareToShow();
  updateBtnHighlight(-1);
}

void QVImageBlockBrowser::setImageBlockRect(CGRect rect) {
  imageBlockRect_ = rect;
  clipView()->setFrame(rect);
  const double s = shadowWidth();
  if (shadowView())
    shadowView()->setFrame(CGRectMake(-s, -s, rect.size.width + 2 * s, rect.size.height + 2 * s));
}

void QVImageBlockBrowser::setNavigationRect(CGRect rect) {
  navigationRect_ = rect;
  initNavigationPanel();
  initFullNavigationPanel();
}

void QVImageBlockBrowser::initNavigationPanel() {
  if (navigationPanel()) return;
  auto strip = UIView::alloc()->initWithFrame(navigationRect_);
  strip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  addSubview(strip);
  setNavigationPanel(strip);
  const double h = std::isfinite(navigationRect_.size.height) ? std::max(navigationRect_.size.height, 0.0) : 0;
  double c = std::round(h);
  if (std::fmod(c, 2) != 0) c -= 1;
  const double y = std::floor((h - c) / 2);
  const double A = QVLayoutBase::getValuebyIPhone_iPad(10, 15);
  const double W = strip->bounds().size.width;
  Bar bar = BuildBar(strip, c, y, A, 0, W - c, calloutCount(), false, btnBlocks());
  setBtnPrevBlock(bar.prev);
  setBtnNextBlock(bar.next);
  setBtnInitImage(bar.init);
  setIndicatorPanel(bar.row);
}

void QVImageBlockBrowser::initFullNavigationPanel() {
  if (fullNavigationPanel()) return;
  const double height = QVLayoutBase::getValuebyIPhone_iPad(65, 113);
  auto full = UIView::alloc()->initWithFrame(CGRectMake(0, bounds().size.height, bounds().size.width, height));
  full->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.5));
  full->setHidden(true);
  full->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  addSubview(full);
  setFullNavigationPanel(full);
  const double c = QVLayoutBase::getValuebyIPhone_iPad(28, 36);
  const double b = QVLayoutBase::getValuebyIPhone_iPad(10, 15);
  const double A = QVLayoutBase::getValuebyIPhone_iPad(10, 15);
  const double y = std::floor((height - c) / 2);
  Bar bar = BuildBar(full, c, y, A, b, full->bounds().size.width - c - b, calloutCount(), true, btnFullBlocks());
  setBtnFullPrevBlock(bar.prev);
  setBtnFullNextBlock(bar.next);
  setBtnFullInitImage(bar.init);
  setFullIndicatorPanel(bar.row);
}

void QVImageBlockBrowser::initImageBlock() {
  auto object = imageObj();
  if (!object) return;
  auto v = object->imageView();
  titleViews()->removeAllObjects();
  const int64_t n = calloutCount();
  for (int64_t i = 0; i < n; ++i) {
    auto info = imageModel()->getCalloutBasicInfo(i);
    auto page = imageModel()->getCalloutTitle(i);
    const CGSize size = v->frame().size;
    auto marker = QVImgBlockTitleView::alloc()->initWithFrame(CGRectMake(0, 0, size.width, size.height));
    marker->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    marker->setTitlePageWrapper(page);
    marker->setCalloutInfo(info);
    marker->prepareImageBlockView(i);
    v->addSubview(marker);
    titleViews()->setObject_forKey(marker, NSNumber::numberWithInteger(i));
  }
}

double QVImageBlockBrowser::getTitlePanelBottomMargin() { return QVLayoutBase::getValuebyIPhone_iPad(65, 113); }

Ref<QVImgBlockTitleView> QVImageBlockBrowser::getBlockTitleViewByIndex(int64_t index) const {
  return titleViews() ? titleViews()->objectForKeyAs<QVImgBlockTitleView>(NSNumber::numberWithInteger(index))
                      : nullptr;
}

bool QVImageBlockBrowser::imageBlockIsExpand(int64_t index) const {
  auto v = getBlockTitleViewByIndex(index);
  return v && v->expand();
}

Ref<UIButton> QVImageBlockBrowser::numberedButton(const Ref<NSMutableDictionary>& table, int64_t index) const {
  return table ? table->objectForKeyAs<UIButton>(NSNumber::numberWithInteger(index)) : nullptr;
}

int64_t QVImageBlockBrowser::pointOnImageBlockTitleView(CGPoint point) {
  auto object = imageObj();
  if (!object) return -1;
  const CGPoint inImage = object->imageView()->convertPoint_fromView(point, self());
  // Overlapping badges: the lowest number wins.
  for (int64_t i = 0; i < calloutCount(); ++i) {
    auto v = getBlockTitleViewByIndex(i);
    if (v && v->pointOnImageBlockTitleView(v->convertPoint_fromView(inImage, object->imageView()))) return i;
  }
  return -1;
}

int64_t QVImageBlockBrowser::pointOnImageBlockIndicatorView(CGPoint point) {
  auto table = isThumb() ? btnBlocks() : btnFullBlocks();
  // The touch margins of close buttons overlap: the nearest button wins.
  int64_t best = -1;
  double bestDistance = 0;
  for (int64_t i = 0; i < calloutCount(); ++i) {
    auto b = numberedButton(table, i);
    if (!b || !subView_containsPoint(b, point)) continue;
    const CGPoint c = b->convertPoint_toView(CGPointMake(b->bounds().size.width / 2, b->bounds().size.height / 2), self());
    const double d = std::hypot(c.x - point.x, c.y - point.y);
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

bool QVImageBlockBrowser::pointOnPrevImageButton(CGPoint point) {
  auto b = isThumb() ? btnPrevBlock() : btnFullPrevBlock();
  return b && subView_containsPoint(b, point);
}

bool QVImageBlockBrowser::pointOnNextImageButton(CGPoint point) {
  auto b = isThumb() ? btnNextBlock() : btnFullNextBlock();
  return b && subView_containsPoint(b, point);
}

bool QVImageBlockBrowser::pointOnInitImageButton(CGPoint point) {
  auto b = isThumb() ? btnInitImage() : btnFullInitImage();
  return b && subView_containsPoint(b, point);
}

bool QVImageBlockBrowser::pointOnImageBlockActiveArea(CGPoint point) {
  return (!isThumb() && pointOnImageBlockTitleView(point) >= 0) || pointOnImageBlockIndicatorView(point) >= 0 ||
         pointOnInitImageButton(point) || pointOnPrevImageButton(point) || pointOnNextImageButton(point);
}

int64_t QVImageBlockBrowser::getImageBlockIndexByPoint(CGPoint point) {
  const int64_t n = calloutCount(), e = expandIndex_;
  int64_t i = pointOnImageBlockTitleView(point);
  if (i >= 0) return i;
  i = pointOnImageBlockIndicatorView(point);
  if (i >= 0) return i;
  if (pointOnInitImageButton(point)) return -1;
  if (pointOnPrevImageButton(point)) return e < 0 ? n - 1 : e - 1;
  if (pointOnNextImageButton(point)) return e < 0 ? (n > 0 ? 0 : -1) : (e + 1 < n ? e + 1 : -1);
  return -1;
}

double QVImageBlockBrowser::calloutScale(int64_t index) {
  const double s = imageModel() ? imageModel()->getCalloutBasicInfo(index)->imageScale() : 1;
  return Usable(s) ? s : 1;
}

void QVImageBlockBrowser::focusInImageBlock(int64_t index) {
  auto object = imageObj();
  if (!object) return;
  if (index < 0 || index >= calloutCount()) {
    object->updatePanelViews();
    return;
  }
  if (index == expandIndex_) {
    updateBtnHighlight(-1);
    object->updatePanelViews();
    return;
  }
  auto info = imageModel()->getCalloutBasicInfo(index);
  if (!Usable(info->imageScale())) {
    // A callout that is gone (or says nothing usable) shows the whole image.
    setZoomScale(1);
    object->updatePanelViews();
    return;
  }
  setZoomScale(info->imageScale());
  object->focusInInitImage_scale(info->position(), info->imageScale());
}

void QVImageBlockBrowser::hideImageBlockTitleView(std::function<void()> completion) {
  movePanelViewToClipView();
  Weak<QVImageBlockBrowser> weak = self();
  UIView::animateWithDuration_delay_options_animations_completion(
      0.1, 0, UIViewAnimationOptionCurveEaseOut,
      [weak] {
        auto me = weak.lock();
        if (!me) return;
        if (auto v = me->getBlockTitleViewByIndex(me->expandIndex_)) v->setExpand(false);
        me->expandIndex_ = -1;
      },
      [completion](bool) {
        if (completion) completion();
      });
}

void QVImageBlockBrowser::setImageBlockNotExpand() {
  if (expandIndex_ < 0) return;
  Weak<QVImageBlockBrowser> weak = self();
  hideImageBlockTitleView([weak] {
    UIView::animateWithDuration_delay_options_animations_completion(
        0.5, 0, UIViewAnimationOptionCurveEaseOut,
        [weak] {
          if (auto me = weak.lock()) me->resetExpandStatus();
        },
        [weak](bool) {
          if (auto me = weak.lock()) me->movePanelViewToClipView();
        });
  });
}

void QVImageBlockBrowser::didExpandActionAtIndex(int64_t index) {
  if (index < 0 || index == expandIndex_) {
    if (expandIndex_ >= 0) setImageBlockNotExpand();
    expandIndex_ = -1;
    return;
  }
  expandIndex_ = index;
  if (auto v = getBlockTitleViewByIndex(index)) v->setExpand(true);
  updateTitlePanel();
  updateBtnHighlight(index);
  if (zoomScale() != 1) movePanelViewToScrollView();
}

void QVImageBlockBrowser::updateBtnHighlight(int64_t index) {
  for (auto table : {btnBlocks(), btnFullBlocks()})
    for (int64_t i = 0; i < calloutCount(); ++i)
      if (auto b = numberedButton(table, i)) b->setSelected(i == index);
  for (auto b : {btnInitImage(), btnFullInitImage()})
    if (b) b->setSelected(index < 0);
}

void QVImageBlockBrowser::resetExpandStatus() {
  setZoomScale(1);
  expandIndex_ = -1;
  imageBlockTitleStopExpand();
  updateTitlePanel();
  updateBtnHighlight(-1);
  if (imageObj()) imageObj()->updatePanelViews();
}

void QVImageBlockBrowser::updateExpandStatus() {
  if (expandIndex_ < 0) {
    resetExpandStatus();
    return;
  }
  setZoomScale(calloutScale(expandIndex_));
  imageBlockTitleFinishFromZoom();
  updateTitlePanel();
  updateBtnHighlight(expandIndex_);
}

void QVImageBlockBrowser::imageBlockTitlePrepareToZoom() {
  for (int64_t i = 0; i < calloutCount(); ++i)
    if (auto v = getBlockTitleViewByIndex(i)) v->prepareToZoom();
}

void QVImageBlockBrowser::imageBlockTitleFinishFromZoom() {
  for (int64_t i = 0; i < calloutCount(); ++i)
    if (auto v = getBlockTitleViewByIndex(i)) v->finishFromZoom();
}

void QVImageBlockBrowser::imageBlockTitleStopExpand() {
  for (int64_t i = 0; i < calloutCount(); ++i)
    if (auto v = getBlockTitleViewByIndex(i)) v->setExpand(false);
}

void QVImageBlockBrowser::setImageBlockTitleThumb(bool thumb) {
  for (int64_t i = 0; i < calloutCount(); ++i)
    if (auto v = getBlockTitleViewByIndex(i)) v->setThumb(thumb);
}

void QVImageBlockBrowser::prepareToZoom() {
  if (isThumb()) {
    navigationPanel()->setHidden(true);
    navigationPanel()->setAlpha(0);
  } else {
    fullNavigationPanel()->setHidden(true);
    hideTitle();
  }
  imageBlockTitlePrepareToZoom();
  movePanelViewToClipView();
}

void QVImageBlockBrowser::finishFromZoom() {
  if (!isThumb()) {
    fullNavigationPanel()->setHidden(false);
    updateTitlePanel();
    showTitle();
  }
  imageBlockTitleFinishFromZoom();
  movePanelViewToScrollView();
}

void QVImageBlockBrowser::prepareToFullScreen() {
  QVImageBrowser::prepareToFullScreen();
  if (navigationPanel()) {
    navigationPanel()->setHidden(true);
    navigationPanel()->setAlpha(0);
  }
  if (titlePanel()) titlePanel()->setHidden(true);
  imageBlockTitlePrepareToZoom();
}

void QVImageBlockBrowser::startFullScreen() {
  if (auto full = fullNavigationPanel()) {
    CGRect f = full->frame();
    f.origin.y = std::floor(bounds().size.height - f.size.height);
    full->setFrame(f);
    full->setHidden(false);
    bringSubviewToFront(full);
  }
  if (titlePanel()) titlePanel()->setHidden(false);
  setImageBlockTitleThumb(false);
  updateExpandStatus();
  QVImageBrowser::startFullScreen();
}

void QVImageBlockBrowser::stopFullScreen() {
  setImageBlockNotExpand();
  QVImageBrowser::stopFullScreen();
  if (auto full = fullNavigationPanel()) {
    CGRect f = full->frame();
    f.origin.y = bounds().size.height;
    full->setFrame(f);
    full->setHidden(true);
  }
  setImageBlockTitleThumb(true);
  imageBlockTitlePrepareToZoom();
}

void QVImageBlockBrowser::finishFromFullScreen() {
  QVImageBrowser::finishFromFullScreen();
  if (navigationPanel()) {
    navigationPanel()->setHidden(false);
    navigationPanel()->setAlpha(1);
  }
  updateExpandStatus();
}

void QVImageBlockBrowser::didExitFullscreen() {
  if (navigationPanel()) navigationPanel()->setHidden(false);
  QVImageBrowser::didExitFullscreen();
}

void QVImageBlockBrowser::prepareToRotation() { setImageBlockNotExpand(); }

bool QVImageBlockBrowser::panAtState_beginPoint_currentPoint(UIGestureRecognizerState state, CGPoint, CGPoint) {
  if (!imageModel() || !imageModel()->isImageBlock()) return false;
  if (state != 2) {
    auto bar = isThumb() ? navigationPanel() : fullNavigationPanel();
    if (bar) bar->setHidden(state == 1);
  }
  return true;
}

void QVImageBlockBrowser::resetView() {
  if (expandIndex_ < 0 || !imageObj()) {
    QVImageBrowser::resetView();
    return;
  }
  auto info = imageModel()->getCalloutBasicInfo(expandIndex_);
  const double scale = calloutScale(expandIndex_);
  setZoomScale(scale);
  if (Usable(info->imageScale()))
    imageObj()->focusInInitImage_scale(info->position(), scale);
  else
    imageObj()->updatePanelViews();
}

Ref<NSString> QVImageBlockBrowser::mainTitle() {
  auto page = imageModel() ? imageModel()->getCalloutTitle(expandIndex_) : nullptr;
  return page ? page->textContent() : nullptr;
}

Ref<NSString> QVImageBlockBrowser::subTitle() {
  auto page = imageModel() ? imageModel()->getCalloutCaption(expandIndex_) : nullptr;
  return page ? page->textContent() : nullptr;
}

void QVImageBlockBrowser::movePanelViewToScrollView() {
  QVImageBrowser::movePanelViewToScrollView();
  if (fullNavigationPanel()) bringSubviewToFront(fullNavigationPanel());
}

void QVImageBlockBrowser::movePanelViewToClipView() {
  QVImageBrowser::movePanelViewToClipView();
  if (fullNavigationPanel()) bringSubviewToFront(fullNavigationPanel());
}
