#include "Classes/EngineBridge/Header/FictionDetailInfo.h"

#include <sys/stat.h>

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/EngineBridge/Header/QVProperty.h"
#include "Classes/Library/Header/BookManager.h"
#include "Platform/Data/Header/NSJSONSerialization.h"

namespace {

const Ref<NSString>& blank() {
  static const Ref<NSString> b = "blank"_ns;
  return b;
}

// Values are read leniently: a number may come as text and text as a number.
Ref<NSString> textOf(const id& v) {
  if (auto s = as<NSString>(v)) return s;
  if (auto n = as<NSNumber>(v)) return n->stringValue();
  return ""_ns;
}
int64_t intOf(const id& v) {
  if (auto n = as<NSNumber>(v)) return n->longLongValue();
  if (auto s = as<NSString>(v)) return s->longLongValue();
  return 0;
}
bool boolOf(const id& v) {
  if (auto n = as<NSNumber>(v)) return n->boolValue();
  if (auto s = as<NSString>(v)) return s->boolValue();
  return false;
}
double doubleOf(const id& v) {
  if (auto n = as<NSNumber>(v)) return n->doubleValue();
  if (auto s = as<NSString>(v)) return s->doubleValue();
  return 0;
}

// A chapter's file in the folder. A plain name needs no walk of the path:
// only a symbolic link could lead out, and that takes the full check.
Ref<NSString> fileInFolder(const Ref<NSString>& folder, const Ref<NSString>& name) {
  const std::u16string& n = name->utf16();
  bool plain = n != u"." && n != u"..";
  for (char16_t c : n) plain = plain && c != u'/' && c != u'\\' && c != 0;
  if (!plain) return Sandbox::confinedPath(folder, name);
  auto path = folder->stringByAppendingPathComponent(name);
  struct stat st {};
  if (::lstat(path->UTF8String(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  return Sandbox::confinedPath(folder, name);
}

void removeQuietly(const Ref<NSString>& path) {
  if (path) NSFileManager::defaultManager()->removeItemAtPath_error(path, nullptr);
}

}  // namespace

void FictionDetailInfo::initMembers(const Ref<NSString>& bookID) {
  bookID_ = bookID ? QVCopyString(bookID) : ""_ns;
  infoPath_ = bookID ? AccountManager::fictionDataPath(bookID) : nullptr;
  related_ = NSArray::array();
  discount_ = NSDictionary::dictionary();
  rawTitle_ = rawAuthors_ = rawCover_ = ""_ns;
}

Ref<FictionDetailInfo> FictionDetailInfo::initWithBookID(const Ref<NSString>& bookID) {
  return initWithBookID_withRawData(bookID, false);
}

Ref<FictionDetailInfo> FictionDetailInfo::initWithBookID_withRawData(const Ref<NSString>& bookID, bool raw) {
  initMembers(bookID);
  // Without a folder there is no stored detail: an empty one.
  auto file = infoPath_ ? infoPath_->stringByAppendingPathComponent("detail.json"_ns) : nullptr;
  parseJsonData_withRawData(file ? NSData::dataWithContentsOfFile(file) : nullptr, raw);
  return self();
}

Ref<FictionDetailInfo> FictionDetailInfo::initWithBookID_andData(const Ref<NSString>& bookID,
                                                                 const Ref<NSData>& data) {
  initMembers(bookID);
  parseJsonData_withRawData(data, false);
  return self();
}

Ref<FictionDetailInfo> FictionDetailInfo::initWithFolder_chapterIDs_paths(const Ref<NSString>& folder,
                                                                          const Ref<NSArray>& chapterIDs,
                                                                          const Ref<NSArray>& paths) {
  if (!folder || !chapterIDs || !paths || chapterIDs->count() != paths->count()) return nullptr;
  initMembers(nullptr);
  infoPath_ = QVCopyString(folder);
  for (NSUInteger i = 0; i < chapterIDs->count(); ++i) {
    auto chapter = textOf(chapterIDs->objectAtIndex(i));
    idToIndex_[chapter->utf16()] = static_cast<int64_t>(ids_.size());
    ids_.push_back(chapter);
    names_.push_back(""_ns);
    auto p = as<NSString>(paths->objectAtIndex(i));
    paths_.push_back(p ? p : blank());
    prices_.push_back(0);
    oldPrices_.push_back(0);
  }
  return self();
}

// ------------------------------------------------------------------ parsing

void FictionDetailInfo::parseJsonData_withRawData(const Ref<NSData>& data, bool raw) {
  isFinished_ = false;
  if (!data || data->length() > kFictionDetailMaxBytes) return;
  auto top = as<NSDictionary>(
      NSJSONSerialization::JSONObjectWithData_options_error(data, NSJSONReadingMutableContainers, nullptr));
  if (!top) return;
  if (intOf(top->objectForKey("result"_ns)) != 0) return;
  if (auto related = top->objectForKeyAs<NSArray>("related"_ns)) related_ = related;
  auto item = top->objectForKeyAs<NSDictionary>("item"_ns);
  if (!item || item->count() == 0) return;
  isFinished_ = boolOf(item->objectForKey("finish"_ns));
  rawTitle_ = textOf(item->objectForKey("title"_ns));
  rawAuthors_ = textOf(item->objectForKey("authors"_ns));
  rawCover_ = textOf(item->objectForKey("cover"_ns));
  resetTocInfo_withRawData(item, raw);
  price_ = item->objectForKey("price"_ns);
  // Prices are read whole: a 32-bit cut made a price of 2^32 free.
  isFreeRead_ = !price_ || intOf(price_) < 1;
  if (boolOf(item->objectForKey("allow_discount"_ns)))
    if (auto d = item->objectForKeyAs<NSDictionary>("discount"_ns)) discount_ = d;
  special_ = item->objectForKey("special"_ns);
  if (special_ && !as<NSNumber>(special_) && !as<NSString>(special_)) special_ = nullptr;
  updateTime_ = intOf(item->objectForKey("updated"_ns));
  idToIndex_.clear();
  for (size_t i = 0; i < ids_.size(); ++i) idToIndex_[ids_[i]->utf16()] = static_cast<int64_t>(i);
}

void FictionDetailInfo::resetTocInfo_withRawData(const Ref<NSDictionary>& item, bool raw) {
  auto toc = item ? item->objectForKeyAs<NSArray>("toc"_ns) : nullptr;
  if (!toc) return;
  auto files = NSFileManager::defaultManager();
  for (const id& o : *toc) {
    auto entry = as<NSDictionary>(o);
    if (!entry) continue;
    auto chapter = textOf(entry->objectForKey("chapter_id"_ns));
    bool hidden = boolOf(entry->objectForKey("hidden"_ns));
    bool dummy = boolOf(entry->objectForKey("dummy"_ns));
    // The id names the chapter's file only inside the serial's folder.
    auto file = chapterFilePath(chapter);
    if (!raw && (hidden || dummy)) removeQuietly(file);
    if (!raw && hidden) continue;
    const int64_t k = static_cast<int64_t>(ids_.size());
    ids_.push_back(chapter);
    names_.push_back(textOf(entry->objectForKey("title"_ns)));
    prices_.push_back(intOf(entry->objectForKey("price"_ns)));
    oldPrices_.push_back(intOf(entry->objectForKey("old_price"_ns)));
    paths_.push_back(file && files->fileExistsAtPath(file) ? chapter : blank());
    if (hidden) hidden_.insert(k);
    if (dummy) dummy_.insert(k);
    if (boolOf(entry->objectForKey("free"_ns))) free_.insert(k);
    if (boolOf(entry->objectForKey("dirty"_ns))) dirty_.insert(k);
  }
}

// ------------------------------------------------------------------ serial

double FictionDetailInfo::specialPrice() const {
  if (!special_) return 0;
  return static_cast<double>(static_cast<float>(doubleOf(special_)));
}

std::map<int64_t, int64_t> FictionDetailInfo::discountStrategy() const {
  std::map<int64_t, int64_t> out;
  if (!discount_) return out;
  const double end = doubleOf(discount_->objectForKey("end"_ns));
  if (end < NSDate::date()->timeIntervalSince1970()) return out;
  auto strategy = discount_->objectForKeyAs<NSArray>("strategy"_ns);
  if (!strategy) return out;
  for (const id& o : *strategy) {
    auto pair = as<NSArray>(o);
    if (!pair || pair->count() < 2) continue;
    out[intOf(pair->objectAtIndex(0))] = intOf(pair->objectAtIndex(1));
  }
  return out;
}

// ---------------------------------------------------------------- chapters

Ref<NSString> FictionDetailInfo::chapterIDForIndex(int64_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= names_.size()) return nullptr;
  return ids_[static_cast<size_t>(index)];
}

Ref<NSString> FictionDetailInfo::chapterNameForIndex(int64_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= names_.size()) return nullptr;
  return names_[static_cast<size_t>(index)];
}

int64_t FictionDetailInfo::priceFromChapter(int64_t index) const {
  if (!validIndex(index) || isFreeRead_) return 0;
  return prices_[static_cast<size_t>(index)];
}

int64_t FictionDetailInfo::oldPriceFromChapter(int64_t index) const {
  return validIndex(index) ? oldPrices_[static_cast<size_t>(index)] : 0;
}

Ref<NSString> FictionDetailInfo::chapterPathForIndex(int64_t index) const {
  if (chapterIsDirty(index) || chapterIsHidden(index) || chapterIsDummy(index)) return blank();
  if (index < 0 || static_cast<size_t>(index) >= paths_.size()) return blank();
  return paths_[static_cast<size_t>(index)];
}

bool FictionDetailInfo::chapterFileOnLocal(int64_t index) const {
  return chapterPathForIndex(index)->caseInsensitiveCompare(blank()) != NSOrderedSame;
}

Ref<NSDictionary> FictionDetailInfo::dictChaptersDummy() const {
  auto d = NSMutableDictionary::dictionary();
  for (int64_t i : dummy_) d->setObject_forKey(NSNumber::numberWithBool(true), NSNumber::numberWithLongLong(i));
  return d;
}

int64_t FictionDetailInfo::chapterIndexForChapterId(const Ref<NSString>& chapterID) const {
  if (!chapterID) return -1;
  auto it = idToIndex_.find(chapterID->utf16());
  return it == idToIndex_.end() ? -1 : it->second;
}

Ref<NSString> FictionDetailInfo::chapterFilePath(const Ref<NSString>& chapterID) const {
  if (!infoPath_ || !chapterID || chapterID->length() == 0) return nullptr;
  return fileInFolder(infoPath_, chapterID);
}

bool FictionDetailInfo::chapterFileExist(const Ref<NSString>& chapterID) const {
  if (!chapterID) return false;
  // A serial opened from its lists names its files itself.
  auto index = chapterIndexForChapterId(chapterID);
  Ref<NSString> path;
  if (index >= 0 && paths_[static_cast<size_t>(index)] != blank() &&
      !paths_[static_cast<size_t>(index)]->isEqualToString(chapterID))
    path = infoPath_ ? Sandbox::confinedPath(infoPath_, paths_[static_cast<size_t>(index)]) : nullptr;
  else
    path = chapterFilePath(chapterID);
  return path && NSFileManager::defaultManager()->fileExistsAtPath(path);
}

Ref<NSSet> FictionDetailInfo::chapterIdsOnLoacal() const {
  auto set = NSMutableSet::set();
  for (int64_t i = 0; i < chapterCount(); ++i)
    if (chapterFileOnLocal(i)) set->addObject(ids_[static_cast<size_t>(i)]);
  return set;
}

Ref<NSSet> FictionDetailInfo::chapterIdsPurchased() const {
  auto set = NSMutableSet::set();
  auto account = AccountManager::sharedManager();
  auto books = account ? account->bookManager() : nullptr;
  for (int64_t i = 0; i < chapterCount(); ++i) {
    const auto& chapter = ids_[static_cast<size_t>(i)];
    if (chapterIsFree(i) || (books && books->isPurchasedChapter_withBookId(chapter, bookID_))) set->addObject(chapter);
  }
  return set;
}

// -------------------------------------------------------------- the engine

Ref<NSDictionary> FictionDetailInfo::tocInfosForKernel() {
  if (!navMap_) {
    navMap_ = XMLNode::elementWithName("navMap"_ns);
    for (int64_t i = 0; i < chapterCount(); ++i) {
      auto point = XMLNode::elementWithName("navPoint"_ns);
      point->addAttribute(XMLNode::attributeWithName_stringValue("id"_ns, NSString::stringWithFormat("navPoint-%lld", static_cast<long long>(i))));
      point->addAttribute(XMLNode::attributeWithName_stringValue("playOrder"_ns, NSString::stringWithFormat("%lld", static_cast<long long>(i))));
      auto label = XMLNode::elementWithName("navLabel"_ns);
      label->addChild(XMLNode::elementWithName_stringValue("text"_ns, names_[static_cast<size_t>(i)]));
      point->addChild(label);
      auto content = XMLNode::elementWithName("content"_ns);
      content->addAttribute(XMLNode::attributeWithName_stringValue("src"_ns, paths_[static_cast<size_t>(i)]));
      point->addChild(content);
      navMap_->addChild(point);
    }
  }
  auto chapters = NSMutableArray::array();
  auto paths = NSMutableArray::array();
  for (size_t i = 0; i < ids_.size(); ++i) {
    chapters->addObject(ids_[i]);
    paths->addObject(paths_[i]);
  }
  return NSDictionary::of({{"toc"_ns, navMap_->XMLString()}, {"chapters"_ns, chapters}, {"paths"_ns, paths}});
}

Ref<XMLElement> FictionDetailInfo::navPointFor(int64_t index) const {
  if (!navMap_ || index < 0) return nullptr;
  auto points = navMap_->elementsForName("navPoint"_ns);
  if (!points || static_cast<NSUInteger>(index) >= points->count()) return nullptr;
  return as<XMLElement>(points->objectAtIndex(static_cast<NSUInteger>(index)));
}

void FictionDetailInfo::redirectChapterToc(const Ref<NSArray>& indexes) {
  if (!indexes) return;
  for (const id& o : *indexes) {
    const int64_t c = static_cast<int64_t>(static_cast<uint32_t>(intOf(o)));
    // An index past the list would write outside it.
    if (!validIndex(c)) continue;
    paths_[static_cast<size_t>(c)] = ids_[static_cast<size_t>(c)];
    auto point = navPointFor(c);
    if (!point) continue;
    auto contents = point->elementsForName("content"_ns);
    if (contents && contents->count() > 0)
      point->removeChild(as<XMLNode>(contents->objectAtIndex(contents->count() - 1)));
    auto content = XMLNode::elementWithName("content"_ns);
    content->addAttribute(XMLNode::attributeWithName_stringValue("src"_ns, ids_[static_cast<size_t>(c)]));
    point->addChild(content);
  }
}

void FictionDetailInfo::updateWithObject(const Ref<FictionDetailInfo>& n) {
  if (!n) return;
  discount_ = n->discount_;
  special_ = n->special_;
  updateTime_ = n->updateTime_;
  isFinished_ = n->isFinished_;
  isFreeRead_ = n->isFreeRead_;
  for (int64_t i = 0; i < chapterCount(); ++i) {
    const size_t u = static_cast<size_t>(i);
    if (chapterFileExist(ids_[u])) continue;
    const int64_t r = n->chapterIndexForChapterId(ids_[u]);
    if (r < 0 || n->chapterIsHidden(r) || n->chapterIsDummy(r)) {
      dirty_.insert(i);
      continue;
    }
    const size_t v = static_cast<size_t>(r);
    idToIndex_.erase(ids_[u]->utf16());
    ids_[u] = n->ids_[v];
    idToIndex_[ids_[u]->utf16()] = i;
    names_[u] = n->names_[v];
    prices_[u] = n->prices_[v];
    paths_[u] = n->paths_[v];
    auto copy = [&](const std::set<int64_t>& from, std::set<int64_t>& to) {
      if (from.count(r)) to.insert(i);
    };
    copy(n->hidden_, hidden_);
    copy(n->dummy_, dummy_);
    copy(n->free_, free_);
  }
}
