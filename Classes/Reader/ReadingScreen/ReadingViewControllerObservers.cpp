// What the reading screen hears while a book is open: settings that need a
// relayout, brightness, new pages, pagination, reading-progress sync from
// other devices, rotation, night mode, page-turn style and the app's exit.
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/EngineBridge/Header/QVPageTable.h"
#include "Classes/Reader/Bars/Header/ReadingBottomBar.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/Menus/Header/ReadingHelpViews.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/Tts/Header/TtsController.h"
#include "Classes/BaseModule/Views/Header/UIView_QVNightMode.h"
#include "Classes/Reader/Viewer/Media/Header/QVMediaOverlayPlayer.h"
#include "Platform/Media/Header/AVFoundation.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/UIKit/Header/UIDevice.h"

namespace {

Ref<UserSettings> settings() { return AccountManager::sharedManager()->userSetting(); }

Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(NSString::stringWithUTF8String(key), ""_ns, nullptr);
}

// Sync answers carry numbers or their texts.
bool integerIn(const Ref<NSDictionary>& info, const char* key, int64_t* out) {
  if (!info) return false;
  auto v = info->objectForKey(NSString::stringWithUTF8String(key));
  if (auto n = std::dynamic_pointer_cast<NSNumber>(v)) {
    *out = n->integerValue();
    return true;
  }
  if (auto s = std::dynamic_pointer_cast<NSString>(v)) {
    *out = s->integerValue();
    return true;
  }
  return false;
}

Ref<NSString> format(const Ref<NSString>& pattern, int64_t n, const Ref<NSString>& name) {
  // The table's patterns take an integer and then, for chapters, a string.
  std::string p = pattern ? pattern->utf8() : std::string(), out;
  bool usedNumber = false;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '%' && i + 1 < p.size()) {
      if (p.compare(i, 3, "%ld") == 0 || p.compare(i, 3, "%zd") == 0) {
        out += std::to_string(n);
        usedNumber = true;
        i += 2;
        continue;
      }
      if (p[i + 1] == 'd' || p[i + 1] == 'i') {
        out += std::to_string(n);
        usedNumber = true;
        ++i;
        continue;
      }
      if (p[i + 1] == '@') {
        out += name ? name->utf8() : std::string();
        ++i;
        continue;
      }
      if (p[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += p[i];
  }
  (void)usedNumber;
  return NSString::fromUTF8(out);
}

}  // namespace

void ReadingViewController::addObserver() {
  auto c = NSNotificationCenter::defaultCenter();
  auto me = self();
  auto on = [&](const char* name, const char* sel) {
    c->addObserver_selector_name_object(me, SEL(sel), NSString::stringWithUTF8String(name), nullptr);
  };
  on("UIDeviceOrientationDidChangeNotification", "deviceRotate:");
  on("sorvel_notify_application_will_resign_active", "onAppDidWillResignActive:");
  on("sorvel_notify_application_did_become_active", "onAppDidBecomeActive:");
  on("sorvel_notify_application_will_terminate", "onAppWillTerminate:");
  on("sorvel_notify_did_change_font_size", "onNotifyFontSizeChange:");
  on("sorvel_notify_did_chagne_reading_style", "onNotifyReadingStyleChange:");
  on("sorvel_notify_catalog_change", "onNotifyCatalogChange:");
  on("sorvel_notify_did_change_brightness", "onNotifyBrightChange:");
  on("sorvel_notify_bookmark_delete_by_catalog", "onBookmarkDeleteByCatalog:");
  on(kReadingViewChangeIndexNotification, "didReadingIndexChange:");
  on("kProgressSyncBeginNotification", "onNotifyProgressUpdateBegin:");
  on("kProgressSyncFailNotification", "onNotifyProgressUpdateFail:");
  on("kProgressSyncFinishNotification", "onNotifyProgressUpdated:");
  c->addObserver_selector_name_object(me, SEL("onNotifyPageTableProgressChange:"),
                                      QVPageTableProgressChangeNotification(), nullptr);
  c->addObserver_selector_name_object(me, SEL("onNotifyPageTableProgressChange:"),
                                      QVPageTableProgressFinishNotification(), nullptr);
  on("ReadingViewFadeInNotification", "onNotifyReadingViewFadeIn:");
  on("GlobalDefaultCustomFontChange", "onNotifyDefaultCustomFontChange:");
  on("MediaPlayerRemoveControlEvent", "onNotifyMediaPlayerRemoteControl:");
  c->addObserver_selector_name_object(me, SEL("audioRouteChangeListenerCallback:"),
                                      AVAudioSessionRouteChangeNotification, nullptr);
  on("AnyMediaBeginToPlay", "onNotifyAnyMediaBeginToPlay:");
  on("kCloseNightModeClicked", "onCloseNightModeClicked:");
  on("kSwitchNightModeClicked", "onSwitchNightModeClicked:");
  on("ReadingFictionModelNotificationUpdated", "onFictionModelUpdated:");
  on("kReadingDownloadFictionChaptersFinished", "onDownloadFictionChaptersFinished:");
  on("kReadingFlipTypeChanged", "ReadingFlipTypeChanged:");
}

