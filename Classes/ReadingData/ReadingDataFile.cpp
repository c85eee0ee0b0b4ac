// The reading-data file: loading all three versions against the open book,
// and saving version "2.0".
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIColor_QvExtend.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"

namespace {

bool NonEmpty(const Ref<NSString>& s) { return s && s->length() > 0; }
Ref<NSString> OrEmpty(const Ref<NSString>& s) { return s ? s : NSString::string(); }
// Texts written pass the XML filter: one control character would make the
// whole file unreadable.
Ref<NSString> Safe(const Ref<NSString>& s) { return NSString_QvExtend::qvXmlSafeString(OrEmpty(s)); }

Ref<NSString> Attr(const Ref<XMLElement>& e, const char* name) {
  if (!e) return nullptr;
  auto a = e->attributeForName(NSString::stringWithUTF8String(name));
  return a ? OrEmpty(a->stringValue()) : nullptr;
}

// Decimal, blanks first skipped, stopping at the first non-digit; none
// reads 0. Signed 64-bit, saturating.
int64_t Integer(const Ref<NSString>& s) {
  if (!s) return 0;
  const std::u16string& u = s->utf16();
  size_t i = 0;
  while (i < u.size() && (u[i] == ' ' || u[i] == '\t' || u[i] == '\n' || u[i] == '\r')) ++i;
  bool negative = false;
  if (i < u.size() && (u[i] == '-' || u[i] == '+')) negative = u[i++] == '-';
  // Kept negative so that the minimum fits.
  int64_t v = 0;
  const int64_t lowest = std::numeric_limits<int64_t>::min();
  for (; i < u.size() && u[i] >= '0' && u[i] <= '9'; ++i) {
    int digit = u[i] - '0';
    if (v < (lowest + digit) / 10) {
      v = lowest;
      while (i < u.size() && u[i] >= '0' && u[i] <= '9') ++i;
      break;
    }
    v = v * 10 - digit;
  }
  if (negative) return v;
  return v == lowest ? std::numeric_limits<int64_t>::max() : -v;
}

int64_t IntAttr(const Ref<XMLElement>& e, const char* name) { return Integer(Attr(e, name)); }

Ref<XMLElement> First(const Ref<XMLElement>& e, const char* name) {
  if (!e) return nullptr;
  auto list = e->elementsForName(NSString::stringWithUTF8String(name));
  return list && list->count() > 0 ? list->objectAtIndexAs<XMLElement>(0) : nullptr;
}

Ref<NSArray> All(const Ref<XMLElement>& e, const char* name) {
  auto list = e ? e->elementsForName(NSString::stringWithUTF8String(name)) : nullptr;
  return list ? list : NSArray::array();
}

Ref<NSString> Text(const Ref<XMLElement>& e) { return e ? OrEmpty(e->stringValue()) : nullptr; }

QVFlowPosition PositionOf(const Ref<XMLElement>& e) {
  if (!e) return QVFlowPosition{};
  return QVFlowPosition{IntAttr(e, "ChapterIndex"), IntAttr(e, "ParaIndex"), IntAttr(e, "AtomIndex")};
}

Ref<QVChapterOffset> OffsetOf(const Ref<XMLElement>& e) {
  auto o = QVChapterOffset::new_();
  if (e) {
    o->setChapterID(Attr(e, "ChapterID"));
    o->setOffset(IntAttr(e, "Offset"));
  }
  return o;
}

void SetAttr(const Ref<XMLElement>& e, const char* name, const Ref<NSString>& value) {
  e->addAttribute(XMLNode::attributeWithName_stringValue(NSString::stringWithUTF8String(name), Safe(value)));
}

void SetInt(const Ref<XMLElement>& e, const char* name, int64_t v) {
  SetAttr(e, name, NSString::stringWithFormat("%lld", static_cast<long long>(v)));
}

bool AllDigits(const Ref<NSString>& s) {
  if (!NonEmpty(s)) return false;
  for (char16_t c : s->utf16()) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

NSComparisonResult ReadingDataModel::compareBookRevision_with(const Ref<NSString>& a, const Ref<NSString>& b) {
  if (AllDigits(a) && AllDigits(b)) {
    // As numbers of any length: "9" before "10".
    auto strip = [](const std::u16string& s) {
      size_t i = s.find_first_not_of(u'0');
      return i == std::u16string::npos ? std::u16string() : s.substr(i);
    };
    std::u16string x = strip(a->utf16()), y = strip(b->utf16());
    if (x.size() != y.size()) return x.size() < y.size() ? NSOrderedAscending : NSOrderedDescending;
    int c = x.compare(y);
    return c == 0 ? NSOrderedSame : (c < 0 ? NSOrderedAscending : NSOrderedDescending);
  }
  const std::u16string& x = a ? a->utf16() : std::u16string();
  const std::u16string& y = b ? b->utf16() : std::u16string();
  int c = x.compare(y);
  return c == 0 ? NSOrderedSame : (c < 0 ? NSOrderedAscending : NSOrderedDescending);
}

Ref<NSString> ReadingDataModel::dataFilePath(bool forWriting) const {
  if (forWriting) return dataPath_;
  if (dataPath_ && NSFileManager::defaultManager()->fileExistsAtPath(dataPath_)) return dataPath_;
  return nullptr;
}

void ReadingDataModel::loadDocument() {
  document_ = nullptr;
  auto path = dataFilePath(false);
  if (!path) {
    firstOpen_ = true;
    return;
  }
  struct stat st{};
  if (::stat(path->fileSystemRepresentation(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kReadingDataMaxBytes) {
    fileUnreadable_ = true;
    return;
  }
  auto data = NSData::dataWithContentsOfFile(path);
  if (!data || data->length() > kReadingDataMaxBytes) {
    fileUnreadable_ = true;
    return;
  }
  Ref<NSError> error;
  document_ = XMLDocument::alloc()->initWithData_error(data, &error);
  if (!document_ || !document_->rootElement()) {
    document_ = nullptr;
    fileUnreadable_ = true;
  }
}

void ReadingDataModel::loadDataWithoutDocument() { loadDataWithDocument_bookID_isSorvelBook(nullptr, nullptr, false); }

bool ReadingDataModel::takeUniqueId(const Ref<BaseDataModel>& record, std::vector<Ref<NSString>>* seen) {
  const auto& current = record->dataId();
  bool taken = !NonEmpty(current) ||
               std::any_of(seen->begin(), seen->end(), [&](const Ref<NSString>& s) { return s->isEqualToString(current); });
  if (taken) record->setDataId(QVUtility::createUUIDString());
  seen->push_back(record->dataId());
  return taken;
}

void ReadingDataModel::loadDataWithDocument_bookID_isSorvelBook(const Ref<QVBookWrapper>& w, const Ref<NSString>& bookID,
                                                                bool isSorvelBook) {
  bookWrapper_ = w;
  isSorvelBook_ = isSorvelBook;
  canUpdateRefPos_ = w && w->supportChapterOffset();
  Ref<NSString> currentRevision = w ? w->getBookRevision() : nullptr;
  Ref<NSString> currentKernel = DocKernelAdapter::getKernelVersion();
  bookID_ = OrEmpty(bookID);
  bookRevision_ = OrEmpty(currentRevision);
  kernelVersion_ = OrEmpty(currentKernel);

  loadDocument();
  if (!document_) return;
  auto root = document_->rootElement();
  auto version = Attr(root, "Version");
  if (!version) {
    document_ = nullptr;
    fileUnreadable_ = true;
    return;
  }
  const size_t records = All(root, "Bookmark")->count() + All(root, "Comment")->count() + All(root, "Digest")->count();
  if (records > kReadingDataMaxRecords) {
    document_ = nullptr;
    fileUnreadable_ = true;
    return;
  }
  if (auto v = Attr(root, "SyncRevision")) syncRevision_ = Integer(v);
  if (auto v = Attr(root, "LocalModified")) modified_ = Integer(v) != 0;
  if (auto v = Attr(root, "ReadingProgress")) {
    int64_t p = Integer(v);
    readingProgress_ = static_cast<int32_t>(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
  }

  bool discard = false, delay = true, older = false;
  if (canUpdateRefPos_) {
    auto fileRevision = Attr(root, "BookRevision");
    NSComparisonResult order = fileRevision ? compareBookRevision_with(fileRevision, bookRevision_) : NSOrderedSame;
    older = order == NSOrderedAscending;
    auto fileKernel = Attr(root, "KernelVersion");
    bool sameKernel = fileKernel && fileKernel->isEqualToString(kernelVersion_);
    discard = order != NSOrderedSame || !sameKernel;
    delay = !older;
  }
  bool answer = version->isEqualToString("1.0"_ns) ? loadDataFromDocumentV1_0()
                                                    : loadDataFromDocumentV1_1DiscardRefPos_delayUpdateRefpos(discard, delay);
  document_ = nullptr;
  if (older) applyRefContentUpdateWithBookWrapper(bookWrapper());
  if (w) w->releasePathches();
  if (answer) {
    modified_ = true;
  } else if (!version->isEqualToString("2.0"_ns) && (!digests_.empty() || !bookMarks_.empty())) {
    modified_ = true;
  }
}

bool ReadingDataModel::loadDataFromDocumentV1_0() {
  auto root = document_ ? document_->rootElement() : nullptr;
  if (!root) return true;
  auto w = bookWrapper();
  std::vector<Ref<NSString>> seen;
  bool renamed = false;
  auto common = [&](const Ref<BaseDataModel>& r, const Ref<XMLElement>& e) {
    auto idText = Attr(e, "ID");
    if (!(idText && idText->isEqualToString("0"_ns))) r->setDataId(idText);
    if (takeUniqueId(r, &seen)) renamed = true;
    r->setAuthor(Attr(e, "Author"));
    auto created = Attr(e, "CreateTime");
    auto changed = Attr(e, "LastModeTime");
    r->setCreateTime(created ? dateFormatter_->dateFromString(created) : nullptr);
    r->setLastModifyTime(changed ? dateFormatter_->dateFromString(changed) : nullptr);
  };
  auto marks = All(root, "Bookmark");
  for (NSUInteger i = 0; i < marks->count(); ++i) {
    auto e = marks->objectAtIndexAs<XMLElement>(i);
    auto bm = BookmarkModel::alloc()->initWithBookWrapper_content_refPos(w, Text(First(e, "Content")),
                                                                        PositionOf(First(e, "RefPos")));
    common(bm, e);
    bm->refPos()->updateOffsetFromFlowPosIfEmpty();
    if (isSorvelBook_) bm->setContentUpdated(false);
    loadBookMark(bm);
  }
  sortBookMarkByIndex();
  for (const char* kind : {"Digest", "Comment"}) {
    const bool isComment = std::strcmp(kind, "Comment") == 0;
    auto list = All(root, kind);
    for (NSUInteger i = 0; i < list->count(); ++i) {
      auto e = list->objectAtIndexAs<XMLElement>(i);
      auto segment = First(First(e, "RefContent"), "SegmentReference");
      auto text = Text(First(e, "Content"));
      auto d = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
          w, PositionOf(First(segment, "Start")), PositionOf(First(segment, "End")), isComment ? nullptr : text,
          isComment ? text : nullptr);
      common(d, e);
      d->start()->updateOffsetFromFlowPosIfEmpty();
      d->end()->updateOffsetFromFlowPosIfEmpty();
      if (isSorvelBook_) d->setContentUpdated(false);
      loadDigest(d);
    }
    sortDigestByIndex();
  }
  if (renamed) modified_ = true;
  return true;
}

bool ReadingDataModel::loadDataFromDocumentV1_1DiscardRefPos_delayUpdateRefpos(bool discard, bool delay) {
  auto root = document_ ? document_->rootElement() : nullptr;
  if (!root) return false;
  auto w = bookWrapper();
  bool answer = false;
  auto positions = All(root, "ReadingPosition");
  if (positions->count() > 0) {
    auto e = positions->objectAtIndexAs<XMLElement>(positions->count() - 1);
    curPos_ = PositionOf(e);
    if (Attr(e, "ChapterID") && Attr(e, "Offset")) {
      curRefPos_ = RefContent::refContentWithBookWrapper_chapterOffset_flowPos(w, OffsetOf(e), curPos_);
    } else {
      curRefPos_ = RefContent::refContentWithBookWrapper_flowPos(w, curPos_);
    }
  }
  if (discard && !delay && curRefPos_ && curRefPos_->updateFlowPosFromOffset()) curPos_ = curRefPos_->flowPos();

  std::vector<Ref<NSString>> seen;
  auto common = [&](const Ref<BaseDataModel>& r, const Ref<XMLElement>& e) {
    auto idText = Attr(e, "ID");
    if (idText && idText->isEqualToString("0"_ns)) {
      answer = true;
    } else {
      r->setDataId(idText);
    }
    // An empty or repeated id would make the sync mix two records.
    if (takeUniqueId(r, &seen)) answer = true;
    r->setAuthor(Attr(e, "Author"));
    r->setTag(Attr(e, "Tag"));
    auto created = Attr(e, "CreateTime");
    auto changed = Attr(e, "LastModTime");
    if (!changed) changed = Attr(e, "LastModeTime");
    r->setCreateTime(created ? dateFormatter_->dateFromString(created) : nullptr);
    r->setLastModifyTime(changed ? dateFormatter_->dateFromString(changed) : nullptr);
  };

  auto marks = All(root, "Bookmark");
  for (NSUInteger i = 0; i < marks->count(); ++i) {
    auto e = marks->objectAtIndexAs<XMLElement>(i);
    auto ref = First(e, "RefPos");
    auto bm = BookmarkModel::alloc()->initWithBookWrapper_chapterOffset_content_refPos(
        w, OffsetOf(ref), Text(First(e, "Content")), PositionOf(ref));
    common(bm, e);
    if (!delay) bm->refPos()->updateOffsetFromFlowPosIfEmpty();
    if (discard) {
      if (!delay) bm->refPos()->updateFlowPosFromOffset();
      bm->setContentUpdated(false);
    }
    loadBookMark(bm);
  }
  sortBookMarkByIndex();

  auto comments = All(root, "Comment");
  for (NSUInteger i = 0; i < comments->count(); ++i) {
    auto e = comments->objectAtIndexAs<XMLElement>(i);
    auto refContent = First(e, "RefContent");
    auto segment = First(First(refContent, "Range"), "SegmentReference");
    auto s = First(segment, "Start");
    auto t = First(segment, "End");
    auto d = DigestModel::alloc()
                 ->initWithBookWrapper_startPosition_startChapterOffset_endPosition_endChapterOffset_content_notes(
                     w, PositionOf(s), OffsetOf(s), PositionOf(t), OffsetOf(t), Text(First(refContent, "RefText")),
                     Text(First(e, "Content")));
    common(d, e);
    if (!delay) {
      d->start()->updateOffsetFromFlowPosIfEmpty();
      d->end()->updateOffsetFromFlowPosIfEmpty();
    }
    d->setLineColor(UIColor_QvExtend::qvColorWithRGBString(Attr(e, "Color")));
    if (discard) {
      if (!delay) {
        d->start()->updateFlowPosFromOffset();
        d->end()->updateFlowPosFromOffset();
      }
      d->setContentUpdated(false);
    }
    loadDigest(d);
  }
  sortDigestByIndex();

  auto deleted = All(root, "Deleted");
  for (NSUInteger i = 0; i < deleted->count(); ++i) {
    auto e = deleted->objectAtIndexAs<XMLElement>(i);
    auto time = Attr(e, "Time");
    auto date = time ? dateFormatter_->dateFromString(time) : nullptr;
    if (NonEmpty(Attr(e, "ID"))) tombstones_.push_back({Attr(e, "ID"), date ? date : NSDate::date()});
  }
  if (tombstones_.size() > kReadingDataMaxTombstones) {
    tombstones_.erase(tombstones_.begin(), tombstones_.end() - kReadingDataMaxTombstones);
  }
  return answer;
}

Ref<XMLElement> ReadingDataModel::positionElement(const Ref<NSString>& name, const Ref<RefContent>& ref) const {
  auto e = XMLNode::elementWithName(name);
  QVFlowPosition pos = ref ? ref->flowPos() : QVFlowPosition{};
  SetAttr(e, "ChapterID", ref ? ref->chapterID() : nullptr);
  SetInt(e, "Offset", ref ? ref->offset() : 0);
  SetInt(e, "ChapterIndex", pos.chapterIndex);
  SetInt(e, "ParaIndex", pos.paraIndex);
  SetInt(e, "AtomIndex", pos.atomIndex);
  return e;
}

Ref<NSData> ReadingDataModel::documentData() {
  auto root = XMLNode::elementWithName("ReadingData"_ns);
  SetAttr(root, "Version", latestDataModelVersion());
  SetAttr(root, "BookID", bookID_);
  SetAttr(root, "BookRevision", bookRevision_);
  SetAttr(root, "KernelVersion", kernelVersion_);
  SetInt(root, "SyncRevision", syncRevision_);
  SetInt(root, "LocalModified", modified_ ? 1 : 0);
  SetInt(root, "ReadingProgress", readingProgress_);

  auto w = bookWrapper();
  if (curRefPos_ && w) {
    curRefPos_->setFlowPos(curPos_);
  } else {
    curRefPos_ = RefContent::refContentWithBookWrapper_flowPos(w, curPos_);
  }
  root->addChild(positionElement("ReadingPosition"_ns, curRefPos_));

  auto stamp = [&](const Ref<XMLElement>& e, const Ref<BaseDataModel>& r) {
    SetAttr(e, "ID", r->dataId());
    SetAttr(e, "CreateTime", r->createTime() ? dateFormatter_->stringFromDate(r->createTime()) : nullptr);
    SetAttr(e, "LastModTime", r->lastModifyTime() ? dateFormatter_->stringFromDate(r->lastModifyTime()) : nullptr);
    SetAttr(e, "Author", r->author());
    SetAttr(e, "Tag", r->tag());
  };
  for (const auto& bm : bookMarks_) {
    auto e = XMLNode::elementWithName("Bookmark"_ns);
    stamp(e, bm);
    e->addChild(XMLNode::elementWithName_stringValue("Content"_ns, Safe(bm->content())));
    e->addChild(positionElement("RefPos"_ns, bm->refPos()));
    root->addChild(e);
  }
  for (const auto& d : digests_) {
    auto e = XMLNode::elementWithName("Comment"_ns);
    stamp(e, d);
    SetAttr(e, "Color", d->lineColor() ? UIColor_QvExtend::qvRGBString(d->lineColor()) : nullptr);
    auto refContent = XMLNode::elementWithName("RefContent"_ns);
    auto range = XMLNode::elementWithName("Range"_ns);
    auto segment = XMLNode::elementWithName("SegmentReference"_ns);
    segment->addChild(positionElement("Start"_ns, d->start()));
    segment->addChild(positionElement("End"_ns, d->end()));
    range->addChild(segment);
    refContent->addChild(range);
    refContent->addChild(XMLNode::elementWithName_stringValue("RefText"_ns, Safe(d->content())));
    e->addChild(refContent);
    if (NonEmpty(d->notes())) e->addChild(XMLNode::elementWithName_stringValue("Content"_ns, Safe(d->notes())));
    root->addChild(e);
  }
  // Older readers skip these; the sync uses them to keep deletions.
  for (const auto& t : tombstones_) {
    auto e = XMLNode::elementWithName("Deleted"_ns);
    SetAttr(e, "ID", t.dataId);
    SetAttr(e, "Time", t.time ? dateFormatter_->stringFromDate(t.time) : nullptr);
    root->addChild(e);
  }
  return XMLDocument::alloc()->initWithRootElement(root)->XMLData();
}

bool ReadingDataModel::keepUnreadableFileAside() {
  auto fm = NSFileManager::defaultManager();
  if (!fileUnreadable_ || !dataPath_ || !fm->fileExistsAtPath(dataPath_)) return true;
  auto stamp = NSDateFormatter::new_();
  stamp->setDateFormat("yyyyMMdd'-'HHmmss"_ns);
  auto folder = dataPath_->stringByDeletingLastPathComponent();
  auto base = dataPath_->lastPathComponent()->stringByDeletingPathExtension();
  auto aside = folder->stringByAppendingPathComponent(
      NSString::stringWithFormat("%@.unreadable-%@.xml", base, stamp->stringFromDate(NSDate::date())));
  for (int n = 2; fm->fileExistsAtPath(aside); ++n) {
    aside = folder->stringByAppendingPathComponent(
        NSString::stringWithFormat("%@.unreadable-%@-%d.xml", base, stamp->stringFromDate(NSDate::date()), n));
  }
  if (fm->moveItemAtPath_toPath_error(dataPath_, aside, nullptr)) {
    keptUnreadablePath_ = aside;
    fileUnreadable_ = false;
    return true;
  }
  return false;
}

bool ReadingDataModel::saveDocument() {
  auto path = dataFilePath(true);
  if (!path || path->length() == 0) return false;
  auto data = documentData();
  if (!data) return false;
  QVUtility::createDirectoryForFile(path);
  // What could not be read is kept, never overwritten.
  if (!keepUnreadableFileAside()) return false;
  Ref<NSError> error;
  if (!data->writeToFile_options_error(path, NSDataWritingAtomic, &error)) return false;
  postNote(kNotifyReadingDataSave, self());
  return true;
}
