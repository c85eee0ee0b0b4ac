#include "Classes/ReadingData/Notes/Header/NoteScreens.h"
#include "Classes/SNS/Header/SNSShareFlow.h"

#include <cmath>
#include <mutex>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/App/Header/QvReaderMainViewController.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIColor_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIScrollView_FetchDataViews.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Controls/Header/QVRefreshControls.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Personal/Notes/Header/UserNoteSummary.h"
#include "Classes/ReadingData/Header/NoteManager.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Classes/SNS/Header/NSString_SNS.h"
#include "Platform/Foundation/Header/Dispatch.h"

namespace {

using NSDictionary_QvAnswer::textOf;

namespace Fetch = UIScrollView_FetchDataViews;
namespace Summary = NSDictionary_UserNoteSummary;

bool NonEmpty(const Ref<NSString>& s) { return s && s->length() > 0; }
Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
CGFloat Round(CGFloat v) { return std::round(v); }

Ref<UIButton> ImageButton(const char* image) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setImage_forState(UIImage::imageNamed(NSString::fromUTF8(image)), UIControlStateNormal);
  return b;
}

Ref<NSAttributedString> Styled(const Ref<NSString>& text, CGFloat size, CGFloat grey) {
  auto style = NSMutableParagraphStyle::alloc()->init();
  style->setLineSpacing(size * 0.1);
  style->setLineBreakMode(NSLineBreakByTruncatingTail);
  auto attributes = NSMutableDictionary::of({{NSParagraphStyleAttributeName, style},
                                             {NSForegroundColorAttributeName, UIColor::colorWithWhite_alpha(grey, 1)}});
  if (auto font = QVResourceObjects::createFontNamedFzlthWithSize(size))
    attributes->setObject_forKey(font, NSFontAttributeName);
  return NSAttributedString::alloc()->initWithString_attributes(text ? text : NSString::string(), attributes);
}

CGFloat ContentSize() { return QVLayoutBase::getValuebyIPhone_iPad(12, 14); }
CGFloat NoteSize() { return ContentSize() - 2; }
constexpr CGFloat kM = 15, kG = 12;
CGFloat BarT() { return NoteSize() + 2 * kG; }
constexpr CGFloat kWb = 45;

// The height of a label's text in a box of that width (no line limit).
CGFloat TextHeight(const Ref<UILabel>& label, CGFloat width, CGFloat height) {
  return std::ceil(label->textRectForBounds_limitedToNumberOfLines(CGRectMake(0, 0, width, height), 0).size.height);
}

std::mutex gTimeMutex;
std::function<Ref<NSString>(const Ref<NSDate>&)> gTimeText;

// The title bar both screens share; answers its height.
CGFloat BuildTitleBar(const Ref<UIViewController>& screen, const Ref<NSString>& title, const id& target) {
  const CGFloat B = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58);
  const CGFloat S = QVLayoutBase::getValuebyIPhone_iPad(38, 58);
  auto view = screen->view();
  view->setBackgroundColor(UIColor::whiteColor());
  const CGFloat W = view->bounds().size.width;
  auto bar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, B + 20));
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  view->addSubview(bar);
  auto back = UIButton::buttonWithType(UIButtonTypeCustom);
  back->setFrame(CGRectMake(0, std::floor((B - S) / 2 + 20), S, S));
  back->setTitle_forState(NSString::string(), UIControlStateNormal);
  back->setImage_forState(UIImage::imageNamed("v3_menu_back_normal"_ns), UIControlStateNormal);
  back->addTarget_action_forControlEvents(target, "onBackButtonClick:", UIControlEventTouchUpInside);
  bar->addSubview(back);
  auto label = UILabel::alloc()->initWithFrame(
      CGRectMake(S, (B - S) / 2 + 20, W - S - QVLayoutBase::getValuebyIPhone_iPad(60, 76), S));
  UILabel_QVExtend::changeFontFzlth(label);
  UILabel_QVExtend::changeFontSize(label, QVLayoutBase::getValuebyIPhone_iPad(16, 18));
  label->setTextColor(UIColor::whiteColor());
  label->setShadowOffset(CGSizeZero);
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  label->setText(title);
  bar->addSubview(label);
  UIView_QVExtend::makeGeneralToolbar_title_backButton(bar, 0, label, back);
  return B + 20;
}

Ref<UICollectionView> BuildList(const Ref<UIViewController>& screen, const Ref<UICollectionViewLayout>& layout,
                                CGFloat top) {
  auto view = screen->view();
  CGRect frame = view->bounds();
  frame.origin.y += top;
  frame.size.height -= top;
  auto list = UICollectionView::alloc()->initWithFrame_collectionViewLayout(frame, layout);
  list->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  list->setAlwaysBounceVertical(true);
  list->setBackgroundColor(UIColor::whiteColor());
  view->insertSubview_atIndex(list, 0);
  return list;
}

bool Landscape() {
  auto o = UIApplication::sharedApplication()->statusBarOrientation();
  return o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
}

}  // namespace

// ------------------------------------------------------------------ records

namespace NSDictionary_UserNoteDetail {
Ref<NSString> noteID(const Ref<NSDictionary>& d) { return textOf(d, "dataid"); }
Ref<NSString> noteContent(const Ref<NSDictionary>& d) { return textOf(d, "content"); }
Ref<NSString> noteComment(const Ref<NSDictionary>& d) { return textOf(d, "notes"); }
Ref<UIColor> noteLineColor(const Ref<NSDictionary>& d) {
  return UIColor_QvExtend::qvColorWithHTMLRGBString(textOf(d, "line_color"));
}
Ref<NSString> noteTimeString(const Ref<NSDictionary>& d) {
  auto text = textOf(d, "create_time");
  auto date = NonEmpty(text) ? BookInfo::dateFromString(text) : nullptr;
  if (!date) date = NSDate::date();
  std::function<Ref<NSString>(const Ref<NSDate>&)> maker;
  {
    std::lock_guard<std::mutex> lock(gTimeMutex);
    maker = gTimeText;
  }
  return maker ? maker(date) : NSString_SNS::weiboDateString(date);
}
void setTimeTextMaker(std::function<Ref<NSString>(const Ref<NSDate>&)> maker) {
  std::lock_guard<std::mutex> lock(gTimeMutex);
  gTimeText = std::move(maker);
}
}  // namespace NSDictionary_UserNoteDetail

