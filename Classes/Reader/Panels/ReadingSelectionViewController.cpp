#include "Classes/Reader/Panels/Header/ReadingSelectionViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UILabel.h"

namespace {
constexpr double kTopRowHeight = 54;
constexpr double kButtonHeight = 34;
constexpr double kLineHeight = 1;
constexpr double kSecondRowHeight = 49;

Ref<NSString> L(const char* key) { return NSLocalizedString(nsstr(key), ""_ns); }
double ArrowWidth() { return QVLayoutBase::getValuebyIPhone_iPad(44, 54); }
double PhoneHeight() { return QVLayoutBase::getViewHeightOfIPhone(); }
Ref<UIButton> ButtonAt(const Ref<NSArray>& list, NSUInteger i) { return as<UIButton>(list->objectAtIndex(i)); }
int64_t ColorCount() { return static_cast<int64_t>(DigestModel::allDigestLineColors()->count()); }
bool ColorInRange(int64_t i) { return i >= 0 && i < ColorCount(); }
Ref<UIColor> ColorAt(int64_t i) { return as<UIColor>(DigestModel::allDigestLineColors()->objectAtIndex(i)); }
}  // namespace

// ------------------------------------------------------------ buttons

namespace UIButton_ReadingSelectionType {

Ref<UIButton> makeDefaultButton(const Ref<NSString>& title) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  auto res = QVResourceObjects::shareObject();
  b->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(QVDictScrollView::dictFontSize() + 2));
  b->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
  b->setTitleColor_forState(res->generalColorC(), UIControlStateHighlighted);
  b->setTitleColor_forState(res->dictWordColor(), UIControlStateSelected);
  b->setTitleColor_forState(res->generalColorB(), UIControlStateDisabled);
  b->setTitle_forState(title, UIControlStateNormal);
  b->setTag(0);
  return b;
}

Ref<UIButton> makeDefaultMoreButton(const Ref<NSString>& title) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(QVDictScrollView::dictFontSize()));
  b->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
  b->setTitleColor_forState(QVResourceObjects::shareObject()->generalColorC(), UIControlStateHighlighted);
  b->setTitle_forState(title, UIControlStateNormal);
  return b;
}

double getTitleWidth(const Ref<UIButton>& button) {
  if (!button) return 4;
  auto probe = UILabel::alloc()->initWithFrame(CGRectMake(0, 0, 1000, 100));
  probe->setFont(button->titleLabel()->font());
  probe->setNumberOfLines(1);
  probe->setText(button->titleForState(UIControlStateNormal));
  return probe->sizeThatFits(CGSizeMake(1000, 100)).width + 4;
}

}  // namespace UIButton_ReadingSelectionType

using namespace UIButton_ReadingSelectionType;

// ------------------------------------------------------------ creation

void ReadingSelectionViewController::registerMethods(NSMethodTable& t) {
  t.add("didAddDigest:", &ReadingSelectionViewController::didAddDigest);
  t.add("didNoteAction:", &ReadingSelectionViewController::didNoteAction);
  t.add("didShareAction:", &ReadingSelectionViewController::didShareAction);
  t.add("didDeleteAction:", &ReadingSelectionViewController::didDeleteAction);
  t.add("didCopyAction:", &ReadingSelectionViewController::didCopyAction);
  t.add("didDictAction:", &ReadingSelectionViewController::didDictAction);
  t.add("didCorrectionAction:", &ReadingSelectionViewController::didCorrectionAction);
  t.add("didColorAction:", &ReadingSelectionViewController::didColorAction);
  t.add("didLeftAction:", &ReadingSelectionViewController::didLeftAction);
  t.add("didRightAction:", &ReadingSelectionViewController::didRightAction);
  t.add("didSystemDictAction:", &ReadingSelectionViewController::didSystemDictAction);
  t.add("didBakeAction:", &ReadingSelectionViewController::didBakeAction);
  t.add("didSearchAction:", &ReadingSelectionViewController::didSearchAction);
  t.add("onTapScrollView:", &ReadingSelectionViewController::onTapScrollView);
  t.add("didQuerywordFinished:", &ReadingSelectionViewController::didQuerywordFinished);
}

