#include "Classes/Fiction/Header/ReadingFictionSelectViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Fiction/Header/ReadingFictionModel.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSIndexSet.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

constexpr NSUInteger kSection = 100;

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
CGFloat fontSize() { return QVLayoutBase::getValuebyIPhone6plus_other(16, 14); }
Ref<UIFont> font(CGFloat size) { return QVResourceObjects::createFontNamedFzlthWithSize(size); }
Ref<UIColor> grey232() { return UIColor::colorWithWhite_alpha(232 / 255.0, 1); }
bool flag(const Ref<NSDictionary>& d, const char* key) {
  auto n = d ? as<NSNumber>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
  return n && n->boolValue();
}
void setFlag(const Ref<NSMutableDictionary>& d, const char* key, bool v) {
  d->setObject_forKey(NSNumber::numberWithBool(v), NSString::fromUTF8(key));
}
Ref<UIImageView> checkBoxImage() {
  auto v = UIImageView::alloc()->initWithImage(UIImage::imageNamed("v3_checkbox_normal"_ns));
  v->setHighlightedImage(UIImage::imageNamed("v3_checkbox_selected"_ns));
  return v;
}
CGFloat checkBoxWidth() {
  auto i = UIImage::imageNamed("v3_checkbox_normal"_ns);
  return i ? i->size().width : 18;
}

}  // namespace

// ------------------------------------------------------------- section header

void ReadingFictionSelectChapterSectionCell::registerMethods(NSMethodTable& t) {
  t.add("onTitleClicked:", &ReadingFictionSelectChapterSectionCell::onTitleClicked);
  t.add("onCheckBoxClicked:", &ReadingFictionSelectChapterSectionCell::onCheckBoxClicked);
}

Ref<ReadingFictionSelectChapterSectionCell> ReadingFictionSelectChapterSectionCell::initWithReuseIdentifier_withFrame(
    const Ref<NSString>& identifier, CGRect frame) {
  if (!UITableViewHeaderFooterView::initWithReuseIdentifier(identifier)) return nullptr;
  setFrame(frame);
  contentView()->setBackgroundColor(UIColor::whiteColor());
  auto res = QVResourceObjects::shareObject();
  titleContainer_ = UIControl::alloc()->initWithFrame(CGRectZero);
  titleContainer_->addTarget_action_forControlEvents(self(), SEL("onTitleClicked:"), UIControlEventTouchUpInside);
  line_ = UIView::alloc()->initWithFrame(CGRectZero);
  line_->setBackgroundColor(res->generalLineColorB());
  titleContainer_->addSubview(line_);
  imageArrow_ = UIImageView::alloc()->initWithImage(UIImage::imageNamed("v3_arrow_up"_ns));
  imageArrow_->setHighlightedImage(UIImage::imageNamed("v3_arrow_down"_ns));
  titleContainer_->addSubview(imageArrow_);
  labelTitle_ = UILabel::alloc()->initWithFrame(CGRectZero);
  labelTitle_->setFont(font(fontSize()));
  labelTitle_->setTextColor(res->generalColorB());
  titleContainer_->addSubview(labelTitle_);
  contentView()->addSubview(titleContainer_);
  checkBox_ = UIControl::alloc()->initWithFrame(CGRectZero);
  checkBox_->addTarget_action_forControlEvents(self(), SEL("onCheckBoxClicked:"), UIControlEventTouchUpInside);
  imageSelected_ = checkBoxImage();
  checkBox_->addSubview(imageSelected_);
  contentView()->addSubview(checkBox_);
  return std::static_pointer_cast<ReadingFictionSelectChapterSectionCell>(self());
}

