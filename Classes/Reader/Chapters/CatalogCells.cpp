#include "Classes/Reader/Chapters/Header/CatalogCells.h"

#include <algorithm>

#include <cmath>

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Reader/Chapters/Header/ChapterBaseView.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/UIKit/Header/UIScreen.h"

const char* const kCatalogListSelectedIndexPathChanged = "CatalogListSelectedIndexPathChanged";

namespace {

// The light sans face the catalog's text labels draw with.
constexpr char kCatalogTextFontFile[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

CGFloat CatalogFontSize() { return QVLayoutBase::getValuebyIPhone_iPad(14, 18); }

// One measuring label for all rows; made again when the device class (and
// so the font size) changed.
CGFloat MeasureTitle(const Ref<NSString>& text, CGFloat width) {
  static Ref<UILabel> label;
  static CGFloat size = 0;
  if (!label || size != CatalogFontSize()) {
    size = CatalogFontSize();
    label = UILabel::alloc()->initWithFrame(CGRectZero);
    label->setNumberOfLines(2);
    label->setFont(QVResourceObjects::createFontNamedFzlthWithSize(size));
  }
  label->setText(text ? text : ""_ns);
  return label->textRectForBounds_limitedToNumberOfLines(CGRectMake(0, 0, std::max<CGFloat>(width, 0), 1000), 0)
      .size.height;
}

Ref<NSAttributedString> TitleText(const Ref<NSString>& title, const Ref<UIColor>& color) {
  const CGFloat size = CatalogFontSize();
  auto style = NSMutableParagraphStyle::new_();
  style->setLineSpacing(0.2 * size);
  auto attrs = NSDictionary::of({{id(NSFontAttributeName), id(QVResourceObjects::createFontNamedFzlthWithSize(size))},
                                 {id(NSParagraphStyleAttributeName), id(style)},
                                 {id(NSForegroundColorAttributeName), id(color)}});
  return NSAttributedString::alloc()->initWithString_attributes(title, attrs);
}

Ref<UILabel> PageLabel(CGRect frame) {
  auto label = UILabel::alloc()->initWithFrame(frame);
  label->setFont(QVResourceObjects::createFontNamedHelveticaNeueLightWithSize(CatalogFontSize() - 2));
  label->setTextColor(QVResourceObjects::shareObject()->textColor());
  label->setAdjustsFontSizeToFitWidth(true);
  label->setTextAlignment(NSTextAlignmentRight);
  label->setBackgroundColor(UIColor::clearColor());
  return label;
}

}  // namespace

// ---- BasicCatalogCell

void BasicCatalogCell::initQVMultiFontLabel_fontSize_lineCount(const Ref<QVMultiFontLabel>& label, CGFloat fontSize,
                                                              uint64_t lineCount) {
  if (!label) return;
  auto r = label->textRenderer();
  r->setFontFilenameLatin(nsstr(kCatalogTextFontFile));
  r->setFontFilenameAsian(nsstr(kCatalogTextFontFile));
  r->setFontSize(fontSize);
  r->setLineGap(QVLayoutBase::getValuebyIPhone_iPad(1.2f, 1.4f));
  r->setParaSpacing(0);
  r->setTabStop(0);
  r->setFirstLineIndent(0);
  r->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0));
  r->setMargins(UIEdgeInsetsMake(1, 0, 1, 0));
  r->setPageWidth(label->frame().size.width);
  r->setMaxLineCount(lineCount);
}

Ref<BasicCatalogCell> BasicCatalogCell::initWithStyle_reuseIdentifier(UITableViewCellStyle style,
                                                                     const Ref<NSString>& identifier) {
  UITableViewCell::initWithStyle_reuseIdentifier(style, identifier);
  setBackgroundColor(UIColor::clearColor());
  const CGFloat hair = 1 / UIScreen::mainScreen()->scale();
  underLineView_ = UIView::alloc()->initWithFrame(CGRectMake(0, bounds().size.height - hair, bounds().size.width, hair));
  underLineView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  underLineView_->setBackgroundColor(QVResourceObjects::shareObject()->generalLineColorB());
  addSubview(underLineView_);
  return std::static_pointer_cast<BasicCatalogCell>(self());
}

void BasicCatalogCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const CGFloat hair = 1 / UIScreen::mainScreen()->scale();
  if (underLineView_)
    underLineView_->setFrame(CGRectMake(0, bounds().size.height - hair, bounds().size.width, hair));
}

// ---- LevelChapterCell

void LevelChapterCell::registerMethods(NSMethodTable& t) {
  t.add("didSelectedIndexPathChanged:", &LevelChapterCell::didSelectedIndexPathChanged);
}

UIEdgeInsets LevelChapterCell::chapterEdgeInsets_chapterType(int64_t depth, int64_t) {
  return UIEdgeInsetsMake(0, 32 + 20 * static_cast<CGFloat>(depth), 0, 50);
}

CGFloat LevelChapterCell::minHeightForWidth_withText_chapterDepth_chapterType(CGFloat width, const Ref<NSString>& text,
                                                                            int64_t depth, int64_t type) {
  auto in = chapterEdgeInsets_chapterType(depth, type);
  return std::ceil(MeasureTitle(text, width - in.left - in.right) + 30);
}

Ref<LevelChapterCell> LevelChapterCell::initWithFrame(CGRect frame) {
  UICollectionViewCell::initWithFrame(frame);
  const CGFloat W = frame.size.width, H = frame.size.height;
  auto res = QVResourceObjects::shareObject();
  chapterType_ = 0;
  chapterDepth_ = 0;
  lblPageNumber_ = PageLabel(CGRectMake(W - 40, 0, 40, H));
  lblPageNumber_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleHeight);
  addSubview(lblPageNumber_);
  titleColor_ = res->catalogMainColor();
  labelTitle_ = UILabel::alloc()->initWithFrame(bounds());
  labelTitle_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  labelTitle_->setBackgroundColor(UIColor::clearColor());
  labelTitle_->setNumberOfLines(2);
  labelTitle_->setTextColor(titleColor_);
  addSubview(labelTitle_);
  auto lock = QVResourceObjects::imageForName("v3_yuedu_lock"_ns);
  lockView_ = UIImageView::alloc()->initWithImage(lock);
  CGSize ls = lock ? lock->size() : CGSizeZero;
  lockView_->setFrame(CGRectMake(W - ls.width, std::round((H - ls.height) / 2), ls.width, ls.height));
  lockView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin |
                                 UIViewAutoresizingFlexibleBottomMargin);
  lockView_->setHidden(true);
  addSubview(lockView_);
  UIView_QVExtend::setBorderWithColor_style(self(), res->generalLineColorB(), 4);
  updateChapterFrame();
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      self(), "didSelectedIndexPathChanged:", nsstr(kCatalogListSelectedIndexPathChanged), nullptr);
  return std::static_pointer_cast<LevelChapterCell>(self());
}

void LevelChapterCell::setChapterType(int64_t type) {
  if (type == chapterType_) return;
  chapterType_ = type;
  lockView_->setHidden(!(type & kChapterTypeNeedBuy));
  titleColor_ = ChapterTitleColorForType(type);
  labelTitle_->setTextColor(titleColor_);
  // The title keeps its text in the new colour.
  if (labelTitle_->text()) setChapterName(labelTitle_->text());
  updateChapterFrame();
}

void LevelChapterCell::setChapterDepth(int64_t depth) {
  if (depth == chapterDepth_) return;
  chapterDepth_ = depth;
  updateChapterFrame();
}

void LevelChapterCell::updateChapterFrame() {
  CGRect r = UIEdgeInsetsInsetRect(bounds(), chapterEdgeInsets_chapterType(chapterDepth_, chapterType_));
  r.size.width = std::max<CGFloat>(0, r.size.width);
  r.size.height = std::max<CGFloat>(0, r.size.height);
  labelTitle_->setFrame(r);
}

// A cell is made and filled before the collection gives it its frame: the
// title is placed from the bounds at each layout, not once from a zero frame.
void LevelChapterCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  updateChapterFrame();
}

void LevelChapterCell::updatePageNumber(const Ref<NSString>& text) {
  bool none = chapterType_ & (kChapterTypeDisabled | kChapterTypeNeedBuy);
  lblPageNumber_->setText(none ? ""_ns : text);
}