// ------------------------------------------------------------- relayout

namespace {
// A saved place at the book end would reopen on the end marker.
void keepRealPage(const Ref<ReadingViewDataSource>& ds, const Ref<ReadingView>& v) {
  if (ds->getSaveReadingIndex().type == kReadingIndexBookEnd) ds->saveReadingIndex(v->curReadingIndex());
}
}  // namespace

void ReadingViewController::onNotifyFontSizeChange(const Ref<NSNotification>&) {
  if (!readingDataSource_ || !readingView_) return;
  autoPageDuration_ = 0;
  readingDataSource_->layoutWithFontSize(settings()->fontSize());
  readingView_->reloadDataAtPageNumber(readingDataSource_->getSaveReadingIndex());
  keepRealPage(readingDataSource_, readingView_);
}

void ReadingViewController::onNotifyReadingStyleChange(const Ref<NSNotification>&) {
  if (!readingDataSource_ || !readingView_) return;
  autoPageDuration_ = 0;
  const QVFlowPosition at = currentFlowPosition();
  readingDataSource_->clearAndRestartPageBreaker();
  readingDataSource_->layoutWithFontSize(settings()->fontSize());
  readingView_->reloadDataAtPageNumber(readingDataSource_->getReadingIndexWithFlowPos(at));
  keepRealPage(readingDataSource_, readingView_);
}

void ReadingViewController::onNotifyCatalogChange(const Ref<NSNotification>&) {
  if (!readingDataSource_ || !readingView_) return;
  readingDataSource_->resetToc();
  const QVFlowPosition at = currentFlowPosition();
  readingDataSource_->clearAndRestartPageBreaker();
  readingDataSource_->layoutWithFontSize(settings()->fontSize());
  readingView_->reloadDataAtPageNumber(readingDataSource_->getReadingIndexWithFlowPos(at));
  keepRealPage(readingDataSource_, readingView_);
}

void ReadingViewController::onNotifyDefaultCustomFontChange(const Ref<NSNotification>&) {
  if (!readingDataSource_ || !readingView_) return;
  const QVFlowPosition at = currentFlowPosition();
  readingDataSource_->resetFontFamilyAndRestartPageBreak();
  readingDataSource_->layoutWithFontSize(settings()->fontSize());
  readingView_->reloadDataAtPageNumber(readingDataSource_->getReadingIndexWithFlowPos(at));
}

// ----------------------------------------------------------- brightness

void ReadingViewController::changeBrightLevelAnimated(bool) {
  const double level = settings()->getCurBrightLevel();
  if (!blackView_) {
    auto host = readingViewPanel_ ? readingViewPanel_ : view();
    blackView_ = UIView::alloc()->initWithFrame(host->bounds());
    blackView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    blackView_->setBackgroundColor(UIColor::blackColor());
    blackView_->setUserInteractionEnabled(false);
    blackView_->setTag(10000);
    blackView_->setAlpha(0);
    host->addSubview(blackView_);
  }
  if (std::fabs(blackView_->alpha() - level) < 1e-9) return;
  auto dim = blackView_;
  UIView::animateWithDuration_animations(0.5, [dim, level] { dim->setAlpha(level); });
}

