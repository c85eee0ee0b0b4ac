#include "Classes/Fiction/Header/ReadingFictionChapterViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Fiction/Header/ReadingFictionModel.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSIndexSet.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

constexpr NSInteger kSection = 100;

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
CGFloat titleFontSize() { return QVLayoutBase::getValuebyIPhone6plus_other(16, 14); }
Ref<UIFont> font(CGFloat size) { return QVResourceObjects::createFontNamedFzlthWithSize(size); }
bool flag(const Ref<NSDictionary>& d, const char* key) {
  auto n = d ? as<NSNumber>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
  return n && n->boolValue();
}
CGSize imageSize(const char* name) {
  auto i = UIImage::imageNamed(NSString::fromUTF8(name));
  return i ? i->size() : CGSizeZero;
}
CGFloat textWidth(const Ref<UILabel>& label) {
  return std::ceil(label->sizeThatFits(CGSizeMake(10000, label->bounds().size.height)).width);
}
// Bought books plus bought serials of the signed-in user.
unsigned long userBookCount() {
  auto hub = AccountManager::sharedManager();
  auto books = hub ? hub->bookManager() : nullptr;
  if (!books) return 0;
  auto bought = books->getPurchasedBooks();
  auto serials = books->getPurchasedFictionBooks();
  return (bought ? bought->count() : 0) + (serials ? serials->count() : 0);
}

ReadingFictionChapterViewController::ViewChanger& viewChanger() {
  static ReadingFictionChapterViewController::ViewChanger changer;
  return changer;
}

}  // namespace

// ------------------------------------------------------------- chapter row

Ref<ReadingFictionChapterCell> ReadingFictionChapterCell::initWithStyle_reuseIdentifier(UITableViewCellStyle style,
                                                                                       const Ref<NSString>& identifier) {
  if (!UITableViewCell::initWithStyle_reuseIdentifier(style, identifier)) return nullptr;
  setBackgroundColor(UIColor::clearColor());
  setSelectionStyle(UITableViewCellSelectionStyleNone);
  auto res = QVResourceObjects::shareObject();
  titleContainer_ = UIView::alloc()->initWithFrame(CGRectZero);
  line_ = UIView::alloc()->initWithFrame(CGRectZero);
  line_->setBackgroundColor(UIColor::colorWithWhite_alpha(232 / 255.0, 1));
  titleContainer_->addSubview(line_);
  imageLock_ = UIImageView::alloc()->initWithImage(UIImage::imageNamed("v3_yuedu_lock"_ns));
  imageLock_->setContentMode(UIViewContentModeCenter);
  imageLock_->setHidden(true);
  titleContainer_->addSubview(imageLock_);
  const CGFloat size = titleFontSize();
  labelPaid_ = UILabel::alloc()->initWithFrame(CGRectZero);
  labelPaid_->setTextAlignment(NSTextAlignmentRight);
  labelPaid_->setTextColor(res->generalColorC());
  labelPaid_->setFont(font(size - 2));
  labelPaid_->setHidden(true);
  titleContainer_->addSubview(labelPaid_);
  labelTitle_ = UILabel::alloc()->initWithFrame(CGRectZero);
  labelTitle_->setNumberOfLines(0);
  labelTitle_->setTextColor(res->generalColorB());
  labelTitle_->setFont(font(size));
  titleContainer_->addSubview(labelTitle_);
  contentView()->addSubview(titleContainer_);
  return std::static_pointer_cast<ReadingFictionChapterCell>(self());
}

void ReadingFictionChapterCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const CGSize s = contentView()->bounds().size;
  titleContainer_->setFrame(CGRectMake(15, 0, std::max<CGFloat>(0, s.width - 30), s.height));
  const CGFloat w = titleContainer_->bounds().size.width;
  // A point on the smaller phones, a pixel on the largest and on tablets.
  const bool fine = QVLayoutBase::isIPhone6Plus() || QVLayoutBase::isPadIdiom();
  const CGFloat thick = fine ? 1.0 / std::max<CGFloat>(1, UIScreen::mainScreen()->scale()) : 1;
  line_->setFrame(CGRectMake(0, s.height - thick, w, thick));
  const CGFloat lockW = std::ceil(imageSize("v3_yuedu_lock").width);
  imageLock_->setFrame(CGRectMake(w - 5 - lockW, 0, lockW, s.height));
  labelPaid_->setFrame(imageLock_->frame());
  layoutStatus();
}

