// Read-along audio on the reading screen: the player's and the media
// panel's answers, the spoken span's highlight, the page following the
// audio, the media buttons, the now-playing record, the next chapter with
// clips, and the comic frame view's gestures.
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Header/QVPopoverStyle.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/EngineBridge/Header/QVBookWrapper.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/EngineBridge/Header/QVPageWrapper.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Reader/ChildScreens/Header/ChildScreens.h"
#include "Classes/Tts/Header/TtsConfigViewController.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/Viewer/Media/Header/ComicFrameView.h"
#include "Classes/Reader/Viewer/Media/Header/MediaControlViewController.h"
#include "Classes/Reader/Viewer/Media/Header/QVMediaOverlayPlayer.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Classes/Tts/Header/TtsController.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSLocale.h"
#include "Platform/Media/Header/MediaPlayer.h"

namespace {

Ref<NSString> localized(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}

class ReadAlongAnswers : public NSObject,
                     public TtsConfigViewControllerDelegate,
                     public TtsControllerDatasource,
                     public TtsControllerDelegate,
                     public QVMediaOverlayPlayerDelegate,
                     public MediaControlViewControllerDelegate,
                     public ComicFrameViewDelegate {
  NS_CLASS(ReadAlongAnswers, NSObject)
 public:
  Weak<ReadingViewController> screen;
  static void registerMethods(NSMethodTable& t) {
    t.add("onPlayMedia:", &ReadAlongAnswers::onPlayMedia);
    t.add("onMediaMenu:", &ReadAlongAnswers::onMediaMenu);
  }
  void onPlayMedia(const id&) {
    if (auto s = screen.lock()) s->onPlayMediaClicked();
  }
  void onMediaMenu(const id&) {
    if (auto s = screen.lock()) s->onMediaShowMenuClicked();
  }
  Ref<QVStreamWrapper> mediaOverlayGetAudioStreamForURL_chapterIndex(const Ref<NSString>& url,
                                                                     int64_t chapter) override {
    auto s = screen.lock();
    auto book = s && s->readingDataSource() ? s->readingDataSource()->bookWrapper() : nullptr;
    return book ? book->getChapterMedia_withUrl(chapter, url) : nullptr;
  }
  void mediaOverlayWillBeginPlayChapter(int64_t chapter) override {
    if (auto s = screen.lock()) s->mediaOverlayWillBeginPlayChapter(chapter);
  }
  void mediaOverlayBeginPlayTextStart_textEnd(const QVFlowPosition& a, const QVFlowPosition& b) override {
    if (auto s = screen.lock()) s->mediaOverlayBeginPlayTextStart_textEnd(a, b);
  }
  void mediaOverlayPausePlay() override {
    if (auto s = screen.lock()) s->mediaOverlayPausePlay();
  }
  void mediaOverlayStopPlay() override {
    if (auto s = screen.lock()) s->mediaOverlayStopPlay();
  }
  void mediaOverlayFinishPlayChapter() override {
    if (auto s = screen.lock()) s->mediaOverlayFinishPlayChapter();
  }
  void mediaControlTogglePlay() override {
    if (auto s = screen.lock()) s->mediaControlTogglePlay();
  }
  void mediaControlSyncPageToMedia() override {
    if (auto s = screen.lock()) s->mediaControlSyncPageToMedia();
  }
  void mediaControlToggleSyncPage() override {
    auto s = screen.lock();
    auto setting = s ? s->readingViewBookSetting() : nullptr;
    if (!setting) return;
    setting->setSyncPlayAndPage(!setting->syncPlayAndPage());
    setting->save();
  }
  bool mediaControlIsSyncPage() override {
    auto s = screen.lock();
    auto setting = s ? s->readingViewBookSetting() : nullptr;
    return setting && setting->syncPlayAndPage();
  }
  bool mediaControlShouldEnablePlay() override {
    auto s = screen.lock();
    return s && s->mediaPlayButton() && !s->mediaPlayButton()->isHidden();
  }
  int32_t mediaControlGetPlayState() override {
    auto s = screen.lock();
    return s && s->mediaOverlayPlayer() ? s->mediaOverlayPlayer()->state() : 0;
  }
  void ttsConfigViewControllerDidClose(const Ref<TtsConfigViewController>&) override {
    auto s = screen.lock();
    if (!s) return;
    s->hideAllPopController();
    // The panel paused speech when it opened.
    if (s->ttsController()) s->ttsController()->resumeSpeaking();
  }
  void ttsConfigViewControllerDidExit(const Ref<TtsConfigViewController>&) override {
    if (auto s = screen.lock()) s->hideAllPopController();
  }
  // ---- read-aloud: the page's text and the reader's answers
  void ttsController_textContent_positions_forReadingIndex(const Ref<TtsController>&, Ref<NSString>* text,
                                                           Ref<NSArray>* positions, const ReadingIndex& index) override {
    auto s = screen.lock();
    if (s && s->readingDataSource()) s->readingDataSource()->getTextContent_positions_byPageIndex(text, positions, index);
  }
  ReadingIndex ttsController_nextReadingIndexOf(const Ref<TtsController>&, const ReadingIndex& index) override {
    auto s = screen.lock();
    return s && s->readingDataSource() ? s->readingDataSource()->getNextIndexByIndex(index) : ReadingIndex{};
  }
  bool ttsController_flowPosition_atPoint_ofReadingIndex(const Ref<TtsController>&, QVFlowPosition* pos, CGPoint point,
                                                         const ReadingIndex& index) override {
    auto s = screen.lock();
    auto data = s && s->readingDataSource() ? s->readingDataSource()->getContentDataByPageIndex_point(index, point)
                                            : nullptr;
    if (!data || !data->content() || data->content()->length() == 0) return false;
    if (pos) *pos = data->startPos();
    return true;
  }
  std::string ttsControllerBookLanguage(const Ref<TtsController>&) override {
    auto s = screen.lock();
    return s ? s->ttsBookLanguage() : std::string();
  }
  void ttsController_willSpeakFrom_to(const Ref<TtsController>&, const QVFlowPosition& b,
                                      const QVFlowPosition& e) override {
    if (auto s = screen.lock()) s->ttsWillSpeakFrom_to(b, e);
  }
  void ttsController_didTurnToReadingIndex(const Ref<TtsController>&, const ReadingIndex& index) override {
    if (auto s = screen.lock()) s->ttsDidTurnToReadingIndex(index);
  }
  void ttsControllerDidStopSpeaking(const Ref<TtsController>&) override {
    if (auto s = screen.lock()) s->ttsDidStopSpeaking();
  }
  void comicFrameClearAll() override {
    if (auto s = screen.lock()) s->clearAll();
  }
  void comicFrameOnTapGesture(const Ref<UIGestureRecognizer>& g) override {
    auto s = screen.lock();
    if (!s) return;
    // A panel over the comic closes first; the tap does nothing else.
    if (s->modalController())
      s->dismissQVModalController();
    else
      s->selfOnTap(g);
  }
  void comicFrameOnDoubleTapGesture(const Ref<UIGestureRecognizer>& g) override {
    if (auto s = screen.lock()) s->selfOnDoubleTap(g);
  }
  void comicFrameOnPanGesture(const Ref<UIGestureRecognizer>& g) override {
    if (auto s = screen.lock()) s->selfOnPan(g);
  }
  void comicFrameOnLongPressGesture(const Ref<UIGestureRecognizer>& g) override {
    auto s = screen.lock();
    if (s && !s->showCatalogList() && !s->showSNSView()) s->selfOnLongPress(g);
  }
};

Ref<ReadAlongAnswers> answersOf(const Ref<NSObject>& o) { return std::dynamic_pointer_cast<ReadAlongAnswers>(o); }

QVFlowPosition noSpan() {
  QVFlowPosition p{};
  p.chapterIndex = -1;
  return p;
}

}  // namespace