Ref<ReadingSelectionViewController> ReadingSelectionViewController::initWithDigestModel_showRect(
    const Ref<DigestModel>& digest, CGRect rect) {
  if (!QVViewController::init()) return nullptr;
  digestModel_ = digest;
  showRect_ = rect;
  btnColors_ = NSMutableArray::array();
  btnArrays_ = NSMutableArray::array();
  implements(&UIScrollViewDelegate::scrollViewWillEndDragging_withVelocity_targetContentOffset,
             &UIGestureRecognizerDelegate::gestureRecognizer_shouldReceiveTouch);
  Ref<NSString> content = digest ? digest->content() : nullptr;
  forceShowDict_ = content && content->length() < 38;
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(self(), SEL("didQuerywordFinished:"),
                                                                          kPowerWordQuerywordFinished, nullptr);
  if (content) CBPowerWord::defaultPowerWord()->queryWord(content);
  return me();
}

ReadingSelectionViewController::~ReadingSelectionViewController() {
  // The centre matches observers by identity; no strong reference is left here.
  NSNotificationCenter::defaultCenter()->removeObserver(id(id(), static_cast<NSObject*>(this)));
}

double ReadingSelectionViewController::maxWidth() const {
  if (QVLayoutBase::isPadIdiom()) return 400;
  const auto o = UIApplication::sharedApplication()->statusBarOrientation();
  const bool landscape = o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
  return (landscape ? QVLayoutBase::getViewHeightOfIPhone() : QVLayoutBase::getViewWidthOfIPhone()) - 20;
}

CGSize ReadingSelectionViewController::needSize() { return CGSizeMake(finalWidth_, allViewFinalHeight()); }

CGSize ReadingSelectionViewController::maxSize() {
  double h = kTopRowHeight;
  if (expandDict_)
    h = QVLayoutBase::isPadIdiom() ? 324
                                   : std::floor(PhoneHeight() / 4) + kLineHeight + kTopRowHeight + kSecondRowHeight;
  return CGSizeMake(finalWidth_, std::ceil(h));
}

double ReadingSelectionViewController::allViewFinalHeight() {
  if (!expandDict_) return kTopRowHeight;
  const double cap = QVLayoutBase::isPadIdiom() ? 220 : std::floor(PhoneHeight() / 4);
  const double def = defScrollView_ ? defScrollView_->getMinHeight() : 0;
  return std::ceil(kSecondRowHeight + kTopRowHeight + kLineHeight + std::min(def, cap));
}

Ref<UIButton> ReadingSelectionViewController::addTopButton(const char* key, SEL action) {
  auto b = makeDefaultButton(L(key));
  b->setFrame(CGRectMake(0, 0, std::round(getTitleWidth(b)), kButtonHeight));
  b->addTarget_action_forControlEvents(self(), action, UIControlEventTouchUpInside);
  return b;
}

void ReadingSelectionViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  backgroundView()->setBackgroundColor(QVResourceObjects::shareObject()->generalMenuBackGroundColor());
  btnSpacing_ = 20;
  auto ds = datasource_.lock();
  expandDict_ = ds && ds->autoShowDict() && forceShowDict_;
  digestColorIndex_ = digestModel_ ? digestModel_->digestColorIndex() : -1;
  enableCorrection_ = ds && ds->enableCorrection();
  topBtnsAllWidth_ = 0;
  finalWidth_ = maxWidth();
  view()->setFrame(CGRectMake(0, 0, finalWidth_, 1000));
  // The popover resizes the menu with its panel.
  view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  createMoreDictViews();

  scrollBtnsShadow_ = UIView::alloc()->initWithFrame(CGRectMake(15, 10, finalWidth_ - 30, kButtonHeight));
  scrollBtnsShadow_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  scrollBtnsShadow_->setClipsToBounds(true);
  view()->addSubview(scrollBtnsShadow_);
  scrollBtns_ = UIScrollView::alloc()->initWithFrame(scrollBtnsShadow_->bounds());
  scrollBtns_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  scrollBtns_->setShowsHorizontalScrollIndicator(false);
  scrollBtns_->setDelegate(std::static_pointer_cast<UIScrollViewDelegate>(me()));
  scrollBtnsShadow_->addSubview(scrollBtns_);
  expandColor_ = false;

  auto copy = addTopButton("STRING_READING_COPY", SEL("didCopyAction:"));
  btnDefine_ = addTopButton("STRING_READING_DEFINE", SEL("didDictAction:"));
  btnDefine_->setSelected(expandDict_);
  std::vector<Ref<UIButton>> fixed = {copy, btnDefine_};
  if (enableCorrection_) fixed.push_back(addTopButton("STRING_READING_CORRECT", SEL("didCorrectionAction:")));
  for (const auto& b : fixed) {
    scrollBtns_->addSubview(b);
    btnArrays_->addObject(b);
  }
  btnShare_ = createShareView_isLast(0, true);
  scrollBtns_->addSubview(btnShare_);
  btnArrays_->addObject(btnShare_);

  updateDigestButtons(ds && ds->existDigest(digestModel_));
  auto tap = UITapGestureRecognizer::alloc()->initWithTarget_action(self(), SEL("onTapScrollView:"));
  tap->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(me()));
  scrollBtns_->addGestureRecognizer(tap);

  const double arrow = ArrowWidth();
  gotoLeft_ = UIButton::buttonWithType(UIButtonTypeCustom);
  gotoLeft_->setFrame(CGRectMake(0, 0, arrow, kTopRowHeight));
  gotoLeft_->setImage_forState(QVResourceObjects::imageForName("v3_reading_selection_goto_left"_ns),
                               UIControlStateNormal);
  gotoLeft_->setHidden(true);
  gotoLeft_->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin);
  gotoLeft_->addTarget_action_forControlEvents(self(), SEL("didLeftAction:"), UIControlEventTouchUpInside);
  view()->addSubview(gotoLeft_);
  gotoRight_ = UIButton::buttonWithType(UIButtonTypeCustom);
  gotoRight_->setFrame(CGRectMake(view()->bounds().size.width - arrow, 0, arrow, kTopRowHeight));
  gotoRight_->setImage_forState(QVResourceObjects::imageForName("v3_reading_selection_goto_right"_ns),
                                UIControlStateNormal);
  gotoRight_->setHidden(true);
  gotoRight_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  gotoRight_->addTarget_action_forControlEvents(self(), SEL("didRightAction:"), UIControlEventTouchUpInside);
  view()->addSubview(gotoRight_);

  view()->setFrame(CGRectMake(0, 0, finalWidth_, 1000));
  createDefViews();
  CGSize need = needSize();
  view()->setFrame(CGRectMake(0, 0, need.width, need.height));
  setAreaShown(expandDict_);
  separateLine_->setAlpha(expandDict_ ? 1 : 0);
  moreBtnsView_->setAlpha(expandDict_ ? 1 : 0);
  defContainerView_->setAlpha(expandDict_ ? 1 : 0);
  if (expandDict_) {
    CGRect f = defContainerView_->frame();
    f.size.height = std::max(0.0, moreBtnsView_->frame().origin.y - f.origin.y);
    defContainerView_->setFrame(f);
  }

  scrollBtns_->setContentSize(CGSizeMake(topBtnsContentWidth(), kButtonHeight));
  adjustBtnsFrame();
  updateTurnPageButton(nullptr);
  currentShowTag_ = 0;
}

void ReadingSelectionViewController::setAreaShown(bool shown) {
  separateLine_->setHidden(!shown);
  moreBtnsView_->setHidden(!shown);
  defContainerView_->setHidden(!shown);
}

Ref<UIButton> ReadingSelectionViewController::createShareView_isLast(double x, bool) {
  auto b = addTopButton("STRING_READING_SHARE", SEL("didShareAction:"));
  CGRect f = b->frame();
  f.origin.x = x;
  b->setFrame(f);
  return b;
}

Ref<UIImage> ReadingSelectionViewController::getDigestIconByColor(const Ref<UIColor>& color) {
  auto icon = QVResourceObjects::imageForName("v3_reading_selection_toline"_ns);
  if (!icon || !color) return icon;
  const CGSize s = icon->size();
  UIGraphicsBeginImageContextWithOptions(s, false, icon->scale());
  const CGRect r = CGRectMake(0, 0, s.width, s.height);
  icon->drawInRect(r);
  color->setFill();
  UIRectFillUsingBlendMode(r, kCGBlendModeSourceIn);
  auto tinted = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return tinted ? tinted : icon;
}

