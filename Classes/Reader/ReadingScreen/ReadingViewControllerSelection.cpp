// What lies over the page: the selection handles and their loupe, the
// selection and share menus, clearing them, and the text area test.
#include <cmath>

#include "Classes/BaseModule/Header/QVMenubar.h"
#include "Classes/BaseModule/Header/QVPopoverStyle.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/EngineBridge/Header/QVBookWrapper.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/View/Header/ReadingPanel.h"
#include "Classes/Reader/View/Header/ReadingPanelPage.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/CGContext.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

// The end of the selection that stays put while the other handle moves.
CGPoint& holdPoint() {
  static CGPoint p{};
  return p;
}

constexpr double kLoupeSize = 110;
constexpr double kLoupePicture = 100;

Ref<NSString> localized(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(NSString::stringWithUTF8String(key), ""_ns,
                                                                   nullptr);
}

Ref<QVPopoverStyle> menuStyle() {
  auto style = QVPopoverStyle::alloc()->init();
  style->radius = 6;
  style->mainColor = UIColor::clearColor();
  style->secondColor = UIColor::clearColor();
  style->splitPointer = false;
  style->useImagePointer = false;
  style->atPopverController = false;
  return style;
}

}  // namespace

void ReadingViewController::selectPan(const Ref<UIGestureRecognizer>& g) {
  if (!g || !readingView_) return;
  CGPoint l = g->locationInView(readingView_);
  switch (g->state()) {
    case UIGestureRecognizerStateBegan: {
      selectPaning_ = true;
      bool onBegin = readingView_->pointIsInBeginSelectView(l);
      bool onEnd = readingView_->pointIsInEndSelectView(l);
      if (readingView_->selectTextContainsPoint(l) && (onBegin || onEnd)) zoomToPoint(l);
      if (onEnd) {
        holdPoint() = readingView_->selectBeginPoint();
      } else if (onBegin) {
        holdPoint() = readingView_->selectEndPoint();
      } else {
        // Off the handles: the drag is not a handle drag.
        g->setEnabled(false);
        g->setEnabled(true);
        return;
      }
      hideMenuBar();
      break;
    }
    case UIGestureRecognizerStateChanged:
      selectPaning_ = true;
      if (curGallery_) {
        readingView_->selectByHoldPoint_movePoint_forImageBrowser(holdPoint(), l, curGallery_);
      } else {
        readingView_->selectByHoldPoint_movePoint(holdPoint(), l);
      }
      zoomToPoint(l);
      break;
    default:
      selectPaning_ = false;
      readingView_->selectEnd();
      if (isShowMenuBar()) {
        reShowCurrentMenu();
      } else if (readingView_->isSelectString()) {
        showMenuBarToRect(readingView_->selectRect());
      }
      stopZoom();
      readingView_->invalidateSelectHoldPointTimer();
      break;
  }
}

void ReadingViewController::addZoomPath_withWidth(const CGMutablePathRef& path, double w) {
  const double r = w / 2;
  CGPathMoveToPoint(path, nullptr, 0, r);
  CGPathAddArcToPoint(path, nullptr, 0, 0, r, 0, r);
  CGPathAddArcToPoint(path, nullptr, w, 0, w, r, r);
  CGPathAddArcToPoint(path, nullptr, w, w, r, w, r);
  CGPathAddArcToPoint(path, nullptr, 0, w, 0, r, r);
  CGPathCloseSubpath(path);
}

void ReadingViewController::zoomToPoint(CGPoint l) {
  if (!readingViewPanel_) return;
  CGRect frame;
  if (isVerticalWritingMode()) {
    frame = CGRectMake(std::max(l.x - 120, -33.0), l.y - 55, kLoupeSize, kLoupeSize);
  } else {
    frame = CGRectMake(l.x - 55, std::max(l.y - 120, -33.0), kLoupeSize, kLoupeSize);
  }
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(kLoupePicture, kLoupePicture), false,
                                         UIScreen::mainScreen()->scale());
  auto ctx = UIGraphicsGetCurrentContext();
  Ref<UIImage> picture;
  if (ctx) {
    auto path = CGPathCreateMutable();
    addZoomPath_withWidth(path, kLoupePicture);
    CGContextAddPath(ctx, path);
    CGContextClip(ctx);
    CGContextTranslateCTM(ctx, kLoupePicture / 2 - l.x, kLoupePicture / 2 - l.y);
    readingViewPanel_->layer()->renderInContext(ctx);
    picture = UIGraphicsGetImageFromCurrentImageContext();
  }
  UIGraphicsEndImageContext();

  if (loupeView_) {
    loupeView_->setFrame(frame);
    loupeView_->setImage(picture);
    return;
  }
  auto loupe = UIImageView::alloc()->initWithFrame(frame);
  loupe->setImage(picture);
  // Round, whatever the picture's clip did.
  loupe->layer()->setCornerRadius(kLoupeSize / 2);
  loupe->setClipsToBounds(true);
  if (blackView_ && blackView_->superview() == view()) {
    view()->insertSubview_belowSubview(loupe, blackView_);
  } else {
    view()->addSubview(loupe);
  }
  auto overlay = UIImageView::alloc()->initWithFrame(loupe->bounds());
  overlay->setImage(UIImage::imageNamed("zoom_small"_ns));
  loupe->addSubview(overlay);
  loupe->setAlpha(0);
  loupe->setTransform(CGAffineTransformTranslate(CGAffineTransformMakeScale(0.6, 0.6), 0, 44));
  loupeView_ = loupe;
  UIView::animateWithDuration_animations(0.08, [loupe] {
    loupe->setAlpha(1);
    loupe->setTransform(CGAffineTransformIdentity);
  });
}