// ------------------------------------------------------------ answers and the player

const Ref<NSObject>& ReadingViewController::readAlongAnswers() {
  if (!readAlongAnswers_) {
    auto answers = ReadAlongAnswers::new_();
    answers->screen = std::static_pointer_cast<ReadingViewController>(self());
    readAlongAnswers_ = answers;
  }
  return readAlongAnswers_;
}

Weak<ComicFrameViewDelegate> ReadingViewController::comicFrameDelegate() {
  return Weak<ComicFrameViewDelegate>(std::static_pointer_cast<ComicFrameViewDelegate>(answersOf(readAlongAnswers())));
}

const Ref<QVMediaOverlayPlayer>& ReadingViewController::ensureMediaOverlayPlayer() {
  if (!mediaOverlayPlayer_ && readingDataSource_ && readingDataSource_->supportMediaOverlay()) {
    mediaOverlayPlayer_ = std::static_pointer_cast<QVMediaOverlayPlayer>(QVMediaOverlayPlayer::alloc()->init());
    mediaOverlayPlayer_->setDelegate(Weak<QVMediaOverlayPlayerDelegate>(
        std::static_pointer_cast<QVMediaOverlayPlayerDelegate>(answersOf(readAlongAnswers()))));
  }
  return mediaOverlayPlayer_;
}