void ReadingSelectionViewController::updateDigestButtons(bool exists) {
  auto front = [&](const Ref<UIButton>& b) {
    btnArrays_->insertObject_atIndex(b, 0);
    scrollBtns_->insertSubview_atIndex(b, 0);
  };
  if (exists) {
    front(addTopButton("STRING_READING_DELETE", SEL("didDeleteAction:")));
    btnArrays_->removeObject(btnShare_);
    front(btnShare_);
    front(addTopButton("STRING_READING_NOTE", SEL("didNoteAction:")));
    if (ColorInRange(digestColorIndex_) && digestModel_) digestModel_->setLineColor(ColorAt(digestColorIndex_));
    auto res = QVResourceObjects::shareObject();
    for (int64_t i = ColorCount() - 1; i >= 0; --i) {
      auto b = UIButton::buttonWithType(UIButtonTypeCustom);
      b->setFrame(CGRectMake(0, 0, kButtonHeight, kButtonHeight));
      b->setImage_forState(res->buttonImageForDigest_andState(ColorAt(i), 0), UIControlStateNormal);
      b->setImage_forState(res->buttonImageForDigest_andState(ColorAt(i), 4), UIControlStateSelected);
      b->setBackgroundImage_forState(QVResourceObjects::imageForName("v3_color_circle"_ns), UIControlStateSelected);
      b->addTarget_action_forControlEvents(self(), SEL("didColorAction:"), UIControlEventTouchUpInside);
      btnColors_->insertObject_atIndex(b, 0);
      scrollBtns_->insertSubview_atIndex(b, 0);
    }
  } else {
    auto settings = AccountManager::sharedManager() ? AccountManager::sharedManager()->userSetting() : nullptr;
    const int64_t index = settings ? settings->digestColorIndex() : -1;
    Ref<UIColor> color = ColorInRange(index) ? ColorAt(index) : nullptr;
    if (color && digestModel_) digestModel_->setLineColor(color);
    auto b = makeDefaultButton(L("STRING_READING_HIGHLIGHT"));
    auto icon = getDigestIconByColor(color);
    b->setImage_forState(icon, UIControlStateNormal);
    b->setImage_forState(icon, UIControlStateHighlighted);
    b->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    b->setTitleEdgeInsets(UIEdgeInsetsMake(0, 5, 0, 0));
    const double iconWidth = icon ? icon->size().width : 0;
    b->setFrame(CGRectMake(0, 0, std::round(getTitleWidth(b) + iconWidth) + 5, kButtonHeight));
    b->addTarget_action_forControlEvents(self(), SEL("didAddDigest:"), UIControlEventTouchUpInside);
    btnHighlight_ = b;
    front(b);
  }
  topBtnsAllWidth_ = allNeedWidth_ = getTopBtnAllWidth();
  if (expandDict_) allNeedWidth_ = std::max(allNeedWidth_, bottomBtnsAllWidth_);
  finalWidth_ = std::min(maxWidth(), allNeedWidth_);
}

// ------------------------------------------------------------ widths

double ReadingSelectionViewController::getTopBtnAllWidth() {
  const NSUInteger c = btnColors_->count();
  const NSUInteger o = btnArrays_->count();
  double w = 30;
  if (c > 0) {
    w = 64 + 12.0 * static_cast<double>(c - 1);
    if (o > 0) w += btnSpacing_;
  }
  if (o > 0) {
    for (NSUInteger i = 0; i < o; ++i) w += ButtonAt(btnArrays_, i)->frame().size.width + btnSpacing_;
    w -= btnSpacing_;
  }
  return std::ceil(w);
}

bool ReadingSelectionViewController::showAllBtns() const { return allNeedWidth_ <= maxWidth(); }

double ReadingSelectionViewController::topBtnsContentWidth() const {
  return showAllBtns() ? allNeedWidth_ - 30 : allNeedWidth_ - 15;
}

double ReadingSelectionViewController::getFirstScreenWidth() {
  const double w = view()->bounds().size.width;
  return (expandColor_ || maxTag_ == 0) ? w - 30 : w - ArrowWidth() - 15;
}

// ------------------------------------------------------------ layout

void ReadingSelectionViewController::layoutColorBtns() {
  double x = showAllBtns() ? 0 : 5;
  for (NSUInteger i = 0; i < btnColors_->count(); ++i) {
    auto b = ButtonAt(btnColors_, i);
    CGRect f = b->frame();
    f.origin.x = x;
    b->setFrame(f);
    x += expandColor_ ? kButtonHeight + btnSpacing_ : 12;
  }
}