namespace UILabel_UserNoteDetailContent {
Ref<UILabel> labelOfContent(const Ref<NSString>& text) {
  auto l = UILabel::alloc()->initWithFrame(CGRectZero);
  l->setNumberOfLines(0);
  if (NonEmpty(text)) setContent(l, text);
  return l;
}
Ref<UILabel> labelOfNote(const Ref<NSString>& text) {
  auto l = UILabel::alloc()->initWithFrame(CGRectZero);
  l->setNumberOfLines(0);
  if (NonEmpty(text)) setNote(l, text);
  return l;
}
void setContent(const Ref<UILabel>& label, const Ref<NSString>& text) {
  label->setAttributedText(Styled(text, ContentSize(), 0.4));
}
void setNote(const Ref<UILabel>& label, const Ref<NSString>& text) {
  label->setAttributedText(Styled(text, NoteSize(), 0.6));
}
}  // namespace UILabel_UserNoteDetailContent

// -------------------------------------------------------------------- cells

namespace Content = UILabel_UserNoteDetailContent;

CGFloat UserNoteDetailViewCell::minHeightOfNote_maxWidth(const Ref<NSDictionary>& note, CGFloat maxWidth) {
  const CGFloat w = maxWidth - 2 * kM;
  const CGFloat big = 1e7;
  auto content = NSDictionary_UserNoteDetail::noteContent(note);
  auto comment = NSDictionary_UserNoteDetail::noteComment(note);
  CGFloat y = kG;
  if (NonEmpty(content)) y = kG + TextHeight(Content::labelOfContent(content), w, big);
  if (NonEmpty(comment)) y = (NonEmpty(content) ? y + kG : y) + TextHeight(Content::labelOfNote(comment), w, big);
  return y + NoteSize() + 2 * kG;
}

Ref<UserNoteDetailViewCell> UserNoteDetailViewCell::initWithFrame(CGRect frame) {
  UICollectionViewCell::initWithFrame(frame);
  const CGFloat W = frame.size.width, H = frame.size.height, T = BarT(), D = NoteSize();
  viewBottom_ = UIView::alloc()->initWithFrame(CGRectMake(0, H - T, W, T));
  viewBottom_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  addSubview(viewBottom_);
  imageViewCircle_ = UIImageView::alloc()->initWithFrame(CGRectMake(kM, Round((T - D) / 2), D, D));
  viewBottom_->addSubview(imageViewCircle_);
  labelTime_ = UILabel::alloc()->initWithFrame(CGRectMake(kM + D + 10, 0, W - (kM + D + 10) - 2 * kWb, T));
  if (auto f = QVResourceObjects::createFontNamedFzlthWithSize(D)) labelTime_->setFont(f);
  labelTime_->setTextColor(UIColor::colorWithWhite_alpha(0.6, 1));
  labelTime_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  viewBottom_->addSubview(labelTime_);
  btnOpenBook_ = ImageButton("common_arrow_right_white");
  btnOpenBook_->setFrame(CGRectMake(W - kM - 20, Round((T - 14) / 2), 20, 14));
  UIButton_QVExtend::makeOrangeButton2(btnOpenBook_);
  btnOpenBook_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleHeight);
  btnOpenBook_->setHidden(true);
  btnOpenBook_->addTarget_action_forControlEvents(self(), "didOpenBookClicked:", UIControlEventTouchUpInside);
  viewBottom_->addSubview(btnOpenBook_);
  btnShare_ = ImageButton("v4_common_share");
  btnShare_->setFrame(CGRectMake(W - kWb, 0, kWb, T));
  btnShare_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleHeight);
  btnShare_->addTarget_action_forControlEvents(self(), "didShareClicked:", UIControlEventTouchUpInside);
  viewBottom_->addSubview(btnShare_);
  btnDelete_ = ImageButton("v4_common_delete");
  btnDelete_->setFrame(CGRectMake(W - 2 * kWb, 0, kWb, T));
  btnDelete_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleHeight);
  btnDelete_->addTarget_action_forControlEvents(self(), "didDeleteClicked:", UIControlEventTouchUpInside);
  viewBottom_->addSubview(btnDelete_);
  labelContent_ = Content::labelOfContent(nullptr);
  labelNote_ = Content::labelOfNote(nullptr);
  for (const auto& l : {labelContent_, labelNote_}) {
    l->setFrame(CGRectMake(kM, kG, W, H));
    l->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    l->setLineBreakMode(NSLineBreakByTruncatingTail);
    addSubview(l);
  }
  UIView_QVExtend::setBorderWithColor_style(self(), UIColor::colorWithRed_green_blue_alpha(194 / 255.0, 194 / 255.0,
                                                                                          194 / 255.0, 1),
                                            4);
  return self();
}

UserNoteDetailViewCell::~UserNoteDetailViewCell() {
  delegate_.reset();
  info_ = nullptr;
}

