#include "Classes/EngineBridge/Header/QVBookWrapper.h"

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/EngineBridge/Header/QVStreamWrapper.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIImage.h"

Ref<QVBookWrapper> QVBookWrapper::initWithHandle(void*) { return nullptr; }

Ref<QVBookWrapper> QVBookWrapper::initWithHandle_andPassword(void*, const Ref<NSString>&) {
  return nullptr;
}

void QVBookWrapper::setFilePathAndUpdateSize(const Ref<NSString>& path) {
  uint64_t size = 0;
  if (path) {
    auto attributes =
        NSFileManager::defaultManager()->attributesOfItemAtPath_error(path, nullptr);
    if (auto number = attributes ? as<NSNumber>(attributes->objectForKey(NSFileSize)) : nullptr)
      size = number->unsignedLongLongValue();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  bookFilePath_ = QVCopyString(path);
  bookFileSize_ = size;
}

Ref<NSString> QVBookWrapper::bookFilePath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bookFilePath_;
}

void QVBookWrapper::setBookFilePath(const Ref<NSString>& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  bookFilePath_ = QVCopyString(path);
}

uint64_t QVBookWrapper::bookFileSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bookFileSize_;
}

Ref<NSString> QVBookWrapper::normalizedBookTitle(const Ref<NSString>& title) const {
  Ref<NSString> trimmed;
  if (title)
    trimmed = title->stringByTrimmingCharactersInSet(
        NSCharacterSet::whitespaceAndNewlineCharacterSet());
  if (trimmed && trimmed->length() > 0) return trimmed;
  auto path = bookFilePath();
  if (!path) return NSString::string();
  return path->lastPathComponent()->stringByDeletingPathExtension();
}

Ref<NSString> QVBookWrapper::getLocalBookID() {
  Ref<NSString> path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (localBookID_) return localBookID_;
    path = bookFilePath_;
  }
  auto id = DocUtil::calcLocalBookID(path);
  if (id) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!localBookID_) localBookID_ = id;
    return localBookID_;
  }
  return nullptr;
}

void QVBookWrapper::setLocalBookID(const Ref<NSString>& bookID) {
  std::lock_guard<std::mutex> lock(mutex_);
  localBookID_ = QVCopyString(bookID);
}

bool QVBookWrapper::needPassword() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return needPassword_;
}

Ref<NSString> QVBookWrapper::password() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return password_;
}

double QVBookWrapper::getLineGap() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lineGap_;
}

uint64_t QVBookWrapper::deviceDPI() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return deviceDPI_;
}

void QVBookWrapper::setDeviceDPI(uint64_t dpi) {
  std::lock_guard<std::mutex> lock(mutex_);
  deviceDPI_ = dpi;
}

ReadingIndex QVBookWrapper::cachedPageIndex() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cachedPageIndex_;
}

void QVBookWrapper::setCachedPageIndex(const ReadingIndex& index) {
  std::lock_guard<std::mutex> lock(mutex_);
  cachedPageIndex_ = index;
}

void* QVBookWrapper::getHandle() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return handle_;
}

QVBookEngine QVBookWrapper::engineKind() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return engine_;
}

void QVBookWrapper::adoptEngineHandle(QVBookEngine engine, void* handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  engine_ = handle ? engine : QVBookEngine::kNone;
  handle_ = handle;
}

void* QVBookWrapper::takeEngineHandle(QVBookEngine* engine) {
  std::lock_guard<std::mutex> lock(mutex_);
  *engine = engine_;
  void* handle = handle_;
  handle_ = nullptr;
  return handle;
}

void QVBookWrapper::setNeedPassword(bool need) {
  std::lock_guard<std::mutex> lock(mutex_);
  needPassword_ = need;
}

void QVBookWrapper::setPassword(const Ref<NSString>& password) {
  std::lock_guard<std::mutex> lock(mutex_);
  password_ = QVCopyString(password);
}