void ReadingViewController::onNotifyBrightChange(const Ref<NSNotification>& n) {
  // A change from a panel teaches the two-finger brightness slide.
  auto setting = readingViewBookSetting();
  if (n && n->object().get() != this && setting && setting->isReflow() && openedOneBook())
    HelpManager::showReadingGestureHelpWithType_forView(1, view());
  changeBrightLevelAnimated(true);
}

void ReadingViewController::onNotifyReadingViewFadeIn(const Ref<NSNotification>&) { changeBrightLevelAnimated(true); }

// ------------------------------------------------------------ new pages

void ReadingViewController::onBookmarkDeleteByCatalog(const Ref<NSNotification>&) {
  auto setting = readingDataSource_ ? readingDataSource_->bookSetting() : nullptr;
  if (!setting || setting->isReflow() || !readingView_) return;
  if (markButton_) markButton_->setSelected(readingView_->currentPageIsMarkedIsLeftPage(true));
}

void ReadingViewController::didReadingIndexChange(const Ref<NSNotification>& n) {
  auto v = std::dynamic_pointer_cast<ReadingView>(n ? n->object() : nullptr);
  if (!v || v != readingView_ || !readingDataSource_) return;
  markButtonSelected_ = v->currentPageIsMarkedIsLeftPage(true);
  if (markButton_) markButton_->setSelected(markButtonSelected_);
  // The page's first character, for assistive readers and view dumps.
  const QVFlowPosition first = readingDataSource_->getPositionByPageNumber(v->curReadingIndex());
  v->setAccessibilityValue(NSString::stringWithFormat("%lld,%lld,%lld", static_cast<long long>(first.chapterIndex),
                                                      static_cast<long long>(first.paraIndex),
                                                      static_cast<long long>(first.atomIndex)));
  if (readingDataSource_->isTotalPageReady()) {
    auto saved = readingDataSource_->getSaveReadingIndex();
    if (!ReadingIndexEqual(saved, v->curLeftReadingIndex()) && !ReadingIndexEqual(saved, v->curRightReadingIndex()))
      readingDataSource_->saveReadingIndex(v->curReadingIndex());
    if (bottomReadingToolBar_) {
      bottomReadingToolBar_->setIsParsing(false);
      bottomReadingToolBar_->setPercent(readingDataSource_->getPercentForReadingIndex(v->curReadingIndex()));
    }
    if (fixedPageNumLabel_) {
      // The badge grows with its text; numbers take the light Latin face.
      bool number = false;
      auto label = getItemTextForIndex_isNumber(v->curReadingIndex(), &number);
      fixedPageNumLabel_->setHidden(false);
      fixedPageNumLabel_->setText(label);
      if (number)
        UILabel_QVExtend::changeFontHelveticaNeueLight(fixedPageNumLabel_);
      else
        UILabel_QVExtend::changeFontFzlth(fixedPageNumLabel_);
      CGRect f = fixedPageNumLabel_->frame();
      f.size.width = fixedPageNumLabel_->sizeThatFits(CGSizeMake(10000, f.size.height)).width + 28;
      fixedPageNumLabel_->setFrame(f);
    }
  } else {
    if (bottomReadingToolBar_) bottomReadingToolBar_->setIsParsing(true);
    if (fixedPageNumLabel_) fixedPageNumLabel_->setHidden(true);
  }
  if (readingDataSource_->isComicBook()) {
    const bool frames = v->currentPageHasComicFrame();
    enableDoubleTapGesture(frames);
    // Frames to double-tap into: teach it once the tap-zone help was seen.
    auto us = settings();
    if (frames && us->helpReading() && !us->helpComicDoubleClick() && !HelpManager::hasOtherReadingHelpForView(view()))
      HelpManager::showReadingGestureHelpWithType_forView(3, view());
  }
  v->gifStartAnimating();
  followMediaOverlayAfterPageChange();
  updateFictionPayAndDownChapterIndex(v);
}

