#include "Classes/Personal/OwnedBooks/Header/UserOwnedBookViewCell.h"

#include <algorithm>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Readable/Header/NSDictionary_Readable.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Library/Header/BookManager.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/URLImage/Header/URLImage.h"

namespace {

using NSDictionary_QvAnswer::textOf;

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
Ref<UIColor> RGB(int r, int g, int b) { return UIColor::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, 1); }
Ref<UIColor> Grey(int level) { return RGB(level, level, level); }
Ref<UIFont> AppFont(CGFloat size) { return QVResourceObjects::createFontNamedFzlthWithSize(size); }

constexpr CGFloat kActionWidth = 70, kActionHeight = 30, kCheckSize = 20;

bool Flag(const Ref<NSDictionary>& record, const char* key) {
  auto n = record ? as<NSNumber>(record->objectForKey(NSString::fromUTF8(key))) : nullptr;
  return n && n->boolValue();
}

bool Has(const Ref<NSDictionary>& record, const char* key) {
  id v = record ? record->objectForKey(NSString::fromUTF8(key)) : nullptr;
  return v && !isKind<NSNull>(v);
}

Ref<BookManager> Library() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->bookManager() : nullptr;
}

}  // namespace

void UserOwnedBookViewCell::registerMethods(NSMethodTable& t) {
  t.add("onCoverClick:", &UserOwnedBookViewCell::onCoverClick);
  t.add("onActionButtonClick:", &UserOwnedBookViewCell::onActionButtonClick);
  t.add("onLongPressed:", &UserOwnedBookViewCell::onLongPressed);
}

Ref<UserOwnedBookViewCell> UserOwnedBookViewCell::initWithFrame(CGRect frame) {
  if (!QvBorderCollectionViewCell::initWithFrame(frame)) return nullptr;
  return self();
}

UserOwnedBookViewCell::~UserOwnedBookViewCell() { setBackgroundImageView(nullptr); }

void UserOwnedBookViewCell::layoutIfFirstUse() {
  if (initialised_) return;
  initialised_ = true;
  const CGSize size = bounds().size;
  const CGFloat coverW = QVLayoutBase::getValuebyIPhone_iPad(49, 60);
  const CGFloat coverH = QVLayoutBase::getValuebyIPhone_iPad(65, 80);
  coverButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  coverButton_->setFrame(CGRectMake(15, 15, coverW, coverH));
  coverButton_->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentFill);
  coverButton_->setContentVerticalAlignment(UIControlContentVerticalAlignmentFill);
  coverButton_->addTarget_action_forControlEvents(self(), "onCoverClick:", UIControlEventTouchUpInside);
  contentView()->addSubview(coverButton_);

  actionButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  actionButton_->setFrame(CGRectMake(size.width - 15 - kActionWidth, std::round((size.height - kActionHeight) / 2),
                                     kActionWidth, kActionHeight));
  actionButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin |
                                     UIViewAutoresizingFlexibleBottomMargin);
  actionButton_->titleLabel()->setFont(AppFont(12));
  actionButton_->setTitle_forState(L("STRING_BOOKSHELF_DOWNLOAD_FINISHE"), UIControlStateNormal);
  actionButton_->addTarget_action_forControlEvents(self(), "onActionButtonClick:", UIControlEventTouchUpInside);
  contentView()->addSubview(actionButton_);

  const CGFloat x = coverW + 30, width = std::max<CGFloat>(0, size.width - 60 - coverW - kActionWidth);
  auto label = [&](CGFloat y, CGFloat h, CGFloat font, int grey) {
    auto l = UILabel::alloc()->initWithFrame(CGRectMake(x, y, width, h));
    l->setFont(AppFont(font));
    l->setTextColor(UIColor::colorWithWhite_alpha(grey / 10.0, 1));
    l->setBackgroundColor(UIColor::clearColor());
    l->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    contentView()->addSubview(l);
    return l;
  };
  titleLabel_ = label(15, 20, 14, 2);
  subTitleLabel_ = label(35, 16, 12, 6);
  dateLabelLabel_ = label(51, 16, 12, 6);

  setBackgroundColor(UIColor::whiteColor());
  addGestureRecognizer(UILongPressGestureRecognizer::alloc()->initWithTarget_action(self(), "onLongPressed:"));
}

