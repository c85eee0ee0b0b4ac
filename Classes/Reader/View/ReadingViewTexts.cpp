#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

// Page texts, bookmark marks and the bookmark tip.

namespace {
bool pad() { return QVLayoutBase::isPadIdiom(); }
bool showChapterNameSetting() {
  auto m = AccountManager::sharedManager();
  auto us = m ? m->userSetting() : nullptr;
  return !us || us->showChapterName();
}
Ref<NSString> ns(const std::string& s) { return NSString::stringWithUTF8String(s.c_str()); }
ReadingIndex indexOf(const Ref<ReadingPanelPage>& p) { return p ? p->pageNumber() : ReadingIndexNone(); }
// A title runs in the book's direction when the book gives one; else the
// label leaves it to the title's first strong letter.
void setTitle(const Ref<UILabel>& label, const std::string& text, int64_t direction) {
  if (direction != 0 && direction != 1) {
    label->setText(ns(text));
    return;
  }
  auto style = NSMutableParagraphStyle::new_();
  style->setAlignment(label->textAlignment());
  style->setLineBreakMode(label->lineBreakMode());
  style->setBaseWritingDirection(direction == 1 ? NSWritingDirectionRightToLeft : NSWritingDirectionLeftToRight);
  label->setAttributedText(NSAttributedString::alloc()->initWithString_attributes(
      ns(text), NSDictionary::of({{NSParagraphStyleAttributeName, style}})));
}
}  // namespace

void ReadingView::showPanelText(const Ref<ReadingPanel>& panel) {
  auto d = dataSourceDelegate();
  if (!panel || panel->readingPages().empty() || !d || !d->showTitleAndPageNumber()) return;
  auto me = std::static_pointer_cast<ReadingView>(self());
  panel->makeTextViews();
  Ref<ReadingPanelPage> L = panel->leftPage(), R = panel->rightPage();
  Ref<ReadingPanelPage> bookPage, leftNumberPage, chapterPage, rightNumberPage;
  auto typed = [](const Ref<ReadingPanelPage>& p) { return p && p->pageNumber().type != 0; };
  if (L != R && typed(L) && typed(R)) {
    bookPage = L, leftNumberPage = L, chapterPage = R, rightNumberPage = R;
  } else if (L != R && typed(L)) {
    bookPage = L, leftNumberPage = L;
  } else if (R && ReadingIndexTypeHasPageImage(R->pageNumber().type)) {
    bookPage = R, chapterPage = R, rightNumberPage = R;
  }
  if (L == R) {
    if (d->readingViewSupportChapter()) {
      if (!pad()) bookPage = nullptr;
    } else {
      chapterPage = nullptr;
    }
  }
  if (d->readingView_isFullSrceen(me, indexOf(L))) bookPage = nullptr, leftNumberPage = nullptr;
  if (d->readingView_isFullSrceen(me, indexOf(R))) chapterPage = nullptr, rightNumberPage = nullptr;
  Ref<UILabel> bookLabel = panel->bookNameLabel(), chapterLabel = panel->chapterNameLabel();
  if (pad() && vertical()) {
    std::swap(bookPage, chapterPage);
    std::swap(bookLabel, chapterLabel);
  }
  std::string book = bookPage ? d->readingView_bookNameForIndex(me, bookPage->pageNumber()) : "";
  bool hidden = false;
  std::string chapter;
  if (chapterPage)
    chapter = d->readingView_chapterNameForIndex_hideOnChapterStart_isHidden(me, chapterPage->pageNumber(), true, &hidden);
  if (!pad() && chapter.empty() && !hidden)
    chapter = d->readingView_bookNameForIndex(me, indexOf(bookPage));
  const int64_t direction = d->readingViewTitleDirection(me);
  setTitle(bookLabel, book, direction);
  setTitle(chapterLabel, chapter, direction);
  panel->adjustTitleLabelSize();
  double alpha = showChapterNameSetting() ? 1 : 0;
  panel->bookNameLabel()->setAlpha(alpha);
  panel->chapterNameLabel()->setAlpha(alpha);
  panel->leftPageNumberLabel()->setText(ns(leftNumberPage ? d->readingView_pageStringForIndex(me, leftNumberPage->pageNumber()) : ""));
  std::string right = rightNumberPage ? d->readingView_pageStringForIndex(me, rightNumberPage->pageNumber()) : "";
  panel->rightPageNumberLabel()->setText(ns(right));
  if (rightNumberPage) {
    if (!right.empty()) {
      panel->hideParseProgress();
      if (pad() && L != R) panel->rightPageNumberLabel()->setTextAlignment(NSTextAlignmentCenter);
    } else {
      panel->setParseProgress(d->readingViewParseProgressString(me));
    }
  }
  panel->updateBatteryLevel();
  panel->updateDate();
  panel->updateBatteryAndDateAlpha();
  setIsSyncing(isSyncing_);
}

