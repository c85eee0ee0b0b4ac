#include "Classes/Personal/Header/ReadingCommentPage.h"

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/UIKit/Header/UIImageView.h"

namespace {
constexpr double kStar = 32;
constexpr double kStrip = 120;
// Standing alone on a tablet the strip is this much taller.
constexpr double kSinglePageExtra = 54 + 20;
}  // namespace

Ref<ReadingCommentPage> ReadingCommentPage::commentPageFromInterfaceFile() {
  return alloc()->initWithFrame(CGRectMake(0, 0, 320, 480));
}

Ref<ReadingCommentPage> ReadingCommentPage::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  setBackgroundColor(QVResourceObjects::shareObject()->currentReadingBgColor());
  return std::static_pointer_cast<ReadingCommentPage>(self());
}

void ReadingCommentPage::setup() {
  ++setups_;
  for (auto& s : stars_) s->removeFromSuperview();
  stars_.clear();
  CGRect b = bounds();
  double x = std::trunc((b.size.width - 5 * kStar) / 2);
  for (int i = 0; i < 5; ++i) {
    auto star = UIImageView::alloc()->initWithImage(UIImage::imageNamed("reading_comment_star_empty"_ns));
    star->setFrame(CGRectMake(x + i * kStar, 40, kStar, kStar));
    addSubview(star);
    stars_.push_back(star);
  }
  resetRelatedBooksView();
  --resets_;
}

void ReadingCommentPage::resetRelatedBooksView() {
  ++resets_;
  if (!related_) {
    related_ = UIView::alloc()->initWithFrame(CGRectZero);
    related_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    related_->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.05));
    addSubview(related_);
  }
  CGRect b = bounds();
  double h = kStrip + (singlePage_ ? kSinglePageExtra : 0);
  related_->setFrame(CGRectMake(0, b.size.height - h, b.size.width, h));
}