void ReadingFictionChapterCell::layoutStatus() {
  const CGSize s = titleContainer_->bounds().size;
  const CGFloat indent = imageSize("menubar_arrow_up").width + 15;
  CGFloat end;
  if (imageLock_->isHidden()) {
    const CGFloat w = std::max(textWidth(labelPaid_), imageLock_->frame().size.width);
    labelPaid_->setFrame(CGRectMake(s.width - w, 0, w, s.height));
    end = s.width - w - 15;
  } else {
    end = imageLock_->frame().origin.x - 15;
  }
  labelTitle_->setFrame(CGRectMake(indent, 18, std::max<CGFloat>(0, end - indent), std::max<CGFloat>(0, s.height - 36)));
}

void ReadingFictionChapterCell::setTitle(const Ref<NSString>& title) {
  auto style = NSMutableParagraphStyle::alloc()->init();
  style->setLineSpacing(0.6);
  auto text = NSMutableAttributedString::alloc()->initWithString(title ? title : ""_ns);
  const NSRange all = NSMakeRange(0, text->length());
  text->addAttribute_value_range(NSParagraphStyleAttributeName, style, all);
  text->addAttribute_value_range(NSFontAttributeName, labelTitle_->font(), all);
  text->addAttribute_value_range(NSForegroundColorAttributeName, labelTitle_->textColor(), all);
  labelTitle_->setAttributedText(text);
}

void ReadingFictionChapterCell::setShowStatus(int32_t status) {
  if (status != showStatus_ && status >= kStatusNone && status <= kStatusDownloaded) {
    showStatus_ = status;
    const char* key = status == kStatusFree   ? "READING_FICTION_CHAPTERS_FREE"
                      : status == kStatusPaid ? "READING_FICTION_CHAPTERS_PAID"
                      : status == kStatusDownloaded ? "READING_FICTION_CHAPTERS_DOWNLOADED"
                                                    : nullptr;
    imageLock_->setHidden(status != kStatusLocked);
    labelPaid_->setHidden(!key);
    labelPaid_->setText(key ? L(key) : nullptr);
  }
  layoutStatus();
}

CGFloat ReadingFictionChapterCell::getMinHeight() {
  const CGFloat w = labelTitle_->frame().size.width;
  const CGSize fit = labelTitle_->sizeThatFits(CGSizeMake(w, 10000));
  return std::floor(std::min<CGFloat>(fit.height, 10000) + 36 + 1);
}

// ------------------------------------------------------------------ list

void ReadingFictionChapterViewController::setViewChanger(ViewChanger changer) { viewChanger() = std::move(changer); }

void ReadingFictionChapterViewController::registerMethods(NSMethodTable& t) {
  t.add("onBackClicked", &ReadingFictionChapterViewController::onBackClicked);
  t.add("onRetryClicked", &ReadingFictionChapterViewController::onRetryClicked);
}

Ref<ReadingFictionChapterViewController> ReadingFictionChapterViewController::initWithBookId(const Ref<NSString>& bookID) {
  if (!QVViewController::init()) return nullptr;
  implements(&UITableViewDataSource::numberOfSectionsInTableView);
  implements(&UITableViewDelegate::tableView_heightForRowAtIndexPath);
  implements(&UITableViewDelegate::tableView_heightForHeaderInSection);
  implements(&UITableViewDelegate::tableView_viewForHeaderInSection);
  implements(&UITableViewDelegate::tableView_didSelectRowAtIndexPath);
  bookId_ = bookID;
  Weak<ReadingFictionChapterViewController> weak = me();
  auto centre = NSNotificationCenter::defaultCenter();
  auto on = [&](const NSConstantString& name, void (ReadingFictionChapterViewController::*handler)(const Ref<NSNotification>&)) {
    observers_.push_back(centre->addObserverForName_object_queue_usingBlock(
        name.string(), nullptr, nullptr, [weak, handler](const Ref<NSNotification>& n) {
          if (auto me = weak.lock()) (me.get()->*handler)(n);
        }));
  };
  on(ReadingFictionModelNotificationStart, &ReadingFictionChapterViewController::didGetFictionInfoStart);
  on(ReadingFictionModelNotificationFailed, &ReadingFictionChapterViewController::didGetFictionInfoFailed);
  on(ReadingFictionModelNotificationSucceed, &ReadingFictionChapterViewController::didGetFictionInfoSucceed);
  on(ReadingFictionModelNotificationUpdated, &ReadingFictionChapterViewController::onFictionModelUpdated);
  makeModel();
  sectionInfos_ = NSMutableArray::array();
  return me();
}

ReadingFictionChapterViewController::~ReadingFictionChapterViewController() {
  auto centre = NSNotificationCenter::defaultCenter();
  for (auto& o : observers_) centre->removeObserver(o);
  if (tableView_) {
    tableView_->setDelegate(Weak<UIScrollViewDelegate>());
    tableView_->setDataSource(Weak<UITableViewDataSource>());
  }
}