void ReadingViewController::ensureMediaButtons() {
  if (mediaPlayButton_ || !readingDataSource_ || !readingDataSource_->supportMediaOverlay()) return;
  Ref<UIView> host = readingViewPanel_ ? readingViewPanel_ : view();
  CGSize s = host->bounds().size;
  const double side = 44, margin = 16;
  auto make = [&](double x, SEL action) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(CGRectMake(x, s.height - side - margin, side, side));
    b->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
    b->addTarget_action_forControlEvents(readAlongAnswers(), action, UIControlEventTouchUpInside);
    b->setHidden(true);
    host->addSubview(b);
    return b;
  };
  mediaPlayButton_ = make(s.width - side - margin, "onPlayMedia:");
  mediaShowMenuButton_ = make(s.width - 2 * (side + margin), "onMediaMenu:");
  setMediaButtonsStateForPlaying(false);
}

// ------------------------------------------------------------ buttons

void ReadingViewController::updateMediaOverlayButtonState() {
  if (!readingDataSource_ || !readingDataSource_->supportMediaOverlay()) return;
  ensureMediaButtons();
  if (!mediaPlayButton_) return;
  auto setting = readingViewBookSetting();
  bool show = readingView_ && readingView_->currentPageHasMediaOverlay();
  if (!show && setting && !setting->syncPlayAndPage())
    show = setting->playingChapterIndex() >= 0 || (mediaOverlayPlayer_ && mediaOverlayPlayer_->state() == 1);
  mediaPlayButton_->setHidden(!show);
}

void ReadingViewController::enableMediaOverlayControl(bool enable) {
  if (mediaPlayButton_) mediaPlayButton_->setHidden(!enable);
}

void ReadingViewController::setMediaButtonsStateForPlaying(bool playing) {
  if (mediaPlayButton_)
    mediaPlayButton_->setImage_forState(
        QVResourceObjects::imageForName(playing ? "v3_yuedu_button_tingshuzanting"_ns : "v3_yuedu_button_tingshukaishi"_ns),
        UIControlStateNormal);
  if (mediaShowMenuButton_) mediaShowMenuButton_->setHidden(!playing);
}

void ReadingViewController::followMediaOverlayAfterPageChange() {
  if (!readingDataSource_ || !readingDataSource_->supportMediaOverlay()) return;
  updateMediaOverlayButtonState();
  auto setting = readingViewBookSetting();
  if (mediaOverlayPlayer_ && mediaOverlayPlayer_->state() == 1 && setting && setting->syncPlayAndPage() &&
      readingView_ &&
      !readingView_->currentPageContainsMediaOverlay_forChapter(
          static_cast<int64_t>(mediaOverlayPlayer_->currentOverlayIndex()), mediaOverlayPlayer_->chapterIndex()))
    syncMediaOverlayWithCurrentPage();
  refreshCurrentPlayingOverlayHighlight();
}

// ------------------------------------------------------------ clips of pages

Ref<NSArray> ReadingViewController::mediaOverlaysForChapter(int64_t chapter) {
  return readingDataSource_ && chapter >= 0 ? readingDataSource_->getMediaOverlaysForChapter(chapter) : nullptr;
}

int64_t ReadingViewController::readingView_firstMediaOverlaysForIndex(V, I index) {
  return readingDataSource_ ? readingDataSource_->firstMediaOverlaysForIndex(index) : -1;
}

bool ReadingViewController::readingView_page_containsMediaOverlay(V, I index, int64_t clip) {
  return readingDataSource_ && readingDataSource_->page_containsMediaOverlay(index, clip);
}

Ref<UIImage> ReadingViewController::readingView_textRangeImageForIndex_fromPositionStart_toPositionEnd_withColor_locationOnPage(
    V, I index, const QVFlowPosition& start, const QVFlowPosition& end, const Ref<UIColor>& color, CGPoint* location) {
  auto page = readingDataSource_ ? readingDataSource_->getPage(index) : nullptr;
  return page ? page->renderTextRangeFromFlowStart_toEnd_withColor_locationOnPage(start, end, color, location) : nullptr;
}