void LevelChapterCell::setChapterName(const Ref<NSString>& title) {
  if (!title) return;
  labelTitle_->setAttributedText(TitleText(title, titleColor_));
}

void LevelChapterCell::setSelected(bool selected) {
  setChapterType(selected ? (chapterType_ | kChapterTypeSelected) : (chapterType_ & ~kChapterTypeSelected));
  UICollectionViewCell::setSelected(selected);
}

void LevelChapterCell::didSelectedIndexPathChanged(const Ref<NSNotification>& note) {
  if (chapterType_ & kChapterTypeDisabled) return;
  auto info = note ? note->userInfo() : nullptr;
  auto chapter = info ? as<NSNumber>(info->objectForKey("chapterIndex"_ns)) : nullptr;
  setChapterType(chapter && chapter->longLongValue() == tag() ? int64_t{kChapterTypeSelected} : int64_t{0});
}

// ---- LevelChapterHeader

void LevelChapterHeader::registerMethods(NSMethodTable& t) {
  t.add("onCellClick", &LevelChapterHeader::onCellClick);
  t.add("onImageSelectedClick", &LevelChapterHeader::onImageSelectedClick);
  t.add("onNotifyCatalogPageNumberChange:", &LevelChapterHeader::onNotifyCatalogPageNumberChange);
  t.add("didSelectedIndexPathChanged:", &LevelChapterHeader::didSelectedIndexPathChanged);
}

CGFloat LevelChapterHeader::minHeightForWidth_withText(CGFloat width, const Ref<NSString>& text) {
  return std::ceil(MeasureTitle(text, width - 24 - 8 - 40) + 30);
}

Ref<LevelChapterHeader> LevelChapterHeader::initWithFrame(CGRect frame) {
  UICollectionReusableView::initWithFrame(frame);
  const CGFloat W = frame.size.width, H = frame.size.height;
  auto res = QVResourceObjects::shareObject();
  cellStatus_ = 0;
  textStatus_ = 0;
  section_ = -1;
  setBackgroundColor(UIColor::clearColor());
  btnArrow_ = UIButton::buttonWithType(UIButtonTypeCustom);
  btnArrow_->setFrame(CGRectMake(0, 0, 24, H));
  btnArrow_->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleHeight);
  auto dot = QVResourceObjects::imageForName("v3_yuedu_circle"_ns);
  btnArrow_->setImage_forState(dot, UIControlStateNormal);
  btnArrow_->setImage_forState(dot, UIControlStateSelected);
  btnArrow_->addTarget_action_forControlEvents(self(), "onImageSelectedClick", UIControlEventTouchUpInside);
  addSubview(btnArrow_);
  titleContainer_ = UIControl::alloc()->initWithFrame(CGRectMake(32, 0, W - 32, H));
  titleContainer_->setBackgroundColor(UIColor::clearColor());
  titleContainer_->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
  titleContainer_->addTarget_action_forControlEvents(self(), "onCellClick", UIControlEventTouchUpInside);
  addSubview(titleContainer_);
  const CGFloat CW = W - 32, CH = H;
  lblPageNumber_ = PageLabel(CGRectMake(CW - 40, 0, 40, CH - 1));
  lblPageNumber_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleHeight);
  lblPageNumber_->setAdjustsFontSizeToFitWidth(false);
  titleContainer_->addSubview(lblPageNumber_);
  titleColor_ = res->catalogMainColor();
  labelTitle_ = UILabel::alloc()->initWithFrame(CGRectMake(0, 0, CW - 40, CH - 1));
  labelTitle_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  labelTitle_->setBackgroundColor(UIColor::clearColor());
  labelTitle_->setNumberOfLines(2);
  labelTitle_->setTextColor(titleColor_);
  titleContainer_->addSubview(labelTitle_);
  UIView_QVExtend::setBorderWithColor_style(self(), res->generalLineColorB(), 4);
  auto center = NSNotificationCenter::defaultCenter();
  center->addObserver_selector_name_object(self(), "didSelectedIndexPathChanged:",
                                           nsstr(kCatalogListSelectedIndexPathChanged), nullptr);
  center->addObserver_selector_name_object(self(), "onNotifyCatalogPageNumberChange:",
                                           nsstr(kCatalogListModelPageNumberNotReady), nullptr);
  center->addObserver_selector_name_object(self(), "onNotifyCatalogPageNumberChange:",
                                           nsstr(kCatalogListModelPageNumberReady), nullptr);
  return std::static_pointer_cast<LevelChapterHeader>(self());
}