void UserNoteDetailViewCell::setNoteDetailInfo(const Ref<NSDictionary>& info) {
  info_ = info;
  auto content = NSDictionary_UserNoteDetail::noteContent(info);
  auto comment = NSDictionary_UserNoteDetail::noteComment(info);
  if (NonEmpty(content)) Content::setContent(labelContent_, content);
  if (NonEmpty(comment)) Content::setNote(labelNote_, comment);
  labelContent_->setHidden(!NonEmpty(content));
  labelNote_->setHidden(!NonEmpty(comment));
  labelTime_->setText(NSDictionary_UserNoteDetail::noteTimeString(info));
  const CGFloat d = imageViewCircle_->frame().size.width;
  auto colour = NSDictionary_UserNoteDetail::noteLineColor(info);
  imageViewCircle_->setImage(colour ? UIImage_QVExtend::imageWithColor_size_radius(colour, CGSizeMake(d, d), Round(d / 2))
                                    : nullptr);
  layoutTexts();
}

// Cells are made at no size and sized by the list afterwards.
void UserNoteDetailViewCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  layoutBar();
  layoutTexts();
}

void UserNoteDetailViewCell::layoutTexts() {
  if (!info_) return;
  const CGFloat W = bounds().size.width, H = bounds().size.height;
  const CGFloat w = std::max<CGFloat>(0, W - 2 * kM), h = std::max<CGFloat>(0, H - 2 * kG);
  const bool hasContent = NonEmpty(NSDictionary_UserNoteDetail::noteContent(info_));
  const bool hasNote = NonEmpty(NSDictionary_UserNoteDetail::noteComment(info_));
  CGFloat y = kG;
  if (hasContent) {
    const CGFloat th = TextHeight(labelContent_, w, h);
    labelContent_->setFrame(CGRectMake(kM, kG, w, th));
    y = kG + th;
  }
  if (hasNote) {
    const CGFloat th = TextHeight(labelNote_, w, h);
    labelNote_->setFrame(CGRectMake(kM, hasContent ? y + kG : y, w, th));
  }
}

void UserNoteDetailViewCell::setOpenButtonHidden(bool hidden) {
  if (hidden == openButtonHidden_) return;
  openButtonHidden_ = hidden;
  btnOpenBook_->setHidden(hidden);
  layoutBar();
}

// The bar's parts from the cell's present width (cells are made at no size).
void UserNoteDetailViewCell::layoutBar() {
  const CGFloat W = bounds().size.width, T = BarT(), D = NoteSize();
  viewBottom_->setFrame(CGRectMake(0, bounds().size.height - T, W, T));
  labelTime_->setFrame(CGRectMake(kM + D + 10, 0, std::max<CGFloat>(0, W - (kM + D + 10) - 2 * kWb), T));
  btnOpenBook_->setFrame(CGRectMake(W - kM - 20, Round((T - 14) / 2), 20, 14));
  const CGFloat x = openButtonHidden_ ? W - kWb : btnOpenBook_->frame().origin.x - kWb - 10;
  btnShare_->setFrame(CGRectMake(x, 0, kWb, T));
  btnDelete_->setFrame(CGRectMake(x - kWb, 0, kWb, T));
}

void UserNoteDetailViewCell::didDeleteClicked(const id&) {
  if (auto d = delegate_.lock()) d->userNoteDetailViewCell_didDeleteNote(self(), info_);
}
void UserNoteDetailViewCell::didShareClicked(const id&) {
  if (auto d = delegate_.lock()) d->userNoteDetailViewCell_didShareNote(self(), info_);
}
void UserNoteDetailViewCell::didOpenBookClicked(const id&) {
  if (auto d = delegate_.lock()) d->userNoteDetailViewCell_didOpenNoteInBook(self(), info_);
}

void UserNoteDetailViewCell::registerMethods(NSMethodTable& t) {
  t.add("didDeleteClicked:", &UserNoteDetailViewCell::didDeleteClicked);
  t.add("didShareClicked:", &UserNoteDetailViewCell::didShareClicked);
  t.add("didOpenBookClicked:", &UserNoteDetailViewCell::didOpenBookClicked);
}

Ref<UserNoteDetailActionViewCell> UserNoteDetailActionViewCell::initWithFrame(CGRect frame) {
  UICollectionViewCell::initWithFrame(frame);
  addSubview(btnDelete());
  addSubview(btnExport());
  layoutSubviews();
  UIView_QVExtend::setBorderWithColor_style(self(), UIColor::colorWithRed_green_blue_alpha(194 / 255.0, 194 / 255.0,
                                                                                          194 / 255.0, 1),
                                            4);
  return self();
}

// From the present size: cells are made at no size and sized by the list.
void UserNoteDetailActionViewCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  const CGFloat W = bounds().size.width, H = bounds().size.height;
  auto width = [](const Ref<UIButton>& b) {
    auto img = b->imageForState(UIControlStateNormal);
    return img ? img->size().width : 0;
  };
  const CGFloat dw = width(btnDelete_), ew = width(btnExport_);
  btnDelete_->setFrame(CGRectMake(W - (dw + 30) - (ew + 30) - 20, 0, dw + 30, H));
  btnExport_->setFrame(CGRectMake(W - (ew + 30), 0, ew + 30, H));
}

UserNoteDetailActionViewCell::~UserNoteDetailActionViewCell() { delegate_.reset(); }

Ref<UIButton> UserNoteDetailActionViewCell::btnDelete() {
  if (!btnDelete_) {
    btnDelete_ = ImageButton("v4_common_delete");
    btnDelete_->addTarget_action_forControlEvents(self(), "didDeleteClicked:", UIControlEventTouchUpInside);
    btnDelete_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  }
  return btnDelete_;
}

Ref<UIButton> UserNoteDetailActionViewCell::btnExport() {
  if (!btnExport_) {
    btnExport_ = ImageButton("common_export");
    btnExport_->addTarget_action_forControlEvents(self(), "didExportClicked:", UIControlEventTouchUpInside);
    btnExport_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  }
  return btnExport_;
}