void ReadingFictionSelectChapterSectionCell::layoutSubviews() {
  UITableViewHeaderFooterView::layoutSubviews();
  const CGSize s = bounds().size;
  const CGFloat box = checkBoxWidth() + 30;
  const CGFloat right = checkBox_->isHidden() ? s.width - 15 : s.width - box;
  checkBox_->setFrame(CGRectMake(s.width - box, 0, box, s.height));
  const CGSize img = imageSelected_->image() ? imageSelected_->image()->size() : CGSizeMake(18, 18);
  imageSelected_->setFrame(CGRectMake(15, std::floor((s.height - img.height) / 2), img.width, img.height));
  titleContainer_->setFrame(CGRectMake(15, 0, std::max<CGFloat>(0, right - 15), s.height));
  line_->setFrame(CGRectMake(0, s.height - 1, titleContainer_->frame().size.width, 1));
  const CGSize arrow = imageArrow_->image() ? imageArrow_->image()->size() : CGSizeMake(8, 13);
  imageArrow_->setFrame(CGRectMake(0, std::floor((s.height - arrow.height) / 2), arrow.width, arrow.height));
  labelTitle_->setFrame(CGRectMake(arrow.width + 15, 0, std::max<CGFloat>(0, titleContainer_->frame().size.width - arrow.width - 15),
                                   s.height));
}

void ReadingFictionSelectChapterSectionCell::onTitleClicked(const id&) {
  if (auto d = delegate_.lock()) d->didCellClicked(std::static_pointer_cast<ReadingFictionSelectChapterSectionCell>(self()));
}

void ReadingFictionSelectChapterSectionCell::onCheckBoxClicked(const id&) {
  auto d = delegate_.lock();
  if (d && d->respondsTo(&ReadingFictionSelectChapterSectionCellDelegate::didCheckBoxClicked))
    d->didCheckBoxClicked(std::static_pointer_cast<ReadingFictionSelectChapterSectionCell>(self()));
}

// ------------------------------------------------------------- chapter row

Ref<ReadingFictionSelectChapterCell> ReadingFictionSelectChapterCell::initWithStyle_reuseIdentifier(
    UITableViewCellStyle style, const Ref<NSString>& identifier) {
  if (!UITableViewCell::initWithStyle_reuseIdentifier(style, identifier)) return nullptr;
  setBackgroundColor(UIColor::clearColor());
  setSelectionStyle(UITableViewCellSelectionStyleNone);
  imageSelected_ = checkBoxImage();
  contentView()->addSubview(imageSelected_);
  titleContainer_ = UIView::alloc()->initWithFrame(CGRectZero);
  labelTitle_ = UILabel::alloc()->initWithFrame(CGRectZero);
  labelTitle_->setNumberOfLines(0);
  labelTitle_->setFont(font(fontSize()));
  labelTitle_->setTextColor(QVResourceObjects::shareObject()->generalColorB());
  titleContainer_->addSubview(labelTitle_);
  contentView()->addSubview(titleContainer_);
  return std::static_pointer_cast<ReadingFictionSelectChapterCell>(self());
}

void ReadingFictionSelectChapterCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const CGSize s = contentView()->bounds().size;
  const CGSize img = imageSelected_->image() ? imageSelected_->image()->size() : CGSizeMake(18, 18);
  imageSelected_->setFrame(CGRectMake(s.width - 15 - img.width, std::floor((s.height - img.height) / 2), img.width, img.height));
  const CGFloat containerW = std::max<CGFloat>(0, s.width - 15 - img.width - 15 - 15);
  titleContainer_->setFrame(CGRectMake(15, 0, containerW, s.height));
  auto arrow = UIImage::imageNamed("menubar_arrow_up"_ns);
  const CGFloat indent = (arrow ? arrow->size().width : 20) + 15;
  labelTitle_->setFrame(CGRectMake(indent, 18, std::max<CGFloat>(0, containerW - indent), std::max<CGFloat>(0, s.height - 36)));
}

void ReadingFictionSelectChapterCell::setChapterInfo(const Ref<NSMutableDictionary>& info) {
  chapterInfo_ = info;
  auto title = info ? info->objectForKeyAs<NSString>("title"_ns) : nullptr;
  auto style = NSMutableParagraphStyle::alloc()->init();
  style->setLineSpacing(0.6);
  auto text = NSMutableAttributedString::alloc()->initWithString(title ? title : ""_ns);
  const NSRange all = NSMakeRange(0, text->length());
  text->addAttribute_value_range(NSParagraphStyleAttributeName, style, all);
  text->addAttribute_value_range(NSFontAttributeName, labelTitle_->font(), all);
  text->addAttribute_value_range(NSForegroundColorAttributeName, labelTitle_->textColor(), all);
  labelTitle_->setAttributedText(text);
  setSelected_animated(false, false);
}

