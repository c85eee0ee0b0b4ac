#include "Classes/Bookshelf/Header/BookCoverCellView.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Bookshelf/Header/ShelfResource.h"
#include "Classes/Library/Header/BookManager.h"
#include "Platform/Net/Header/NSURLConnection.h"

namespace {

CGFloat Box(float iphone, float iphone6, float plus, float ipad) {
  return QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(iphone, iphone6, plus, ipad);
}

bool ShowsProgress() {
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->userSetting() : nullptr;
  return settings && settings->showReadingProgress();
}

Ref<UILabel> CoverLabel(CGFloat top, CGFloat fontSize, NSInteger lines, CGFloat heightFactor, CGFloat w) {
  auto label = UILabel::alloc()->initWithFrame(
      CGRectMake(4, top, w - 8, std::floor(fontSize) * heightFactor));
  label->setBackgroundColor(UIColor::clearColor());
  label->setFont(QVResourceObjects::createFontNamedFzlthWithSize(fontSize));
  label->setLineBreakMode(NSLineBreakByTruncatingMiddle);
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setTextColor(UIColor::colorWithRed_green_blue_alpha(1, 1, 1, 1));
  label->setNumberOfLines(lines);
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  return label;
}

bool Downloaded(NSInteger status) { return status == kDownloadFinished || status == kDownloadUpdatable; }

}  // namespace

CGSize BookCoverCellView::coverBoxSize() { return CGSizeMake(Box(84, 90, 96, 135), Box(112, 120, 128, 180)); }

BookCoverCellView::~BookCoverCellView() { stopIndicatorAnimations(); }

void BookCoverCellView::stopIndicatorAnimations() {
  if (downloadIndicator_) downloadIndicator_->stopAnimation();
  if (uploadIndicator_) uploadIndicator_->stopAnimation();
}

void BookCoverCellView::initialize() {
  const CGSize box = coverBoxSize();
  const UIViewAutoresizing fill = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
  maskView_ = UIImageView::alloc()->initWithFrame(CGRectMake(0, 0, box.width + 8, box.height + 8));
  maskView_->setImage(ShelfResource::shareInstance()->coverShadowImage());
  maskView_->setContentMode(UIViewContentModeScaleToFill);
  maskView_->setAutoresizingMask(fill);
  addSubview(maskView_);

  coverView_ = ShelfCoverImageView::alloc()->initWithFrame(CGRectMake(0, 0, box.width, box.height));
  coverView_->setClipsToBounds(true);
  coverView_->setContentMode(UIViewContentModeScaleAspectFill);
  coverView_->setAutoresizingMask(fill);
  addSubview(coverView_);

  const CGFloat t = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(30, 36, 46);
  titleView_ = BookShelfCellTitleView::alloc();
  titleView_->initWithFrame(CGRectMake(4, box.height + 12, box.width, t * (ShowsProgress() ? 1.5 : 1)));
  titleView_->setAutoresizingMask(fill);
  titleView_->setBackgroundColor(UIColor::clearColor());
  addSubview(titleView_);

  numberOfChaptersView_ = QVBadgeView::alloc()->initWithFrame(CGRectMake(2, 2, 16, 16));
  coverView_->addSubview(numberOfChaptersView_);
  initialized_ = true;
}

Ref<UILabel> BookCoverCellView::coverTitleLabel() {
  if (!coverTitleLabel_) {
    coverTitleLabel_ = CoverLabel(QVLayoutBase::getValuebyIPhone_iPad(20, 35), QVLayoutBase::getValuebyIPhone_iPad(12, 14),
                                  2, 2.4, coverBoxSize().width);
    coverView_->addSubview(coverTitleLabel_);
  }
  return coverTitleLabel_;
}

Ref<UILabel> BookCoverCellView::coverAuthorLabel() {
  if (!coverAuthorLabel_) {
    coverAuthorLabel_ = CoverLabel(QVLayoutBase::getValuebyIPhone_iPad(60, 90), QVLayoutBase::getValuebyIPhone_iPad(10, 12),
                                   1, 1.3, coverBoxSize().width);
    coverView_->addSubview(coverAuthorLabel_);
  }
  return coverAuthorLabel_;
}

void BookCoverCellView::buildWithBookInfo(const Ref<BookInfo>& book) {
  if (!initialized_) initialize();
  bookInfo_ = book;
  reloadCover();
  setTitle();
  setStatusIndicator();
  updateByBookAttributes();
}