void UserNoteDetailActionViewCell::didDeleteClicked(const id&) {
  if (auto d = delegate_.lock()) d->userNoteDetailActionViewCell_didDeleteClicked(self(), btnDelete_);
}
void UserNoteDetailActionViewCell::didExportClicked(const id&) {
  if (auto d = delegate_.lock()) d->userNoteDetailActionViewCell_didExportClicked(self(), btnExport_);
}
void UserNoteDetailActionViewCell::registerMethods(NSMethodTable& t) {
  t.add("didDeleteClicked:", &UserNoteDetailActionViewCell::didDeleteClicked);
  t.add("didExportClicked:", &UserNoteDetailActionViewCell::didExportClicked);
}

// -------------------------------------------------------------------- hooks

NoteScreenHooks& NoteScreenHooks::shared() {
  static NoteScreenHooks hooks = [] {
    NoteScreenHooks h;
    h.requestViewChange = [](int32_t tag, const Ref<NSDictionary>& parameters) {
      if (auto m = CoordinatingMediator::sharedInstance()) m->requestViewChangeByTag_parameters(tag, parameters);
    };
    h.navigation = []() -> Ref<UINavigationController> {
      auto m = CoordinatingMediator::sharedInstance();
      auto main = m ? m->mainViewController() : nullptr;
      return main ? main->navigationController() : nullptr;
    };
    return h;
  }();
  return hooks;
}

// ------------------------------------------------------------- summary grid

UserNoteSummaryViewFlowLayout::Metrics UserNoteSummaryViewFlowLayout::metricsForWidth(CGFloat W, bool pad) {
  Metrics m{};
  const CGFloat w = pad ? 135 : 84, h = pad ? 180 : 112, f = pad ? 14 : 11;
  m.item = CGSizeMake(w + 8, h + 8 + 5 + (2 * f + 10) + 5 + (f + 3));
  const CGFloat I = m.item.width;
  const CGFloat least = pad ? 15 : 7;
  // A grid narrower than one item still shows one column (no division by 0).
  NSInteger n = std::max<NSInteger>(1, static_cast<NSInteger>(std::floor(W / I)));
  CGFloat s = std::floor((W - I * n) / (n + 1)) - 1;
  if (s < least && n > 1) {
    --n;
    s = std::floor((W - I * n) / (n + 1)) - 1;
  }
  if (s < 0) s = 0;
  m.columns = n;
  m.spacing = s;
  m.inset = UIEdgeInsetsMake(s + 2, s, s, s);
  m.lineSpacing = pad ? 25 : 20;
  return m;
}

void UserNoteSummaryViewFlowLayout::prepareLayout() {
  auto view = collectionView();
  const bool pad = QVLayoutBase::getValuebyIPhone_iPad(0, 1) > 0.5f;
  auto m = metricsForWidth(view ? view->frame().size.width : 0, pad);
  setItemSize(m.item);
  setSectionInset(m.inset);
  setMinimumLineSpacing(m.lineSpacing);
  UICollectionViewFlowLayout::prepareLayout();
}

Ref<UserNoteSummaryViewController> UserNoteSummaryViewController::init() {
  QVViewController::init();
  implements(&UICollectionViewDelegate::collectionView_didSelectItemAtIndexPath);
  return self();
}

void UserNoteSummaryViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  const CGFloat top = BuildTitleBar(self(), "笔记"_ns, self());
  flowLayout_ = UserNoteSummaryViewFlowLayout::alloc();
  flowLayout_->init();
  flowLayout_->setHeaderReferenceSize(CGSizeZero);
  flowLayout_->setFooterReferenceSize(CGSizeZero);
  flowLayout_->setMinimumLineSpacing(0);
  flowLayout_->setMinimumInteritemSpacing(0);
  flowLayout_->setSectionInset(UIEdgeInsetsZero);
  collectionView_ = BuildList(self(), flowLayout_, top);
  collectionView_->setDataSource(std::static_pointer_cast<UICollectionViewDataSource>(self()));
  collectionView_->setDelegate(std::static_pointer_cast<UIScrollViewDelegate>(
      std::static_pointer_cast<UICollectionViewDelegate>(self())));
  collectionView_->registerClass_forCellWithReuseIdentifier<UserNoteSummaryViewCell>(kUserNoteSummaryViewCellIdentifier);
  Weak<UserNoteSummaryViewController> weak = self();
  Fetch::setRefreshHeader(collectionView_, QVRefreshHeader::refreshHeaderWithRefreshBlock([weak] {
                            if (auto me = weak.lock()) me->refreshNotes();
                          }));
  Fetch::setResultDefault(collectionView_);
  Fetch::setResultTitle_forStatus(collectionView_, L("WEB_NOTELIST_EMPTY_TIP1"), Fetch::kFetchStatusEmpty);
  Fetch::setResultInfo_forStatus(collectionView_, L("WEB_NOTELIST_EMPTY_TIP2"), Fetch::kFetchStatusEmpty);
  Fetch::setFetchStatus(collectionView_, Fetch::kFetchStatusNone);
  if (auto header = as<QVRefreshHeader>(Fetch::refreshHeader(collectionView_))) header->beginRefreshing();
}

void UserNoteSummaryViewController::refreshNotes() {
  ++refreshing_;
  Weak<UserNoteSummaryViewController> weak = self();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0), [weak] {
    auto hub = AccountManager::sharedManager();
    auto notes = hub ? hub->noteManager() : nullptr;
    auto done = [weak] {
      auto list = QvAppURLProtocol::getJsonForAllNoteSummary();
      dispatch_async(dispatch_get_main_queue(), [weak, list] {
        if (auto me = weak.lock()) me->applyNotes(list);
      });
    };
    if (notes) {
      notes->updateNoteSummaryWithCompletion(done);
    } else {
      done();
    }
  });
}

