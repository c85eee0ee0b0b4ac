// Taps on what the page holds: footnotes, highlights and their notes, and
// the picture viewers embedded in the page, opened full screen or moved to
// one part of an image block.
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/EngineBridge/Header/QVEPageObjectWrappers.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Platform/Media/Header/Analytics.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/View/Header/ReadingView.h"

namespace {

CGRect grown(CGRect r, double dy) { return CGRectMake(r.origin.x, r.origin.y - dy, r.size.width, r.size.height + 2 * dy); }

// The viewer's frame in the reading view.
CGRect frameInView(const Ref<UIView>& viewer, const Ref<UIView>& view) {
  auto parent = viewer ? viewer->superview() : nullptr;
  return parent ? view->convertRect_fromView(viewer->frame(), parent) : CGRectZero;
}

}  // namespace

bool ReadingViewController::tapOnHitObject(const Ref<QVEHitTestObjectInfo>& hit, CGPoint p) {
  if (!hit || !readingView_) return false;
  const uint64_t type = hit->objType();
  switch (type) {
    case 8:
      setShowMenus(false);
      showFootNote_atRect(hit->altText(), grown(hit->boundingBox(), 5));
      return true;
    case 9:
      setShowMenus(false);
      showRichFootNote_atRect(as<QVEFlexPageWrapper>(hit->otherPoint()), grown(hit->boundingBox(), 5));
      return true;
    case 10: {
      auto digest = as<DigestModel>(hit->otherPoint());
      if (!digest) return false;
      setShowMenus(false);
      auto text = digest->content();
      showSelectionViewController_aRect_forceShowDict(digest, readingView_->getRectByDigestModel(digest),
                                                     !text || text->length() < 38);
      return true;
    }
    case 11: {
      auto digest = as<DigestModel>(hit->otherPoint());
      if (!digest) return false;
      setShowMenus(false);
      popNotesWithDigestModel_andRect(digest, grown(hit->boundingBox(), 6));
      return true;
    }
    case 4:
    case 7:
    case 21:
    case 22:
    case 20: {
      auto viewer = as<QVImageBrowser>(hit->otherPoint());
      if (!viewer || !CGRectContainsPoint(frameInView(viewer, readingView_), p)) return false;
      if (type != 20) {
        openEmbeddedImageBrowser_resetFrame(viewer, false);
        return true;
      }
      const CGPoint q = viewer->convertPoint_fromView(p, readingView_);
      const int64_t expanded = viewer->getExpandIndex();
      if (viewer->pointOnImageBlockActiveArea(q)) {
        isAnimation_ = true;
        const int64_t part = viewer->getImageBlockIndexByPoint(q);
        if (part == expanded || part < 0) {
          viewer->setImageBlockNotExpand();
          isAnimation_ = false;
          return true;
        }
        Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
        viewer->hideImageBlockTitleView([weak, viewer, part] {
          auto me = weak.lock();
          if (!me) return;
          me->moveView_withIndex_completion(viewer, part, [weak, viewer, part] {
            viewer->didExpandActionAtIndex(part);
            if (auto again = weak.lock()) again->isAnimation_ = false;
          });
        });
        return true;
      }
      clearAll();
      viewer->setResetImageFrame(expanded < 0);
      openEmbeddedImageBrowser_resetFrame(viewer, true);
      return true;
    }
    default:
      return false;
  }
}

void ReadingViewController::openEmbeddedImageBrowser_resetFrame(const Ref<QVImageBrowser>& b, bool resetFrame) {
  if (!b || !readingView_) return;
  pauseGifAnimating();
  isAnimation_ = true;
  clearAll();
  moveViewToReadingView(b);
  curImageBrowser_ = b;
  b->setDelegate(Weak<QVImageBrowserDelegate>(std::static_pointer_cast<ReadingViewController>(self())));
  raiseImageBackground();
  readingView_->bringSubviewToFront(b);
  if (resetFrame) b->setResetImageFrame(true);
  b->prepareToFullScreen();
  auto panel = readingViewPanel_;
  const CGRect full = panel ? readingView_->convertRect_fromView(panel->bounds(), panel) : readingView_->bounds();
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  moveView_withAngel_toFrame_andThumb_showBlackBg_completion(b, 0, full, false, true, [weak, b] {
    b->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    b->startFullScreen();
    if (auto me = weak.lock()) me->isAnimation_ = false;
  });
}

void ReadingViewController::moveView_withIndex_completion(const Ref<QVImageBrowser>& b, int64_t index,
                                                         std::function<void()> completion) {
  if (!b) return;
  UIView::animateWithDuration_delay_options_animations_completion(
      0.5, 0, UIViewAnimationOptionAllowUserInteraction, [b, index] { b->focusInImageBlock(index); },
      [completion](bool) {
        if (completion) completion();
      });
}

bool ReadingViewController::longPressOnImage(CGPoint p) {
  if (!readingView_ || !readingDataSource_) return false;
  ReadingIndex at{};
  auto hit = readingView_->hitTest_readingIndex(p, &at);
  const uint64_t t = hit ? hit->objType() : QVEHitTestObjectInfo::kNoObject;
  curGallery_ = nullptr;
  bool image = false;
  if (readingDataSource_->isSorvelBook()) {
    if (t == 3 || t == 4 || (t == 2 && readingDataSource_->isFullScreenPage(at))) {
      image = true;
    } else if (t == 7) {
      auto viewer = as<QVImageBrowser>(hit->otherPoint());
      // Off the pictures the press selects the gallery's own text.
      if (viewer && CGRectContainsPoint(frameInView(viewer, readingView_), p))
        image = true;
      else
        curGallery_ = viewer;
    }
  } else {
    image = t == 2;
  }
  if (!image) return false;
  Ref<UIImage> picture;
  Ref<NSString> title, subtitle;
  auto viewer = as<QVImageBrowser>(hit->otherPoint());
  if (viewer && (t == 4 || t == 21 || t == 7 || t == 20)) {
    picture = viewer->getCurrentImage();
    title = viewer->getCurrentMainTitle();
    subtitle = viewer->getCurrentSubTitle();
  } else if (auto info = hit->imageInfo()) {
    picture = info->extImageData() ? info->extImageData() : info->srcImageData();
    title = info->mainTitle();
    subtitle = info->subTitle();
  }
  Ref<NSString> text = title;
  if (title && subtitle) text = NSString::stringWithFormat("%@\r\n%@", title, subtitle);
  showShareImageMenuBarToRect_image_content(CGRectMake(p.x, p.y, 1, 1), picture, text);
  return true;
}

void ReadingViewController::quickHighlightSelection() {
  if (!readingView_ || !readingDataModel_ || !readingDataSource_) return;
  auto digest = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
      readingDataSource_->bookWrapper(), readingView_->selectBeginPos(), readingView_->selectEndPos(),
      readingView_->selectString(), nullptr);
  if (!digest) return;
  digest->setLineColor(AccountManager::sharedManager()->userSetting()->defaultDigestLineColor());
  readingView_->selectNothing();
  readingDataModel_->addDigest(digest);
  readingDataModel_->saveDocument();
  readingView_->addDigestModel(digest);
  resumeGifAnimating();
  Analytics::event("V3_READING_EASY_DIGEST"_ns);
}