void QVBookWrapper::rememberLineGap(double gap) {
  std::lock_guard<std::mutex> lock(mutex_);
  lineGap_ = gap;
}

bool QVBookWrapper::setBodyFontFamily_charset(const Ref<NSString>&, int32_t) { return true; }

void QVBookWrapper::setParseOption_pageCrop_pageCropMirror(const Ref<QVParseOption>& option, CGRect,
                                                           bool) {
  setParseOption(option);
}

int64_t QVBookWrapper::breakBookIntoPages(int64_t chapter) {
  parseChapter(chapter);
  return getPageCountOfChapter(chapter);
}

Ref<UIImage> QVBookWrapper::getBookCover() { return nullptr; }

Ref<QVPageWrapper> QVBookWrapper::getPage_ofChapter(int64_t, int64_t) { return nullptr; }

Ref<QVPageWrapper> QVBookWrapper::getPageFromPosition(const QVFlowPosition&) { return nullptr; }

Ref<QVTocPointWrapper> QVBookWrapper::getTocRoot() { return nullptr; }

Ref<NSArray> QVBookWrapper::findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
    const Ref<NSString>&, const QVFlowPosition&, int64_t, int64_t, QVFlowPosition*) {
  return nullptr;
}

int64_t
QVBookWrapper::findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
    const Ref<NSString>&, const QVFlowPosition&, int64_t, QVFlowPosition*, const FoundBlock&,
    const ErrorBlock&) {
  return 0;
}

Ref<QVETextSnippet> QVBookWrapper::getFoundTextSnippetAt_withText_andEllipsis_andSnippetLength(
    const QVFlowPosition&, const Ref<NSString>&, const Ref<NSString>&, int64_t) {
  return nullptr;
}

bool QVBookWrapper::updateOffsetWithSrcRevision_destRevision_chapterOffset_deleted_missingPatch(
    const Ref<NSString>&, const Ref<NSString>&, const Ref<QVChapterOffset>&, bool*, bool*) {
  return false;
}

bool QVBookWrapper::
    updateRefContentWithChapterID_srcText_findStartPos_resultStartPos_resultEndPos_resultStartOffset_resultEndOffset_deleted_found(
        const Ref<NSString>&, const Ref<NSString>&, const QVFlowPosition&, QVFlowPosition*,
        QVFlowPosition*, const Ref<QVChapterOffset>&, const Ref<QVChapterOffset>&, bool*, bool*) {
  return false;
}

Ref<QVStreamWrapper> QVBookWrapper::getChapterMedia_withUrl(int64_t, const Ref<NSString>&) {
  return nullptr;
}

Ref<UIColor> QVBookWrapper::getMediaOverlayActiveColor() { return nullptr; }

// ------------------------------------------------------------ reading style

namespace QVBookWrapper_ReadingStyle {

// The style that keeps the book's own spacing.
constexpr int32_t kBookOwnStyle = 5;

void setReadingStyle(const Ref<QVBookWrapper>& book) {
  if (!book) return;
  const int32_t style = QVReadingSettingsHooks::readingStyle();
  if (style == kBookOwnStyle) return;
  QVReadingStyleValue v = QVReadingSettingsHooks::readingStyleValue();
  // Plain text reads best without extra leading in the first preset.
  if (style == 0 && book->engineKind() == QVBookEngine::kText) v.lineGap = 1.0;
  book->setLineGap(v.lineGap);
  book->setParaSpacing(v.paraSpacing);
  book->setFirstLineIndent(v.firstLineIndent);
  DocKernelAdapter::setUseBookStyle(style == 0);
}

bool resetBodyFontFamily(const Ref<QVBookWrapper>& book, bool userFont) {
  if (!book) return false;
  auto family = userFont ? QVReadingSettingsHooks::bodyChFont() : QVReadingSettingsHooks::defaultChFont();
  return book->setBodyFontFamily_charset(family, 134);
}

}  // namespace QVBookWrapper_ReadingStyle