void ReadingSelectionViewController::layoutOtherBtns() {
  double x = showAllBtns() ? 0 : 5;
  if (btnColors_->count() > 0) x = CGRectGetMaxX(ButtonAt(btnColors_, btnColors_->count() - 1)->frame()) + btnSpacing_;
  for (NSUInteger i = 0; i < btnArrays_->count(); ++i) {
    auto b = ButtonAt(btnArrays_, i);
    CGRect f = b->frame();
    f.origin.x = x;
    b->setFrame(f);
    x = CGRectGetMaxX(f) + btnSpacing_;
  }
}

void ReadingSelectionViewController::resetBtnsTag() {
  if (expandColor_ || showAllBtns()) return;
  const double w = view()->bounds().size.width;
  const double arrow = ArrowWidth();
  // A page holds the buttons that show whole in its row: the first row runs
  // from the left margin (15) to the right arrow, a later one between the
  // arrows from its first button on (as the page turn shows it).
  const double later = w - 2 * arrow;
  double limit = w - arrow - 15;
  int64_t page = 0;
  for (const auto& list : {btnColors_, btnArrays_})
    for (NSUInteger i = 0; i < list->count(); ++i) {
      auto b = ButtonAt(list, i);
      const CGRect f = b->frame();
      if (CGRectGetMaxX(f) > limit) {
        ++page;
        limit = f.origin.x + later;
      }
      b->setTag(page);
    }
  maxTag_ = page;
}

void ReadingSelectionViewController::adjustScrollViewFrame(CGRect frame) {
  scrollBtnsShadow_->setFrame(frame);
  if (!showAllBtns()) UIView_QVExtend::gradientMaskLeftRight(scrollBtnsShadow_, 5);
}

void ReadingSelectionViewController::adjustBtnsFrame() {
  layoutColorBtns();
  layoutOtherBtns();
  resetBtnsTag();
  CGRect row = scrollBtnsShadow_->frame();
  adjustScrollViewFrame(CGRectMake(row.origin.x, row.origin.y, getFirstScreenWidth(), row.size.height));
}

// ------------------------------------------------------------ paging

bool ReadingSelectionViewController::rightBtnHidden() {
  if (expandColor_) return true;
  const double rowWidth = scrollBtnsShadow_->frame().size.width;
  double end = rowWidth + currentContentOffsetX_;
  if (currentContentOffsetX_ + ArrowWidth() > rowWidth) end += 5;
  return end >= scrollBtns_->contentSize().width;
}

void ReadingSelectionViewController::turnPageRight_completion(bool right, std::function<void()> completion) {
  currentShowTag_ = right ? std::min(currentShowTag_ + 1, maxTag_) : std::max<int64_t>(currentShowTag_ - 1, 0);
  updateTurnPageButton(std::move(completion));
}

void ReadingSelectionViewController::updateTurnPageButton(std::function<void()> completion) {
  const double contentWidth = scrollBtns_->contentSize().width;
  if (scrollBtns_->bounds().size.width >= contentWidth) return;
  double offset = contentWidth;
  bool found = false;
  for (const auto& list : {btnColors_, btnArrays_})
    for (NSUInteger i = 0; i < list->count(); ++i) {
      auto b = ButtonAt(list, i);
      if (b->tag() != currentShowTag_) continue;
      offset = found ? std::min(offset, b->frame().origin.x) : b->frame().origin.x;
      found = true;
    }
  if (offset == 5) offset = 0;
  currentContentOffsetX_ = offset;
  auto weak = Weak<ReadingSelectionViewController>(me());
  UIView::animateWithDuration_animations(0.2, [weak, offset, completion] {
    auto m = weak.lock();
    if (!m) return;
    const double arrow = ArrowWidth();
    const bool rightHidden = m->rightBtnHidden();
    m->gotoLeft_->setHidden(offset == 0);
    m->gotoRight_->setHidden(rightHidden);
    const double left = offset == 0 ? 15 : arrow;
    const double rightMargin = offset == 0 ? (rightHidden ? 15 : arrow) : (rightHidden ? 20 : arrow);
    CGRect row = m->scrollBtnsShadow_->frame();
    row = CGRectMake(left, row.origin.y, m->view()->bounds().size.width - left - rightMargin, row.size.height);
    m->scrollBtnsShadow_->setFrame(row);
    const double maxOffset = std::max(0.0, m->scrollBtns_->contentSize().width - row.size.width);
    m->scrollBtns_->setContentOffset(CGPointMake(std::clamp(offset, 0.0, maxOffset), 0));
    if (completion) completion();
  });
}