void ReadingViewController::stopZoom() {
  if (!loupeView_) return;
  // Dropped now, so a loupe started during the fade is a new one.
  Ref<UIImageView> loupe = loupeView_;
  loupeView_ = nullptr;
  const double down = std::round(loupe->frame().size.width * 0.4);
  UIView::animateWithDuration_animations_completion(
      0.08,
      [loupe, down] {
        loupe->setAlpha(0);
        loupe->setTransform(CGAffineTransformTranslate(CGAffineTransformMakeScale(0.6, 0.6), 0, down));
      },
      [loupe](bool) { loupe->removeFromSuperview(); });
}

void ReadingViewController::hideMenuBar() { dismissQVPopoverController(); }

void ReadingViewController::hideMenuBarAndResumeAnimating() {
  // The page's animated images are not paused by menus here.
  dismissQVPopoverController();
}

bool ReadingViewController::isShowMenuBar() { return static_cast<bool>(as<QVMenubar>(popController())); }

bool ReadingViewController::isShowSelectionView() {
  auto pop = popController();
  return pop && pop->className()->isEqualToString("ReadingSelectionViewController"_ns);
}

void ReadingViewController::reShowCurrentMenu() {
  auto bar = as<QVMenubar>(popController());
  if (!bar || !readingViewPanel_) return;
  popoverController_withSize_toRect_inView_andStyle_borderType(bar, bar->view()->bounds().size, oldPopRect_,
                                                               readingViewPanel_, menuStyle(), 0);
}

void ReadingViewController::showMenuBarToRect(CGRect rect) {
  auto wrapper = readingDataSource_ ? readingDataSource_->bookWrapper() : nullptr;
  QVFlowPosition begin{}, end{};
  Ref<NSString> selected;
  if (readingView_) {
    begin = readingView_->selectBeginPos();
    end = readingView_->selectEndPos();
    selected = readingView_->selectString();
  }
  auto digest = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
      wrapper, begin, end, selected, nullptr);
  if (!digest) return;
  digest->setContent(selected);
  const bool shortText = !selected || selected->length() < 38;
  showSelectionViewController_aRect_forceShowDict(digest, rect, shortText);
}

void ReadingViewController::showShareImageMenuBarToRect_image_content(CGRect rect, const Ref<UIImage>& image,
                                                                     const Ref<NSString>&) {
  imageToShare_ = image;
  auto bar = QVMenubar::alloc()->initWithObject_width_rowCount(nullptr, 110, 1);
  bar->setRowsHeight(NSArray::arrayWithObject(NSNumber::numberWithDouble(30)));
  bar->addMenuByTitle_target_sel_atRowIndex(localized("STRING_READING_SHARE_IMAGE"), self(),
                                            SEL("menuBarShareImageClick"), 0);
  oldPopRect_ = rect;
  auto style = menuStyle();
  popoverController_withSize_toRect_inView_andStyle_borderType(bar, bar->view()->bounds().size, rect,
                                                               readingViewPanel_, style, 0);
}

void ReadingViewController::hideAllPopControllerWithAnimated(bool animated) {
  dismissQVPopoverControllerWithAnimated(animated);
  dismissQVModalControllerWithAnimated(animated);
}

void ReadingViewController::clearAll() {
  isSearching_ = false;
  clearAllWithAnimated(true);
}

void ReadingViewController::clearAllWithAnimated(bool animated) {
  // Under another screen of the stack nothing of this one is shown.
  auto nav = navigationController();
  if (nav && nav->topViewController().get() != this) return;
  if (showMenus_ && !showCatalogList_) showMenus_ = false;
  hideAllPopControllerWithAnimated(animated);
  if (readingView_) readingView_->selectNothing();
  stopZoom();
}

bool ReadingViewController::curSelectionContainsMediaOverlay() {
  // Media overlays are not read from books here.
  return false;
}

bool ReadingViewController::gustureInPageContentView(const Ref<UIGestureRecognizer>& g) {
  if (!g || !readingView_) return false;
  const auto setting = readingDataSource_ ? readingDataSource_->bookSetting() : nullptr;
  const bool reflow = setting && setting->isReflow();
  const UIEdgeInsets in = QVResourceObjects::shareObject()->currentReadingSelectionEdgeInsets();
  auto shrunk = [&](CGRect r) {
    return CGRectMake(r.origin.x + in.left, r.origin.y + in.top, r.size.width - (in.left + in.right),
                      r.size.height - (in.top + in.bottom));
  };
  auto test = [&](const Ref<ReadingPanel>& panel, bool alwaysShrink) {
    if (!panel) return false;
    for (const auto& page : panel->readingPages()) {
      if (!page) continue;
      CGPoint p = g->locationInView(page);
      CGRect r = page->bounds();
      if (reflow || alwaysShrink) r = shrunk(r);
      if (CGRectContainsPoint(r, p)) return true;
    }
    return false;
  };
  if (test(readingView_->curPanel(), false)) return true;
  if (reflow && readingView_->pageViewDoubleColumn() && readingView_->panels().size() > 3)
    return test(readingView_->panels()[3], true);
  return false;
}

void ReadingViewController::onSNSButtonClick(const id&) { setShowSNSView(!showSNSView()); }