void LevelChapterHeader::layoutSubviews() {
  UICollectionReusableView::layoutSubviews();
  // Placed from the bounds: a header is made before it has its frame, and
  // from a zero frame the title and page number would end up off its left.
  const CGSize s = bounds().size;
  const CGFloat CW = std::max<CGFloat>(0, s.width - 32), CH = s.height;
  titleContainer_->setFrame(CGRectMake(32, 0, CW, CH));
  lblPageNumber_->setFrame(CGRectMake(CW - 40, 0, 40, std::max<CGFloat>(0, CH - 1)));
  labelTitle_->setFrame(CGRectMake(0, 0, std::max<CGFloat>(0, CW - 40), std::max<CGFloat>(0, CH - 1)));
}

void LevelChapterHeader::setCellStatus(int32_t status) {
  if (status == cellStatus_) return;
  cellStatus_ = status;
  if (status != kNoChildren) {
    btnArrow_->setImage_forState(QVResourceObjects::imageForName("v3_yuedu_expand_close"_ns), UIControlStateNormal);
    btnArrow_->setImage_forState(QVResourceObjects::imageForName("v3_yuedu_expand_open"_ns), UIControlStateSelected);
  } else {
    auto dot = QVResourceObjects::imageForName("v3_yuedu_circle"_ns);
    btnArrow_->setImage_forState(dot, UIControlStateNormal);
    btnArrow_->setImage_forState(dot, UIControlStateSelected);
  }
  btnArrow_->setSelected(status == kExpanded);
}

void LevelChapterHeader::setTextStatus(int32_t status) {
  if (status == textStatus_) return;
  textStatus_ = status;
  auto res = QVResourceObjects::shareObject();
  titleColor_ = status == kTextDisabled   ? res->catalogDisableColor()
                : status == kTextSelected ? res->catalogSelectedColor()
                                          : res->catalogMainColor();
  labelTitle_->setTextColor(titleColor_);
  if (labelTitle_->text()) setChapterName(labelTitle_->text());
}

void LevelChapterHeader::onCellClick() {
  if (auto d = delegate_.lock()) d->didCellClicked(std::static_pointer_cast<LevelChapterHeader>(self()));
}

void LevelChapterHeader::onImageSelectedClick() {
  auto d = delegate_.lock();
  if (!d) return;
  auto me = std::static_pointer_cast<LevelChapterHeader>(self());
  if (cellStatus_ != kNoChildren) {
    d->didExpandClicked(me);
  } else {
    d->didCellClicked(me);
  }
}

void LevelChapterHeader::setChapterName(const Ref<NSString>& title) {
  if (!title) return;
  labelTitle_->setAttributedText(TitleText(title, titleColor_));
}

void LevelChapterHeader::updatePageNumber(const Ref<NSString>& text) { lblPageNumber_->setText(text); }

void LevelChapterHeader::onNotifyCatalogPageNumberChange(const Ref<NSNotification>& note) {
  auto model = note ? as<ReadingChapterModel>(note->object()) : nullptr;
  if (!model) return;
  lblPageNumber_->setText(model->pageNumberStringByChapterIndex(tag()));
}

void LevelChapterHeader::didSelectedIndexPathChanged(const Ref<NSNotification>& note) {
  if (textStatus_ == kTextDisabled) return;
  auto info = note ? note->userInfo() : nullptr;
  auto chapter = info ? as<NSNumber>(info->objectForKey("chapterIndex"_ns)) : nullptr;
  auto section = info ? as<NSNumber>(info->objectForKey("section"_ns)) : nullptr;
  auto expand = info ? as<NSNumber>(info->objectForKey("expand"_ns)) : nullptr;
  bool selected = (chapter && chapter->longLongValue() == tag()) ||
                  (section && section->longLongValue() == section_ && !(expand && expand->boolValue()));
  setTextStatus(selected ? kTextSelected : kTextNormal);
}