void ReadingViewController::onNotifyPageTableProgressChange(const Ref<NSNotification>& n) {
  if (!readingDataSource_) return;
  auto table = readingDataSource_->pageTable();
  if (!table || !n || n->object() != std::static_pointer_cast<NSObject>(table)) return;
  if (bottomReadingToolBar_) {
    if (table->parsed()) {
      bottomReadingToolBar_->setIsParsing(false);
      if (readingView_)
        bottomReadingToolBar_->setPercent(readingDataSource_->getPercentForReadingIndex(readingView_->curReadingIndex()));
    } else {
      bottomReadingToolBar_->setIsParsing(true);
      bottomReadingToolBar_->setPercent(table->parsedProgressWithBookWrapper(readingDataSource_->bookWrapper()));
    }
  }
  if (readingView_) readingView_->refreshPageNumber();
}

// --------------------------------------------------------------- sync

void ReadingViewController::onNotifyProgressUpdateBegin(const Ref<NSNotification>&) {
  if (readingView_) readingView_->setIsSyncing(true);
}

void ReadingViewController::onNotifyProgressUpdateFail(const Ref<NSNotification>&) {
  if (readingView_) readingView_->setIsSyncing(false);
  delayPromoteDownloadFontIfNeed();
}

Ref<NSString> ReadingViewController::chapterNameForFlowPosition_isChapterName(const QVFlowPosition& p,
                                                                             bool* isChapterName) {
  auto index = readingDataSource_->getReadingIndexWithFlowPos(p);
  if (index.type == kReadingIndexBookEnd) {
    *isChapterName = false;
    return text("STRING_READING_SYNC_PROGRESS_LAST_PAGE");
  }
  if (index.type == kReadingIndexFirstPage) {
    *isChapterName = false;
    return text("STRING_READING_SYNC_PROGRESS_COVER");
  }
  *isChapterName = true;
  bool hidden = false;
  auto name = readingDataSource_->getChapterNameByPageNumber_hideOnChapterStart_isHidden(index, false, &hidden);
  return name ? name : ""_ns;
}

bool ReadingViewController::isFlowPositionChange_newPos_curPositionString_newPositionString(
    const QVFlowPosition& p, const QVFlowPosition& q, Ref<NSString>*, Ref<NSString>* newText) {
  auto ds = readingDataSource_;
  bool isChapter = false;
  if (ds->allTextPagedBeforeChapter(p.chapterIndex) && ds->allTextPagedBeforeChapter(q.chapterIndex)) {
    const int64_t np = ds->getTotalPageNumberByPosition(p), nq = ds->getTotalPageNumberByPosition(q);
    if (np == nq) return false;
    if (!newText) return true;
    if (nq == 0) {
      *newText = text("STRING_READING_SYNC_PROGRESS_COVER");
      return true;
    }
    auto name = chapterNameForFlowPosition_isChapterName(q, &isChapter);
    const int64_t shown = ds->firstPageIsCover() ? nq : nq + 1;
    if (!isChapter)
      *newText = name;
    else if (name->length() > 0)
      *newText = format(text("STRING_READING_SYNC_PROGRESS_PAGE_CHAPTER_FORMAT"), shown, name);
    else
      *newText = format(text("STRING_READING_SYNC_PROGRESS_PAGE_FORMAT"), shown, nullptr);
    return true;
  }
  const int64_t pp = std::llround(100 * ds->getPercentForFlowPosition(p));
  const int64_t pq = std::llround(100 * ds->getPercentForFlowPosition(q));
  if (pp == pq) return false;
  if (!newText) return true;
  auto name = chapterNameForFlowPosition_isChapterName(q, &isChapter);
  if (!isChapter)
    *newText = name;
  else if (name->length() > 0)
    *newText = format(text("STRING_READING_SYNC_PROGRESS_PERCENT_CHAPTER_FORMAT"), pq, name);
  else
    *newText = format(text("STRING_READING_SYNC_PROGRESS_PERCENT_FORMAT"), pq, nullptr);
  return true;
}