void UserNoteSummaryViewController::applyNotes(const Ref<NSArray>& list) {
  if (refreshing_ > 0) --refreshing_;
  notes_ = NSMutableArray::arrayWithArray(list);
  if (auto header = as<QVRefreshHeader>(Fetch::refreshHeader(collectionView_))) header->endRefreshing();
  collectionView_->reloadData();
  Fetch::setFetchStatus(collectionView_, notes_->count() > 0       ? Fetch::kFetchStatusLoaded
                                         : QVUtility::isConnectToNetwork() ? Fetch::kFetchStatusEmpty
                                                                          : Fetch::kFetchStatusNetworkError);
}

void UserNoteSummaryViewController::onBackButtonClick(const id&) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

NSInteger UserNoteSummaryViewController::collectionView_numberOfItemsInSection(const Ref<UICollectionView>&, NSInteger) {
  return static_cast<NSInteger>(notes_->count());
}

Ref<UICollectionViewCell> UserNoteSummaryViewController::collectionView_cellForItemAtIndexPath(
    const Ref<UICollectionView>& view, const Ref<NSIndexPath>& path) {
  auto cell = as<UserNoteSummaryViewCell>(
      view->dequeueReusableCellWithReuseIdentifier_forIndexPath(kUserNoteSummaryViewCellIdentifier, path));
  if (cell && path->row() < static_cast<NSInteger>(notes_->count()))
    cell->setNoteSummaryInfo(as<NSDictionary>(notes_->objectAtIndex(static_cast<NSUInteger>(path->row()))));
  return cell;
}

void UserNoteSummaryViewController::collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>&,
                                                                           const Ref<NSIndexPath>& path) {
  if (path->row() >= static_cast<NSInteger>(notes_->count())) return;
  auto detail = UserNoteDetailViewController::alloc()->init();
  detail->setDelegate(std::static_pointer_cast<UserNoteDetailViewControllerDelegate>(self()));
  detail->setSummaryInfo(as<NSDictionary>(notes_->objectAtIndex(static_cast<NSUInteger>(path->row()))));
  auto& hooks = NoteScreenHooks::shared();
  auto nav = hooks.navigation ? hooks.navigation() : nullptr;
  if (!nav) nav = navigationController();
  if (nav) nav->pushViewController_animated(detail, true);
}

void UserNoteSummaryViewController::userNoteDetailViewController_didBackClickedWithNotes(
    const Ref<UserNoteDetailViewController>& screen, const Ref<NSArray>& notes) {
  auto info = screen->summaryInfo();
  if (info && notes_->containsObject(info) &&
      Summary::noteCount(info) != static_cast<NSInteger>(notes ? notes->count() : 0)) {
    notes_ = NSMutableArray::arrayWithArray(QvAppURLProtocol::getJsonForAllNoteSummary());
    collectionView_->reloadData();
  }
  if (auto nav = screen->navigationController()) nav->popViewControllerAnimated(true);
}

void UserNoteSummaryViewController::registerMethods(NSMethodTable& t) {
  t.add("onBackButtonClick:", &UserNoteSummaryViewController::onBackButtonClick);
}

// ------------------------------------------------------------ detail screen

Ref<UserNoteDetailViewController> UserNoteDetailViewController::init() {
  QVViewController::init();
  implements(&UICollectionViewDataSource::numberOfSectionsInCollectionView,
             &UICollectionViewDelegateFlowLayout::collectionView_layout_sizeForItemAtIndexPath,
             &MFMailComposeViewControllerDelegate::mailComposeController_didFinishWithResult_error);
  return self();
}

UserNoteDetailViewController::~UserNoteDetailViewController() { delegate_.reset(); }

void UserNoteDetailViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  const CGFloat top = BuildTitleBar(self(), "笔记详情"_ns, self());
  flowLayout_ = UICollectionViewFlowLayout::alloc()->init();
  flowLayout_->setHeaderReferenceSize(CGSizeZero);
  flowLayout_->setFooterReferenceSize(CGSizeZero);
  flowLayout_->setMinimumLineSpacing(0);
  flowLayout_->setMinimumInteritemSpacing(0);
  flowLayout_->setSectionInset(UIEdgeInsetsZero);
  collectionView_ = BuildList(self(), flowLayout_, top);
  collectionView_->setDataSource(std::static_pointer_cast<UICollectionViewDataSource>(self()));
  collectionView_->setDelegate(std::static_pointer_cast<UIScrollViewDelegate>(
      std::static_pointer_cast<UICollectionViewDelegateFlowLayout>(self())));
  collectionView_->registerClass_forCellWithReuseIdentifier<UserNoteDetailHeadCell>(kUserNoteDetailHeadCellIdentifier);
  collectionView_->registerClass_forCellWithReuseIdentifier<UserNoteDetailActionViewCell>(
      kUserNoteDetailActionViewCellIdentifier);
  collectionView_->registerClass_forCellWithReuseIdentifier<UserNoteDetailViewCell>(kUserNoteDetailViewCellIdentifier);
  Weak<UserNoteDetailViewController> weak = self();
  Fetch::setRefreshHeader(collectionView_, QVRefreshHeader::refreshHeaderWithRefreshBlock([weak] {
                            if (auto me = weak.lock()) me->refreshNoteDetail();
                          }));
  Fetch::setResultDefault(collectionView_);
  Fetch::setFetchStatus(collectionView_, Fetch::kFetchStatusNone);
  if (auto header = as<QVRefreshHeader>(Fetch::refreshHeader(collectionView_))) header->beginRefreshing();
}

