#include "Classes/Personal/Header/ReadingCommentPage.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Personal/Header/SorvelCommentManager.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/URLImage/Header/URLImage.h"

namespace {

std::mutex gNavigatorMutex;
ReadingCommentPage::Navigator gNavigator;

ReadingCommentPage::Navigator Nav() {
  std::lock_guard lock(gNavigatorMutex);
  return gNavigator;
}

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

Ref<UILabel> Label(const Ref<UIView>& parent, NSTextAlignment align = NSTextAlignmentCenter) {
  auto l = UILabel::alloc()->initWithFrame(CGRectZero);
  l->setBackgroundColor(UIColor::clearColor());
  l->setTextAlignment(align);
  parent->addSubview(l);
  return l;
}

long long ResultOf(const Ref<NSDictionary>& answer) {
  auto n = answer ? as<NSNumber>(answer->objectForKey("result"_ns)) : nullptr;
  if (!n || n->isBool() || !std::isfinite(n->doubleValue())) return -1;
  return n->longLongValue();
}

void ShowResult(const Ref<UIView>& page, const Ref<UIView>& indicator, const Ref<NSString>& text) {
  UIView_QVExtend::qvShowHUD_indicator(page, text, indicator);
  Weak<UIView> weak = page;
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(ReadingCommentPage::kResultSeconds * NSEC_PER_SEC)),
                 dispatch_get_main_queue(), [weak] {
                   if (auto p = weak.lock()) UIView_QVExtend::qvHideHUD(p);
                 });
}

}  // namespace

void ReadingCommentPage::setNavigator(Navigator navigator) {
  std::lock_guard lock(gNavigatorMutex);
  gNavigator = std::move(navigator);
}

void ReadingCommentPage::registerMethods(NSMethodTable& t) {
  t.add("onScoreValueChanged:", &ReadingCommentPage::onScoreValueChanged);
  t.add("onTimer:", &ReadingCommentPage::onTimer);
  t.add("onPostTap:", &ReadingCommentPage::onPostTap);
  t.add("onTap:", &ReadingCommentPage::onTap);
}

Ref<ReadingCommentPage> ReadingCommentPage::commentPageFromInterfaceFile() {
  return alloc()->initWithFrame(CGRectMake(0, 0, 320, 480));
}

Ref<ReadingCommentPage> ReadingCommentPage::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  setBackgroundColor(QVResourceObjects::shareObject()->currentReadingBgColor());
  auto me = self();
  viewContainer_ = UIView::alloc()->initWithFrame(CGRectZero);
  viewContainer_->setBackgroundColor(UIColor::clearColor());
  addSubview(viewContainer_);
  labelBookName_ = Label(viewContainer_);
  labelBookName_->setNumberOfLines(2);
  labelBookStatus_ = Label(viewContainer_);
  labelTitle_ = Label(viewContainer_);
  qvScore_ = QVScorecard::alloc()->initWithFrame(CGRectMake(0, 0, 200, 32));
  viewContainer_->addSubview(qvScore_);
  labelHint_ = Label(viewContainer_);
  btnPost_ = UIButton::buttonWithType(UIButtonTypeCustom);
  viewContainer_->addSubview(btnPost_);
  relatedBooksView_ = UIView::alloc()->initWithFrame(CGRectZero);
  relatedBooksView_->setBackgroundColor(UIColor::clearColor());
  addSubview(relatedBooksView_);
  backgroundImageView_ = UIImageView::alloc()->initWithFrame(CGRectZero);
  relatedBooksView_->addSubview(backgroundImageView_);
  relatedBooksLabel_ = Label(relatedBooksView_, NSTextAlignmentLeft);
  relatedBooksContainer_ = UIScrollView::alloc()->initWithFrame(CGRectZero);
  relatedBooksContainer_->setShowsHorizontalScrollIndicator(false);
  relatedBooksView_->addSubview(relatedBooksContainer_);
  return me;
}

ReadingCommentPage::~ReadingCommentPage() {
  id me(id(), static_cast<NSObject*>(this));
  NSNotificationCenter::defaultCenter()->removeObserver(me);
  if (timer_) timer_->invalidate();
  fiction_.reset();
}

ReadingCommentPage::StripLayout ReadingCommentPage::stripLayout() const {
  if (!QVLayoutBase::isPadIdiom())
    return {175, 76, 120, 54, 72, 58, 76, 8, 8, 16, 16, QVLayoutBase::getValuebyIPhone6plus_other(12, 10)};
  if (!singlePage_) return {200, 76, 130, 54, 72, 58, 76, 16, 12, 30, 30, 12};
  return {274, 130, 202, 108, 144, 112, 148, 16, 12, 30, 30, 12};
}