Ref<UIImageView> UserOwnedBookViewCell::ensureImageViewEdit() {
  if (imageViewEdit_) return imageViewEdit_;
  const CGSize size = bounds().size;
  imageViewEdit_ = UIImageView::alloc()->initWithFrame(
      CGRectMake(size.width - 15 - kCheckSize, std::round((size.height - kCheckSize) / 2), kCheckSize, kCheckSize));
  imageViewEdit_->setImage(UIImage::imageNamed("v3_checkbox_normal"_ns));
  imageViewEdit_->setHighlightedImage(UIImage::imageNamed("v3_checkbox_selected"_ns));
  imageViewEdit_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin |
                                      UIViewAutoresizingFlexibleBottomMargin);
  imageViewEdit_->setHighlighted(isSelected());
  contentView()->addSubview(imageViewEdit_);
  return imageViewEdit_;
}

void UserOwnedBookViewCell::buildCell(const Ref<NSDictionary>& record) {
  layoutIfFirstUse();
  data_ = record;
}

Ref<BookInfo> UserOwnedBookViewCell::bookInfo() { return nullptr; }

void UserOwnedBookViewCell::updateStatus() {
  if (!actionButton_) return;
  auto book = bookInfo();
  const NSInteger state = book ? book->downloadStatus() : 0;
  if (state < 0 || state > 7) return;
  actionButton_->setEnabled(true);
  actionButton_->setImage_forState(nullptr, UIControlStateNormal);
  actionButton_->setImageEdgeInsets(UIEdgeInsetsMake(0, 0, 0, 0));
  const bool gift = state == 0 && Flag(data_, "real_gift");
  const bool serial = (book && book->isFictionBook()) || Has(data_, "fiction_id");
  Ref<NSString> title;
  Ref<UIColor> text = Grey(170), stroke = Grey(170);
  auto progress = [&] {
    const long long total = book ? book->totalBytes() : 0;
    const double percent = total > 0 ? static_cast<double>(book->loadedBytes()) * 100.0 / static_cast<double>(total) : 0;
    return NSString::stringWithFormat("%.2f%%", percent);
  };
  switch (state) {
    case 0:
      if (gift) {
        title = L("WEB_PRICE_DOWNLOAD_GIFT");
        text = stroke = RGB(255, 101, 24);
      } else if (serial) {
        title = L("STRING_BOOKSHELF_DOWNLOAD_FINISHE");
        text = Grey(153);
      } else {
        title = L("STRING_BOOKSHELF_TO_DOWNLOAD");
        text = RGB(123, 195, 95);
        actionButton_->setImage_forState(UIImage::imageNamed("v4_account_arrow_down"_ns), UIControlStateNormal);
        actionButton_->setImageEdgeInsets(UIEdgeInsetsMake(0, 0, 0, 10));
      }
      break;
    case 1: title = L("STRING_BOOKSHELF_WAITING_DOWNLOAD"); break;
    case 2:
    case 7: title = progress(); break;
    case 3:
      title = L("STRING_BOOKSHELF_PAUSED");
      text = RGB(123, 195, 95);
      break;
    case 4: title = L("STRING_BOOKSHELF_DOWNLOAD_FAILED"); break;
    case 5:
      title = L("STRING_BOOKSHELF_DOWNLOAD_FINISHE");
      text = Grey(153);
      break;
    case 6:
      title = L("STRING_BOOKSHELF_HAS_UPDATE");
      text = stroke = RGB(49, 138, 238);
      break;
  }
  actionButton_->setTitle_forState(title, UIControlStateNormal);
  UIButton_QVExtend::makeRoundButtonWithStrockColor_textCorlor(actionButton_, stroke, text);
}

void UserOwnedBookViewCell::updateStatus(NSInteger state) {
  if (state != 1 || !actionButton_) return updateStatus();
  actionButton_->setImage_forState(nullptr, UIControlStateNormal);
  actionButton_->setImageEdgeInsets(UIEdgeInsetsMake(0, 0, 0, 0));
  actionButton_->setTitle_forState(L("STRING_BOOKSHELF_WAITING_DOWNLOAD"), UIControlStateNormal);
  UIButton_QVExtend::makeRoundButtonWithStrockColor_textCorlor(actionButton_, Grey(170), Grey(170));
  actionButton_->setEnabled(false);
}

void UserOwnedBookViewCell::updateStatusWithId(bool hasId) {
  if (!actionButton_) return;
  if (!hasId) {
    actionButton_->setHidden(true);
    return;
  }
  actionButton_->setHidden(canEdit_);
  if (canEdit_) ensureImageViewEdit()->setHidden(false);
  else if (imageViewEdit_) imageViewEdit_->setHidden(true);
  UserOwnedBookViewCell::updateStatus();
}

void UserOwnedBookViewCell::setSelected(bool selected) {
  QvBorderCollectionViewCell::setSelected(selected);
  if (imageViewEdit_) imageViewEdit_->setHighlighted(selected);
}