// The check box shows the entry, whatever the table's own selection is.
void ReadingFictionSelectChapterCell::setSelected_animated(bool, bool) {
  imageSelected_->setHidden(flag(chapterInfo_, "paid"));
  imageSelected_->setHighlighted(flag(chapterInfo_, "selected"));
}

CGFloat ReadingFictionSelectChapterCell::getMinHeight() {
  const CGFloat w = labelTitle_->frame().size.width;
  const CGSize fit = labelTitle_->sizeThatFits(CGSizeMake(w, 10000));
  return std::floor(std::min<CGFloat>(fit.height, 10000) + 36 + 1);
}

// ------------------------------------------------------------- screen

void ReadingFictionSelectViewController::registerMethods(NSMethodTable& t) {
  t.add("onSelectAllClicked:", &ReadingFictionSelectViewController::onSelectAllClicked);
  t.add("onBtnBuyClicked:", &ReadingFictionSelectViewController::onBtnBuyClicked);
}

Ref<ReadingFictionSelectViewController> ReadingFictionSelectViewController::init() {
  if (!QVViewController::init()) return nullptr;
  implements(&UITableViewDataSource::numberOfSectionsInTableView);
  implements(&UITableViewDelegate::tableView_willSelectRowAtIndexPath);
  implements(&UITableViewDelegate::tableView_heightForRowAtIndexPath);
  implements(&UITableViewDelegate::tableView_heightForHeaderInSection);
  implements(&UITableViewDelegate::tableView_viewForHeaderInSection);
  implements(&ReadingFictionSelectChapterSectionCellDelegate::didCheckBoxClicked);
  chapterInfos_ = NSMutableArray::array();
  sectionInfos_ = NSMutableArray::array();
  return me();
}

ReadingFictionSelectViewController::~ReadingFictionSelectViewController() {
  if (observer_) NSNotificationCenter::defaultCenter()->removeObserver(observer_);
  datasource_.reset();
  delegate_.reset();
}

bool ReadingFictionSelectViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation o) {
  return QVLayoutBase::isPadIdiom() || o == UIInterfaceOrientationPortrait;
}

void ReadingFictionSelectViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  userBalance_ = -1;
  auto root = view();
  // Built at the screen's size; the creator's frame then resizes the parts.
  if (root->bounds().size.width <= 0 || root->bounds().size.height <= 0) root->setFrame(UIScreen::mainScreen()->bounds());
  root->setBackgroundColor(UIColor::whiteColor());
  const CGSize size = root->bounds().size;
  const CGFloat f = fontSize();

  toolBar_ = QVCustomToolBar::alloc()->initWithFrame(CGRectMake(0, 0, size.width, 44));
  toolBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  toolBar_->makeToolbarWithStyle(16);
  toolBar_->makeDefaultToolBarShow_leftBtnStyle(QVCustomToolBar::kShowBackText | QVCustomToolBar::kShowTitle,
                                                QVCustomToolBar::kLeftClose);
  toolBar_->setTitle(L("READING_FICTION_SELECT_TITLE"));
  toolBar_->setDelegate(std::static_pointer_cast<QVCustomToolBarDelegate>(me()));
  btnAll_ = UIButton::buttonWithType(UIButtonTypeCustom);
  btnAll_->setFrame(CGRectMake(size.width - 15 - 80, 0, 80, 44));
  btnAll_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  btnAll_->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentRight);
  btnAll_->titleLabel()->setFont(font(f));
  btnAll_->setTitleColor_forState(toolBar_->titleLabel()->textColor(), UIControlStateNormal);
  btnAll_->addTarget_action_forControlEvents(self(), SEL("onSelectAllClicked:"), UIControlEventTouchUpInside);
  toolBar_->addSubview(btnAll_);
  root->addSubview(toolBar_);

  const CGFloat barH = (f + 4) + 15 + 15 + (2 * f + 10) + 10 + 40 + 15;
  auto bar = UIView::alloc()->initWithFrame(CGRectMake(0, size.height - barH, size.width, barH));
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  auto line = UIView::alloc()->initWithFrame(CGRectMake(0, 0, size.width, 1.0 / std::max<CGFloat>(1, UIScreen::mainScreen()->scale())));
  line->setBackgroundColor(grey232());
  line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  bar->addSubview(line);
  labelTotalChapters_ = UILabel::alloc()->initWithFrame(CGRectMake(15, 15, size.width - 30, f + 4));
  labelTotalChapters_->setFont(font(f));
  labelTotalChapters_->setTextColor(QVResourceObjects::shareObject()->generalColorA());
  bar->addSubview(labelTotalChapters_);
  btnBuy_ = UIButton::buttonWithType(UIButtonTypeCustom);
  btnBuy_->setFrame(CGRectMake(15, barH - 15 - 40, size.width - 30, 40));
  btnBuy_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  UIButton_QVExtend::makeRoundButtonWithStyle(btnBuy_, 3);
  btnBuy_->titleLabel()->setFont(font(f));
  btnBuy_->addTarget_action_forControlEvents(self(), SEL("onBtnBuyClicked:"), UIControlEventTouchUpInside);
  bar->addSubview(btnBuy_);
  priceView_ = ReadingFictionPriceView::alloc()->initWithFrame_andFontSize_datasource(
      CGRectMake(15, barH - 15 - 40 - 10 - (2 * f + 10), size.width - 30, 2 * f + 10), f,
      std::static_pointer_cast<ReadingFictionPriceViewDatasource>(me()));
  bar->addSubview(priceView_);
  root->addSubview(bar);

  tableView_ = UITableView::alloc()->initWithFrame_style(CGRectMake(0, 44, size.width, std::max<CGFloat>(0, size.height - 44 - barH)),
                                                        UITableViewStylePlain);
  tableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  tableView_->setSeparatorColor(grey232());
  tableView_->setSeparatorInset(UIEdgeInsetsMake(0, 15, 0, checkBoxWidth() + 30));
  tableView_->setTableFooterView(UIView::alloc()->initWithFrame(CGRectZero));
  tableView_->setSectionHeaderHeight(56);
  tableView_->registerClass_forCellReuseIdentifier<ReadingFictionSelectChapterCell>(ReadingFictionSelectChapterCellReuseIdentifier);
  tableView_->registerHeaderFooterFactory(ReadingFictionSelectSectionCellReuseIdentifier, [](const Ref<NSString>& reuse) {
    return std::static_pointer_cast<UITableViewHeaderFooterView>(
        ReadingFictionSelectChapterSectionCell::alloc()->initWithReuseIdentifier_withFrame(reuse, CGRectMake(0, 0, 320, 56)));
  });
  tableView_->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me()));
  tableView_->setDelegate(std::static_pointer_cast<UIScrollViewDelegate>(std::static_pointer_cast<UITableViewDelegate>(me())));
  root->addSubview(tableView_);

  offscreenCell_ = ReadingFictionSelectChapterCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, nullptr);
  offscreenCell_->setFrame(CGRectMake(0, 0, size.width, 56));
  updateFictionDetailInfo();
  tableView_->reloadData();
  Weak<ReadingFictionSelectViewController> weak = me();
  observer_ = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      ReadingFictionModelNotificationUpdated, nullptr, nullptr, [weak](const Ref<NSNotification>& n) {
        if (auto s = weak.lock()) s->onFictionModelUpdated(n);
      });
}

NSRange ReadingFictionSelectViewController::rangeOfSection(NSInteger k) const {
  const NSUInteger n = chapterInfos_->count(), from = static_cast<NSUInteger>(k) * kSection;
  return from >= n ? NSMakeRange(n, 0) : NSMakeRange(from, std::min<NSUInteger>(n, from + kSection) - from);
}

Ref<NSMutableDictionary> ReadingFictionSelectViewController::sectionAt(NSInteger k) const {
  return k >= 0 && static_cast<NSUInteger>(k) < sectionInfos_->count()
             ? as<NSMutableDictionary>(sectionInfos_->objectAtIndex(static_cast<NSUInteger>(k)))
             : nullptr;
}

bool ReadingFictionSelectViewController::sectionAllTicked(NSInteger k) const {
  const NSRange r = rangeOfSection(k);
  if (r.length == 0) return false;
  for (NSUInteger i = r.location; i < r.location + r.length; ++i)
    if (!flag(as<NSDictionary>(chapterInfos_->objectAtIndex(i)), "selected")) return false;
  return true;
}