void ReadingViewController::onNotifyProgressUpdated(const Ref<NSNotification>& n) {
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  if (curImageBrowser_) {
    // Put off while an image viewer covers the page.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2 * 1000000000LL), dispatch_get_main_queue(), [weak, n] {
      if (auto me = weak.lock()) me->onNotifyProgressUpdated(n);
    });
    return;
  }
  if (readingView_) readingView_->setIsSyncing(false);
  auto info = n ? n->userInfo() : nullptr;
  auto bookID = info ? std::dynamic_pointer_cast<NSString>(info->objectForKey("BookID"_ns)) : nullptr;
  int64_t chapter = 0, para = 0, atom = 0;
  if (!bookID || !readingDataModel_ || !readingDataModel_->bookID() ||
      !bookID->isEqualToString(readingDataModel_->bookID()) || !integerIn(info, "ChapterIndex", &chapter) ||
      !readingDataSource_) {
    delayPromoteDownloadFontIfNeed();
    return;
  }
  integerIn(info, "ParaIndex", &para);
  integerIn(info, "AtomIndex", &atom);
  const QVFlowPosition q{chapter, para, atom};
  Ref<NSString> label;
  auto nav = navigationController();
  const bool top = !nav || nav->topViewController() == std::static_pointer_cast<UIViewController>(self());
  if (!isFlowPositionChange_newPos_curPositionString_newPositionString(currentFlowPosition(), q, nullptr, &label) ||
      !top) {
    delayPromoteDownloadFontIfNeed();
    return;
  }
  if (readingView_ && readingView_->frame().origin.y < 0) {
    if (panGestureRecognize_) {
      panGestureRecognize_->setEnabled(false);
      panGestureRecognize_->setEnabled(true);
    }
    closeBottomToolbar();
  }
  auto l = UILabel::alloc()->initWithFrame(CGRectMake(0, 0, 296, 15));
  l->setFont(QVResourceObjects::createFontNamedFzlthWithSize(14));
  l->setTextColor(UIColor::colorWithRed_green_blue_alpha(59 / 255.0, 138 / 255.0, 205 / 255.0, 1));
  l->setBackgroundColor(UIColor::clearColor());
  l->setTextAlignment(NSTextAlignmentCenter);
  l->setLineBreakMode(NSLineBreakByTruncatingTail);
  l->setText(label);
  ++syncPrompts_;
  QVAlertViewController::alertViewWithMessage_iconType_cancelButtonTitle_otherButtonTitles_subViews_onDismiss_onCancel(
      text("STRING_READING_SYNC_PROGRESS_MSG"), 2, text("STRING_CANCEL"), NSArray::of({text("STRING_OK")}),
      NSArray::of({l}),
      [weak, q](NSInteger) {
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 300000000LL), dispatch_get_main_queue(), [weak, q] {
          auto me = weak.lock();
          if (!me) return;
          me->clearAll();
          me->jumpToPage(me->readingDataSource()->getReadingIndexWithFlowPos(q));
          me->delayPromoteDownloadFontIfNeed();
        });
      },
      [weak] {
        if (auto me = weak.lock()) me->delayPromoteDownloadFontIfNeed();
      });
}

// ------------------------------------------------------ device and app

void ReadingViewController::deviceRotate(const Ref<NSNotification>&) {
  const int64_t o = UIDevice::currentDevice()->orientation();
  if (o < 1 || o > 4) return;
  auto nav = navigationController();
  const bool covered = (nav && nav->topViewController() != std::static_pointer_cast<UIViewController>(self())) ||
                       (childViewControllers() && childViewControllers()->count() > 0) ||
                       presentedViewController() || curImageBrowser_ || curComicView_ || curCodeBrowser_ ||
                       curVideoBrowser_.lock();
  // An uncovered top screen is turned by the system.
  if (covered) myRotate(o);
}