// ------------------------------------------------------------ jumping playback

bool ReadingViewController::syncMediaOverlayWithChapterIndex_andOverlayIndex(int64_t chapter, int64_t clip) {
  auto player = ensureMediaOverlayPlayer();
  if (!player) return false;
  if (clip < 0) {
    player->stop();
    return false;
  }
  if (player->state() != 0 && player->chapterIndex() == chapter &&
      player->currentOverlayIndex() == static_cast<uint64_t>(clip))
    return true;
  player->pause();
  player->setOverlays_forChapter(mediaOverlaysForChapter(chapter), chapter);
  player->playOverlayIndex(static_cast<uint64_t>(clip));
  return true;
}

bool ReadingViewController::syncMediaOverlayWithCurrentPage() {
  if (!readingView_) return false;
  int64_t chapter = -1;
  const int64_t clip = readingView_->getFirstMediaOverlayAndChapter(&chapter);
  return syncMediaOverlayWithChapterIndex_andOverlayIndex(chapter, clip);
}

bool ReadingViewController::syncMediaOverlayWithFlowPositionStart_end(const QVFlowPosition& start,
                                                                     const QVFlowPosition& end) {
  if (!readingDataSource_) return false;
  const int64_t clip = readingDataSource_->getMediaOverlaysBetweenPosition_andPosition(start, end);
  if (clip < 0) return false;
  return syncMediaOverlayWithChapterIndex_andOverlayIndex(start.chapterIndex, clip);
}

void ReadingViewController::onPlayMediaClicked() {
  auto player = ensureMediaOverlayPlayer();
  if (!player) return;
  if (player->state() == 1) {
    player->pause();
    return;
  }
  if (player->state() == 2) {
    player->play();
    return;
  }
  auto setting = readingViewBookSetting();
  if (setting && setting->playingChapterIndex() >= 0 && !setting->syncPlayAndPage()) {
    const int64_t chapter = setting->playingChapterIndex();
    player->setOverlays_forChapter(mediaOverlaysForChapter(chapter), chapter);
    const float time = setting->playingOverlayTime();
    const uint64_t clip = static_cast<uint64_t>(std::max<int64_t>(0, setting->playingOverlayIndex()));
    if (time >= 0)
      player->playOverlayIndex_atTime(clip, time);
    else
      player->playOverlayIndex(clip);
    return;
  }
  syncMediaOverlayWithCurrentPage();
}

void ReadingViewController::mediaControlTogglePlay() {
  hideAllPopController();
  onPlayMediaClicked();
}

// ------------------------------------------------------------ the player's reports

void ReadingViewController::setCurrentPlayingOverlayTextStart_textEnd(const QVFlowPosition& start,
                                                                     const QVFlowPosition& end) {
  currentOverlayTextStartPos_ = start;
  currentOverlayTextEndPos_ = end;
  refreshCurrentPlayingOverlayHighlight();
}

void ReadingViewController::refreshCurrentPlayingOverlayHighlight() {
  if (!readingView_) return;
  if (currentOverlayTextStartPos_.chapterIndex < 0) {
    readingView_->highLightNothing();
    return;
  }
  // Queued, so it lands after the turn or reload of the same clip start.
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto me = weak.lock();
    if (!me || !me->readingView_ || me->currentOverlayTextStartPos_.chapterIndex < 0) return;
    me->readingView_->highLightWithBeginPos_endPos_style(me->currentOverlayTextStartPos_, me->currentOverlayTextEndPos_, 1);
  });
}