Ref<NSString> ReadingCommentPage::getCurrentBookId() const {
  auto nav = Nav();
  return nav.currentBookId ? nav.currentBookId() : nullptr;
}

void ReadingCommentPage::setup() {
  ++setups_;
  qvScore_->setScore(0);
  qvScore_->setStarSize(CGSizeMake(32, 32));
  qvScore_->setup();
  tempView_ = UIView::alloc()->initWithFrame(CGRectZero);
  auto hub = AccountManager::sharedManager();
  auto books = hub ? hub->bookManager() : nullptr;
  auto book = books ? books->getBookInfoByBookID(getCurrentBookId()) : nullptr;
  isFictionBook_ = book && book->isFictionBook();

  UILabel_QVExtend::changeFontFzlth(labelBookName_);
  labelBookName_->setText(book && book->title() ? book->title() : NSString::string());
  labelBookName_->setTextColor(UIColor::colorWithRed_green_blue_alpha(150 / 255.0, 104 / 255.0, 42 / 255.0, 1));
  bool finished = false;
  if (isFictionBook_) {
    auto f = fiction_.lock();
    finished = f && f->fictionIsFinished();
  } else {
    finished = book && !book->isTrialBook();
  }
  UILabel_QVExtend::changeFontFzlth(labelBookStatus_);
  labelBookStatus_->setText(L(finished ? "STRING_COMMENT_BOOK_IS_FINISHED" : "STRING_COMMENT_BOOK_IS_NOT_FINISHED"));
  labelBookStatus_->setTextColor(UIColor::colorWithWhite_alpha(0.4, 1));
  UILabel_QVExtend::changeFontFzlth(labelTitle_);
  labelTitle_->setText(L("STRING_COMMENT_LABEL_SCORE"));
  labelTitle_->setTextColor(UIColor::colorWithWhite_alpha(0.4, 1));
  UILabel_QVExtend::changeFontFzlth(labelHint_);
  labelHint_->setText(L("STRING_COMMENT_SCORE_HINT0"));
  labelHint_->setTextColor(UIColor::colorWithWhite_alpha(0.4, 1));

  btnPost_->titleLabel()->setFont(
      QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone6plus_other(16, 14)));
  btnPost_->setTitle_forState(L("STRING_COMMENT_POST"), UIControlStateNormal);
  UIButton_QVExtend::makeFlatButtonWithStyle(btnPost_, 2);
  btnPost_->addTarget_action_forControlEvents(self(), "onPostTap:", UIControlEventTouchUpInside);

  auto center = NSNotificationCenter::defaultCenter();
  center->removeObserver_name_object(self(), QVScorecardValueChangedNotification, nullptr);
  center->addObserver_selector_name_object(self(), "onScoreValueChanged:", QVScorecardValueChangedNotification, nullptr);

  UILabel_QVExtend::changeFontFzlth(relatedBooksLabel_);
  relatedBooksLabel_->setTextColor(UIColor::colorWithWhite_alpha(0.4, 1));
  relatedBooksLabel_->setText(L("STRING_COMMNET_RELATED_BOOKS"));
  if (auto bg = UIImage::imageNamed("bg_recommend"_ns))
    backgroundImageView_->setImage(bg->stretchableImageWithLeftCapWidth_topCapHeight(10, 10));
  relatedBooksView_->setAlpha(0);
  resetRelatedBooksView();
  --resets_;
  relatedBooksContainer_->setDecelerationRate(UIScrollViewDecelerationRateFast);

  Weak<ReadingCommentPage> weak = self();
  dispatch_async(dispatch_get_global_queue(0, 0), [weak] {
    if (auto me = weak.lock()) me->getLastScore();
  });
  dispatch_async(dispatch_get_global_queue(0, 0), [weak] {
    if (auto me = weak.lock()) me->getRecommnetBooks();
  });
  if (!tapGestureRecognizer_) {
    tapGestureRecognizer_ =
        std::static_pointer_cast<UITapGestureRecognizer>(UITapGestureRecognizer::alloc()->initWithTarget_action(self(), "onTap:"));
    relatedBooksContainer_->addGestureRecognizer(tapGestureRecognizer_);
  }
  adjustColorSchemeByTheme();
  setNeedsLayout();
}

