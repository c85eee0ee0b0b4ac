#include "Classes/Store/Compose/Header/RecommendBooksViewController.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Readable/Header/NSDictionary_Readable.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/URLImage/Header/URLImage.h"

namespace {

using NSBundle_QvLocalized::Localized;

Ref<UIColor> Grey(int level) { return UIColor::colorWithWhite_alpha(level / 255.0, 1); }
Ref<UIFont> Font(float phone, float pad) {
  return QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone_iPad(phone, pad));
}
Ref<UIColor> Blue() { return UIColor::colorWithRed_green_blue_alpha(114 / 255.0, 173 / 255.0, 216 / 255.0, 1); }

bool SameBook(const Ref<NSDictionary>& a, const Ref<NSDictionary>& b) {
  auto x = as<NSString>(a->objectForKey("id"_ns)), y = as<NSString>(b->objectForKey("id"_ns));
  return x && y ? x->isEqualToString(y) : a->isEqual(b);
}

}  // namespace

void RecommendBooksViewController::registerMethods(NSMethodTable& t) {
  t.add("onAddBookButtonClick:", &RecommendBooksViewController::onAddBookButtonClick);
  t.add("onSendButtonClick:", &RecommendBooksViewController::onSendButtonClick);
  t.add("onCancelButtonClick:", &RecommendBooksViewController::onCancelButtonClick);
}

Ref<RecommendBooksViewController> RecommendBooksViewController::initWithContent(const Ref<NSDictionary>& content) {
  if (!QVViewController::init()) return nullptr;
  content_ = content ? content : NSDictionary::dictionary();
  books_ = NSMutableArray::array();
  return self();
}

void RecommendBooksViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const CGFloat W = v->bounds().size.width;
  const CGFloat h = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58) + 20;
  const CGFloat bw = QVLayoutBase::getValuebyIPhone_iPad(60, 76), bh = QVLayoutBase::getValuebyIPhone_iPad(38, 58);
  const CGFloat by = std::trunc(((h - 20) - bh) * 0.5 + 20);

  toolbarView_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, h));
  toolbarView_->setBackgroundColor(UIColor::whiteColor());
  toolbarView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  UIView_QVExtend::setBorderWithColor_style(toolbarView_, Grey(194), 4);
  v->addSubview(toolbarView_);
  auto button = [&](CGFloat x, const char* key, const Ref<UIColor>& colour, const char* action) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(CGRectMake(x, by, bw, bh));
    b->setTitleColor_forState(colour, UIControlStateNormal);
    b->setTitle_forState(Localized(key), UIControlStateNormal);
    b->titleLabel()->setFont(Font(14, 16));
    b->addTarget_action_forControlEvents(self(), action, UIControlEventTouchUpInside);
    toolbarView_->addSubview(b);
    return b;
  };
  cancelButton_ = button(0, "STRING_CANCEL", Grey(102), "onCancelButtonClick:");
  sendButton_ = button(W - bw, "STRING_RECOMMEND_SEND", Blue(), "onSendButtonClick:");
  sendButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(bw, by, W - 2 * bw, bh));
  titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  UILabel_QVExtend::changeFontFzlth(titleLabel_);
  UILabel_QVExtend::changeFontSize(titleLabel_, QVLayoutBase::getValuebyIPhone_iPad(16, 18));
  titleLabel_->setTextColor(Grey(102));
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  titleLabel_->setText(Localized("STRING_PERSONAL_RECOMMEND_BOOKS"));
  toolbarView_->addSubview(titleLabel_);

  const CGFloat textHeight = QVLayoutBase::getValuebyIPhone_iPad(120, 180);
  contentTextView_ = UIPlaceHolderTextView::alloc()->initWithFrame(CGRectMake(0, h, W, textHeight));
  contentTextView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  contentTextView_->setDelegate(Weak<UIScrollViewDelegate>(self()));
  contentTextView_->setPlaceholder(Localized("STRING_RECOMMEND_CONTENT_HOLDTEXT"));
  contentTextView_->setPlaceholderColor(Grey(170));
  contentTextView_->setTextColor(Grey(102));
  contentTextView_->setFont(Font(14, 16));
  contentTextView_->setTextContainerInset(UIEdgeInsetsMake(15, 8, 15, 8));
  contentTextView_->setText(as<NSString>(content_->objectForKey("text"_ns)));
  UIView_QVExtend::setBorderWithColor_style(contentTextView_, Grey(229), 4);
  v->addSubview(contentTextView_);

  addBookButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  addBookButton_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  addBookButton_->setTitleColor_forState(Blue(), UIControlStateNormal);
  addBookButton_->setTitle_forState(NSString::stringWithFormat("+ %@", Localized("STRING_RECOMMEND_ADD_BOOK")),
                                    UIControlStateNormal);
  addBookButton_->titleLabel()->setFont(Font(14, 16));
  addBookButton_->addTarget_action_forControlEvents(self(), "onAddBookButtonClick:", UIControlEventTouchUpInside);
  UIView_QVExtend::setBorderWithColor_style(addBookButton_, Grey(229), 4);
  v->addSubview(addBookButton_);
  layoutBooks();
}

