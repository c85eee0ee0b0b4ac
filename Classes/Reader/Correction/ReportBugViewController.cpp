#include "Classes/Reader/Correction/Header/ReportBugViewController.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSCharacterSet.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

Ref<NSString> L(const char* key) { return NSLocalizedString(nsstr(key), ""_ns); }

constexpr CGFloat kToolbarHeight = 44;
constexpr CGFloat kPadWidth = 450;
constexpr CGFloat kPadHeight = 500;

bool pad() { return QVLayoutBase::isPadIdiom(); }

CGFloat panelWidth() { return pad() ? kPadWidth : UIScreen::mainScreen()->bounds().size.width; }

Ref<UIFont> interfaceFont(CGFloat size) { return QVResourceObjects::createFontNamedFzlthWithSize(size); }

}  // namespace

void ReportBugViewController::registerMethods(NSMethodTable& t) {
  t.add("closeButtonClicked:", &ReportBugViewController::closeButtonClicked);
  t.add("bugTypeButtonClicked:", &ReportBugViewController::bugTypeButtonClicked);
  t.add("submitButtonClicked:", &ReportBugViewController::submitButtonClicked);
}

Ref<ReportBugViewController> ReportBugViewController::initWithBug(const Ref<BookBug>& bug) {
  QVViewController::init();
  bug_ = bug;
  return self();
}

// The panel's own layout, in place of an interface file.
void ReportBugViewController::loadView() {
  const CGFloat W = panelWidth();
  const CGFloat H = pad() ? kPadHeight : UIScreen::mainScreen()->bounds().size.height;
  auto root = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, H));
  root->setBackgroundColor(UIColor::whiteColor());
  root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setView(root);

  viewToolbar_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, kToolbarHeight));
  viewToolbar_->setBackgroundColor(UIColor::colorWithWhite_alpha(0.96, 1));
  viewToolbar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  root->addSubview(viewToolbar_);
  closeButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  closeButton_->setFrame(CGRectMake(8, 7, 64, 30));
  viewToolbar_->addSubview(closeButton_);
  submitButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  submitButton_->setFrame(CGRectMake(W - 72, 7, 64, 30));
  submitButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  viewToolbar_->addSubview(submitButton_);
  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(80, 0, W - 160, kToolbarHeight));
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  viewToolbar_->addSubview(titleLabel_);

  originalTextContainerView_ = UIView::alloc()->initWithFrame(CGRectMake(0, kToolbarHeight, W, 37));
  originalTextContainerView_->setBackgroundColor(UIColor::colorWithWhite_alpha(0.93, 1));
  originalTextContainerView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  root->addSubview(originalTextContainerView_);
  originalTextLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(16, 8, W - 32, 21));
  originalTextLabel_->setNumberOfLines(0);
  originalTextContainerView_->addSubview(originalTextLabel_);

  bugTypeLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(16, 0, W - 32, 30));
  root->addSubview(bugTypeLabel_);
  for (int i = 0; i < 4; ++i) {
    bugTypeButtons_[i] = UIButton::buttonWithType(UIButtonTypeCustom);
    bugTypeButtons_[i]->setFrame(CGRectMake(16, 0, 140, 30));
    root->addSubview(bugTypeButtons_[i]);
  }
  suggestionTextView_ = UIPlaceHolderTextView::alloc()->initWithFrame(CGRectMake(16, 0, W - 32, 120));
  suggestionTextView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  root->addSubview(suggestionTextView_);
}

void ReportBugViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  const CGFloat buttonSize = QVLayoutBase::getValuebyIPhone6plus_other(16, 14);

  closeButton_->setTitle_forState(L(pad() ? "STRING_CORRECT_CLOSE" : "STRING_CORRECT_CANCEL"), UIControlStateNormal);
  closeButton_->titleLabel()->setFont(interfaceFont(buttonSize));
  UIButton_QVExtend::makeFlatButtonWithStyle(closeButton_, 9);
  closeButton_->addTarget_action_forControlEvents(self(), "closeButtonClicked:", UIControlEventTouchUpInside);

  submitButton_->setTitle_forState(L("STRING_CORRECT_SUBMIT"), UIControlStateNormal);
  submitButton_->titleLabel()->setFont(interfaceFont(buttonSize));
  UIButton_QVExtend::makeFlatButtonWithStyle(submitButton_, 2);
  submitButton_->addTarget_action_forControlEvents(self(), "submitButtonClicked:", UIControlEventTouchUpInside);

  UILabel_QVExtend::changeFontFzlth(titleLabel_);
  titleLabel_->setText(L("STRING_CORRECT_TITLE"));

  layoutQuote();

  UILabel_QVExtend::changeFontFzlth(bugTypeLabel_);
  bugTypeLabel_->setText(L("STRING_CORRECT_BUG_TYPE"));
  layoutKinds();

  suggestionTextView_->setFont(interfaceFont(14));
  suggestionTextView_->setPlaceholder(L("STRING_CORRENT_HINT"));
  suggestionTextView_->setPlaceholderColor(UIColor::lightGrayColor());
  suggestionTextView_->setDelegate(std::static_pointer_cast<UITextViewDelegate>(self()));
}