void BookCoverCellView::updateBookCover(const Ref<NSString>& coverURL) {
  if (coverView_->image() || !bookInfo_) return;
  auto url = NSString_QvStoreExtend::qvStoreCoverURLWithSpec(coverURL, bookInfo_->getCoverSpec());
  coverView_->setImageWithURL_placeholderImage(url ? NSURL::URLWithString(url) : nullptr, bookInfo_->defaultCover());
}

void BookCoverCellView::reloadCover() {
  auto book = bookInfo_;
  if (!book || !initialized_) return;
  auto url = book->coverURL();
  const bool hasURL = url && url->length() > 0;
  if (book->isCloudOnly() && hasURL) {
    updateBookCover(url);
    return;
  }
  if (book->usingDefaultCover()) {
    coverView_->setImage(book->defaultCover());
    coverTitleLabel()->setText(book->title());
    coverAuthorLabel()->setText(book->authorForSort());
    coverTitleLabel()->setHidden(false);
    coverAuthorLabel()->setHidden(false);
    return;
  }
  auto file = AccountManager::bookCoverFile(book->bookID());
  Ref<UIImage> image = file ? UIImage::imageWithContentsOfFile(file) : nullptr;
  bool serial = false;
  if (!image && book->isFictionBook() && hasURL) {
    serial = true;
    updateBookCover(url);
    // Kept for later builds only when the answer is an image: an error page
    // must not stand in for the cover.
    auto address = NSString_QvStoreExtend::qvStoreCoverURLWithSpec(url, book->getCoverSpec());
    auto target = address ? NSURL::URLWithString(address) : nullptr;
    if (target && file) {
      Ref<NSURLResponse> response;
      auto data = NSURLConnection::sendSynchronousRequest_returningResponse_error(NSURLRequest::requestWithURL(target),
                                                                                 &response, nullptr);
      auto http = as<NSHTTPURLResponse>(response);
      if (data && http && http->statusCode() < 400 && UIImage::imageWithData(data))
        data->writeToFile_atomically(file, true);
    }
  } else if (!image) {
    auto hub = AccountManager::sharedManager();
    if (auto lib = hub ? hub->bookManager() : nullptr; lib && lib->generateBookCoverWithBookInfo(book) && file)
      image = UIImage::imageWithContentsOfFile(file);
  }
  coverTitleLabel()->setHidden(true);
  coverAuthorLabel()->setHidden(true);
  if (!serial) coverView_->setImage(image);
  if (book->bookType() == 3) updateForComic();
  else if (book->format() == 2) updateForPDF();
}

void BookCoverCellView::resizeCover() {
  const CGSize box = coverBoxSize();
  const CGSize now = coverView_->frame().size;
  if (now.width == 0 || now.height == 0) return;
  const CGFloat k = std::min(box.width / now.width, box.height / now.height);
  const CGFloat w = std::round(now.width * k), h = std::round(now.height * k);
  const CGFloat x = std::round(((box.width + 8) - (w + 8)) / 2), y = std::round(box.height - h);
  coverView_->setFrame(CGRectMake(x + 4, y + 2, w, h));
  maskView_->setFrame(CGRectMake(x, y, w + 8, h + 8));
}

void BookCoverCellView::setTitle() {
  if (!bookInfo_) return;
  const CGFloat s = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(12, 12, 16);
  auto attributes = [s](const Ref<UIColor>& colour) {
    auto style = NSMutableParagraphStyle::new_();
    style->setLineSpacing(0.1 * s);
    auto d = NSMutableDictionary::of({{NSParagraphStyleAttributeName, style}, {NSForegroundColorAttributeName, colour}});
    if (auto font = QVResourceObjects::createFontNamedFzlthWithSize(s)) d->setObject_forKey(font, NSFontAttributeName);
    return d;
  };
  if (ShowsProgress()) {
    const NSInteger progress = bookInfo_->readingProgress();
    auto text = progress < 0 ? NSLocalizedString("STRING_BOOKSHELF_UNREAD"_ns, nullptr)
                             : NSString::stringWithFormat(
                                   NSLocalizedString("STRING_BOOKSHELF_READING_PROGRESS"_ns, nullptr)->utf8().c_str(),
                                   static_cast<int>(progress));
    titleView_->setSubTitleAttrString(NSAttributedString::alloc()->initWithString_attributes(
        text, attributes(UIColor::colorWithRed_green_blue_alpha(2.0 / 3, 2.0 / 3, 2.0 / 3, 1))));
  }
  auto title = bookInfo_->title() ? bookInfo_->title() : NSString::string();
  titleView_->setTitleAttrString(NSAttributedString::alloc()->initWithString_attributes(
      title, attributes(UIColor::colorWithRed_green_blue_alpha(0.2, 0.2, 0.2, 1))));
  titleView_->setNeedsDisplay();
}