void ReadingCommentPage::layoutSubviews() {
  UIView::layoutSubviews();
  const CGRect b = bounds();
  const StripLayout s = stripLayout();
  const double w = b.size.width, top = std::max(0.0, std::round((b.size.height - s.height - 300) / 2));
  viewContainer_->setFrame(CGRectMake(0, top, w, 300));
  labelBookName_->setFrame(CGRectMake(20, 20, w - 40, 50));
  labelBookName_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone_iPad(18, 22)));
  labelBookStatus_->setFrame(CGRectMake(20, 72, w - 40, 22));
  labelBookStatus_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(14));
  labelTitle_->setFrame(CGRectMake(20, 120, w - 40, 22));
  labelTitle_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(14));
  qvScore_->setFrame(CGRectMake(std::round((w - 200) / 2), 150, 200, 32));
  labelHint_->setFrame(CGRectMake(20, 190, w - 40, 20));
  labelHint_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(12));
  btnPost_->setFrame(CGRectMake(std::round((w - 130) / 2), 236, 130, 34));
  relatedBooksView_->setFrame(CGRectMake(0, b.size.height - s.height, w, s.height));
  backgroundImageView_->setFrame(relatedBooksView_->bounds());
  relatedBooksLabel_->setFrame(CGRectMake(s.left, 4, w - 2 * s.left, s.top - 4 > 12 ? s.top - 4 : 12));
  relatedBooksLabel_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(12));
  relatedBooksContainer_->setFrame(CGRectMake(0, 0, w, s.height));
}

void ReadingCommentPage::resetRelatedBooksView() {
  ++resets_;
  const StripLayout s = stripLayout();
  const CGRect b = bounds();
  relatedBooksView_->setFrame(CGRectMake(0, b.size.height - s.height, b.size.width, s.height));
  relatedBooksContainer_->setFrame(CGRectMake(0, 0, b.size.width, s.height));
  showRelatedBooks(relatedBooks_);
}

void ReadingCommentPage::adjustColorSchemeByTheme() {
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->userSetting() : nullptr;
  if (!settings || !settings->isDeepColorTheme()) return;
  labelTitle_->setTextColor(UIColor::colorWithWhite_alpha(1, 0.8));
  labelHint_->setTextColor(UIColor::colorWithWhite_alpha(1, 0.6));
  relatedBooksLabel_->setTextColor(UIColor::colorWithWhite_alpha(1, 0.6));
}

Ref<NSString> ReadingCommentPage::getHintByScore(NSInteger index) {
  static const char* keys[] = {"STRING_COMMENT_SCORE_HINT1", "STRING_COMMENT_SCORE_HINT2", "STRING_COMMENT_SCORE_HINT3",
                               "STRING_COMMENT_SCORE_HINT4", "STRING_COMMENT_SCORE_HINT5"};
  return L(index >= 0 && index < 5 ? keys[index] : "STRING_COMMENT_SCORE_HINT0");
}

void ReadingCommentPage::getLastScore() {
  auto hub = AccountManager::sharedManager();
  auto books = hub ? hub->bookManager() : nullptr;
  auto comments = hub ? hub->commentManager() : nullptr;
  auto serviceID = books ? books->getIdByBookId(getCurrentBookId()) : nullptr;
  if (!serviceID || !comments) return;
  const NSInteger score = comments->getScoreByBookId(serviceID);
  if (score <= 0) return;
  Weak<ReadingCommentPage> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, score] {
    auto me = weak.lock();
    // Only while the user has not touched the stars.
    if (!me || me->qvScore_->score() != 0) return;
    me->qvScore_->setScore(score);
    me->labelHint_->setText(getHintByScore(score - 1));
  });
}

void ReadingCommentPage::getRecommnetBooks() {
  Weak<ReadingCommentPage> weak = self();
  if (isFictionBook_) {
    auto f = fiction_.lock();
    auto related = f ? f->fictionRelated() : nullptr;
    dispatch_async(dispatch_get_main_queue(), [weak, related] {
      auto me = weak.lock();
      if (!me) return;
      me->relatedBooks_ = related;
      me->showRelatedBooks(related);
    });
    return;
  }
  auto hub = AccountManager::sharedManager();
  auto books = hub ? hub->bookManager() : nullptr;
  if (!books) return;
  books->getRelatedBooksByBookId_completionBlock_failedBlock(
      getCurrentBookId(),
      [weak](const Ref<NSArray>& related) {
        auto me = weak.lock();
        if (!me) return;
        me->relatedBooks_ = related;
        me->showRelatedBooks(related);
      },
      nullptr);
}

