#include "Classes/Fiction/Header/ReadingFictionChapterViewController.h"

#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Platform/Graphics/Header/UIColor.h"

void ReadingFictionChapterViewController::registerMethods(NSMethodTable& t) {
  t.add("onBackButtonClick:", &ReadingFictionChapterViewController::onBackButtonClick);
}

Ref<ReadingFictionChapterViewController> ReadingFictionChapterViewController::initWithBookId(const Ref<NSString>& bookID) {
  if (!QVViewController::init()) return nullptr;
  bookId_ = bookID;
  return std::static_pointer_cast<ReadingFictionChapterViewController>(self());
}

void ReadingFictionChapterViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto root = view();
  root->setBackgroundColor(UIColor::whiteColor());
  const CGFloat bar = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58);
  const CGFloat side = QVLayoutBase::isPadIdiom() ? 58 : 38;
  auto toolbar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, root->bounds().size.width, 20 + bar));
  toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  backButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  backButton_->setFrame(CGRectMake(0, (bar - side) / 2 + 20, side, side));
  backButton_->addTarget_action_forControlEvents(self(), "onBackButtonClick:", UIControlEventTouchUpInside);
  UIView_QVExtend::makeGeneralToolbar_title_backButton(toolbar, 0, nullptr, backButton_);
  toolbar->addSubview(backButton_);
  root->addSubview(toolbar);
}

void ReadingFictionChapterViewController::onBackButtonClick(const id&) {
  if (auto d = delegate()) d->readingFictionChapterViewControllerBackButtonClick(self());
}