void ReadingFictionChapterViewController::makeModel() {
  fictionModel_ = ReadingFictionModel::alloc()->initWithBookID_fromWeb(bookId_, true);
}

void ReadingFictionChapterViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto root = view();
  if (root->bounds().size.width <= 0 || root->bounds().size.height <= 0) root->setFrame(UIScreen::mainScreen()->bounds());
  root->setBackgroundColor(UIColor::whiteColor());
  const CGSize size = root->bounds().size;
  const CGFloat bar = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58);
  const CGFloat side = QVLayoutBase::isPadIdiom() ? 58 : 38;
  auto toolbar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, size.width, 20 + bar));
  toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(side, 20, std::max<CGFloat>(0, size.width - 2 * side), bar));
  UILabel_QVExtend::changeFontFzlth(titleLabel_);
  UILabel_QVExtend::changeFontSize(titleLabel_, QVLayoutBase::getValuebyIPhone_iPad(16, 18));
  titleLabel_->setTextColor(UIColor::whiteColor());
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  titleLabel_->setText(NSString::stringWithFormat(L("READING_FICTION_ALL_CHAPTERS_TITLE"), userBookCount()));
  toolbar->addSubview(titleLabel_);
  backButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  backButton_->setFrame(CGRectMake(0, (bar - side) / 2 + 20, side, side));
  backButton_->addTarget_action_forControlEvents(self(), SEL("onBackClicked"), UIControlEventTouchUpInside);
  toolbar->addSubview(backButton_);
  UIView_QVExtend::makeGeneralToolbar_title_backButton(toolbar, 0, titleLabel_, backButton_);
  root->addSubview(toolbar);

  const CGFloat top = 20 + bar;
  tableView_ = UITableView::alloc()->initWithFrame_style(
      CGRectMake(0, top, size.width, std::max<CGFloat>(0, size.height - top)), UITableViewStylePlain);
  tableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  tableView_->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  tableView_->setContentInset(UIEdgeInsetsMake(0, 0, QVLayoutBase::getValuebyIPhone_iPad(75, 60), 0));
  tableView_->setSectionHeaderHeight(56);
  tableView_->setTableFooterView(UIView::alloc()->initWithFrame(CGRectZero));
  tableView_->registerClass_forCellReuseIdentifier<ReadingFictionChapterCell>(ReadingFictionChapterCellReuseIdentifier);
  tableView_->registerHeaderFooterFactory(ReadingFictionChapterSectionCellReuseIdentifier, [](const Ref<NSString>& reuse) {
    return std::static_pointer_cast<UITableViewHeaderFooterView>(
        ReadingFictionSelectChapterSectionCell::alloc()->initWithReuseIdentifier_withFrame(reuse, CGRectMake(0, 0, 320, 56)));
  });
  tableView_->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me()));
  tableView_->setDelegate(std::static_pointer_cast<UIScrollViewDelegate>(std::static_pointer_cast<UITableViewDelegate>(me())));
  tableView_->setHidden(true);
  root->addSubview(tableView_);

  retryButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  retryButton_->setFrame(CGRectMake(std::floor((size.width - 66) / 2), std::floor((size.height - 30) / 2), 66, 30));
  retryButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                    UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
  UIButton_QVExtend::makeFlatButtonWithStyle(retryButton_, 10);
  retryButton_->setTitle_forState(L("STRING_RETRY"), UIControlStateNormal);
  retryButton_->titleLabel()->setFont(font(QVLayoutBase::getValuebyIPhone6plus_other(14, 12)));
  retryButton_->addTarget_action_forControlEvents(self(), SEL("onRetryClicked"), UIControlEventTouchUpInside);
  retryButton_->setHidden(true);
  root->addSubview(retryButton_);

  offscreenCell_ = ReadingFictionChapterCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, nullptr);
  offscreenCell_->setFrame(CGRectMake(0, 0, size.width, 56));
}

// ----------------------------------------------------------- loading

void ReadingFictionChapterViewController::didGetFictionInfoStart(const Ref<NSNotification>&) {
  Weak<ReadingFictionChapterViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto me = weak.lock();
    if (!me) return;
    auto root = me->view();
    UIView_QVExtend::qvShowHUD(root, L("READING_FICTION_DOWNLOADING_INFO"));
    if (me->retryButton_) me->retryButton_->setHidden(true);
    if (me->tableView_) me->tableView_->setHidden(true);
  });
}

