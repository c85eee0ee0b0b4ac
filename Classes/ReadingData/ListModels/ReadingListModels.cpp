#include <algorithm>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/ReadingData/ListModels/Header/ReadingBookmarkModel.h"
#include "Classes/ReadingData/ListModels/Header/ReadingDigestModel.h"

namespace {

// Sections and rows of a flat list sorted by position: one section per
// table-of-contents entry that holds a record.
template <class Record, class Place>
void Group(const std::vector<Ref<Record>>& list, const Ref<ReadingViewDataSource>& source, Place place,
           std::optional<std::vector<int64_t>>* chapters, std::optional<std::map<int64_t, std::vector<Ref<Record>>>>* rows) {
  chapters->reset();
  rows->reset();
  if (list.empty()) return;
  std::map<int64_t, std::vector<Ref<Record>>> grouped;
  for (const auto& r : list) {
    const int64_t chapter = source ? source->getChapterIndexByFlowPosition(place(r)) : 0;
    grouped[chapter].push_back(r);
  }
  std::vector<int64_t> order;
  for (const auto& [chapter, records] : grouped) order.push_back(chapter);
  *chapters = std::move(order);
  *rows = std::move(grouped);
}

template <class Record>
const std::vector<Ref<Record>>* RowsOf(const std::optional<std::vector<int64_t>>& chapters,
                                       const std::optional<std::map<int64_t, std::vector<Ref<Record>>>>& rows,
                                       int64_t section) {
  if (!chapters || !rows || section < 0 || section >= static_cast<int64_t>(chapters->size())) return nullptr;
  auto it = rows->find((*chapters)[static_cast<size_t>(section)]);
  return it == rows->end() ? nullptr : &it->second;
}

template <class Record>
Ref<Record> At(const std::optional<std::vector<int64_t>>& chapters,
               const std::optional<std::map<int64_t, std::vector<Ref<Record>>>>& rows, const Ref<NSIndexPath>& path) {
  if (!path) return nullptr;
  const auto* list = RowsOf(chapters, rows, path->section());
  if (!list || path->row() < 0 || path->row() >= static_cast<NSInteger>(list->size())) return nullptr;
  return (*list)[static_cast<size_t>(path->row())];
}

template <class Record>
NSUInteger IndexIn(const std::vector<Ref<Record>>& list, const Ref<Record>& record) {
  if (!record) return kReadingListNotFound;
  auto it = std::find(list.begin(), list.end(), record);
  return it == list.end() ? kReadingListNotFound : static_cast<NSUInteger>(it - list.begin());
}

Ref<NSString> ChapterName(const Ref<ReadingViewDataSource>& source, const std::optional<std::vector<int64_t>>& chapters,
                          int64_t section) {
  if (!source || !chapters || section < 0 || section >= static_cast<int64_t>(chapters->size())) return nullptr;
  return source->getChapterNameByChapterIndex((*chapters)[static_cast<size_t>(section)]);
}

QVFlowPosition BookmarkPlace(const Ref<BookmarkModel>& b) {
  return b->refPos() ? b->refPos()->flowPos() : QVFlowPosition{};
}
QVFlowPosition DigestPlace(const Ref<DigestModel>& d) { return d->startPos(); }

}  // namespace

// ------------------------------------------------------------- bookmarks

Ref<ReadingBookmarkModel> ReadingBookmarkModel::initWithDatasource_dataModel(const Ref<ReadingViewDataSource>& dataSource,
                                                                             const Ref<ReadingDataModel>& dataModel) {
  dataSource_ = dataSource;
  dataModel_ = dataModel;
  return self();
}

void ReadingBookmarkModel::reloadBookmarkCache() {
  static const ReadingDataModel::Bookmarks kNone;
  Group(dataModel_ ? dataModel_->bookMarks() : kNone, dataSource_, BookmarkPlace, &arrChapters_, &dictBookmark_);
}

NSUInteger ReadingBookmarkModel::bookmarkCount() const { return dataModel_ ? dataModel_->bookMarks().size() : 0; }
NSUInteger ReadingBookmarkModel::sectionCount() const { return arrChapters_ ? arrChapters_->size() : 0; }

NSUInteger ReadingBookmarkModel::numberOfRowsInSection(int64_t section) const {
  const auto* list = RowsOf(arrChapters_, dictBookmark_, section);
  return list ? list->size() : 0;
}

Ref<NSString> ReadingBookmarkModel::chapterNameOfSection(int64_t section) const {
  return ChapterName(dataSource_, arrChapters_, section);
}

int64_t ReadingBookmarkModel::chapterIndexByFlowPostion(const QVFlowPosition& position) const {
  return dataSource_ ? dataSource_->getChapterIndexByFlowPosition(position) : 0;
}