void ReadingSelectionViewController::scrollViewWillEndDragging_withVelocity_targetContentOffset(
    const Ref<UIScrollView>&, CGPoint, CGPoint* target) {
  if (!target || target->x == currentContentOffsetX_) return;
  auto weak = Weak<ReadingSelectionViewController>(me());
  turnPageRight_completion(currentContentOffsetX_ < target->x, [weak, target] {
    if (auto m = weak.lock()) *target = m->scrollBtns_->contentOffset();
  });
}

void ReadingSelectionViewController::didLeftAction(const id&) { turnPageRight_completion(false, nullptr); }
void ReadingSelectionViewController::didRightAction(const id&) { turnPageRight_completion(true, nullptr); }

// ------------------------------------------------------------ colours

void ReadingSelectionViewController::setExpandColor(bool flag) {
  expandColor_ = flag;
  if (!flag && ColorInRange(digestColorIndex_) && digestColorIndex_ < static_cast<int64_t>(btnColors_->count()))
    ButtonAt(btnColors_, digestColorIndex_)->setSelected(false);
  auto weak = Weak<ReadingSelectionViewController>(me());
  UIView::animateWithDuration_animations_completion(
      0.2,
      [weak, flag] {
        auto m = weak.lock();
        if (!m) return;
        m->adjustBtnsFrame();
        m->scrollBtns_->setScrollEnabled(!flag);
        m->gotoRight_->setHidden(m->rightBtnHidden());
        for (NSUInteger i = 0; i < m->btnArrays_->count(); ++i) ButtonAt(m->btnArrays_, i)->setEnabled(!flag);
      },
      [weak, flag](bool) {
        auto m = weak.lock();
        if (!m || !flag || !m->expandColor_) return;
        if (m->digestColorIndex_ >= 0 && m->digestColorIndex_ < static_cast<int64_t>(m->btnColors_->count()))
          ButtonAt(m->btnColors_, m->digestColorIndex_)->setSelected(true);
      });
}

void ReadingSelectionViewController::didColorAction(const id& sender) {
  if (!expandColor_) {
    setExpandColor(true);
    return;
  }
  int64_t index = -1;
  for (NSUInteger i = 0; i < btnColors_->count(); ++i) {
    auto b = ButtonAt(btnColors_, i);
    const bool hit = b == sender;
    b->setSelected(hit);
    if (hit) index = static_cast<int64_t>(i);
  }
  if (index < 0) return;
  digestColorIndex_ = index;
  gotoRight_->setHidden(rightBtnHidden());
  if (auto d = delegate_.lock()) d->selectionDigestColorChanged_digestModel(index, digestModel_);
}

bool ReadingSelectionViewController::gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>&,
                                                                          const Ref<UITouch>& touch) {
  auto button = touch ? as<UIButton>(touch->view()) : nullptr;
  return !(button && button->isEnabled());
}

void ReadingSelectionViewController::onTapScrollView(const id&) {
  if (expandColor_) setExpandColor(false);
}

// ------------------------------------------------------------ actions

void ReadingSelectionViewController::didAddDigest(const id&) {
  if (btnHighlight_) {
    btnArrays_->removeObject(btnHighlight_);
    btnHighlight_->removeFromSuperview();
    btnHighlight_ = nullptr;
  }
  updateDigestButtons(true);
  layoutColorBtns();
  layoutOtherBtns();
  if (defScrollView_) defScrollView_->refreshContentByWidth(finalWidth_);
  auto d = delegate_.lock();
  if (!d) return;
  auto weak = Weak<ReadingSelectionViewController>(me());
  d->readingSelectionViewController_addDigest_animations(me(), digestModel_, [weak] {
    auto m = weak.lock();
    if (!m) return;
    m->scrollBtns_->setContentSize(CGSizeMake(m->topBtnsContentWidth(), kButtonHeight));
    m->resetBtnsTag();
    CGRect row = m->scrollBtnsShadow_->frame();
    row.size.width = m->getFirstScreenWidth();
    m->scrollBtnsShadow_->setFrame(row);
    m->updateTurnPageButton(nullptr);
    m->currentShowTag_ = 0;
    if (m->defScrollView_) {
      m->defScrollView_->setContentSize(CGSizeMake(m->finalWidth_, m->defScrollView_->getMinHeight()));
      m->defScrollView_->setContentOffset(CGPointZero);
      UIView_QVExtend::gradientMaskTopBottom(m->defContainerView_, 5);
    }
  });
}