void ReadingView::refreshPageNumber() {
  for (auto& p : std::vector<Ref<ReadingPanel>>(panels_)) {
    if (doubleColumn_) {
      showPanelText(p);
    } else if (p->firstPage() && p->firstPage()->pageNumber().type != kReadingIndexFirstPage) {
      showPanelText(p);
    }
  }
}

void ReadingView::didBookMarkChange() {
  auto d = dataSourceDelegate();
  auto me = std::static_pointer_cast<ReadingView>(self());
  for (auto& p : panels_) {
    bool marked = d && d->readingView_indexIsMarked_doublePage(me, indexOf(p->firstPage()), doubleColumn_);
    p->setShowBookmarkView(marked);
    p->setMarked(marked);
    if (!marked && p->bookmarkView()) {
      CGRect f = p->bookmarkView()->frame();
      f.origin.y -= f.size.height;
      p->bookmarkView()->setFrame(f);
    }
  }
}

void ReadingView::setIsSyncing(bool syncing) {
  isSyncing_ = syncing;
  for (auto& p : panels_) {
    if (syncing)
      p->startSyncAnimation();
    else
      p->stopSyncAnimation();
  }
}

void ReadingView::setShowTitles(bool show) {
  if (auto c = curPanel())
    if (c->textView()) c->textView()->setHidden(!show);
}

Ref<UIView> ReadingView::bookmarkTipView() {
  if (bookmarkTipView_) return bookmarkTipView_;
  double tip = QVLayoutBase::getValuebyIPhone_iPad(36, 36);
  CGSize b = bounds().size;
  bookmarkTipView_ = UIView::new_()->initWithFrame({{0, -tip}, b});
  bookmarkTipView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  bookmarkTipView_->setHidden(true);
  bookmarkTipView_->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(171 / 255.0, 171 / 255.0, 171 / 255.0, 1));
  if (auto sup = superview()) sup->insertSubview_atIndex(bookmarkTipView_, 0);
  double width = b.width - (14 + 14 + 12 + 10 + 5);
  auto label = UILabel::new_()->initWithFrame({{0, double(int(tip - 20))}, {width, 16}});
  label->setBackgroundColor(UIColor::clearColor());
  label->setTextColor(UIColor::whiteColor());
  label->setFont(QVResourceObjects::createFontNamedFzlthWithSize(14));
  label->setTextAlignment(NSTextAlignmentRight);
  bookmarkTipView_->addSubview(label);
  static Ref<UIImage> arrow = QVResourceObjects::imageForName("v3_yuedu_xia"_ns);
  static Ref<UIImage> logo = QVResourceObjects::imageForName("logo"_ns);
  bookmarkTipViewPointer_ = UIImageView::new_()->initWithFrame({{width + 5, 17}, {10, 12}});
  bookmarkTipViewPointer_->setImage(arrow);
  bookmarkTipView_->addSubview(bookmarkTipViewPointer_);
  double lw = logo ? logo->size().width : 0, lh = logo ? logo->size().height : 0;
  auto logoView = UIImageView::new_()->initWithFrame({{double(int(b.width / 2 - lw)), tip + 10}, {lw, lh}});
  logoView->setImage(logo);
  logoView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  bookmarkTipView_->addSubview(logoView);
  return bookmarkTipView_;
}