void ReadingCommentPage::showRelatedBooks(const Ref<NSArray>& books) {
  auto old = relatedBooksContainer_->subviews();
  for (const id& v : *old) as<UIView>(v)->removeFromSuperview();
  const StripLayout s = stripLayout();
  const bool deep = [] {
    auto hub = AccountManager::sharedManager();
    auto settings = hub ? hub->userSetting() : nullptr;
    return settings && settings->isDeepColorTheme();
  }();
  NSUInteger count = 0;
  if (books)
    for (const id& o : *books) {
      auto entry = as<NSDictionary>(o);
      const double x = s.left + count * (s.itemWidth + s.gap);
      ++count;
      auto item = UIView::alloc()->initWithFrame(CGRectMake(x, s.top, s.itemWidth, s.itemHeight));
      auto frame = UIImageView::alloc()->initWithFrame(
          CGRectMake(std::round((s.itemWidth - s.frameWidth) / 2), 0, s.frameWidth, s.frameHeight));
      if (auto shadow = UIImage::imageNamed("groupshadow"_ns))
        frame->setImage(shadow->stretchableImageWithLeftCapWidth_topCapHeight(10, 10));
      auto cover = UIImageView::alloc()->initWithFrame(CGRectMake(0, 0, s.coverWidth, s.coverHeight));
      cover->setCenter(frame->center());
      auto url = entry ? as<NSString>(entry->objectForKey("cover"_ns)) : nullptr;
      auto placeholder = UIImage::imageNamed("bookcover_default"_ns);
      if (url && url->length())
        UIImageView_URLImage::setImageWithURL_placeholderImage(cover, NSURL::URLWithString(url), placeholder);
      else
        cover->setImage(placeholder);
      item->addSubview(cover);
      item->addSubview(frame);
      auto title = UILabel::alloc()->initWithFrame(CGRectMake(0, s.itemHeight - 40, s.itemWidth, 40));
      auto text = entry ? as<NSString>(entry->objectForKey("title"_ns)) : nullptr;
      title->setText(text ? text : NSString::string());
      title->setBackgroundColor(UIColor::clearColor());
      title->setFont(QVResourceObjects::createFontNamedFzlthWithSize(s.titleSize));
      title->setTextAlignment(NSTextAlignmentCenter);
      title->setNumberOfLines(2);
      title->setLineBreakMode(NSLineBreakByTruncatingMiddle);
      title->setTextColor(deep ? UIColor::colorWithWhite_alpha(1, 0.8) : UIColor::colorWithWhite_alpha(1.0 / 3, 1));
      CGSize fit = title->sizeThatFits(CGSizeMake(s.itemWidth, 40));
      CGRect f = title->frame();
      f.size.height = std::min(40.0, std::ceil(fit.height));
      title->setFrame(f);
      item->addSubview(title);
      relatedBooksContainer_->addSubview(item);
    }
  relatedBooksContainer_->setContentSize(
      CGSizeMake(s.allowance + (s.itemWidth + s.gap) * count, relatedBooksContainer_->contentSize().height));
  auto strip = relatedBooksView_;
  const double alpha = count > 0 ? 1 : 0;
  UIView::animateWithDuration_animations(0.25, [strip, alpha] { strip->setAlpha(alpha); });
}

bool ReadingCommentPage::checkUserState(const Ref<NSString>& bookID) {
  auto hub = AccountManager::sharedManager();
  auto nav = Nav();
  if (!hub || !hub->isLoggedIn()) {
    if (nav.requestViewChangeByTag) nav.requestViewChangeByTag(kSignInTag);
    qvScore_->setScore(0);
    return false;
  }
  auto books = hub->bookManager();
  if (books && bookID && books->isPurchasedBook(bookID)) return true;
  if (books && bookID && books->isPurchasedChapter_withBookId(nullptr, bookID)) return true;
  QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
      L("STRING_COMMENT_NOT_PERMISSION"), L("STRING_COMMNET_RELOGIN_HINT"), L("STRING_CANCEL"),
      NSArray::of({L("STRING_COMMENT_RELOGIN")}),
      [](int32_t) {
        auto n = Nav();
        if (n.requestViewChangeByTag) n.requestViewChangeByTag(kSignInTag);
      },
      [] {});
  return false;
}

void ReadingCommentPage::onScoreValueChanged(const Ref<NSNotification>& note) {
  if (!note || note->object() != id(qvScore_)) return;
  auto bookID = getCurrentBookId();
  if (!checkUserState(bookID)) {
    qvScore_->setScore(0);
    return;
  }
  auto info = note->userInfo();
  auto value = info ? as<NSNumber>(info->objectForKey("newValue"_ns)) : nullptr;
  if (value && value->integerValue() != qvScore_->score()) qvScore_->setScore(value->integerValue());
  labelHint_->setText(getHintByScore(qvScore_->score() - 1));
  if (timer_) timer_->invalidate();
  timer_ = NSTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(kPostDelay, self(), "onTimer:",
                                                                                   bookID, false);
}