void ReadingSelectionViewController::didNoteAction(const id&) {
  const bool hasNote = digestModel_ && digestModel_->notes() && digestModel_->notes()->length() > 0;
  if (auto d = delegate_.lock()) d->selectionNote_digestModel(hasNote, digestModel_);
}
void ReadingSelectionViewController::didShareAction(const id&) {
  if (auto d = delegate_.lock()) d->selectionShare(digestModel_);
}
void ReadingSelectionViewController::didDeleteAction(const id&) {
  if (auto d = delegate_.lock()) d->selectionRemoveDigestOrNote(digestModel_);
}
void ReadingSelectionViewController::didCopyAction(const id&) {
  if (auto d = delegate_.lock()) d->selectionCopy(digestModel_);
}
void ReadingSelectionViewController::didCorrectionAction(const id&) {
  if (auto d = delegate_.lock()) d->selectionCorrection(digestModel_);
}
void ReadingSelectionViewController::didSystemDictAction(const id&) {
  if (auto d = delegate_.lock()) d->selectionSearchInEmbededDict(digestModel_);
}
void ReadingSelectionViewController::didBakeAction(const id&) {
  if (auto d = delegate_.lock()) d->selectionSearchInOnlineWiki(digestModel_);
}
void ReadingSelectionViewController::didSearchAction(const id&) {
  if (auto d = delegate_.lock()) d->selectionSearch(digestModel_);
}
void ReadingSelectionViewController::dictSetting(const Ref<QVDictScrollView>&) {
  if (auto d = delegate_.lock()) d->gotoDictSetting(me());
}

// ------------------------------------------------------------ definition area

void ReadingSelectionViewController::createMoreDictViews() {
  if (moreBtnsView_) return;
  const double p = QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(5, 8, 10, 10);
  const double fontSize = QVDictScrollView::dictFontSize();
  const CGRect bounds = view()->bounds();
  moreBtnsView_ = UIView::alloc()->initWithFrame(CGRectMake(0, bounds.size.height - kSecondRowHeight, 0,
                                                            kSecondRowHeight));
  struct Item {
    const char* key;
    SEL action;
    double pad;
    bool left;
  };
  const Item items[] = {{"STRING_DICT_MORE_ON_IOS", SEL("didSystemDictAction:"), p, true},
                        {"STRING_DICT_MORE_ON_WIKI", SEL("didBakeAction:"), 2 * p, false},
                        {"STRING_READING_SEARCH", SEL("didSearchAction:"), 2 * p, false}};
  double x = 15;
  double lastRight = 0;
  for (size_t i = 0; i < 3; ++i) {
    auto b = makeDefaultMoreButton(L(items[i].key));
    const double w = items[i].pad + std::round(getTitleWidth(b));
    b->setFrame(CGRectMake(x, 5, w, kButtonHeight));
    if (items[i].left) b->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    b->addTarget_action_forControlEvents(self(), items[i].action, UIControlEventTouchUpInside);
    moreBtnsView_->addSubview(b);
    lastRight = CGRectGetMaxX(b->frame());
    x = lastRight;
    if (i < 2) {
      auto sep = UIView::alloc()->initWithFrame(
          CGRectMake(lastRight, std::round((kButtonHeight - fontSize) / 2) + 5, 1, fontSize));
      sep->setBackgroundColor(UIColor::whiteColor());
      moreBtnsView_->addSubview(sep);
      x = lastRight + 1;
    }
  }
  bottomBtnsAllWidth_ = std::ceil(lastRight + p);
  moreBtnsView_->setFrame(CGRectMake(0, bounds.size.height - kSecondRowHeight, bottomBtnsAllWidth_, kSecondRowHeight));
  moreBtnsView_->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin);
  view()->addSubview(moreBtnsView_);
}