void UserNoteDetailViewController::refreshNoteDetail() {
  ++refreshing_;
  auto hub = AccountManager::sharedManager();
  auto manager = hub ? hub->noteManager() : nullptr;
  Weak<UserNoteDetailViewController> weak = self();
  auto bookID = Summary::bookID(summaryInfo_);
  auto finish = [weak, bookID](bool) {
    // The list may wait for the service: taken off the main thread.
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0), [weak, bookID] {
      auto list = QvAppURLProtocol::getJsonForReadingNotes(bookID);
      dispatch_async(dispatch_get_main_queue(), [weak, list] {
        auto me = weak.lock();
        if (!me) return;
        if (me->refreshing_ > 0) --me->refreshing_;
        me->notes_ = NSMutableArray::arrayWithArray(list);
        if (auto header = as<QVRefreshHeader>(Fetch::refreshHeader(me->collectionView_))) header->endRefreshing();
        me->collectionView_->reloadData();
        Fetch::setFetchStatus(me->collectionView_, me->notes_->count() > 0 ? Fetch::kFetchStatusLoaded
                                                   : QVUtility::isConnectToNetwork() ? Fetch::kFetchStatusEmpty
                                                                                    : Fetch::kFetchStatusNetworkError);
      });
    });
  };
  if (manager) {
    manager->checkCommitBookNoteForBookID_withCompletion(summaryInfo_, finish);
  } else {
    finish(false);
  }
}

void UserNoteDetailViewController::viewWillDisappear(bool animated) {
  QVViewController::viewWillDisappear(animated);
  auto hub = AccountManager::sharedManager();
  if (auto manager = hub ? hub->noteManager() : nullptr) manager->checkCommitBookNoteForBookID(summaryInfo_);
}

void UserNoteDetailViewController::viewWillLayoutSubviews() {
  QVViewController::viewWillLayoutSubviews();
  if (collectionView_) collectionView_->collectionViewLayout()->invalidateLayout();
}

void UserNoteDetailViewController::onBackButtonClick(const id&) {
  if (auto d = delegate_.lock()) d->userNoteDetailViewController_didBackClickedWithNotes(self(), notes_);
}

NSInteger UserNoteDetailViewController::numberOfSectionsInCollectionView(const Ref<UICollectionView>&) {
  return QVUtility::isConnectToNetwork() ? 3 : 0;
}

NSInteger UserNoteDetailViewController::collectionView_numberOfItemsInSection(const Ref<UICollectionView>&,
                                                                            NSInteger section) {
  return section == 2 ? static_cast<NSInteger>(notes_->count()) : 1;
}

Ref<UICollectionViewCell> UserNoteDetailViewController::collectionView_cellForItemAtIndexPath(
    const Ref<UICollectionView>& view, const Ref<NSIndexPath>& path) {
  if (path->section() == 0) {
    auto cell = as<UserNoteDetailHeadCell>(
        view->dequeueReusableCellWithReuseIdentifier_forIndexPath(kUserNoteDetailHeadCellIdentifier, path));
    cell->setNoteSummaryInfo_noteCount(summaryInfo_, static_cast<NSInteger>(notes_->count()));
    return cell;
  }
  if (path->section() == 1) {
    auto cell = as<UserNoteDetailActionViewCell>(
        view->dequeueReusableCellWithReuseIdentifier_forIndexPath(kUserNoteDetailActionViewCellIdentifier, path));
    cell->setDelegate(std::static_pointer_cast<UserNoteDetailActionViewCellDelegate>(self()));
    return cell;
  }
  auto cell = as<UserNoteDetailViewCell>(
      view->dequeueReusableCellWithReuseIdentifier_forIndexPath(kUserNoteDetailViewCellIdentifier, path));
  cell->setDelegate(std::static_pointer_cast<UserNoteDetailViewCellDelegate>(self()));
  if (path->row() < static_cast<NSInteger>(notes_->count()))
    cell->setNoteDetailInfo(as<NSDictionary>(notes_->objectAtIndex(static_cast<NSUInteger>(path->row()))));
  auto hub = AccountManager::sharedManager();
  auto books = hub ? hub->bookManager() : nullptr;
  auto info = books ? books->getBookInfoByBookID(Summary::bookID(summaryInfo_)) : nullptr;
  cell->setOpenButtonHidden(!(info && info->downloadStatus() == 5));
  return cell;
}

CGSize UserNoteDetailViewController::collectionView_layout_sizeForItemAtIndexPath(const Ref<UICollectionView>& view,
                                                                                  const Ref<UICollectionViewLayout>&,
                                                                                  const Ref<NSIndexPath>& path) {
  const CGFloat W = view->frame().size.width;
  switch (path->section()) {
    case 0: return CGSizeMake(W, 2 * QVLayoutBase::getValuebyIPhone_iPad(15, 15) + 80);
    case 1: return CGSizeMake(W, 30);
    case 2:
      if (path->row() < static_cast<NSInteger>(notes_->count()))
        return CGSizeMake(W, UserNoteDetailViewCell::minHeightOfNote_maxWidth(
                                 as<NSDictionary>(notes_->objectAtIndex(static_cast<NSUInteger>(path->row()))), W));
      return CGSizeMake(W, 0);
    default: return CGSizeMake(W, 0);
  }
}

NSInteger UserNoteDetailViewController::alertWidth() const {
  if (QVLayoutBase::getValuebyIPhone_iPad(0, 1) > 0.5f) return 320;
  return static_cast<NSInteger>(Landscape() ? QVLayoutBase::getViewHeightOfIPhone()
                                            : QVLayoutBase::getViewWidthOfIPhone());
}