void ReadingCommentPage::onTimer(const Ref<NSTimer>& timer) {
  auto bookID = timer ? as<NSString>(timer->userInfo()) : nullptr;
  timer_ = nullptr;
  addBookScore(bookID);
}

void ReadingCommentPage::addBookScore(const Ref<NSString>& bookID) {
  if (!checkUserState(bookID)) {
    qvScore_->setScore(0);
    return;
  }
  auto me = self();
  const NSInteger score = qvScore_->score();
  // The exchange blocks: a worker makes it, the post goes out on main.
  dispatch_async(dispatch_get_global_queue(0, 0), [me, bookID, score] {
    auto hub = AccountManager::sharedManager();
    auto books = hub ? hub->bookManager() : nullptr;
    auto serviceID = books ? books->getIdByBookId(bookID) : nullptr;
    dispatch_async(dispatch_get_main_queue(), [me, bookID, serviceID, score] {
      auto hub = AccountManager::sharedManager();
      auto comments = hub ? hub->commentManager() : nullptr;
      if (!serviceID || !comments) return;
      comments->addBookScore_forBookId_completion_failed(
          score, serviceID,
          [me, bookID](const Ref<NSString>& text) {
            auto data = text ? text->dataUsingEncoding(NSUTF8StringEncoding) : nullptr;
            auto answer = data ? as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr))
                               : nullptr;
            const long long result = ResultOf(answer);
            if (result == 40001) return;
            if (result == 1003) {
              auto hub = AccountManager::sharedManager();
              Weak<ReadingCommentPage> weak = me;
              if (auto account = hub ? hub->account() : nullptr)
                account->onTokenExpiredWithRetryBlock_andCancelBlock(
                    [weak, bookID] {
                      if (auto page = weak.lock()) page->addBookScore(bookID);
                    },
                    nullptr);
              return;
            }
            if (result == 0) return ShowResult(me, me->tempView_, L("STRING_COMMENT_ADD_SCORE_SUCCEED"));
            auto info = answer ? as<NSString>(answer->objectForKey("info"_ns)) : nullptr;
            ShowResult(me, me->tempView_, info ? info : L("STRING_COMMENT_POST_FAILED"));
          },
          [me](const Ref<NSError>&) { ShowResult(me, me->tempView_, L("STRING_COMMENT_ADD_SCORE_FAILED")); });
    });
  });
}

void ReadingCommentPage::onPostTap(const id&) {
  auto nav = Nav();
  if (nav.showBuyBookView) nav.showBuyBookView(getCurrentBookId(), 2, isFictionBook_);
}

void ReadingCommentPage::onTap(const Ref<UIGestureRecognizer>& tap) {
  if (!tap || !relatedBooks_ || relatedBooks_->count() == 0) return;
  const StripLayout s = stripLayout();
  const double x = tap->locationInView(relatedBooksContainer_).x;
  const double index = std::floor((x - s.left) / (s.itemWidth + s.gap));
  if (index < 0 || index >= static_cast<double>(relatedBooks_->count())) return;
  auto entry = as<NSDictionary>(relatedBooks_->objectAtIndex(static_cast<NSUInteger>(index)));
  if (!entry) return;
  auto text = [](const id& o) -> Ref<NSString> {
    if (auto s = as<NSString>(o)) return s->length() ? s : nullptr;
    if (auto n = as<NSNumber>(o); n && !n->isBool()) return n->stringValue();
    return nullptr;
  };
  auto target = text(entry->objectForKey("book_id"_ns));
  bool toFiction = false;
  if (!target) {
    target = text(entry->objectForKey("fiction_id"_ns));
    toFiction = true;
  }
  if (!target) return;
  auto nav = Nav();
  if (nav.showBuyBookViewFromBookToBook)
    nav.showBuyBookViewFromBookToBook(getCurrentBookId(), target, isFictionBook_, toFiction);
}

void ReadingCommentPage::popCommentResultInfo_onCancel(const Ref<NSDictionary>& answer, std::function<void()> onCancel) {
  auto info = answer ? as<NSString>(answer->objectForKey("info"_ns)) : nullptr;
  QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
      L("STRING_COMMENT_POST_FAILED"), info ? info : L("STRING_COMMENT_POST_FAILED"), L("STRING_OK"), nullptr, nullptr,
      [onCancel] {
        if (onCancel) onCancel();
      });
}
