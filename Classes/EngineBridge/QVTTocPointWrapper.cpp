#include "Classes/EngineBridge/Header/QVTTocPointWrapper.h"

#include <cstdlib>
#include <vector>

#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Engine/Txt/Header/IQVTBook.h"
#include "Platform/Foundation/Header/NSPropertyList.h"

namespace {
// The engine writes at most 50 characters and a terminator.
constexpr size_t kTitleBuffer = 64;
}  // namespace

Ref<QVTTocPointWrapper> QVTTocPointWrapper::initWithTitle_depth_flowPosition(
    const Ref<NSString>& title, int64_t depth, const QVFlowPosition& position) {
  title_ = title;
  depth_ = depth;
  flowPos_ = position;
  return self();
}

Ref<QVTTocPointWrapper> QVTTocPointWrapper::initWithFile(const Ref<NSString>& path,
                                                         uint64_t fileSize) {
  loadConfigFile(path, fileSize);
  return self();
}

Ref<NSString> QVTTocPointWrapper::getTitle() {
  if (title_ && title_->length() > 0) return title_;
  return NSBundle::mainBundle()->localizedStringForKey_value_table(
      "STRING_READING_CATALOG_NO_TITLE"_ns, ""_ns, nullptr);
}

int64_t QVTTocPointWrapper::getChildCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return children_ ? static_cast<int64_t>(children_->count()) : 0;
}

Ref<QVTocPointWrapper> QVTTocPointWrapper::getChildByIndex(int64_t index) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!children_ || index < 0 || index >= static_cast<int64_t>(children_->count())) return nullptr;
  return children_->objectAtIndexAs<QVTocPointWrapper>(static_cast<NSUInteger>(index));
}

bool QVTTocPointWrapper::removeChildByIndex(int64_t index) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!children_ || index < 0 || index >= static_cast<int64_t>(children_->count())) return false;
  children_->removeObjectAtIndex(static_cast<NSUInteger>(index));
  return true;
}

void QVTTocPointWrapper::addChild(const Ref<QVTTocPointWrapper>& child) {
  if (!child) return;
  std::lock_guard<std::mutex> hold(lock_);
  if (!children_) children_ = NSMutableArray::array();
  children_->addObject(child);
}

Ref<NSString> QVTTocPointWrapper::configFilePath() const {
  std::lock_guard<std::mutex> hold(lock_);
  return configFilePath_;
}

void QVTTocPointWrapper::setConfigFilePath(const Ref<NSString>& path) {
  std::lock_guard<std::mutex> hold(lock_);
  configFilePath_ = path;
}

bool QVTTocPointWrapper::save() { return saveConfigFile(configFilePath()); }

bool QVTTocPointWrapper::buildAndSaveTocWithBookHandle_filePath(IQVTBook* book,
                                                                const Ref<NSString>& path) {
  if (!book || !path) return false;
  auto fm = NSFileManager::defaultManager();
  if (fm->fileExistsAtPath(path)) {
    // A saved list is kept (it holds the user's deletions) unless it was
    // unusable when read.
    bool bad;
    {
      std::lock_guard<std::mutex> hold(lock_);
      bad = badFile_ && configFilePath_ && configFilePath_->isEqualToString(path);
    }
    if (!bad) return false;
  }
  setConfigFilePath(path);
  uint32_t* offsets = nullptr;
  int32_t count = 0;
  if (book->BuildToc(&offsets, &count) != 0 || !offsets || count <= 0) {
    book->FreeToc(offsets);
    return false;
  }
  std::vector<Ref<QVTTocPointWrapper>> entries;
  for (int32_t i = 0; i < count; ++i) {
    wchar_t buffer[kTitleBuffer] = {};
    if (book->GetTocTitle(offsets[i], buffer) != 0) continue;
    entries.push_back(QVTTocPointWrapper::alloc()->initWithTitle_depth_flowPosition(
        DocUtil::convertWideCharArrayToNSString(buffer), 1,
        QVFlowPositionMake(1, 0, offsets[i])));
  }
  book->FreeToc(offsets);
  {
    std::lock_guard<std::mutex> hold(lock_);
    children_ = NSMutableArray::array();
    for (const auto& e : entries) children_->addObject(e);
  }
  if (!saveConfigFile(path)) return false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    badFile_ = false;
  }
  return getChildCount() > 0;
}

bool QVTTocPointWrapper::resetTocWithBookHandle(IQVTBook* book) {
  if (!book) return false;
  std::vector<uint32_t> starts;
  {
    std::lock_guard<std::mutex> hold(lock_);
    const NSUInteger n = children_ ? children_->count() : 0;
    if (n < 1) return false;
    for (NSUInteger i = 0; i < n; ++i) {
      auto child = children_->objectAtIndexAs<QVTocPointWrapper>(i);
      starts.push_back(child ? static_cast<uint32_t>(child->getDestPosition().atomIndex) : 0);
    }
  }
  return book->SetChapterOffsets(starts.data(), static_cast<int32_t>(starts.size())) == 0;
}

bool QVTTocPointWrapper::saveConfigFile(const Ref<NSString>& path) {
  if (!path) return false;
  auto list = NSMutableArray::array();
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (NSUInteger i = 0; children_ && i < children_->count(); ++i) {
      auto child = children_->objectAtIndexAs<QVTTocPointWrapper>(i);
      if (!child) continue;
      auto entry = NSMutableDictionary::dictionary();
      if (child->title()) entry->setObject_forKey(child->title(), "title"_ns);
      entry->setObject_forKey(NSNumber::numberWithLongLong(child->flowPos().atomIndex), "offset"_ns);
      list->addObject(entry);
    }
  }
  return NSPropertyListSerialization::writePropertyList_toFile(list, path, nullptr);
}

void QVTTocPointWrapper::loadConfigFile(const Ref<NSString>& path, uint64_t fileSize) {
  setConfigFilePath(path);
  if (!path || !NSFileManager::defaultManager()->fileExistsAtPath(path)) return;
  auto list = std::dynamic_pointer_cast<NSArray>(
      NSPropertyListSerialization::propertyListWithContentsOfFile(path, nullptr));
  // Entries point into the book: each offset an integer inside the file,
  // after the one before. A list that breaks that is not used at all.
  bool good = static_cast<bool>(list);
  std::vector<Ref<QVTTocPointWrapper>> entries;
  long long last = -1;
  for (NSUInteger i = 0; good && i < list->count(); ++i) {
    auto d = list->objectAtIndexAs<NSDictionary>(i);
    auto offset = d ? d->objectForKeyAs<NSNumber>("offset"_ns) : nullptr;
    id titleValue = d ? d->objectForKey("title"_ns) : nullptr;
    auto title = std::dynamic_pointer_cast<NSString>(titleValue);
    if (!offset || offset->isBool() || offset->isReal() || (titleValue && !title)) {
      good = false;
      break;
    }
    const long long v = offset->longLongValue();
    if (v <= last || v < 0 || static_cast<unsigned long long>(v) >= fileSize) {
      good = false;
      break;
    }
    last = v;
    entries.push_back(QVTTocPointWrapper::alloc()->initWithTitle_depth_flowPosition(
        title, 1, QVFlowPositionMake(1, 0, v)));
  }
  std::lock_guard<std::mutex> hold(lock_);
  badFile_ = !good;
  if (!good) return;
  children_ = NSMutableArray::array();
  for (const auto& e : entries) children_->addObject(e);
}

Ref<NSString> QVTTocPointWrapper::description() const {
  return NSString::fromUTF8((title_ ? title_->utf8() : std::string()) + " -> " +
                            std::to_string(flowPos_.atomIndex));
}