void ReadingViewController::mediaOverlayBeginPlayTextStart_textEnd(const QVFlowPosition& start,
                                                                  const QVFlowPosition& end) {
  auto setting = readingViewBookSetting();
  if (!readingView_ || !readingDataSource_ || !setting) return;
  const bool follow = setting->syncPlayAndPage() || readingView_->isHighLightStringOnCurrentPage();
  if (follow) {
    ReadingIndex a = readingDataSource_->getReadingIndexWithFlowPos(start);
    ReadingIndex b = readingDataSource_->getReadingIndexWithFlowPos(end);
    if (a.type == kReadingIndexNone || a.type == kReadingIndexBookEnd) return;
    if (!readingView_->currentPageContainsReadingIndex(a) && !readingView_->currentPageContainsReadingIndex(b)) {
      if (readingView_->nextPageContainsReadingIndex(a)) {
        readingView_->pageDown_locked(1, true);
        saveReadingIndexOnPageUpAndDown();
      } else {
        readingDataSource_->saveReadingIndex(a);
        readingView_->reloadDataAtPageNumber_isAsync(a, false);
      }
    }
  }
  setCurrentPlayingOverlayTextStart_textEnd(start, end);
  setMediaButtonsStateForPlaying(true);
  if (mediaOverlayPlayer_) {
    setting->setPlayingChapterIndex(mediaOverlayPlayer_->chapterIndex());
    setting->setPlayingOverlayIndex(static_cast<int64_t>(mediaOverlayPlayer_->currentOverlayIndex()));
  }
  setting->setPlayingOverlayTime(-1.0f);
  if (auto panel = as<MediaControlViewController>(popController())) panel->onPlayStateChanged();
}

void ReadingViewController::mediaOverlayPausePlay() {
  setCurrentPlayingOverlayTextStart_textEnd(noSpan(), noSpan());
  setMediaButtonsStateForPlaying(false);
  if (auto panel = as<MediaControlViewController>(popController())) panel->onPlayStateChanged();
}

void ReadingViewController::mediaOverlayStopPlay() {
  mediaOverlayPausePlay();
  if (auto setting = readingViewBookSetting()) setting->setPlayingChapterIndex(-1);
}

void ReadingViewController::mediaOverlayWillBeginPlayChapter(int64_t chapter) {
  if (!readingDataSource_) return;
  auto info = NSMutableDictionary::dictionary();
  if (auto title = readingDataSource_->getBookTitle()) info->setObject_forKey(title, MPMediaItemPropertyAlbumTitle);
  ReadingIndex first{};
  first.type = kReadingIndexPage;
  first.chapterIndex = chapter;
  first.pageNum = 0;
  bool hidden = false;
  auto name = readingDataSource_->getChapterNameByPageNumber_hideOnChapterStart_isHidden(first, false, &hidden);
  if (name && name->length() > 0) info->setObject_forKey(name, MPMediaItemPropertyTitle);
  if (auto cover = readingDataSource_->getBookCover())
    info->setObject_forKey(MPMediaItemArtwork::alloc()->initWithImage(cover), MPMediaItemPropertyArtwork);
  MPNowPlayingInfoCenter::defaultCenter()->setNowPlayingInfo(info);
}

void ReadingViewController::mediaOverlayFinishPlayChapter() {
  auto player = mediaOverlayPlayer_;
  if (!player || !readingDataSource_) return;
  // The next chapter with clips, continued only when it starts within five
  // pages of the page being read.
  const int64_t next = readingDataSource_->getChapterForNextMediaOverlay_isNext(player->chapterIndex(), true);
  if (next < 0) return;
  ReadingIndex start{};
  start.type = kReadingIndexPage;
  start.chapterIndex = next;
  start.pageNum = 0;
  const int64_t a = readingDataSource_->getTotalPageNumberByIndex(readingDataSource_->getSaveReadingIndex());
  const int64_t b = readingDataSource_->getTotalPageNumberByIndex(start);
  if (a < 0 || b < 0 || b <= a || b - a > 5) return;
  player->setOverlays_forChapter(mediaOverlaysForChapter(next), next);
  player->playOverlayBeginChapter();
  if (auto setting = readingViewBookSetting()) setting->save();
}

void ReadingViewController::mediaControlSyncPageToMedia() {
  clearAll();
  auto setting = readingViewBookSetting();
  if (!readingView_ || !readingDataSource_ || !setting) return;
  int64_t chapter = setting->playingChapterIndex();
  uint64_t clip = static_cast<uint64_t>(setting->playingOverlayIndex());
  if (mediaOverlayPlayer_ && mediaOverlayPlayer_->state() != 0) {
    chapter = mediaOverlayPlayer_->chapterIndex();
    clip = mediaOverlayPlayer_->currentOverlayIndex();
  }
  auto clips = mediaOverlaysForChapter(chapter);
  if (!clips || clips->count() == 0) return;
  if (clip >= clips->count()) clip = clips->count() - 1;
  auto par = clips->objectAtIndexAs<QVESmilParInfo>(clip);
  if (!par) return;
  ReadingIndex at = readingDataSource_->getReadingIndexWithFlowPos(par->textStartPos());
  if (at.type == kReadingIndexNone || at.type == kReadingIndexBookEnd) return;
  if (!readingView_->currentPageContainsReadingIndex(at)) {
    readingDataSource_->saveReadingIndex(at);
    readingView_->reloadDataAtPageNumber_isAsync(at, false);
  }
}