void ReadingFictionSelectViewController::updateFictionDetailInfo() {
  auto ds = datasource_.lock();
  auto ids = ds ? ds->fictionNeedBuyChapters() : nullptr;
  chapterInfos_ = NSMutableArray::array();
  sectionInfos_ = NSMutableArray::array();
  if (ids && ids->count()) {
    NSInteger e = -1;
    bool found = false;
    for (const id& o : *ids) {
      auto chapter = as<NSString>(o);
      if (auto n = as<NSNumber>(o)) chapter = NSString::stringWithFormat("%lld", n->longLongValue());
      if (!chapter) chapter = ""_ns;
      const bool current = !found && currentChapterID_ && chapter->isEqualToString(currentChapterID_);
      if (!found) ++e;
      if (current) found = true;
      auto entry = NSMutableDictionary::dictionary();
      entry->setObject_forKey(chapter, "chapter_id"_ns);
      auto name = ds->fictionChapterNameById(chapter);
      entry->setObject_forKey(name ? name : ""_ns, "title"_ns);
      setFlag(entry, "selected", current);
      setFlag(entry, "paid", false);
      chapterInfos_->addObject(entry);
    }
    const NSUInteger n = chapterInfos_->count();
    for (NSUInteger k = 0; k < (n + kSection - 1) / kSection; ++k) {
      const NSUInteger first = k * kSection, end = std::min<NSUInteger>(n, first + kSection);
      auto section = NSMutableDictionary::dictionary();
      section->setObject_forKey(NSString::stringWithFormat(L("READING_FICTION_SELECT_CHAPTER_SECTION_TITLE"),
                                                           static_cast<long long>(first + 1), static_cast<long long>(end)),
                                "section_title"_ns);
      section->setObject_forKey(NSNumber::numberWithInteger(static_cast<NSInteger>(k)), "section_index"_ns);
      setFlag(section, "section_expanded", e >= static_cast<NSInteger>(first) && e < static_cast<NSInteger>(end));
      sectionInfos_->addObject(section);
      setFlag(section, "section_selected", sectionAllTicked(static_cast<NSInteger>(k)));
    }
  }
  updateBuyStatus();
  updateBtnAllTitle();
}

Ref<NSArray> ReadingFictionSelectViewController::getSelectedChapterIds() const {
  auto out = NSMutableArray::array();
  for (const id& o : *chapterInfos_) {
    auto entry = as<NSDictionary>(o);
    if (flag(entry, "selected") && !flag(entry, "paid")) out->addObject(entry->objectForKey("chapter_id"_ns));
  }
  return out;
}

void ReadingFictionSelectViewController::updateBuyStatus() {
  auto ids = getSelectedChapterIds();
  auto ds = datasource_.lock();
  auto prices = ds ? ds->fictionChapterPriceByChapterIds(ids) : nullptr;
  auto at = [&](NSUInteger i) {
    auto n = prices && prices->count() > i ? as<NSNumber>(prices->objectAtIndex(i)) : nullptr;
    return n ? n->longLongValue() : 0LL;
  };
  const int64_t total = at(0), discounted = at(1);
  if (priceView_) priceView_->setTotalPrice_discountPrice(total, discounted);
  if (labelTotalChapters_)
    labelTotalChapters_->setText(
        NSString::stringWithFormat(L("READING_FICTION_SELECT_CHAPTER_COUNT"), static_cast<long long>(ids->count())));
  if (btnBuy_) {
    const bool short_ = userBalance_ >= 0 && userBalance_ < discounted;
    btnBuy_->setTitle_forState(L(short_ ? "READING_FICTION_SELECT_RECHARGE_NOW" : "READING_FICTION_SELECT_BUY_NOW"),
                               UIControlStateNormal);
    btnBuy_->setEnabled(ids->count() > 0);
  }
}

bool ReadingFictionSelectViewController::selectedAllChapters() const {
  for (const id& o : *sectionInfos_)
    if (!flag(as<NSDictionary>(o), "section_selected")) return false;
  return true;
}

void ReadingFictionSelectViewController::updateBtnAllTitle() {
  if (btnAll_)
    btnAll_->setTitle_forState(L(selectedAllChapters() ? "READING_FICTION_SELECT_NONE" : "READING_FICTION_SELECT_ALL"),
                               UIControlStateNormal);
}