void ReadingSelectionViewController::createDefViews() {
  if (defContainerView_) return;
  const CGRect b = view()->bounds();
  separateLine_ = UIView::alloc()->initWithFrame(CGRectMake(0, kTopRowHeight, b.size.width, kLineHeight));
  separateLine_->setBackgroundColor(UIColor::colorWithWhite_alpha(1, 0.15));
  separateLine_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  view()->addSubview(separateLine_);
  const double top = kTopRowHeight + kLineHeight;
  defContainerView_ = UIView::alloc()->initWithFrame(
      CGRectMake(0, top, b.size.width, b.size.height - kSecondRowHeight - top));
  defContainerView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(defContainerView_);
  defScrollView_ = QVDictScrollView::alloc()->initWithFrame_datasource_delegate(
      defContainerView_->bounds(), CBPowerWord::defaultPowerWord(),
      std::static_pointer_cast<QVDictScrollViewDelegate>(me()));
  defScrollView_->setContentSize(CGSizeMake(b.size.width, defScrollView_->getMinHeight()));
  defScrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  defContainerView_->addSubview(defScrollView_);
  UIView_QVExtend::gradientMaskTopBottom(defContainerView_, 5);
}

void ReadingSelectionViewController::didDictAction(const id& sender) {
  expandDict_ = !expandDict_;
  allNeedWidth_ = expandDict_ ? std::max(topBtnsAllWidth_, bottomBtnsAllWidth_) : topBtnsAllWidth_;
  finalWidth_ = std::min(maxWidth(), allNeedWidth_);
  if (!isViewLoaded()) return;
  if (expandDict_) {
    defScrollView_->refreshContentByWidth(finalWidth_);
  } else {
    separateLine_->setAlpha(0);
    moreBtnsView_->setAlpha(0);
    defContainerView_->setAlpha(0);
  }
  auto d = delegate_.lock();
  if (!d) return;
  auto button = as<UIButton>(sender);
  auto weak = Weak<ReadingSelectionViewController>(me());
  d->readingSelectionViewController_selectionDictAction_expandDict_animations(
      me(), digestModel_, expandDict_, [weak, button] {
        auto m = weak.lock();
        if (!m) return;
        const bool open = m->expandDict_;
        if (button) button->setSelected(open);
        m->setAreaShown(open);
        if (!open) return;
        CGRect f = m->defContainerView_->frame();
        f.size.height = std::max(0.0, m->moreBtnsView_->frame().origin.y - f.origin.y);
        m->defContainerView_->setFrame(f);
        m->separateLine_->setAlpha(1);
        m->moreBtnsView_->setAlpha(1);
        m->defContainerView_->setAlpha(1);
        m->defScrollView_->setContentSize(CGSizeMake(m->finalWidth_, m->defScrollView_->getMinHeight()));
        m->defScrollView_->setContentOffset(CGPointZero);
        UIView_QVExtend::gradientMaskTopBottom(m->defContainerView_, 5);
        m->view()->bringSubviewToFront(m->moreBtnsView_);
      });
}

void ReadingSelectionViewController::didQuerywordFinished(const Ref<NSNotification>& notification) {
  auto info = notification ? notification->userInfo() : nullptr;
  auto word = info ? as<NSString>(info->objectForKey(kPowerWordWordNameKey)) : nullptr;
  auto content = digestModel_ ? digestModel_->content() : nullptr;
  if (!word || !content || word->length() == 0 || content->length() == 0) return;
  if (!NSString_QvExtend::isEqualToStringNoCase(word, content)) return;
  if (!defScrollView_) return;
  const double before = defScrollView_->getMinHeight();
  defScrollView_->refreshContent();
  const double after = defScrollView_->getMinHeight();
  if (QVLayoutBase::equalToZero(static_cast<float>(after - before))) return;
  auto d = delegate_.lock();
  if (!d) return;
  auto weak = Weak<ReadingSelectionViewController>(me());
  d->readingSelectionViewController_defHeightChangedWithAnimations(me(), [weak, after] {
    auto m = weak.lock();
    if (!m) return;
    m->defScrollView_->setContentSize(CGSizeMake(m->defScrollView_->contentSize().width, after));
    m->defScrollView_->setContentOffset(CGPointZero);
    UIView_QVExtend::gradientMaskTopBottom(m->defContainerView_, 5);
  });
}