// ------------------------------------------------------------ the media panel

void ReadingViewController::onMediaShowMenuClicked() { showMediaControlViewController(); }

void ReadingViewController::showMediaControlViewController() {
  if (auto shown = shownBarPanel(); shown && shown->objectClass() == MediaControlViewController::class_()) {
    hideAllPopController();
    return;
  }
  if (readingDataSource_)
    readingDataSource_->saveReadingIndex(readingView_ ? readingView_->curReadingIndex() : ReadingIndexNone());
  hideAllPopControllerWithAnimated(false);
  auto panel = std::static_pointer_cast<MediaControlViewController>(MediaControlViewController::alloc()->init());
  panel->setDelegate(Weak<MediaControlViewControllerDelegate>(
      std::static_pointer_cast<MediaControlViewControllerDelegate>(answersOf(readAlongAnswers()))));
  Ref<UIView> host = readingViewPanel_ ? readingViewPanel_ : view();
  if (QVLayoutBase::isPadIdiom()) {
    CGRect anchor = mediaShowMenuButton_ ? mediaShowMenuButton_->frame() : CGRectZero;
    if (readingDataSource_ && readingView_) {
      auto rects = readingDataSource_->getRectsOfMediaOverlay_startPos_endPos(
          readingView_->curReadingIndex(), currentOverlayTextStartPos_, currentOverlayTextEndPos_);
      if (!rects.empty()) anchor = rects.front();
    }
    auto style = QVPopoverStyle::alloc()->init();
    style->radius = QVLayoutBase::getValuebyIPhone_iPad(6, 6);
    style->mainColor = UIColor::clearColor();
    style->secondColor = UIColor::clearColor();
    style->splitPointer = false;
    style->useImagePointer = false;
    style->atPopverController = false;
    popoverController_withSize_toRect_inView_andStyle_borderType(panel, panel->view()->bounds().size, anchor, host,
                                                                 style, 0);
    return;
  }
  panel->setQvModalPresentStyle(2);
  clearAll();
  CGSize s = view()->bounds().size;
  const double h = panel->view()->frame().size.height;
  modalController_withRect_roundRect_inView_canTapDismissModal(panel, CGRectMake(0, s.height - h, s.width, h), false,
                                                               host, true);
}

// ------------------------------------------------------------ the speech settings panel

void ReadingViewController::onToggleTtsButtonClicked() { showTtsConfigViewController(); }

void ReadingViewController::showTtsConfigViewController() {
  if (auto shown = shownBarPanel(); shown && shown->objectClass() == TtsConfigViewController::class_()) {
    hideAllPopController();
    return;
  }
  if (readingDataSource_)
    readingDataSource_->saveReadingIndex(readingView_ ? readingView_->curReadingIndex() : ReadingIndexNone());
  hideAllPopControllerWithAnimated(false);
  auto panel = std::static_pointer_cast<TtsConfigViewController>(TtsConfigViewController::alloc()->init());
  panel->setTtsController(ensureTtsController());
  panel->setDelegate(Weak<TtsConfigViewControllerDelegate>(
      std::static_pointer_cast<TtsConfigViewControllerDelegate>(answersOf(readAlongAnswers()))));
  Ref<UIView> host = readingViewPanel_ ? readingViewPanel_ : view();
  if (QVLayoutBase::isPadIdiom()) {
    auto style = QVPopoverStyle::alloc()->init();
    style->radius = QVLayoutBase::getValuebyIPhone_iPad(6, 6);
    style->mainColor = UIColor::clearColor();
    style->secondColor = UIColor::clearColor();
    style->splitPointer = false;
    style->useImagePointer = false;
    style->atPopverController = false;
    popoverController_withSize_toRect_inView_andStyle_borderType(
        panel, panel->view()->bounds().size, toggleTtsButton_ ? toggleTtsButton_->frame() : CGRectZero, host, style, 0);
  } else {
    panel->setQvModalPresentStyle(2);
    clearAll();
    CGSize s = view()->bounds().size;
    const double h = panel->view()->frame().size.height;
    modalController_withRect_roundRect_inView_canTapDismissModal_customBackground(
        panel, CGRectMake(0, s.height - h, s.width, h), false, host, true, true);
  }
  if (ttsController_ && ttsController_->isSpeaking()) ttsController_->pauseSpeaking();
}