NSInteger ReadingFictionSelectViewController::convertToIndex(const Ref<NSIndexPath>& p) const {
  return p ? p->section() * static_cast<NSInteger>(kSection) + p->row() : -1;
}

void ReadingFictionSelectViewController::onSelectAllClicked(const id&) {
  const bool v = !selectedAllChapters();
  for (const id& o : *chapterInfos_) {
    auto entry = as<NSMutableDictionary>(o);
    setFlag(entry, "selected", v && !flag(entry, "paid"));
  }
  for (const id& o : *sectionInfos_) setFlag(as<NSMutableDictionary>(o), "section_selected", v);
  tableView_->reloadData();
  updateBuyStatus();
  updateBtnAllTitle();
}

void ReadingFictionSelectViewController::onBtnBuyClicked(const id&) {
  auto ids = getSelectedChapterIds();
  auto ds = datasource_.lock();
  auto prices = ds ? ds->fictionChapterPriceByChapterIds(ids) : nullptr;
  auto n = prices && prices->count() > 1 ? as<NSNumber>(prices->objectAtIndex(1)) : nullptr;
  const int64_t discounted = n ? n->longLongValue() : 0;
  auto d = delegate_.lock();
  if (!d) return;
  if (discounted < 1)
    d->onCancleButtonClickedWithReadingFictionSelectViewController(me());
  else
    d->readingFictionSelectViewController_wantToBuyChapters_totalPrice(me(), ids, discounted);
}

void ReadingFictionSelectViewController::onBackClick() {
  if (auto d = delegate_.lock()) d->onCancleButtonClickedWithReadingFictionSelectViewController(me());
}

void ReadingFictionSelectViewController::onFictionModelUpdated(const Ref<NSNotification>& n) {
  auto fiction = n->userInfo() ? n->userInfo()->objectForKeyAs<NSString>("fictionId"_ns) : nullptr;
  auto ds = datasource_.lock();
  auto mine = ds ? ds->fictionBookID() : nullptr;
  if (!fiction || !mine || !NSString_QvExtend::isEqualToStringNoCase(fiction, mine)) return;
  updateFictionDetailInfo();
  if (chapterInfos_->count()) {
    tableView_->reloadData();
  } else if (auto d = delegate_.lock()) {
    d->onCancleButtonClickedWithReadingFictionSelectViewController(me());
  }
}

NSInteger ReadingFictionSelectViewController::numberOfSectionsInTableView(const Ref<UITableView>&) {
  return static_cast<NSInteger>(sectionInfos_->count());
}

NSInteger ReadingFictionSelectViewController::tableView_numberOfRowsInSection(const Ref<UITableView>&, NSInteger section) {
  return flag(sectionAt(section), "section_expanded") ? static_cast<NSInteger>(rangeOfSection(section).length) : 0;
}

Ref<UITableViewCell> ReadingFictionSelectViewController::tableView_cellForRowAtIndexPath(const Ref<UITableView>& t,
                                                                                         const Ref<NSIndexPath>& p) {
  auto cell = std::dynamic_pointer_cast<ReadingFictionSelectChapterCell>(
      t->dequeueReusableCellWithIdentifier(ReadingFictionSelectChapterCellReuseIdentifier));
  if (!cell)
    cell = ReadingFictionSelectChapterCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault,
                                                                                   ReadingFictionSelectChapterCellReuseIdentifier);
  const NSInteger i = convertToIndex(p);
  if (i >= 0 && static_cast<NSUInteger>(i) < chapterInfos_->count())
    cell->setChapterInfo(as<NSMutableDictionary>(chapterInfos_->objectAtIndex(static_cast<NSUInteger>(i))));
  return cell;
}

CGFloat ReadingFictionSelectViewController::tableView_heightForRowAtIndexPath(const Ref<UITableView>& t,
                                                                             const Ref<NSIndexPath>& p) {
  const NSInteger i = convertToIndex(p);
  if (i < 0 || static_cast<NSUInteger>(i) >= chapterInfos_->count()) return 56;
  offscreenCell_->setFrame(CGRectMake(0, 0, t->bounds().size.width, 56));
  offscreenCell_->setChapterInfo(as<NSMutableDictionary>(chapterInfos_->objectAtIndex(static_cast<NSUInteger>(i))));
  offscreenCell_->layoutIfNeeded();
  return offscreenCell_->getMinHeight();
}

