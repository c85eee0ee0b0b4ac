#include "Classes/Library/Header/BookInfo.h"

#include "Classes/Library/Header/BookManager.h"

namespace {

const char* const kShortDateFormat = "yyyy-MM-dd HH:mm:ss";

bool nonEmpty(const Ref<NSString>& s) { return s && s->length() > 0; }

bool containsIgnoringCase(const Ref<NSString>& text, const Ref<NSString>& word) {
  return text && text->rangeOfString_options(word, NSCaseInsensitiveSearch).location != NSNotFound;
}

}  // namespace

Ref<BookInfo> BookInfo::init() { return self(); }

NSInteger BookInfo::fileFormatFromFilename(const Ref<NSString>& name) {
  if (!name) return kBookFormatUnknown;
  auto ext = name->pathExtension();
  if (!ext) return kBookFormatUnknown;
  if (ext->caseInsensitiveCompare("epub"_ns) == NSOrderedSame) return kBookFormatEPUB;
  if (ext->caseInsensitiveCompare("txt"_ns) == NSOrderedSame) return kBookFormatTXT;
  if (ext->caseInsensitiveCompare("pdf"_ns) == NSOrderedSame) return kBookFormatPDF;
  return kBookFormatUnknown;
}

// The device's time zone, but always the Gregorian calendar and Latin
// digits: the text is stored and read back, here and by peers.
static Ref<NSDateFormatter> shortDateFormatter() {
  auto f = NSDateFormatter::alloc()->init();
  f->setLocale(NSLocale::localeWithLocaleIdentifier("en_US_POSIX"_ns));
  f->setDateFormat(nsstr(kShortDateFormat));
  return f;
}

Ref<NSString> BookInfo::shortStringFromDate(const Ref<NSDate>& date) {
  if (!date) return nullptr;
  return shortDateFormatter()->stringFromDate(date);
}

Ref<NSDate> BookInfo::dateFromString(const Ref<NSString>& text) {
  if (!nonEmpty(text)) return NSDate::date();
  return shortDateFormatter()->dateFromString(text);
}

void BookInfo::setDownloadStatus(NSInteger v) {
  downloadStatus_ = v;
  if (v == kDownloadFinished || v == kDownloadUpdatable) cloudStatus_ |= kCloudStatusLocalCopy;
}

void BookInfo::setSupportDistrictByString(const Ref<NSString>& text) {
  auto out = NSMutableArray::array();
  if (text) {
    auto parts = text->componentsSeparatedByCharactersInSet(NSCharacterSet::newlineCharacterSet());
    for (const id& p : *parts) {
      auto d = as<NSString>(p)->stringByTrimmingCharactersInSet(
          NSCharacterSet::whitespaceCharacterSet());
      if (d->length()) out->addObject(d);
    }
  }
  districts_ = out;
}

Ref<NSString> BookInfo::supportDistrictString() const {
  return districts_ ? districts_->componentsJoinedByString("\n"_ns) : NSString::string();
}

bool BookInfo::supportDistrict(const Ref<NSString>& district) const {
  if (!districts_ || districts_->count() == 0) return true;
  if (!district) return false;
  for (const id& d : *districts_)
    if (as<NSString>(d)->caseInsensitiveCompare(district) == NSOrderedSame) return true;
  return false;
}

bool BookInfo::isLocalBook() const { return !nonEmpty(contentType_); }

bool BookInfo::isLocalBookOnly() const {
  return isLocalBook() && cloudStatus_ == kCloudStatusLocalCopy;
}

bool BookInfo::isTrialBook() const {
  return contentType_ && contentType_->caseInsensitiveCompare("trial"_ns) == NSOrderedSame;
}

bool BookInfo::isRecommendedBook() const {
  return contentType_ && contentType_->caseInsensitiveCompare("recommended"_ns) == NSOrderedSame;
}

static bool downloaded(NSInteger status) {
  return status == kDownloadFinished || status == kDownloadUpdatable;
}

bool BookInfo::isCloudOnly() const {
  return ((cloudStatus_ & kCloudStatusCloudShelf) && !downloaded(downloadStatus_)) ||
         cloudStatus_ == 0;
}

bool BookInfo::usingDefaultCover() const {
  return !nonEmpty(coverURL_) && isLocalBook() && !downloaded(downloadStatus_);
}

bool BookInfo::canUpload() const {
  auto host = BookManager::host();
  if (!host->isCloudSpaceCacheFilled() || !host->isVkAccount()) return false;
  if (host->isBundledSampleBook(bookURL_)) return false;
  if (!isLocalBook()) return false;
  if (cloudStatus_ & (kCloudStatusCloudSpace | kCloudStatusPurchased)) return false;
  return !isTrialBook() && !isRecommendedBook();
}

Ref<NSString> BookInfo::filenameExt() const {
  switch (format_) {
    case kBookFormatTXT: return "txt"_ns;
    case kBookFormatPDF: return "pdf"_ns;
    case kBookFormatEPUB: return "epub"_ns;
    default: return NSString::string();
  }
}

Ref<NSString> BookInfo::authorForSort() const {
  if (nonEmpty(author_)) return author_;
  if (nonEmpty(editor_)) return editor_;
  return NSString::string();
}

bool BookInfo::satisfy(NSInteger statusFilter) const {
  if (statusFilter == 1) return downloadStatus_ >= 1 && downloadStatus_ <= 6;
  return true;
}

bool BookInfo::matchKeyword(const Ref<NSString>& keyword) const {
  if (!nonEmpty(keyword)) return false;
  return containsIgnoringCase(title_, keyword) || containsIgnoringCase(author_, keyword) ||
         containsIgnoringCase(editor_, keyword);
}

void BookInfo::recordOperation(NSInteger operation) {
  if (!cloudData_) return;
  auto me = self();
  dispatch_async(dispatch_get_main_queue(), [me, operation] {
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
        kSorvelBookOperationNotification, nullptr,
        NSDictionary::of({{kBookOperationInfoKeyBookInfo, me},
                          {kBookOperationInfoKeyOperation, box(operation)}}));
  });
}

Ref<NSString> BookInfo::description() const {
  return NSString::stringWithFormat("<BookInfo %lld %@ \"%@\">", index_, bookID_, title_);
}