void UserNoteDetailViewController::userNoteDetailViewCell_didDeleteNote(const Ref<UserNoteDetailViewCell>&,
                                                                        const Ref<NSDictionary>& note) {
  Weak<UserNoteDetailViewController> weak = self();
  auto bookID = Summary::bookID(summaryInfo_);
  QVAlertViewController::
      alertViewWithMessage_title_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
          L("STRING_NOTES_CLEAR_ONE_MSG"), nullptr, alertWidth(), 1, L("STRING_CANCEL"),
          NSArray::of({L("STRING_NOTES_CLEAR_ALL_BTN")}), NSIndexSet::indexSetWithIndex(1), nullptr,
          [weak, note, bookID](int32_t) {
            auto me = weak.lock();
            if (!me) return;
            auto hub = AccountManager::sharedManager();
            auto manager = hub ? hub->noteManager() : nullptr;
            if (!manager || !manager->removeBookNotesForBookID_noteID(bookID, NSDictionary_UserNoteDetail::noteID(note)))
              return;
            me->notes_->removeObject(note);
            if (me->notes_->count() > 0) {
              me->collectionView_->reloadData();
            } else {
              me->onBackButtonClick(nullptr);
            }
          },
          nullptr);
}

void UserNoteDetailViewController::userNoteDetailActionViewCell_didDeleteClicked(
    const Ref<UserNoteDetailActionViewCell>&, const Ref<UIButton>&) {
  if (refreshing_ > 0) return;
  Weak<UserNoteDetailViewController> weak = self();
  auto bookID = Summary::bookID(summaryInfo_);
  auto title = Summary::bookTitle(summaryInfo_);
  // The title fills the message by plain replacement: a "%" in it is text.
  auto message = L("STRING_NOTES_CLEAR_ALL_MSG")
                     ->stringByReplacingOccurrencesOfString_withString("%@"_ns, title ? title : NSString::string());
  QVAlertViewController::
      alertViewWithMessage_title_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_highlightButtonIndexSet_subViews_onDismiss_onCancel(
          message, nullptr, alertWidth(), 1, L("STRING_CANCEL"), NSArray::of({L("STRING_NOTES_CLEAR_ALL_BTN")}),
          NSIndexSet::indexSetWithIndex(1), nullptr,
          [weak, bookID](int32_t) {
            auto me = weak.lock();
            if (!me) return;
            auto hub = AccountManager::sharedManager();
            if (auto manager = hub ? hub->noteManager() : nullptr) manager->clearBookNotesForBookID(bookID);
            me->notes_->removeAllObjects();
            me->onBackButtonClick(nullptr);
          },
          nullptr);
}

void UserNoteDetailViewController::userNoteDetailViewCell_didShareNote(const Ref<UserNoteDetailViewCell>&,
                                                                       const Ref<NSDictionary>& note) {
  auto author = Summary::bookAuthor(summaryInfo_);
  if (!NonEmpty(author)) author = Summary::bookEditor(summaryInfo_);
  if (!author) author = NSString::string();
  SNSShareFlow::install();
  auto sns = SNSShareManager::defaultManager();
  sns->setDatasource(std::static_pointer_cast<SNSShareDatasource>(self()));
  sns->snsShareDigest_forBook_bookId_author_withNotes_imageUrl(
      NSDictionary_UserNoteDetail::noteContent(note), Summary::bookTitle(summaryInfo_), Summary::bookID(summaryInfo_),
      author, NSDictionary_UserNoteDetail::noteComment(note), Summary::coverURLString(summaryInfo_));
}

Ref<DigestModel> UserNoteDetailViewController::digestModelFromTempReadingData_noteID(const Ref<NSString>& bookID,
                                                                                     const Ref<NSString>& noteID) {
  if (!NonEmpty(bookID) || !NonEmpty(noteID)) return nullptr;
  auto model = NoteManager::loadTempReadingData(bookID);
  if (!model) return nullptr;
  for (const auto& d : model->digests())
    if (d->dataId() && d->dataId()->isEqualToString(noteID)) return d;
  return nullptr;
}

void UserNoteDetailViewController::userNoteDetailViewCell_didOpenNoteInBook(const Ref<UserNoteDetailViewCell>&,
                                                                            const Ref<NSDictionary>& note) {
  QVFlowPosition pos{-1, 0, 0};
  auto bookID = Summary::bookID(summaryInfo_);
  auto noteID = NSDictionary_UserNoteDetail::noteID(note);
  if (NonEmpty(bookID) && NonEmpty(noteID)) {
    if (auto model = NoteManager::loadTempReadingData(bookID)) {
      for (const auto& d : model->digests()) {
        if (NSString_QvExtend::isEqualToStringNoCase(d->dataId(), noteID)) {
          pos = d->start() ? d->start()->flowPos() : QVFlowPosition{0, 0, 0};
          break;
        }
      }
    }
  }
  auto hub = AccountManager::sharedManager();
  auto books = hub ? hub->bookManager() : nullptr;
  auto info = books ? books->getBookInfoByBookID(bookID) : nullptr;
  auto open = [weak = Weak<UserNoteDetailViewController>(self()), bookID, pos] {
    auto me = weak.lock();
    if (!me) return;
    if (pos.chapterIndex >= 0) {
      me->openBookWithBookId_withFlowPos(bookID, pos);
    } else {
      me->openBookWithBookId(bookID);
    }
  };
  if (books && (!info || (info->isFictionBook() && info->downloadStatus() != 5))) {
    UIView_QVExtend::qvShowHUD(view(), L("STRING_OPENING"));
    Weak<UserNoteDetailViewController> weak = self();
    books->addFiction_withCompletion(bookID, [weak, open](bool ok) {
      dispatch_async(dispatch_get_main_queue(), [weak, open, ok] {
        auto me = weak.lock();
        if (!me) return;
        UIView_QVExtend::qvHideHUD(me->view());
        if (ok) {
          open();
        } else {
          QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle(nullptr, L("STRING_OPEN_BOOK_FAILED"),
                                                                               L("STRING_OK"));
        }
      });
    });
    return;
  }
  open();
}