void BookCoverCellView::setSelected(bool selected) {
  BookShelfCellContentView::setSelected(selected);
  if (initialized_) setSelectIconHidden(!selected);
}

void BookCoverCellView::setStatusIndicator() {
  if (!bookInfo_ || !initialized_) return;
  setSelectIconHidden(!isSelected());
  setDownloadIndicatorHidden(Downloaded(bookInfo_->downloadStatus()));
  updateDownloadStatus();
  updateUploadStatus();
}

void BookCoverCellView::setDownloadIndicatorHidden(bool hidden) {
  if (hidden) {
    if (downloadIndicator_) {
      downloadIndicator_->stopAnimation();
      downloadIndicator_->removeFromSuperview();
      downloadIndicator_ = nullptr;
    }
    return;
  }
  if (!downloadIndicator_) {
    downloadIndicator_ = BookShelfDownloadIndicator::alloc()->initWithFrame(coverView_->bounds());
    coverView_->addSubview(downloadIndicator_);
  } else {
    coverView_->setHidden(false);
  }
}

void BookCoverCellView::setUploadIndicatorHidden(bool hidden) {
  if (hidden) {
    if (uploadIndicator_) {
      uploadIndicator_->stopAnimation();
      uploadIndicator_->removeFromSuperview();
      uploadIndicator_ = nullptr;
    }
    return;
  }
  if (!uploadIndicator_) {
    uploadIndicator_ = BookShelfUploadIndicator::alloc()->initWithFrame(coverView_->bounds());
    coverView_->addSubview(uploadIndicator_);
  } else {
    coverView_->setHidden(false);
  }
}

void BookCoverCellView::updateDownloadStatus() {
  auto d = downloadIndicator_;
  if (!d) return;
  const long long total = bookInfo_->totalBytes();
  const float progress = total > 0 ? static_cast<float>(bookInfo_->loadedBytes()) / static_cast<float>(total) : 0;
  switch (bookInfo_->downloadStatus()) {
    case kDownloadNotStarted:
    case kDownloadPaused:
    case kDownloadFailed:
    case kDownloadSuspended:
      d->stopAnimation();
      break;
    case kDownloadWaiting:
      d->setProgress(progress);
      break;
    case kDownloadDownloading:
      d->startAnimation();
      d->setProgress(progress);
      break;
    default:
      break;
  }
}

void BookCoverCellView::updateUploadStatus() {
  if (bookInfo_->downloadStatus() != kDownloadFinished || !bookInfo_->canUpload()) {
    setUploadIndicatorHidden(true);
    return;
  }
  switch (bookInfo_->uploadStatus()) {
    case 1:
      setUploadIndicatorHidden(false);
      uploadIndicator_->startAnimation();
      break;
    case 0:
    case 2:
    case 3:
    case 6:
      setUploadIndicatorHidden(false);
      uploadIndicator_->stopAnimation();
      break;
    default:
      setUploadIndicatorHidden(true);
      break;
  }
}

void BookCoverCellView::setSelectIconHidden(bool hidden) {
  if (hidden) {
    if (selectIcon_) selectIcon_->setHidden(true);
    return;
  }
  if (!selectIcon_) {
    auto tick = UIImage::imageNamed("v4_bookshelf_selected_indicator"_ns);
    const CGSize s = tick ? tick->size() : CGSizeZero;
    selectIcon_ = UIImageView::alloc()->initWithFrame(
        CGRectMake(coverView_->frame().size.width - s.width / 2 + 4, 4 - s.height / 2, s.width, s.height));
    selectIcon_->setImage(tick);
  }
  selectIcon_->setHidden(false);
  addSubview(selectIcon_);  // above all else
}

void BookCoverCellView::updateByBookAttributes() {
  if (!bookInfo_ || !initialized_) return;
  updateForTrial(bookInfo_->isTrialBook());
  updateForRecommended(bookInfo_->isRecommendedBook());
  if (bookInfo_->isFictionBook()) updateNumberOfNewChapterCount();
}

void BookCoverCellView::updateForTrial(bool trial) {
  if (trial) resetRightTopMarker("v3_shelf_trial"_ns);
  else removeRightTopMarker();
}