CGFloat ReadingFictionSelectViewController::tableView_heightForHeaderInSection(const Ref<UITableView>&, NSInteger) { return 56; }

Ref<UIView> ReadingFictionSelectViewController::tableView_viewForHeaderInSection(const Ref<UITableView>& t, NSInteger section) {
  auto header = std::dynamic_pointer_cast<ReadingFictionSelectChapterSectionCell>(
      t->dequeueReusableHeaderFooterViewWithIdentifier(ReadingFictionSelectSectionCellReuseIdentifier));
  auto info = sectionAt(section);
  if (!header || !info) return header;
  header->labelTitle()->setText(info->objectForKeyAs<NSString>("section_title"_ns));
  header->imageSelected()->setHighlighted(flag(info, "section_selected"));
  header->imageArrow()->setHighlighted(flag(info, "section_expanded"));
  // Every entry is still to buy, so a section always has something to tick.
  header->checkBox()->setHidden(rangeOfSection(section).length == 0);
  header->setTag(section);
  header->setDelegate(std::static_pointer_cast<ReadingFictionSelectChapterSectionCellDelegate>(me()));
  header->setNeedsLayout();
  return header;
}

Ref<NSIndexPath> ReadingFictionSelectViewController::tableView_willSelectRowAtIndexPath(const Ref<UITableView>& t,
                                                                                      const Ref<NSIndexPath>& p) {
  const NSInteger i = convertToIndex(p);
  if (i < 0 || static_cast<NSUInteger>(i) >= chapterInfos_->count()) return p;
  auto entry = as<NSMutableDictionary>(chapterInfos_->objectAtIndex(static_cast<NSUInteger>(i)));
  const bool v = !flag(entry, "selected");
  setFlag(entry, "selected", v);
  auto section = sectionAt(p->section());
  if (section) {
    setFlag(section, "section_selected", v && sectionAllTicked(p->section()));
    if (auto header = std::dynamic_pointer_cast<ReadingFictionSelectChapterSectionCell>(t->headerViewForSection(p->section())))
      header->imageSelected()->setHighlighted(flag(section, "section_selected"));
  }
  if (auto cell = std::dynamic_pointer_cast<ReadingFictionSelectChapterCell>(t->cellForRowAtIndexPath(p)))
    cell->setSelected_animated(v, false);
  updateBuyStatus();
  updateBtnAllTitle();
  return p;
}

void ReadingFictionSelectViewController::didCellClicked(const Ref<ReadingFictionSelectChapterSectionCell>& header) {
  auto section = header ? sectionAt(header->tag()) : nullptr;
  if (!section) return;
  const bool v = !flag(section, "section_expanded");
  setFlag(section, "section_expanded", v);
  header->imageArrow()->setHighlighted(v);
  tableView_->reloadSections_withRowAnimation(NSIndexSet::indexSetWithIndex(static_cast<NSUInteger>(header->tag())),
                                              UITableViewRowAnimationAutomatic);
}

void ReadingFictionSelectViewController::didCheckBoxClicked(const Ref<ReadingFictionSelectChapterSectionCell>& header) {
  auto section = header ? sectionAt(header->tag()) : nullptr;
  if (!section) return;
  const bool v = !flag(section, "section_selected");
  setFlag(section, "section_selected", v);
  header->imageSelected()->setHighlighted(v);
  const NSRange r = rangeOfSection(header->tag());
  for (NSUInteger i = r.location; i < r.location + r.length; ++i) {
    auto entry = as<NSMutableDictionary>(chapterInfos_->objectAtIndex(i));
    setFlag(entry, "selected", v && !flag(entry, "paid"));
  }
  updateBuyStatus();
  updateBtnAllTitle();
  tableView_->reloadData();
}

void ReadingFictionSelectViewController::readingFictionPriceView_asyncUserBalance(const Ref<ReadingFictionPriceView>&,
                                                                                std::function<void(int64_t)> block) {
  auto ds = datasource_.lock();
  if (!ds) return;
  Weak<ReadingFictionSelectViewController> weak = me();
  ds->asyncUserBalance([weak, block](int64_t balance) {
    if (auto s = weak.lock()) {
      s->userBalance_ = balance;
      s->updateBuyStatus();
    }
    if (block) block(balance);
  });
}