void ReadingViewController::resetDeviceOrientation() { UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait); }

void ReadingViewController::onAppWillTerminate(const Ref<NSNotification>&) {
  if (readingDataModel_) readingDataModel_->saveDocument();
}

void ReadingViewController::onNotifyMediaPlayerRemoteControl(const Ref<NSNotification>& n) {
  auto info = n ? n->userInfo() : nullptr;
  auto number = info ? as<NSNumber>(info->objectForKey("MediaPlayerRemoveControlEvent"_ns)) : nullptr;
  if (!number || !readingDataSource_) return;
  const int64_t subtype = number->longLongValue();
  const bool playPause = subtype >= 100 && subtype <= 103;
  const bool next = subtype == 104, previous = subtype == 105;
  if (ttsController_) {
    auto tts = ttsController_;
    if (playPause) {
      if (tts->isSpeaking() && !tts->isPaused())
        tts->pauseSpeaking();
      else if (tts->isPaused())
        tts->resumeSpeaking();
    } else if (next || previous) {
      const ReadingIndex from = tts->currentReadingIndex();
      const ReadingIndex to =
          next ? readingDataSource_->getNextChapterByIndex(from) : readingDataSource_->getPrveChapterByIndex(from);
      if (to.type == 0 || to.type == 3) return;
      jumpToPage(to);
      Weak<TtsController> weak = tts;
      dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(0.2 * NSEC_PER_SEC)),
                     dispatch_get_main_queue(), [weak, to] {
                       if (auto t = weak.lock()) t->speakWithReadingIndex(to);
                     });
    }
    return;
  }
  if (!mediaOverlayPlayer_) return;
  if (playPause) {
    onPlayMediaClicked();
  } else if (next || previous) {
    const int64_t chapter = readingDataSource_->getChapterForNextMediaOverlay_isNext(mediaOverlayPlayer_->chapterIndex(), next);
    if (chapter < 0) return;
    mediaOverlayPlayer_->setOverlays_forChapter(readingDataSource_->getMediaOverlaysForChapter(chapter), chapter);
    mediaOverlayPlayer_->playOverlayBeginChapter();
  }
}

void ReadingViewController::audioRouteChangeListenerCallback(const Ref<NSNotification>& n) {
  auto info = n ? n->userInfo() : nullptr;
  auto number = info ? as<NSNumber>(info->objectForKey(AVAudioSessionRouteChangeReasonKey)) : nullptr;
  if (!number) return;
  const auto reason = number->unsignedIntegerValue();
  if (reason == AVAudioSessionRouteChangeReasonNewDeviceAvailable) {
    if (ttsController_ && ttsController_->isPaused()) {
      ttsController_->resumeSpeaking();
      clearAll();
    }
  } else if (reason == AVAudioSessionRouteChangeReasonOldDeviceUnavailable) {
    // Headphones pulled out: speech must not go on through the speaker.
    Weak<TtsController> weak = ttsController_;
    dispatch_async(dispatch_get_main_queue(), [weak] {
      if (auto t = weak.lock()) t->pauseSpeaking();
    });
  }
}

void ReadingViewController::onCloseNightModeClicked(const Ref<NSNotification>&) {
  if (readingViewPanel_) UIView_QVNightMode::removeSwitchModeButton(readingViewPanel_, false);
}

void ReadingViewController::onSwitchNightModeClicked(const Ref<NSNotification>&) {
  auto user = settings();
  const uint32_t theme = user->isNightThemeInConfigFile() ? user->lastDayReadingTheme() : 1;
  user->setReadingTheme(theme);
  user->save();
  NSNotificationCenter::defaultCenter()->postNotificationName_object("GlobalReadingThemeChange"_ns, self());
  if (readingView_ && readingDataSource_) readingView_->reloadDataAtPageNumber(readingView_->curReadingIndex());
}

void ReadingViewController::ReadingFlipTypeChanged(const Ref<NSNotification>&) {
  rotationSetParamsWithOrientation(curDeviceOrientation_);
}
