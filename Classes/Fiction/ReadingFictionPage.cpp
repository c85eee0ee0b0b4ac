#include "Classes/Fiction/Header/ReadingFictionPage.h"

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

namespace {
Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}
Ref<UILabel> label(double size) {
  auto l = UILabel::alloc()->initWithFrame(CGRectZero);
  l->setTextAlignment(NSTextAlignmentCenter);
  l->setNumberOfLines(0);
  l->setFont(QVResourceObjects::createFontNamedFzlthWithSize(size));
  l->setTextColor(UIColor::darkGrayColor());
  l->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  return l;
}
}  // namespace

void ReadingFictionPage::registerMethods(NSMethodTable&) {}

Ref<ReadingFictionPage> ReadingFictionPage::initWithFrame_chapterIndex(CGRect frame, int64_t chapterIndex) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  chapterIndex_ = chapterIndex;
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setBackgroundColor(QVResourceObjects::shareObject()->currentReadingBgColor());
  double w = frame.size.width - 40;
  bookTitleLabel_ = label(14);
  bookTitleLabel_->setFrame(CGRectMake(20, std::trunc(frame.size.height * 0.18), w, 24));
  bookTitleLabel_->setHidden(QVLayoutBase::isPadIdiom());
  chapterTitleLabel_ = label(20);
  chapterTitleLabel_->setFrame(CGRectMake(20, std::trunc(frame.size.height * 0.18) + 36, w, 56));
  textLabel_ = label(14);
  textLabel_->setFrame(CGRectMake(20, std::trunc(frame.size.height * 0.45), w, 60));
  addSubview(bookTitleLabel_);
  addSubview(chapterTitleLabel_);
  addSubview(textLabel_);
  Weak<ReadingFictionPage> weak = std::static_pointer_cast<ReadingFictionPage>(self());
  observer_ = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      nsstr(kReadingPayChangedNotification), nullptr, nullptr, [weak](const Ref<NSNotification>& n) {
        if (auto p = weak.lock()) p->onPayChanged(n);
      });
  return std::static_pointer_cast<ReadingFictionPage>(self());
}

ReadingFictionPage::~ReadingFictionPage() {
  if (observer_) NSNotificationCenter::defaultCenter()->removeObserver(observer_);
}

void ReadingFictionPage::onPayChanged(const Ref<NSNotification>&) { updateStatus(); }

void ReadingFictionPage::updateStatus() {
  ++updates_;
  auto ds = datasource();
  if (!ds) return;
  bookTitleLabel_->setText(nsstr(ds->readingFictionPageBookTitle()));
  chapterTitleLabel_->setText(nsstr(ds->readingFictionPage_chapterNameByIndex(chapterIndex_)));
  if (ds->readingFictionPage_chapterNeedBuy(chapterIndex_))
    status_ = kReadingFictionPageNeedBuy;
  else if (ds->readingFictionPage_chapterIsDirty(chapterIndex_))
    status_ = kReadingFictionPageOutdated;
  else if (ds->readingFictionPage_chapterOnLocal(chapterIndex_))
    status_ = kReadingFictionPageOnLocal;
  else
    status_ = kReadingFictionPageDownloading;
  static const char* keys[] = {"", "STRING_FICTION_CHAPTER_ON_LOCAL", "STRING_FICTION_CHAPTER_DOWNLOADING",
                               "STRING_FICTION_CHAPTER_NEED_BUY", "STRING_FICTION_CHAPTER_OUTDATED"};
  textLabel_->setText(text(keys[status_]));
}