void ReadingFictionChapterViewController::didGetFictionInfoFailed(const Ref<NSNotification>&) {
  Weak<ReadingFictionChapterViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto me = weak.lock();
    if (!me) return;
    UIView_QVExtend::qvHideHUD(me->view());
    if (me->retryButton_) me->retryButton_->setHidden(false);
  });
}

void ReadingFictionChapterViewController::didGetFictionInfoSucceed(const Ref<NSNotification>&) {
  Weak<ReadingFictionChapterViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto me = weak.lock();
    if (!me) return;
    me->sectionInfos_ = NSMutableArray::array();
    const NSInteger n = me->fictionModel_ ? me->fictionModel_->fictionChapterCount() : 0;
    for (NSInteger k = 0; n > 0 && k < (n + kSection - 1) / kSection; ++k) {
      auto entry = NSMutableDictionary::dictionary();
      entry->setObject_forKey(NSString::stringWithFormat(L("READING_FICTION_SELECT_CHAPTER_SECTION_TITLE"),
                                                         static_cast<long long>(k * kSection + 1),
                                                         static_cast<long long>(std::min(n, k * kSection + kSection))),
                              "section_title"_ns);
      entry->setObject_forKey(NSNumber::numberWithInteger(k), "section_index"_ns);
      entry->setObject_forKey(NSNumber::numberWithBool(k == 0), "section_expanded"_ns);
      me->sectionInfos_->addObject(entry);
    }
    auto root = me->view();
    if (me->tableView_) me->tableView_->reloadData();
    UIView_QVExtend::qvHideHUD(root);
    if (me->retryButton_) me->retryButton_->setHidden(true);
    if (me->tableView_) me->tableView_->setHidden(false);
  });
}

void ReadingFictionChapterViewController::onRetryClicked(const id&) { makeModel(); }

void ReadingFictionChapterViewController::onFictionModelUpdated(const Ref<NSNotification>& n) {
  auto info = n ? n->userInfo() : nullptr;
  auto fiction = info ? info->objectForKeyAs<NSString>("fictionId"_ns) : nullptr;
  auto mine = fictionModel_ ? fictionModel_->fictionBookID() : nullptr;
  if (!fiction || !mine || fiction->caseInsensitiveCompare(mine) != NSOrderedSame) return;
  if (tableView_) tableView_->reloadData();
}

void ReadingFictionChapterViewController::onBackClicked(const id&) {
  if (auto d = delegate()) d->readingFictionChapterViewControllerBackButtonClick(self());
}

// ------------------------------------------------------------- the table

Ref<NSMutableDictionary> ReadingFictionChapterViewController::sectionAt(NSInteger k) const {
  return k >= 0 && static_cast<NSUInteger>(k) < sectionInfos_->count()
             ? as<NSMutableDictionary>(sectionInfos_->objectAtIndex(static_cast<NSUInteger>(k)))
             : nullptr;
}

NSInteger ReadingFictionChapterViewController::convertToIndex(const Ref<NSIndexPath>& p) const {
  return p ? p->section() * kSection + p->row() : -1;
}

NSInteger ReadingFictionChapterViewController::numberOfSectionsInTableView(const Ref<UITableView>&) {
  return static_cast<NSInteger>(sectionInfos_->count());
}

NSInteger ReadingFictionChapterViewController::tableView_numberOfRowsInSection(const Ref<UITableView>&, NSInteger section) {
  if (!flag(sectionAt(section), "section_expanded")) return 0;
  const NSInteger n = fictionModel_ ? fictionModel_->fictionChapterCount() : 0;
  const bool last = section == static_cast<NSInteger>(sectionInfos_->count()) - 1;
  return last && n % kSection != 0 ? n % kSection : kSection;
}

Ref<UITableViewCell> ReadingFictionChapterViewController::tableView_cellForRowAtIndexPath(const Ref<UITableView>& t,
                                                                                          const Ref<NSIndexPath>& p) {
  auto cell = std::dynamic_pointer_cast<ReadingFictionChapterCell>(
      t->dequeueReusableCellWithIdentifier(ReadingFictionChapterCellReuseIdentifier));
  if (!cell)
    cell = ReadingFictionChapterCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault,
                                                                            ReadingFictionChapterCellReuseIdentifier);
  const NSInteger i = convertToIndex(p);
  auto m = fictionModel_;
  if (!m) return cell;
  cell->setTitle(m->fictionChapterNameByIndex(i));
  cell->setShowStatus(m->fictionChapterIsFree(i)      ? ReadingFictionChapterCell::kStatusFree
                      : m->fictionChapterIsPaid(i)    ? ReadingFictionChapterCell::kStatusPaid
                      : m->fictionChapterOnLocal(i)   ? ReadingFictionChapterCell::kStatusDownloaded
                                                      : ReadingFictionChapterCell::kStatusLocked);
  return cell;
}

