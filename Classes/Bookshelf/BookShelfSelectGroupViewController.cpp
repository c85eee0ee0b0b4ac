#include "Classes/Bookshelf/Header/BookShelfSelectGroupViewController.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Controls/Header/QVTextField.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Bookshelf/ShelfItems.h"
#include "Classes/Library/Header/BookGroup.h"
#include "Classes/Library/Header/BookManager.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/UIKit/Header/UIImageView.h"

namespace {

using NSBundle_QvLocalized::Localized;
const Ref<NSString> kName = "BookGroupName"_ns;
const Ref<NSString> kId = "BookGroupId"_ns;
const Ref<NSString> kCount = "BooksCount"_ns;
const Ref<NSString> kCellId = "GroupCellIndentifier"_ns;
Ref<BookManager> Library() { return AccountManager::sharedManager()->bookManager(); }
}  // namespace

void BookShelfSelectGroupViewController::registerMethods(NSMethodTable& t) {
  t.add("onBackButtonClick:", &BookShelfSelectGroupViewController::onBackButtonClick);
  t.add("onCreateGroupButtonClick:", &BookShelfSelectGroupViewController::onCreateGroupButtonClick);
}

Ref<BookShelfSelectGroupViewController> BookShelfSelectGroupViewController::init() {
  QVViewController::init();
  implements(&UITableViewDelegate::tableView_didSelectRowAtIndexPath);
  groupsArray_ = NSMutableArray::array();
  return self();
}

void BookShelfSelectGroupViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const CGRect B = v->bounds();
  const CGFloat W = B.size.width, H = B.size.height;
  const float b = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58);
  const float k = QVLayoutBase::getValuebyIPhone_iPad(38, 58);
  const float r = QVLayoutBase::getValuebyIPhone_iPad(60, 76);

  toolbarView_ = UIView::alloc()->initWithFrame(CGRectMake(B.origin.x, B.origin.y, W, b + 20));
  toolbarView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  backButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  backButton_->setFrame(CGRectMake(0, std::trunc((b - k) / 2 + 20), k, k));
  backButton_->addTarget_action_forControlEvents(self(), "onBackButtonClick:", UIControlEventTouchUpInside);
  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(k, (b - k) / 2 + 20, W - k - r, k));
  titleLabel_->setText(Localized("STRING_BOOKSHELF_SELECT_GROUP"));
  toolbarView_->addSubview(backButton_);
  toolbarView_->addSubview(titleLabel_);
  UIView_QVExtend::makeGeneralToolbar_title_backButton(toolbarView_, 0, titleLabel_, backButton_);
  v->addSubview(toolbarView_);

  createGroupButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  createGroupButton_->setFrame(CGRectMake(B.origin.x, B.origin.y + H - 58, W, 58));
  createGroupButton_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  createGroupButton_->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(114 / 255.0, 173 / 255.0, 216 / 255.0, 1));
  createGroupButton_->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
  createGroupButton_->setTitleColor_forState(UIColor::colorWithWhite_alpha(0.8, 1), UIControlStateHighlighted);
  UILabel_QVExtend::changeFontFzlth(createGroupButton_->titleLabel());
  UILabel_QVExtend::changeFontSize(createGroupButton_->titleLabel(), QVLayoutBase::getValuebyIPhone_iPad(14, 16));
  createGroupButton_->setTitle_forState(Localized("STRING_BOOKSHELF_NEW_GROUP_TITLE"), UIControlStateNormal);
  createGroupButton_->addTarget_action_forControlEvents(self(), "onCreateGroupButtonClick:", UIControlEventTouchUpInside);
  v->addSubview(createGroupButton_);

  buildRows();

  groupTableView_ = UITableView::alloc()->initWithFrame(CGRectMake(B.origin.x, B.origin.y + b + 20, W, H - (58 + b + 20)));
  groupTableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  groupTableView_->setDataSource(Weak<UITableViewDataSource>(self()));
  groupTableView_->setDelegate(Weak<UIScrollViewDelegate>(self()));
  v->addSubview(groupTableView_);
}

void BookShelfSelectGroupViewController::buildRows() {
  groupsArray_ = NSMutableArray::array();
  auto lib = Library();
  std::map<long long, NSInteger> counts{{0, 0}};
  std::vector<Ref<BookGroup>> groups;
  if (lib) {
    for (const id& item : ShelfItems(lib->bookGroups()))
      if (auto g = as<BookGroup>(item)) {
        counts.emplace(g->bookGroupID(), 0);
        groups.push_back(g);
      }
    for (const id& item : ShelfItems(lib->allBookInfos()))
      if (auto book = as<BookInfo>(item)) ++counts[book->bookGroupId()];
  }
  std::stable_sort(groups.begin(), groups.end(), [](const Ref<BookGroup>& a, const Ref<BookGroup>& b) {
    auto an = a->groupName() ? a->groupName() : ""_ns;
    auto bn = b->groupName() ? b->groupName() : ""_ns;
    return an->localizedCompare(bn) == NSOrderedAscending;
  });
  groupsArray_->addObject(NSDictionary::of({{kName, Localized("STRING_BOOKSEHLF_LIST_UNGROUPED")}, {kId, box(0LL)}, {kCount, box(counts[0])}}));
  for (const auto& g : groups)
    groupsArray_->addObject(NSDictionary::of({{kName, g->groupName() ? g->groupName() : ""_ns},
                                              {kId, box(g->bookGroupID())},
                                              {kCount, box(counts[g->bookGroupID()])}}));
}