// The chosen books as rows under the text, the add button under them.
void RecommendBooksViewController::layoutBooks() {
  if (!isViewLoaded()) return;
  for (auto& row : bookRows_) row->removeFromSuperview();
  bookRows_.clear();
  const CGFloat W = view()->bounds().size.width;
  const CGFloat cw = QVLayoutBase::getValuebyIPhone_iPad(49, 60), ch = QVLayoutBase::getValuebyIPhone_iPad(65, 80);
  const CGFloat rowHeight = ch + 30;
  CGFloat y = contentTextView_->frame().origin.y + contentTextView_->frame().size.height;
  for (const id& o : *books_) {
    auto book = as<NSDictionary>(o);
    auto row = UIView::alloc()->initWithFrame(CGRectMake(0, y, W, rowHeight));
    row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    row->setBackgroundColor(UIColor::whiteColor());
    UIView_QVExtend::setBorderWithColor_style(row, Grey(229), 4);
    auto cover = UIImageView::alloc()->initWithFrame(CGRectMake(15, 15, cw, ch));
    auto url = NSString_QvStoreExtend::qvStoreCoverURLWithSpec(as<NSString>(book->objectForKey("cover"_ns)),
                                                               NSDictionary_Readable::getCoverSpec(book));
    UIImageView_URLImage::setImageWithURL_placeholderImage(cover, url ? NSURL::URLWithString(url) : nullptr,
                                                           NSDictionary_Readable::defaultCover(book));
    row->addSubview(cover);
    auto label = [&](CGFloat top, CGFloat height, CGFloat size, int grey, const Ref<NSString>& text) {
      auto l = UILabel::alloc()->initWithFrame(CGRectMake(cw + 30, top, W - 60 - cw, height));
      l->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
      UILabel_QVExtend::changeFontFzlth(l);
      UILabel_QVExtend::changeFontSize(l, size);
      l->setTextColor(Grey(grey));
      l->setText(text);
      row->addSubview(l);
    };
    label(15, 20, 14, 51, as<NSString>(book->objectForKey("title"_ns)));
    label(35, 16, 12, 153, SelectBookCell::authorLineOf(book));
    label(51, 16, 12, 153, as<NSString>(book->objectForKey("intro"_ns)));
    view()->addSubview(row);
    bookRows_.push_back(row);
    y += rowHeight;
  }
  addBookButton_->setFrame(CGRectMake(0, y, W, 50));
  addBookButton_->setHidden(books_->count() >= kMaxBooks);
}

void RecommendBooksViewController::onAddBookButtonClick(const id&) {
  if (isViewLoaded()) view()->endEditing(true);
  picker_ = SelectBookViewController::alloc()->init();
  picker_->setDelegate(Weak<SelectBookViewControllerDelegate>(self()));
  presentViewController_animated_completion(picker_, true, nullptr);
}

void RecommendBooksViewController::selectBookViewController_didSelectBook(const Ref<SelectBookViewController>&,
                                                                         const Ref<NSDictionary>& book) {
  Weak<RecommendBooksViewController> weak = self();
  dismissViewControllerAnimated_completion(true, [weak, book] {
    if (auto me = weak.lock()) {
      me->picker_ = nullptr;
      me->addRecommendBook(book);
    }
  });
}

void RecommendBooksViewController::selectBookViewControllerCancelButtonDidClick(const Ref<SelectBookViewController>&) {
  Weak<RecommendBooksViewController> weak = self();
  dismissViewControllerAnimated_completion(true, [weak] {
    if (auto me = weak.lock()) me->picker_ = nullptr;
  });
}

void RecommendBooksViewController::addRecommendBook(const Ref<NSDictionary>& book) {
  if (!book || books_->count() >= kMaxBooks) return;
  for (const id& o : *books_)
    if (SameBook(as<NSDictionary>(o), book)) return;
  books_->addObject(book);
  layoutBooks();
}

Ref<NSDictionary> RecommendBooksViewController::currentData() const {
  auto data = NSMutableDictionary::dictionaryWithDictionary(content_);
  auto text = contentTextView_ ? contentTextView_->text() : as<NSString>(content_->objectForKey("text"_ns));
  data->setObject_forKey(text ? text : NSString::string(), "text"_ns);
  data->setObject_forKey(NSArray::arrayWithArray(books_), "books"_ns);
  return data;
}

void RecommendBooksViewController::onSendButtonClick(const id&) {
  if (books_->count() == 0) {
    if (isViewLoaded()) UIView_QVExtend::qvShowStaticHUD_duration(view(), Localized("STRING_RECOMMEND_NO_BOOK_TIP"), 1.5f);
    return;
  }
  if (auto d = delegate()) d->recommendBooksViewController_sendData(self(), currentData());
}

void RecommendBooksViewController::onCancelButtonClick(const id&) {
  if (auto d = delegate()) d->recommendBooksViewController_cancelWithData(self(), currentData());
}