void UserNoteDetailViewController::openBookWithBookId_withFlowPos(const Ref<NSString>& bookID,
                                                                  const QVFlowPosition& pos) {
  auto params = NSDictionary::of(
      {{"book_id"_ns, bookID ? bookID : NSString::string()},
       {"flow_position"_ns, NSArray::of({box(static_cast<long long>(pos.chapterIndex)),
                                          box(static_cast<long long>(pos.paraIndex)),
                                          box(static_cast<long long>(pos.atomIndex))})},
       {"opened_from_no_cover"_ns, box(true)}});
  if (auto& request = NoteScreenHooks::shared().requestViewChange) request(4, params);
}

void UserNoteDetailViewController::openBookWithBookId(const Ref<NSString>& bookID) {
  auto params = NSDictionary::of({{"book_id"_ns, bookID ? bookID : NSString::string()}});
  if (auto& request = NoteScreenHooks::shared().requestViewChange) request(4, params);
}

void UserNoteDetailViewController::userNoteDetailActionViewCell_didExportClicked(
    const Ref<UserNoteDetailActionViewCell>&, const Ref<UIButton>&) {
  if (refreshing_ > 0) return;
  const bool pad = QVLayoutBase::getValuebyIPhone_iPad(0, 1) > 0.5f;
  chooser_ = ExportNotesViewController::alloc()->init();
  chooser_->setDelegate(std::static_pointer_cast<ExportNotesViewControllerDelegate>(self()));
  chooser_->setQvModalPresentStyle(pad ? 0 : 2);
  const CGSize screen = view()->bounds().size;
  double f = 1;
  if (pad || screen.width > screen.height) {
    chooser_->setIsPopStyle(true);
    f = 0.4;
  }
  const CGSize size = chooser_->view()->bounds().size;
  CGRect rect = CGRectMake(std::trunc((screen.width - size.width) / 2), std::trunc(f * (screen.height - size.height)),
                           size.width, size.height);
  chooserRect_ = rect;
  modalController_withRect_roundRect_inView_canTapDismissModal_customBackground(chooser_, rect, false, view(), false,
                                                                                true);
}

void UserNoteDetailViewController::exportNotesViewControllerDidSelectEmail() {
  dismissQVModalControllerWithAnimated(false);
  chooser_ = nullptr;
  auto model = NoteManager::loadTempReadingData(Summary::bookID(summaryInfo_));
  if (!model || model->digests().empty()) return;
  auto items = NSMutableArray::array();
  for (const auto& d : model->digests()) items->addObject(d);
  auto subject = ReadingDataModel::digestExportMailSubjectWithTitle_author_editor(
      Summary::bookTitle(summaryInfo_), Summary::bookAuthor(summaryInfo_), Summary::bookEditor(summaryInfo_));
  auto body = ReadingDataModel::digestExportMailBody_title_author(items, Summary::bookTitle(summaryInfo_),
                                                                  Summary::bookAuthor(summaryInfo_));
  if (!MFMailComposeViewController::canSendMail()) {
    QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle(
        L("STRING_READING_EXPORT_DIGEST_TO_MAIL"), L("STRING_READING_SET_EMAIL_BEFORE_EXPORT_DIGEST"), L("STRING_OK"));
    return;
  }
  auto composer = std::static_pointer_cast<MFMailComposeViewController>(QVMailComposeViewController::alloc()->init());
  if (!composer) return;
  composer->setMailComposeDelegate(Weak<MFMailComposeViewControllerDelegate>(self()));
  composer->setSubject(subject);
  composer->setMessageBody_isHTML(body, true);
  // Shown over this screen; held here until it finishes.
  mailComposer_ = composer;
}

void UserNoteDetailViewController::mailComposeController_didFinishWithResult_error(
    const Ref<MFMailComposeViewController>& composer, MFMailComposeResult, const Ref<NSError>&) {
  if (composer) composer->setMailComposeDelegate(Weak<MFMailComposeViewControllerDelegate>());
  if (composer == mailComposer_) mailComposer_ = nullptr;
}

const Ref<QVEvernoteHelper>& UserNoteDetailViewController::evernoteHelper() {
  if (!evernoteHelper_) {
    evernoteHelper_ = QVEvernoteHelper::new_();
    evernoteHelper_->setBookId(Summary::bookID(summaryInfo_));
    evernoteHelper_->setBookTitle(Summary::bookTitle(summaryInfo_));
    evernoteHelper_->setBookAuthor(Summary::bookAuthor(summaryInfo_));
    evernoteHelper_->setBookEditor(Summary::bookEditor(summaryInfo_));
  }
  return evernoteHelper_;
}

void UserNoteDetailViewController::exportNotesViewControllerDidSelectEvernote() {
  dismissQVModalControllerWithAnimated(false);
  chooser_ = nullptr;
  auto model = NoteManager::loadTempReadingData(Summary::bookID(summaryInfo_));
  auto digests = NSMutableArray::array();
  if (model)
    for (const auto& d : model->digests()) digests->addObject(d);
  auto& helper = evernoteHelper();
  helper->setDigests(digests);
  helper->exprotByEverNoteWithViewController(self());
}

void UserNoteDetailViewController::exportNotesViewControllerDidCancel() {
  dismissQVModalControllerWithAnimated(true);
  chooser_ = nullptr;
}

void UserNoteDetailViewController::registerMethods(NSMethodTable& t) {
  t.add("onBackButtonClick:", &UserNoteDetailViewController::onBackButtonClick);
}