CGFloat ReadingFictionChapterViewController::tableView_heightForRowAtIndexPath(const Ref<UITableView>& t,
                                                                              const Ref<NSIndexPath>& p) {
  offscreenCell_->setFrame(CGRectMake(0, 0, t->bounds().size.width, 56));
  offscreenCell_->setTitle(fictionModel_ ? fictionModel_->fictionChapterNameByIndex(convertToIndex(p)) : nullptr);
  offscreenCell_->layoutIfNeeded();
  return offscreenCell_->getMinHeight();
}

CGFloat ReadingFictionChapterViewController::tableView_heightForHeaderInSection(const Ref<UITableView>&, NSInteger) {
  return 56;
}

Ref<UIView> ReadingFictionChapterViewController::tableView_viewForHeaderInSection(const Ref<UITableView>& t,
                                                                                  NSInteger section) {
  auto header = std::dynamic_pointer_cast<ReadingFictionSelectChapterSectionCell>(
      t->dequeueReusableHeaderFooterViewWithIdentifier(ReadingFictionChapterSectionCellReuseIdentifier));
  auto info = sectionAt(section);
  if (!header || !info) return header;
  header->labelTitle()->setText(info->objectForKeyAs<NSString>("section_title"_ns));
  header->imageArrow()->setHighlighted(flag(info, "section_expanded"));
  header->checkBox()->setHidden(true);
  header->setTag(section);
  header->setDelegate(std::static_pointer_cast<ReadingFictionSelectChapterSectionCellDelegate>(me()));
  header->setNeedsLayout();
  return header;
}

void ReadingFictionChapterViewController::didCellClicked(const Ref<ReadingFictionSelectChapterSectionCell>& header) {
  auto section = header ? sectionAt(header->tag()) : nullptr;
  if (!section) return;
  const bool v = !flag(section, "section_expanded");
  section->setObject_forKey(NSNumber::numberWithBool(v), "section_expanded"_ns);
  header->imageArrow()->setHighlighted(v);
  tableView_->reloadSections_withRowAnimation(NSIndexSet::indexSetWithIndex(static_cast<NSUInteger>(header->tag())),
                                              UITableViewRowAnimationAutomatic);
}

void ReadingFictionChapterViewController::tableView_didSelectRowAtIndexPath(const Ref<UITableView>&,
                                                                            const Ref<NSIndexPath>& p) {
  didFreeChapterSelected(convertToIndex(p));
}

// ------------------------------------------------------ opening the reader

void ReadingFictionChapterViewController::openReaderAtChapter(NSInteger chapter, const Ref<NSString>& fictionID) {
  if (!fictionID || !fictionID->length() || !viewChanger()) return;
  viewChanger()(4, NSDictionary::of({{"book_id"_ns, fictionID},
                                     {"flow_position"_ns, NSArray::of({NSNumber::numberWithInteger(chapter),
                                                                       NSNumber::numberWithInteger(0),
                                                                       NSNumber::numberWithInteger(0)})},
                                     {"opened_from_no_cover"_ns, NSNumber::numberWithBool(true)}}));
}

void ReadingFictionChapterViewController::didFreeChapterSelected(NSInteger chapter) {
  auto m = fictionModel_;
  if (!m || chapter < 0 || chapter >= m->fictionChapterCount()) return;
  auto fiction = m->fictionBookID();
  auto hub = AccountManager::sharedManager();
  auto books = hub ? hub->bookManager() : nullptr;
  if (!books) return;
  auto book = books->getBookInfoByBookID(fiction);
  if (book && book->downloadStatus() == 5) {
    if (book->isFictionBook()) openReaderAtChapter(chapter, fiction);
    return;
  }
  if (!QVUtility::isConnectToNetwork()) {
    QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle(nullptr, L("STRING_NETWORK_ALERT_MESSAGE"),
                                                                        L("STRING_OK"));
    return;
  }
  UIView_QVExtend::qvShowHUD(view(), L("STRING_OPENING"));
  Weak<ReadingFictionChapterViewController> weak = me();
  // The library fetches the serial's detail itself; no chapter id is needed.
  books->addFiction_withCompletion(fiction, [weak, chapter, fiction](bool ok) {
    auto me = weak.lock();
    if (!me) return;
    UIView_QVExtend::qvHideHUD(me->view());
    if (ok) me->openReaderAtChapter(chapter, fiction);
  });
}