void ReadingView::setBookMarkTipState_animated(int32_t state, bool animated) {
  if (!reflow()) return;
  auto tip = bookmarkTipView();
  auto label = tip->subviewList().empty() ? nullptr : std::dynamic_pointer_cast<UILabel>(tip->subviewList().front());
  const char* key = "STRING_READING_BOOKMARK_RELEASE_TO_REMOVE";
  double turn = M_PI;
  if (state == 0) key = "STRING_READING_BOOKMARK_RELEASE_TO_ADD";
  if (state == 2) key = "STRING_READING_BOOKMARK_DRAG_TO_ADD", turn = 0;
  if (state == 3) key = "STRING_READING_BOOKMARK_DRAG_TO_REMOVE", turn = 0;
  auto text = NSBundle::mainBundle()->localizedStringForKey_value_table(ns(key), ""_ns, nullptr);
  auto pointer = bookmarkTipViewPointer_;
  auto apply = [label, text, pointer, turn]() {
    if (label) label->setText(text);
    if (pointer) pointer->setTransform(CGAffineTransformMakeRotation(turn));
  };
  if (animated)
    UIView::animateWithDuration_animations(0.2, apply);
  else
    apply();
}

void ReadingView::addNotify() {
  auto c = NSNotificationCenter::defaultCenter();
  Weak<ReadingView> weak = std::static_pointer_cast<ReadingView>(self());
  auto on = [&](const char* name, std::function<void(const Ref<NSNotification>&)> f) {
    notifyTokens_.push_back(c->addObserverForName_object_queue_usingBlock(ns(name), nullptr, nullptr, f));
  };
  observeDigestNotifications();
  on("sorvel_notify_digest_update", [weak](const Ref<NSNotification>& n) {
    auto v = weak.lock();
    if (v && !n->object()) v->refreshDigests();
  });
  on("sorvel_notify_bookmark_delete_by_catalog", [weak](const Ref<NSNotification>&) {
    if (auto v = weak.lock()) v->didBookMarkChange();
  });
  on("kReadingShowChapterName", [weak](const Ref<NSNotification>& n) {
    auto v = weak.lock();
    if (!v) return;
    bool show = false;
    if (auto info = n->userInfo())
      if (auto num = std::dynamic_pointer_cast<NSNumber>(info->objectForKey("showChapterName"_ns))) show = num->boolValue();
    for (auto& p : v->panels_) {
      if (p->bookNameLabel()) p->bookNameLabel()->setAlpha(show ? 1 : 0);
      if (p->chapterNameLabel()) p->chapterNameLabel()->setAlpha(show ? 1 : 0);
    }
  });
  on("kReadingShowBatteryAndDate", [weak](const Ref<NSNotification>&) {
    auto v = weak.lock();
    if (!v) return;
    for (auto& p : v->panels_) {
      p->updateBatteryLevel();
      p->updateDate();
      p->updateBatteryAndDateAlpha();
    }
  });
}

void ReadingView::removeNotify() {
  auto c = NSNotificationCenter::defaultCenter();
  for (auto& t : notifyTokens_) c->removeObserver(t);
  notifyTokens_.clear();
  c->removeObserver(self());
}

bool ReadingView::isFullscreenSpread(const Ref<ReadingPanelPage>& page) {
  auto d = dataSourceDelegate();
  return d && d->isFullscreenSpread(page);
}
bool ReadingView::isFullscreenPage(const Ref<ReadingPanelPage>& page) {
  auto d = dataSourceDelegate();
  return d && d->readingView_isFullSrceen(std::static_pointer_cast<ReadingView>(self()), indexOf(page));
}
bool ReadingView::isCustomLastPage(const Ref<ReadingPanelPage>& page) {
  auto d = dataSourceDelegate();
  return page && page->pageNumber().type == kReadingIndexBookEnd && d && d->readingViewCustomLastPage();
}
bool ReadingView::isShowBatteryAndDate(const Ref<ReadingPanelPage>& page) {
  auto d = dataSourceDelegate();
  if (!d || !d->showBatteryAndDate() || !page) return false;
  if (isFullscreenPage(page) || isCustomLastPage(page)) return false;
  return ReadingIndexTypeHasPageImage(page->pageNumber().type);
}