void BookCoverCellView::updateForRecommended(bool recommended) {
  if (recommended) resetRightTopMarker("v3_shelf_recommended"_ns);
}

void BookCoverCellView::resetRightTopMarker(const Ref<NSString>& imageName) {
  auto image = UIImage::imageNamed(imageName);
  rightTopMarkerName_ = imageName;
  if (rightTopMarker_) {
    rightTopMarker_->setImage(image);
    return;
  }
  const CGSize s = image ? image->size() : CGSizeZero;
  rightTopMarker_ = UIImageView::alloc()->initWithFrame(CGRectMake(coverView_->bounds().size.width - s.width, 0, s.width, s.height));
  rightTopMarker_->setImage(image);
  rightTopMarker_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin);
  coverView_->addSubview(rightTopMarker_);
}

void BookCoverCellView::removeRightTopMarker() {
  if (rightTopMarker_) rightTopMarker_->removeFromSuperview();
  rightTopMarker_ = nullptr;
  rightTopMarkerName_ = nullptr;
}

namespace {
void PlaceBottomMarker(const Ref<ShelfCoverImageView>& cover, Ref<UIImageView>& marker, Ref<NSString>& name,
                       const Ref<NSString>& imageName) {
  if (marker) marker->removeFromSuperview();
  const CGFloat mw = QVLayoutBase::getValuebyIPhone_iPad(36, 41), mh = QVLayoutBase::getValuebyIPhone_iPad(20, 24);
  const CGRect b = cover->bounds();
  marker = UIImageView::alloc()->initWithFrame(
      CGRectMake(b.size.width - mw + 3, std::round(b.size.height * 0.9 - mh), mw, mh));
  marker->setImage(UIImage::imageNamed(imageName));
  marker->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
  cover->addSubview(marker);
  name = imageName;
}
}  // namespace

void BookCoverCellView::updateForComic() {
  PlaceBottomMarker(coverView_, rightBottomMarker_, rightBottomMarkerName_, "bookcover_comic"_ns);
}

void BookCoverCellView::updateForPDF() {
  PlaceBottomMarker(coverView_, rightBottomMarker_, rightBottomMarkerName_, "bookcover_pdf"_ns);
}

void BookCoverCellView::updateNumberOfNewChapterCount() {
  const NSInteger n = bookInfo_->numberOfNewChapters();
  auto text = n >= 100 ? "N"_ns : n >= 1 ? NSString::stringWithFormat("%d", static_cast<int>(n)) : NSString::string();
  numberOfChaptersView_->setBadgeValue(text);
  if (text->length() > 0) {
    CGRect f = numberOfChaptersView_->frame();
    f.origin = CGPointMake(2, 2);
    numberOfChaptersView_->setFrame(f);
  }
}

void BookCoverCellView::allowCombineCells(bool allow) {
  if (allow) {
    if (!groupBackgroundView_) {
      const CGSize box = coverBoxSize();
      groupBackgroundView_ = UIImageView::alloc()->initWithFrame(CGRectMake(0, 0, box.width + 8, box.height + 8));
      groupBackgroundView_->setImage(ShelfResource::shareInstance()->groupBackgroundImage());
      groupBackgroundView_->setContentMode(UIViewContentModeScaleToFill);
      groupBackgroundView_->setCenter(coverView_->center());
      insertSubview_atIndex(groupBackgroundView_, 0);
    }
    auto view = groupBackgroundView_;
    UIView::animateWithDuration_animations(0.25, [view] { view->setTransform(CGAffineTransformMakeScale(1.1, 1.1)); });
    return;
  }
  auto view = groupBackgroundView_;
  if (!view) return;
  auto weak = Weak<BookCoverCellView>(self());
  UIView::animateWithDuration_animations_completion(
      0.25, [view] { view->setTransform(CGAffineTransformIdentity); },
      [weak, view](bool) {
        view->removeFromSuperview();
        if (auto me = weak.lock(); me && me->groupBackgroundView_ == view) me->groupBackgroundView_ = nullptr;
      });
}

Ref<BookCoverCellView> BookCoverCellView::getBookCoverCellView() {
  auto copy = BookCoverCellView::alloc();
  copy->initWithFrame(bounds());
  copy->buildWithBookInfo(bookInfo_);
  if (isSelected()) {
    copy->setSelected(true);
    copy->setStatusIndicator();
  }
  return copy;
}