NSInteger BookShelfSelectGroupViewController::tableView_numberOfRowsInSection(const Ref<UITableView>&, NSInteger) {
  return static_cast<NSInteger>(groupsArray_->count());
}

Ref<UITableViewCell> BookShelfSelectGroupViewController::tableView_cellForRowAtIndexPath(const Ref<UITableView>& tv,
                                                                                        const Ref<NSIndexPath>& p) {
  auto cell = tv->dequeueReusableCellWithIdentifier(kCellId);
  if (!cell) {
    cell = UITableViewCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleValue1, kCellId);
    auto title = cell->textLabel();
    UILabel_QVExtend::changeFontFzlth(title);
    UILabel_QVExtend::changeFontSize(title, QVLayoutBase::getValuebyIPhone_iPad(14, 16));
    title->setTextColor(UIColor::colorWithWhite_alpha(0.6, 1));
    auto detail = cell->detailTextLabel();
    UILabel_QVExtend::changeFontFzlth(detail);
    UILabel_QVExtend::changeFontSize(detail, QVLayoutBase::getValuebyIPhone_iPad(12, 14));
    detail->setTextColor(UIColor::colorWithWhite_alpha(0.8, 1));
  }
  const NSInteger row = p ? p->row() : -1;
  if (row < 0 || row >= static_cast<NSInteger>(groupsArray_->count())) return cell;
  auto info = groupsArray_->objectAtIndexAs<NSDictionary>(row);
  cell->textLabel()->setText(as<NSString>(info->objectForKey(kName)));
  auto n = as<NSNumber>(info->objectForKey(kCount));
  cell->detailTextLabel()->setText(
      NSString::stringWithFormat(Localized("STRING_BOOKSHELF_LIST_GROUP_BOOKS_NUM"), static_cast<int>(n ? n->integerValue() : 0)));
  return cell;
}

void BookShelfSelectGroupViewController::tableView_didSelectRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& p) {
  const NSInteger row = p ? p->row() : -1;
  if (row < 0 || row >= static_cast<NSInteger>(groupsArray_->count())) return;
  auto n = as<NSNumber>(groupsArray_->objectAtIndexAs<NSDictionary>(row)->objectForKey(kId));
  if (auto d = delegate()) d->bookShelfSelectGroupViewController_didSelectGroup(self(), n ? n->longLongValue() : 0);
}

void BookShelfSelectGroupViewController::onBackButtonClick(const id&) {
  if (auto d = delegate()) d->bookShelfSelectGroupViewControllerDidClickCancelButton(self());
}

void BookShelfSelectGroupViewController::onCreateGroupButtonClick(const id&) {
  auto field = QVTextField::alloc()->initWithFrame(CGRectMake(0, 0, 236, 31));
  field->setTextInsets(UIEdgeInsetsMake(6, 6, 6, 6));
  field->setReturnKeyType(UIReturnKeyDone);
  field->setBackgroundColor(UIColor::clearColor());
  field->setFont(QVResourceObjects::createFontNamedFzlthWithSize(14));
  field->setPlaceholder(Localized("STRING_BOOKSHELF_NEW_GROUP_TITLE_HINT"));
  if (auto d = delegate()) field->setText(d->suggestedNewGroupNameForBookShelfSelectGroupViewController(self()));
  field->setClearButtonMode(UITextFieldViewModeAlways);
  field->setDelegate(Weak<UITextFieldDelegate>(self()));
  field->setBorderStyle(UITextBorderStyleNone);
  auto bg = UIImageView::alloc()->initWithFrame(field->bounds());
  bg->setImage(QVResourceObjects::shareObject()->textFieldImageWithFillColor_strokeColor_radius(
      UIColor::whiteColor(), UIColor::colorWithRed_green_blue_alpha(194 / 255.0, 194 / 255.0, 194 / 255.0, 1), 3));
  bg->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  field->insertSubview_atIndex(bg, 0);
  nameField_ = field;
  Weak<BookShelfSelectGroupViewController> weak = self();
  Ref<QVTextField> f = field;
  QVAlertViewController::alertViewWithMessage_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_subViews_onDismiss_onCancel(
      Localized("STRING_BOOKSHELF_NEW_GROUP_TITLE"), 260, 0, Localized("STRING_CANCEL"), NSArray::of({Localized("STRING_OK")}),
      NSArray::of({field}),
      [weak, f](int32_t) {
        f->resignFirstResponder();
        auto me = weak.lock();
        if (!me) return;
        me->nameField_ = nullptr;
        auto name = NSString_QvExtend::stringByTrimmingWhitespaces(f->text() ? f->text() : ""_ns);
        if (!name || !name->length()) return;
        auto lib = Library();
        if (!lib) return;
        if (lib->hasGroupName(name)) {
          UIView_QVExtend::qvShowStaticHUD_duration(me->view(), Localized("STRING_BOOKSHELF_DEFAULT_DUPLICATED_FOLDER"), 3.0);
          return;
        }
        auto group = lib->createBookGroup(name);
        // A group the store refused is no choice: reporting none would take
        // the book out of its group.
        if (!group) return;
        if (auto d = me->delegate()) d->bookShelfSelectGroupViewController_didSelectGroup(me, group->bookGroupID());
      },
      [weak, f] {
        f->resignFirstResponder();
        if (auto me = weak.lock()) me->nameField_ = nullptr;
      });
  field->becomeFirstResponder();
}

bool BookShelfSelectGroupViewController::textFieldShouldReturn(const Ref<UITextField>& field) {
  if (!field || !field->text() || !field->text()->length()) return false;
  QVAlertViewController::dismissWithClickedButtonIndex(1);
  return true;
}
