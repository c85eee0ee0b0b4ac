#include "Classes/Store/Compose/Header/WriteCommentViewController.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Store/Compose/KeyboardFit.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIColor.h"

namespace {

using NSBundle_QvLocalized::Localized;

Ref<UIColor> Grey(int level) { return UIColor::colorWithWhite_alpha(level / 255.0, 1); }
Ref<UIFont> Font(float phone, float pad) {
  return QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone_iPad(phone, pad));
}

// A JSON number (true is no score); a score outside 0 to 5 starts at 0.
NSInteger ScoreOf(const id& o) {
  auto n = as<NSNumber>(o);
  if (!n || n->isBool()) return 0;
  const double v = n->doubleValue();
  return std::isfinite(v) && v >= 0 && v <= 5 ? static_cast<NSInteger>(v) : 0;
}

}  // namespace

void WriteCommentViewController::registerMethods(NSMethodTable& t) {
  t.add("onCancelButtonClick:", &WriteCommentViewController::onCancelButtonClick);
  t.add("onSendButtonClick:", &WriteCommentViewController::onSendButtonClick);
  t.add("onScoreValueChanged:", &WriteCommentViewController::onScoreValueChanged);
  t.add("onKeyboardWillChangeFrame:", &WriteCommentViewController::onKeyboardWillChangeFrame);
}

Ref<WriteCommentViewController> WriteCommentViewController::initWithNibName_bundle(const Ref<NSString>& nibName,
                                                                                    const id& bundle) {
  if (!QVViewController::initWithNibName_bundle(nibName, bundle)) return nullptr;
  auto center = NSNotificationCenter::defaultCenter();
  center->addObserver_selector_name_object(self(), "onScoreValueChanged:", QVScorecardValueChangedNotification, nullptr);
  center->addObserver_selector_name_object(self(), "onKeyboardWillChangeFrame:", UIKeyboardWillChangeFrameNotification,
                                           nullptr);
  return self();
}

WriteCommentViewController::~WriteCommentViewController() {
  id me(id(), static_cast<NSObject*>(this));
  auto center = NSNotificationCenter::defaultCenter();
  center->removeObserver_name_object(me, QVScorecardValueChangedNotification, nullptr);
  center->removeObserver_name_object(me, UIKeyboardWillChangeFrameNotification, nullptr);
}

void WriteCommentViewController::setParamDict(const Ref<NSDictionary>& params) {
  paramDict_ = params ? NSMutableDictionary::dictionaryWithDictionary(params) : nullptr;
}

void WriteCommentViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const CGFloat W = v->bounds().size.width, H = v->bounds().size.height;
  const CGFloat h = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58) + 20;
  const CGFloat bw = QVLayoutBase::getValuebyIPhone_iPad(60, 76), bh = QVLayoutBase::getValuebyIPhone_iPad(38, 58);
  const CGFloat side = QVLayoutBase::getValuebyIPhone_iPad(38, 58);

  toolbarView_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, h));
  toolbarView_->setBackgroundColor(UIColor::whiteColor());
  toolbarView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  UIView_QVExtend::setBorderWithColor_style(toolbarView_, Grey(194), 4);
  v->addSubview(toolbarView_);

  const CGFloat by = std::trunc(((h - 20) - bh) * 0.5 + 20);
  cancelButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  cancelButton_->setFrame(CGRectMake(0, by, bw, bh));
  cancelButton_->setTitleColor_forState(Grey(102), UIControlStateNormal);
  cancelButton_->setTitle_forState(Localized("STRING_CANCEL"), UIControlStateNormal);
  cancelButton_->titleLabel()->setFont(Font(14, 16));
  cancelButton_->addTarget_action_forControlEvents(self(), "onCancelButtonClick:", UIControlEventTouchUpInside);
  toolbarView_->addSubview(cancelButton_);

  sendButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  sendButton_->setFrame(CGRectMake(W - bw, by, bw, bh));
  sendButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
  sendButton_->setTitleColor_forState(UIColor::colorWithRed_green_blue_alpha(114 / 255.0, 173 / 255.0, 216 / 255.0, 1),
                                      UIControlStateNormal);
  sendButton_->setTitle_forState(Localized("STRING_OK"), UIControlStateNormal);
  sendButton_->titleLabel()->setFont(Font(14, 16));
  sendButton_->addTarget_action_forControlEvents(self(), "onSendButtonClick:", UIControlEventTouchUpInside);
  toolbarView_->addSubview(sendButton_);

  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(side, ((h - 20) - side) * 0.5 + 20, W - side - bw, side));
  titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  UILabel_QVExtend::changeFontFzlth(titleLabel_);
  UILabel_QVExtend::changeFontSize(titleLabel_, QVLayoutBase::getValuebyIPhone_iPad(16, 18));
  titleLabel_->setTextColor(Grey(102));
  titleLabel_->setShadowOffset(CGSizeZero);
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  titleLabel_->setText(Localized("WEB_I_WANT_COMMENTS"));
  toolbarView_->addSubview(titleLabel_);

  scorecardView_ = UIView::alloc()->initWithFrame(CGRectMake(0, h, W, h));
  scorecardView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  UIView_QVExtend::setBorderWithColor_style(scorecardView_, Grey(229), 4);
  scorecard_ = QVScorecard::alloc()->initWithFrame(CGRectMake(std::round((W - 200) * 0.5), 0, 200, h));
  scorecard_->setScore(0);
  scorecard_->setStarSize(CGSizeMake(28, 28));
  scorecard_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
  scorecard_->setup();
  scorecardView_->addSubview(scorecard_);
  v->addSubview(scorecardView_);

  // The title row, unless the page says "showTitle": false.
  auto show = paramDict_ ? as<NSNumber>(paramDict_->objectForKey("showTitle"_ns)) : nullptr;
  CGFloat top = 2 * h;
  if (!show || show->boolValue()) {
    titleView_ = UIView::alloc()->initWithFrame(CGRectMake(0, 2 * h, W, 50));
    titleView_->setBackgroundColor(UIColor::whiteColor());
    titleView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    UIView_QVExtend::setBorderWithColor_style(titleView_, Grey(229), 4);
    titleField_ = UITextField::alloc()->initWithFrame(CGRectMake(15, 0, W - 30, 50));
    titleField_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    titleField_->setFont(Font(14, 16));
    titleField_->setTextColor(Grey(102));
    titleField_->setAttributedPlaceholder(NSAttributedString::alloc()->initWithString_attributes(
        Localized("STRING_COMMENT_TITLE_HOLDTEXT"),
        NSDictionary::of({{NSForegroundColorAttributeName, Grey(170)}, {NSFontAttributeName, Font(14, 16)}})));
    titleView_->addSubview(titleField_);
    v->addSubview(titleView_);
    top += 50;
  }

  contentTextView_ = UIPlaceHolderTextView::alloc()->initWithFrame(CGRectMake(0, top, W, H - top));
  contentTextView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  contentTextView_->setDelegate(Weak<UIScrollViewDelegate>(self()));
  contentTextView_->setPlaceholder(Localized("STRING_COMMENT_CONTENT_HOLDTEXT"));
  contentTextView_->setPlaceholderColor(Grey(170));
  contentTextView_->setTextColor(Grey(102));
  contentTextView_->setFont(Font(14, 16));
  contentTextView_->setBackgroundColor(UIColor::clearColor());
  contentTextView_->setTextContainerInset(UIEdgeInsetsMake(15, 8, 15, 8));
  v->addSubview(contentTextView_);

  if (paramDict_) {
    scorecard_->setScore(ScoreOf(paramDict_->objectForKey("score"_ns)));
    if (titleField_) titleField_->setText(as<NSString>(paramDict_->objectForKey("title"_ns)));
    contentTextView_->setText(as<NSString>(paramDict_->objectForKey("content"_ns)));
    titleLabel_->setText(as<NSString>(paramDict_->objectForKey("header"_ns)));
  }
}

void WriteCommentViewController::onCancelButtonClick(const id&) {
  callback(false);
  if (auto d = delegate()) d->writeCommentViewControllerDidCancel(self());
}

void WriteCommentViewController::onSendButtonClick(const id&) {
  if (!isViewLoaded()) return;
  if (scorecard_->score() == 0) {
    UIView_QVExtend::qvShowStaticHUD_duration(view(), Localized("WEB_REVIEW_NO_RATE_TIP"), 1.5f);
    return;
  }
  auto content = contentTextView_->text();
  if (titleView_ && (!content || content->length() == 0)) {
    UIView_QVExtend::qvShowStaticHUD_duration(view(), Localized("WEB_REVIEW_NO_CONTENT_TIP"), 1.5f);
    return;
  }
  callback(true);
  if (auto d = delegate()) d->writeCommentViewControllerDidSend(self());
}

void WriteCommentViewController::callback(bool sent) {
  if (paramDict_) {
    const NSInteger score = scorecard_ ? scorecard_->score() : ScoreOf(paramDict_->objectForKey("score"_ns));
    paramDict_->setObject_forKey(NSNumber::numberWithLongLong(score), "score"_ns);
    auto title = titleField_ ? titleField_->text() : nullptr;
    paramDict_->setObject_forKey(title ? title : NSString::string(), "title"_ns);
    auto content = contentTextView_ ? contentTextView_->text() : nullptr;
    paramDict_->setObject_forKey(content ? content : NSString::string(), "content"_ns);
    paramDict_->setObject_forKey(NSNumber::numberWithBool(sent), "operation"_ns);
  }
  if (complectionBlock_) complectionBlock_(paramDict_);
}

void WriteCommentViewController::onScoreValueChanged(const Ref<NSNotification>&) {}

void WriteCommentViewController::onKeyboardWillChangeFrame(const Ref<NSNotification>& n) {
  if (!isViewLoaded() || !contentTextView_) return;
  compose_keyboard::fitAboveKeyboard(view(), contentTextView_, n);
}