// ------------------------------------------------------------ read-aloud

const Ref<TtsController>& ReadingViewController::ensureTtsController() {
  if (!ttsController_) {
    ttsController_ = TtsController::new_();
    auto answers = std::dynamic_pointer_cast<ReadAlongAnswers>(readAlongAnswers());
    ttsController_->setDatasource(Weak<TtsControllerDatasource>(std::static_pointer_cast<TtsControllerDatasource>(answers)));
    ttsController_->setDelegate(Weak<TtsControllerDelegate>(std::static_pointer_cast<TtsControllerDelegate>(answers)));
  }
  return ttsController_;
}

std::string ReadingViewController::ttsBookLanguage() {
  auto book = readingDataSource_ ? readingDataSource_->bookWrapper() : nullptr;
  auto info = book ? book->getBookInfo() : nullptr;
  if (info && info->language() && info->language()->length() > 0) return info->language()->utf8();
  // A book that names no language is read in the device's.
  auto languages = NSLocale::preferredLanguages();
  auto first = languages && languages->count() ? languages->objectAtIndexAs<NSString>(0) : nullptr;
  return first ? first->utf8() : std::string("en");
}

bool ReadingViewController::supportTtsForReadingAutoTypeBar(const Ref<ReadingAutoTypeBar>&) {
  if (!readingDataSource_ || !readingView_) return false;
  auto books = AccountManager::sharedManager()->bookManager();
  auto info = books ? books->getBookInfoByBookID(bookId_) : nullptr;
  if (info && info->format() == 2) return false;  // PDF pages are not read aloud
  return ensureTtsController()->canSpeak();
}

void ReadingViewController::readingAutoTypeBarDidSelectTTS(const Ref<ReadingAutoTypeBar>& bar) {
  if (readingDataSource_ && readingDataSource_->supportMediaOverlay()) {
    clearAll();
    onPlayMediaClicked();
    return;
  }
  if (!supportTtsForReadingAutoTypeBar(bar)) {
    UIView_QVExtend::qvShowStaticHUD_duration(view(), localized("STRING_TTS_NO_VOICE"), 1.5);
    return;
  }
  clearAll();
  if (isAutoPage()) stopAutoPage();
  auto tts = ensureTtsController();
  if (toggleTtsButton_) toggleTtsButton_->setHidden(false);
  tts->speakWithReadingIndex(readingView_->curReadingIndex());
}

void ReadingViewController::ttsWillSpeakFrom_to(const QVFlowPosition& begin, const QVFlowPosition& end) {
  if (readingView_) readingView_->highLightWithBeginPos_endPos_makeVisible_style(begin, end, true, 0);
}

void ReadingViewController::ttsDidTurnToReadingIndex(const ReadingIndex& index) {
  if (!readingView_ || !readingDataSource_ || readingView_->currentPageContainsReadingIndex(index)) return;
  if (readingView_->nextPageContainsReadingIndex(index)) {
    readingView_->pageDown_locked(1, true);
    saveReadingIndexOnPageUpAndDown();
  } else {
    readingDataSource_->saveReadingIndex(index);
    readingView_->reloadDataAtPageNumber_isAsync(index, false);
  }
}

void ReadingViewController::ttsDidStopSpeaking() {
  if (readingView_) readingView_->highLightNothing();
  if (toggleTtsButton_) toggleTtsButton_->setHidden(true);
  if (as<TtsConfigViewController>(popController()) || as<TtsConfigViewController>(modalController())) hideAllPopController();
}

void ReadingViewController::ttsSpeakAtTap(CGPoint p) {
  if (!ttsController_ || !readingView_) return;
  // One page at a time: in a spread, the half that was tapped.
  ReadingIndex index = readingView_->curReadingIndex();
  if (readingView_->pageViewDoubleColumn() && p.x >= readingView_->bounds().size.width / 2) {
    index = isVerticalWritingMode() ? readingView_->curReadingIndex() : readingView_->curRightReadingIndex();
    p = readingView_->convertPoint_toPageAtLeft(p, false);
  } else if (readingView_->pageViewDoubleColumn() && isVerticalWritingMode()) {
    index = readingView_->curLeftReadingIndex();
  }
  ttsController_->speakWithPoint_andReadingIndex(p, index);
}