Ref<NSString> ReadingBookmarkModel::totalPageNumberByFlowPosition(const QVFlowPosition& position) const {
  return dataSource_ ? dataSource_->getTotalPageNumberStringByPosition(position) : nullptr;
}

Ref<BookmarkModel> ReadingBookmarkModel::bookmarkModelByIndexPath(const Ref<NSIndexPath>& path) const {
  return At(arrChapters_, dictBookmark_, path);
}

NSUInteger ReadingBookmarkModel::bookmarkIndexByIndexPath(const Ref<NSIndexPath>& path) const {
  if (!dataModel_) return kReadingListNotFound;
  return IndexIn(dataModel_->bookMarks(), bookmarkModelByIndexPath(path));
}

bool ReadingBookmarkModel::isReflow() const {
  auto setting = dataSource_ ? dataSource_->bookSetting() : nullptr;
  return setting && setting->isReflow();
}

bool ReadingBookmarkModel::isCurPageTable(const Ref<QVPageTable>& table) const {
  return dataSource_ && table && dataSource_->pageTable() == table;
}

// --------------------------------------------------------------- digests

Ref<ReadingDigestModel> ReadingDigestModel::initWithDatasource_dataModel(const Ref<ReadingViewDataSource>& dataSource,
                                                                         const Ref<ReadingDataModel>& dataModel) {
  dataSource_ = dataSource;
  dataModel_ = dataModel;
  return self();
}

void ReadingDigestModel::reloadDigestCache() {
  static const ReadingDataModel::Digests kNone;
  Group(dataModel_ ? dataModel_->digests() : kNone, dataSource_, DigestPlace, &arrChapters_, &dictDigest_);
}

NSUInteger ReadingDigestModel::digestCount() const { return dataModel_ ? dataModel_->digests().size() : 0; }
NSUInteger ReadingDigestModel::sectionCount() const { return arrChapters_ ? arrChapters_->size() : 0; }

NSUInteger ReadingDigestModel::numberOfRowsInSection(int64_t section) const {
  const auto* list = RowsOf(arrChapters_, dictDigest_, section);
  return list ? list->size() : 0;
}

Ref<NSString> ReadingDigestModel::chapterNameOfSection(int64_t section) const {
  return ChapterName(dataSource_, arrChapters_, section);
}

int64_t ReadingDigestModel::chapterIndexByFlowPostion(const QVFlowPosition& position) const {
  return dataSource_ ? dataSource_->getChapterIndexByFlowPosition(position) : 0;
}

Ref<NSString> ReadingDigestModel::totalPageNumberByFlowPosition(const QVFlowPosition& position) const {
  return dataSource_ ? dataSource_->getTotalPageNumberStringByPosition(position) : nullptr;
}

Ref<NSArray> ReadingDigestModel::digestItemsForExport() const {
  auto items = NSMutableArray::array();
  if (!arrChapters_ || !dictDigest_) return items;
  for (int64_t chapter : *arrChapters_) {
    auto title = dataSource_ ? dataSource_->getChapterNameByChapterIndex(chapter) : nullptr;
    if (title && title->length() > 0) items->addObject(title);
    auto it = dictDigest_->find(chapter);
    if (it == dictDigest_->end()) continue;
    for (const auto& d : it->second) items->addObject(d);
  }
  return items;
}

Ref<NSString> ReadingDigestModel::digestMailSubject() const {
  Ref<NSString> bookID = dataModel_ ? dataModel_->bookID() : nullptr;
  if ((!bookID || bookID->length() == 0) && dataSource_) bookID = dataSource_->bookID();
  auto books = AccountManager::sharedManager()->bookManager();
  auto info = books && bookID ? books->getBookInfoByBookID(bookID) : nullptr;
  return ReadingDataModel::digestExportMailSubjectWithTitle_author_editor(
      info ? info->title() : nullptr, info ? info->author() : nullptr, info ? info->editor() : nullptr);
}

Ref<NSString> ReadingDigestModel::digestMailBody() const {
  return ReadingDataModel::digestExportMailBody_title_author(digestItemsForExport(),
                                                             dataSource_ ? dataSource_->getBookTitle() : nullptr,
                                                             dataSource_ ? dataSource_->getBookAuthor() : nullptr);
}

Ref<DigestModel> ReadingDigestModel::digestModelByIndexPath(const Ref<NSIndexPath>& path) const {
  return At(arrChapters_, dictDigest_, path);
}

NSUInteger ReadingDigestModel::digestIndexByIndexPath(const Ref<NSIndexPath>& path) const {
  if (!dataModel_) return kReadingListNotFound;
  return IndexIn(dataModel_->digests(), digestModelByIndexPath(path));
}

bool ReadingDigestModel::isCurPageTable(const Ref<QVPageTable>& table) const {
  return dataSource_ && table && dataSource_->pageTable() == table;
}