void UserOwnedBookViewCell::setContentHidden(bool hidden) {
  for (const Ref<UIView>& v : std::initializer_list<Ref<UIView>>{coverButton_, titleLabel_, subTitleLabel_, dateLabelLabel_})
    v->setHidden(hidden);
  if (hidden) {
    actionButton_->setHidden(true);
    if (imageViewEdit_) imageViewEdit_->setHidden(true);
  }
}

void UserOwnedBookViewCell::onCoverClick(const id&) {
  if (auto d = delegate()) d->userOwnedBookViewCellOnCoverClick(self());
}

void UserOwnedBookViewCell::onActionButtonClick(const id&) {
  if (auto d = delegate()) d->userOwnedBookViewCellOnActionButtonClick(self());
}

void UserOwnedBookViewCell::onLongPressed(const Ref<UIGestureRecognizer>& gesture) {
  if (!gesture || gesture->state() != UIGestureRecognizerStateBegan) return;
  auto d = delegate();
  if (d && d->respondsTo(&UserOwnedBookViewCellDelegate::userOwnedBookViewCellOnLongPressed))
    d->userOwnedBookViewCellOnLongPressed(self());
}

// ---------------------------------------------------------- purchased row

Ref<PurchasedBookViewCell> PurchasedBookViewCell::initWithFrame(CGRect frame) {
  if (!UserOwnedBookViewCell::initWithFrame(frame)) return nullptr;
  return self();
}

Ref<BookInfo> PurchasedBookViewCell::bookInfo() {
  auto bookId = NSDictionary_Readable::bookId(data());
  auto lib = bookId->length() ? Library() : nullptr;
  return lib ? lib->getBookInfoByBookID(bookId) : nullptr;
}

void PurchasedBookViewCell::updateStatus() { updateStatusWithId(NSDictionary_Readable::bookId(data())->length() > 0); }

void PurchasedBookViewCell::buildCell(const Ref<NSDictionary>& record) {
  UserOwnedBookViewCell::buildCell(record);
  if (!record) return setContentHidden(true);
  auto placeholder = NSDictionary_Readable::defaultCover(record);
  auto cover = as<NSString>(record->objectForKey("cover"_ns));
  auto url = cover && cover->length()
                 ? NSURL::URLWithString(NSString_QvStoreExtend::qvStoreCoverURLWithSpec(cover, NSDictionary_Readable::getCoverSpec(record)))
                 : nullptr;
  if (url) UIButton_URLImage::setImageWithURL_forState_placeholderImage(coverButton(), url, UIControlStateNormal, placeholder);
  else coverButton()->setImage_forState(placeholder, UIControlStateNormal);
  auto title = textOf(record->objectForKey("title"_ns));
  titleLabel()->setText(title ? title : NSString::string());
  subTitleLabel()->setText(NSDictionary_Readable::getBookAuthorOrEditor(record));
  dateLabelLabel()->setText(QVUtility::readableUtcTime(NSDictionary_QvAnswer::realOr(record, "time", 0)));
  updateStatus();
  setContentHidden(false);
}

// -------------------------------------------------------------- cloud row

Ref<CloudBookViewCell> CloudBookViewCell::initWithFrame(CGRect frame) {
  if (!UserOwnedBookViewCell::initWithFrame(frame)) return nullptr;
  return self();
}

Ref<BookInfo> CloudBookViewCell::bookInfo() {
  auto cloudId = textOf(data() ? data()->objectForKey("cloud_id"_ns) : nullptr);
  auto lib = cloudId && cloudId->length() ? Library() : nullptr;
  return lib ? lib->getBookInfoByCloudID(cloudId) : nullptr;
}

void CloudBookViewCell::updateStatus() {
  auto cloudId = textOf(data() ? data()->objectForKey("cloud_id"_ns) : nullptr);
  updateStatusWithId(cloudId && cloudId->length());
}

void CloudBookViewCell::buildCell(const Ref<NSDictionary>& record) {
  UserOwnedBookViewCell::buildCell(record);
  if (!record) return setContentHidden(true);
  coverButton()->setImage_forState(NSDictionary_Readable::defaultCover(record), UIControlStateNormal);
  auto name = textOf(record->objectForKey("name"_ns));
  titleLabel()->setText(name ? name : NSString::string());
  auto ext = name ? name->pathExtension()->uppercaseString() : NSString::string();
  subTitleLabel()->setText(NSString::stringWithFormat(
      "%@ | %@", ext, QVUtility::getSizeText(static_cast<float>(NSDictionary_QvAnswer::realOr(record, "size", 0)))));
  dateLabelLabel()->setText(QVUtility::readableUtcTime(NSDictionary_QvAnswer::realOr(record, "modify_time", 0) / 1000));
  updateStatus();
  setContentHidden(false);
}