void ReportBugViewController::layoutQuote() {
  originalTextLabel_->setFont(interfaceFont(14));
  auto reference = bug_ && bug_->reference() ? bug_->reference() : ""_ns;
  originalTextLabel_->setText(reference);
  const CGFloat width = pad() ? 416 : 286;
  auto attributes = NSDictionary::of({{NSFontAttributeName, originalTextLabel_->font()}});
  CGRect box = NSString_NSStringDrawing::boundingRectWithSize_options_attributes_context(
      reference, CGSizeMake(width, 60),
      NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingTruncatesLastVisibleLine, attributes, nullptr);
  CGRect label = originalTextLabel_->frame();
  label.size = CGSizeMake(width, std::max<CGFloat>(std::ceil(box.size.height) + 4, 21));
  originalTextLabel_->setFrame(label);
  CGRect container = originalTextContainerView_->frame();
  container.size.height = label.size.height + 16;
  originalTextContainerView_->setFrame(container);
}

void ReportBugViewController::layoutKinds() {
  const CGFloat W = panelWidth();
  const CGFloat column = std::round((W - 32) * 0.5);
  const CGRect container = originalTextContainerView_->frame();
  CGFloat y = container.origin.y + container.size.height + 6;
  bugTypeLabel_->setFrame(CGRectMake(16, y, W - 32, 30));
  y += 34;
  auto grey = UIColor::colorWithRed_green_blue_alpha(0.2, 0.2, 0.2, 1);
  for (int i = 0; i < 4; ++i) {
    auto b = bugTypeButtons_[i];
    const char* titles[] = {"STRING_CORRECT_BUG_TYPE1", "STRING_CORRECT_BUG_TYPE2", "STRING_CORRECT_BUG_TYPE3",
                            "STRING_CORRECT_BUG_TYPE4"};
    b->setTitle_forState(L(titles[i]), UIControlStateNormal);
    b->titleLabel()->setFont(interfaceFont(14));
    b->setTitleColor_forState(grey, UIControlStateNormal);
    b->setTitleColor_forState(grey, UIControlStateHighlighted);
    b->setTitleColor_forState(UIColor::whiteColor(), UIControlStateSelected);
    b->setBackgroundColor(UIColor::clearColor());
    auto stretch = [](const char* name) {
      auto image = QVResourceObjects::imageForName(nsstr(name));
      return image ? image->stretchableImageWithLeftCapWidth_topCapHeight(8, 15) : nullptr;
    };
    b->setBackgroundImage_forState(stretch("check_off_normal"), UIControlStateNormal);
    b->setBackgroundImage_forState(stretch("check_on_normal"), UIControlStateSelected);
    b->setBackgroundImage_forState(stretch("check_off_pressed"), UIControlStateHighlighted);
    b->addTarget_action_forControlEvents(self(), "bugTypeButtonClicked:", UIControlEventTouchUpInside);
    const CGFloat x = (i % 2 == 1) ? column + 20 : 16;
    b->setFrame(CGRectMake(x, y + (i / 2) * 38, column, 30));
  }
  // The text view starts below the kinds; its bottom stays (a tablet's
  // reaches the panel's bottom).
  const CGFloat top = y + 2 * 38 + 6;
  CGRect text = suggestionTextView_->frame();
  const CGFloat bottom = pad() ? view()->bounds().size.height : std::max(text.origin.y + text.size.height, top + 120);
  suggestionTextView_->setFrame(CGRectMake(16, top, W - 32, std::max<CGFloat>(bottom - top, 0)));
}

void ReportBugViewController::closeButtonClicked(const id&) {
  if (auto d = delegate()) d->reportBugViewControllerDidClickCloseButton(self());
  suggestionTextView_->resignFirstResponder();
}

void ReportBugViewController::bugTypeButtonClicked(const id& sender) {
  if (auto b = std::dynamic_pointer_cast<UIButton>(sender)) b->setSelected(!b->isSelected());
}

Ref<NSString> ReportBugViewController::suggestionFor(const std::vector<Ref<NSString>>& ticked,
                                                     const Ref<NSString>& text) {
  std::string out;
  for (const auto& title : ticked) out += "#" + (title ? title->utf8() : std::string()) + "#\n";
  out += text ? text->utf8() : std::string();
  return nsstr(out);
}

void ReportBugViewController::submitButtonClicked(const id&) {
  auto raw = suggestionTextView_->text();
  auto text = raw ? raw->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet()) : ""_ns;
  if (!text || text->length() == 0) {
    QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle(
        L("STRING_CORRENT_VALIDATE_ERROR_TITLE"), L("STRING_CORRENT_VALIDATE_ERROR_MESSAGE"), L("STRING_OK"));
    return;
  }
  std::vector<Ref<NSString>> ticked;
  for (const auto& b : bugTypeButtons_)
    if (b->isSelected()) ticked.push_back(b->titleForState(UIControlStateNormal));
  if (!bug_) return;
  bug_->setSuggestion(suggestionFor(ticked, text));
  if (auto d = delegate()) d->reportBUgViewController_reportBug(self(), bug_);
}

UIInterfaceOrientationMask ReportBugViewController::supportedInterfaceOrientations() {
  return pad() ? UIInterfaceOrientationMaskAll : UIInterfaceOrientationMaskPortrait;
}
