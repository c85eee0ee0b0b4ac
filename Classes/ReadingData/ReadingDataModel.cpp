#include "Classes/ReadingData/Header/ReadingDataModel.h"

#include <algorithm>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/Library/Header/BookManager.h"

namespace {

bool NonEmpty(const Ref<NSString>& s) { return s && s->length() > 0; }

bool BookmarkBefore(const Ref<BookmarkModel>& a, const Ref<BookmarkModel>& b) {
  QVFlowPosition pa = a->refPos() ? a->refPos()->flowPos() : QVFlowPosition{};
  QVFlowPosition pb = b->refPos() ? b->refPos()->flowPos() : QVFlowPosition{};
  return ReadingPositionCompare(pa, pb) < 0;
}

bool DigestBefore(const Ref<DigestModel>& a, const Ref<DigestModel>& b) {
  return ReadingPositionCompare(a->startPos(), b->startPos()) < 0;
}

}  // namespace

Ref<ReadingDataModel> ReadingDataModel::initWithPath(const Ref<NSString>& path) {
  dateFormatter_ = NSDateFormatter::new_();
  dateFormatter_->setDateFormat("yyyy'-'MM'-'dd'T'HH':'mm':'ss"_ns);
  dateZone_ = dateFormatter_->timeZone();
  setDataPath(path);
  firstOpen_ = false;
  return self();
}

void ReadingDataModel::setDataPath(const Ref<NSString>& v) { dataPath_ = v ? NSString::stringWithString(v) : nullptr; }

void ReadingDataModel::postNote(const Ref<NSString>& name, const id& object) {
  NSNotificationCenter::defaultCenter()->postNotificationName_object(name, object);
}

bool ReadingDataModel::isSorvelStoreBook() const {
  if (!isSorvelBook_) return false;
  auto books = AccountManager::sharedManager()->bookManager();
  return !(books && books->isLocalBook(bookID_));
}

bool ReadingDataModel::shouldSyncProgress() const {
  if (!NonEmpty(bookID_)) return false;
  auto settings = AccountManager::sharedManager()->userSetting();
  return settings && settings->isSyncNotes() && QVUtility::isConnectToNetwork();
}

void ReadingDataModel::recordDeletion(const Ref<NSString>& dataId, const Ref<NSDate>& time) {
  if (!NonEmpty(dataId)) return;
  tombstones_.erase(std::remove_if(tombstones_.begin(), tombstones_.end(),
                                   [&](const ReadingDataTombstone& t) { return t.dataId->isEqualToString(dataId); }),
                    tombstones_.end());
  tombstones_.push_back({dataId, time ? time : NSDate::date()});
  if (tombstones_.size() > kReadingDataMaxTombstones) {
    // Oldest first out.
    std::stable_sort(tombstones_.begin(), tombstones_.end(), [](const auto& a, const auto& b) {
      return a.time->timeIntervalSinceReferenceDate() < b.time->timeIntervalSinceReferenceDate();
    });
    tombstones_.erase(tombstones_.begin(), tombstones_.end() - kReadingDataMaxTombstones);
  }
  ++changeCount_;
}

bool ReadingDataModel::clearModifiedIfUnchangedSince(uint64_t count) {
  if (count != changeCount_) return false;
  modified_ = false;
  return true;
}

// ---------------------------------------------------------------- bookmarks

void ReadingDataModel::loadBookMark(const Ref<BookmarkModel>& bookmark) {
  if (bookmark) bookMarks_.push_back(bookmark);
}

void ReadingDataModel::addBookMark(const Ref<BookmarkModel>& bookmark) {
  if (!bookmark) return;
  bookMarks_.insert(bookMarks_.begin(), bookmark);
  ++changeCount_;
  notifyBookMarkChange();
  modified_ = true;
}

void ReadingDataModel::deleteBookMarkByIndex(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(bookMarks_.size())) return;
  auto gone = bookMarks_[static_cast<size_t>(index)];
  bookMarks_.erase(bookMarks_.begin() + index);
  recordDeletion(gone->dataId());
  notifyBookMarkChange();
  modified_ = true;
}

Ref<BookmarkModel> ReadingDataModel::getBookMarkByIndex(int64_t index) const {
  if (index < 0 || index >= static_cast<int64_t>(bookMarks_.size())) return nullptr;
  return bookMarks_[static_cast<size_t>(index)];
}

void ReadingDataModel::sortBookMarkByIndex() {
  std::stable_sort(bookMarks_.begin(), bookMarks_.end(), BookmarkBefore);
  notifyBookMarkChange();
}

void ReadingDataModel::notifyBookMarkChange() { postNote(kNotifyBookmarkChange, nullptr); }

// ------------------------------------------------------------------ digests

void ReadingDataModel::loadDigest(const Ref<DigestModel>& digest) {
  if (digest) digests_.push_back(digest);
}

void ReadingDataModel::addDigest(const Ref<DigestModel>& n) {
  if (!n) return;
  QVFlowPosition S = n->startPos();
  QVFlowPosition E = n->endPos();
  const auto cmp = ReadingPositionCompare;
  Digests absorbed;
  bool again = true;
  while (again && !digests_.empty()) {
    again = false;
    for (size_t k = digests_.size(); k-- > 0;) {
      const auto& x = digests_[k];
      QVFlowPosition s = x->startPos();
      QVFlowPosition e = x->endPos();
      bool hit = false;
      // The new start inside X.
      if (cmp(s, S) <= 0 && cmp(S, e) < 0) {
        S = s;
        hit = true;
      }
      // The new end inside X.
      if (cmp(s, E) < 0 && cmp(E, e) <= 0) {
        E = e;
        hit = true;
      }
      // X inside the new range.
      if (cmp(S, s) <= 0 && cmp(e, E) <= 0) hit = true;
      if (hit) {
        absorbed.push_back(x);
        digests_.erase(digests_.begin() + static_cast<ptrdiff_t>(k));
        again = true;
        break;
      }
    }
  }
  ++changeCount_;
  if (absorbed.empty()) {
    digests_.push_back(n);
    sortDigestByIndex();
    postNote(kNotifyDigestAdd, n);
  } else {
    std::stable_sort(absorbed.begin(), absorbed.end(), DigestBefore);
    auto note = NSMutableString::string();
    if (NonEmpty(n->notes())) note->appendString(n->notes());
    for (const auto& x : absorbed) {
      if (NonEmpty(x->notes())) {
        if (note->length() > 0) note->appendString("\n"_ns);
        note->appendString(x->notes());
      }
      recordDeletion(x->dataId());
      postNote(kNotifyDigestRemove, x);
    }
    if (!n->start()) n->setStart(RefContent::refContentWithBookWrapper_flowPos(n->bookWrapper(), S));
    if (!n->end()) n->setEnd(RefContent::refContentWithBookWrapper_flowPos(n->bookWrapper(), E));
    n->start()->setFlowPos(S);
    n->end()->setFlowPos(E);
    if (note->length() > 0) n->setNotes(note);
    digests_.push_back(n);
    n->setContentUpdated(false);
    n->content();
    sortDigestByIndex();
    postNote(kNotifyDigestAdd, n);
  }
  modified_ = true;
}

void ReadingDataModel::updateDigest(const Ref<DigestModel>& digest) {
  if (!digest) return;
  if (existDigest(digest)) {
    // The per-record merge of the sync takes the newer change.
    digest->setLastModifyTime(NSDate::date());
    ++changeCount_;
    modified_ = true;
    postNote(kNotifyDigestUpdate, digest);
  } else {
    addDigest(digest);
  }
}

bool ReadingDataModel::existDigest(const Ref<DigestModel>& digest) const {
  return std::find(digests_.begin(), digests_.end(), digest) != digests_.end();
}

int64_t ReadingDataModel::digestColorIndexWithBeginPositon_endPosition(const QVFlowPosition& b,
                                                                       const QVFlowPosition& e) const {
  for (const auto& x : digests_) {
    QVFlowPosition s = x->startPos(), t = x->endPos();
    bool bIn = ReadingPositionCompare(s, b) <= 0 && ReadingPositionCompare(b, t) <= 0;
    bool eIn = ReadingPositionCompare(s, e) <= 0 && ReadingPositionCompare(e, t) <= 0;
    if (bIn || eIn) return x->digestColorIndex();
  }
  return -1;
}

void ReadingDataModel::deleteDigestByIndex(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(digests_.size())) return;
  auto gone = digests_[static_cast<size_t>(index)];
  digests_.erase(digests_.begin() + index);
  recordDeletion(gone->dataId());
  modified_ = true;
  postNote(kNotifyDigestRemove, gone);
}

Ref<DigestModel> ReadingDataModel::getDigestByIndex(int64_t index) const {
  if (index < 0 || index >= static_cast<int64_t>(digests_.size())) return nullptr;
  return digests_[static_cast<size_t>(index)];
}

void ReadingDataModel::sortDigestByIndex() { std::stable_sort(digests_.begin(), digests_.end(), DigestBefore); }

void ReadingDataModel::notifyDigestChange() { postNote(kNotifyDigestUpdate, nullptr); }

// ----------------------------------------------------------- book revisions

void ReadingDataModel::applyRefContentUpdateWithBookWrapper(const Ref<QVBookWrapper>& wrapper) {
  updateBookmarkRefContent(wrapper);
  updateDigestRefContent(wrapper);
}

void ReadingDataModel::updateBookmarkRefContent(const Ref<QVBookWrapper>& w) {
  if (!w) return;
  Bookmarks kept;
  bool haveStart = false;
  QVFlowPosition searchStart{};
  int64_t previous = 0;
  bool havePrevious = false;
  for (const auto& bm : bookMarks_) {
    if (!bm->refPos()) bm->setRefPos(RefContent::refContentWithBookWrapper_flowPos(w, QVFlowPosition{}));
    const int64_t c = bm->refPos()->flowPos().chapterIndex;
    if (!havePrevious || c != previous || !haveStart) {
      searchStart = QVFlowPosition{c, 0, 0};
      haveStart = true;
    }
    bm->setContentUpdated(true);
    QVFlowPosition foundStart{}, foundEnd{};
    auto startOffset = QVChapterOffset::new_();
    auto endOffset = QVChapterOffset::new_();
    bool deleted = false, found = false;
    bool ok = w->updateRefContentWithChapterID_srcText_findStartPos_resultStartPos_resultEndPos_resultStartOffset_resultEndOffset_deleted_found(
        bm->refPos()->chapterID(), bm->storedContent(), searchStart, &foundStart, &foundEnd, startOffset, endOffset,
        &deleted, &found);
    haveStart = false;
    if (deleted) {
      recordDeletion(bm->dataId());
    } else {
      kept.push_back(bm);
      if (found && ok) {
        bm->refPos()->setFlowPos(foundStart);
        bm->refPos()->setChapterOffset(startOffset);
        bm->setContentUpdated(false);
        searchStart = foundEnd;
        haveStart = true;
      }
    }
    previous = c;
    havePrevious = true;
  }
  bookMarks_ = std::move(kept);
  ++changeCount_;
  sortBookMarkByIndex();
}

void ReadingDataModel::updateDigestRefContent(const Ref<QVBookWrapper>& w) {
  if (!w) return;
  Digests kept;
  bool haveStart = false;
  QVFlowPosition searchStart{};
  int64_t previous = 0;
  bool havePrevious = false;
  for (const auto& d : digests_) {
    if (!d->start()) d->setStart(RefContent::refContentWithBookWrapper_flowPos(w, QVFlowPosition{}));
    if (!d->end()) d->setEnd(RefContent::refContentWithBookWrapper_flowPos(w, QVFlowPosition{}));
    const int64_t c = d->startPos().chapterIndex;
    if (c != d->endPos().chapterIndex) {
      kept.push_back(d);
      continue;
    }
    if (!havePrevious || c != previous || !haveStart) {
      searchStart = QVFlowPosition{c, 0, 0};
      haveStart = true;
    }
    d->setContentUpdated(true);
    QVFlowPosition foundStart{}, foundEnd{};
    auto startOffset = QVChapterOffset::new_();
    auto endOffset = QVChapterOffset::new_();
    bool deleted = false, found = false;
    bool ok = w->updateRefContentWithChapterID_srcText_findStartPos_resultStartPos_resultEndPos_resultStartOffset_resultEndOffset_deleted_found(
        d->start()->chapterID(), d->storedContent(), searchStart, &foundStart, &foundEnd, startOffset, endOffset,
        &deleted, &found);
    haveStart = false;
    if (deleted) {
      recordDeletion(d->dataId());
    } else {
      kept.push_back(d);
      if (found && ok) {
        d->start()->setFlowPos(foundStart);
        d->start()->setChapterOffset(startOffset);
        d->end()->setFlowPos(foundEnd);
        d->end()->setChapterOffset(endOffset);
        d->setContentUpdated(false);
        searchStart = foundEnd;
        haveStart = true;
      }
    }
    previous = c;
    havePrevious = true;
  }
  digests_ = std::move(kept);
  ++changeCount_;
  sortDigestByIndex();
}

void ReadingDataModel::applyPatchFromSrcRevision(const Ref<NSString>& r) {
  const Ref<NSString>& d = bookRevision_;
  if (curRefPos_ && curRefPos_->updateOffsetWithSrcRevision_destRevision_deleted(r, d, nullptr)) {
    curPos_ = curRefPos_->flowPos();
  }
  Bookmarks keptMarks;
  for (const auto& bm : bookMarks_) {
    bool deleted = false;
    bool ok = bm->refPos() && bm->refPos()->updateOffsetWithSrcRevision_destRevision_deleted(r, d, &deleted);
    if (ok && deleted) {
      recordDeletion(bm->dataId());
    } else {
      keptMarks.push_back(bm);
    }
  }
  bookMarks_ = std::move(keptMarks);
  sortBookMarkByIndex();

  Digests kept;
  for (const auto& dg : digests_) {
    if (!dg->start() || !dg->end()) {
      kept.push_back(dg);
      continue;
    }
    bool startDeleted = false, endDeleted = false;
    bool startOk = false, endOk = false;
    if (NonEmpty(dg->end()->chapterID())) {
      startOk = dg->start()->updateOffsetWithSrcRevision_destRevision_deleted(r, d, &startDeleted);
      endOk = dg->end()->updateOffsetWithSrcRevision_destRevision_deleted(r, d, &endDeleted);
    } else if (dg->startPos().chapterIndex != dg->endPos().chapterIndex) {
      recordDeletion(dg->dataId());
      continue;
    } else {
      QVFlowPosition before = dg->startPos();
      QVFlowPosition end = dg->endPos();
      startOk = dg->start()->updateOffsetWithSrcRevision_destRevision_deleted(r, d, &startDeleted);
      QVFlowPosition after = dg->startPos();
      int64_t para = end.paraIndex + (after.paraIndex - before.paraIndex);
      int64_t atom = end.atomIndex + (after.atomIndex - before.atomIndex);
      if (para < 0 && atom < 0) {
        endDeleted = true;
      } else {
        dg->end()->setFlowPos(QVFlowPosition{after.chapterIndex, para, atom});
      }
      endOk = true;
    }
    if (startOk && endOk && (startDeleted || endDeleted)) {
      recordDeletion(dg->dataId());
    } else {
      kept.push_back(dg);
    }
  }
  digests_ = std::move(kept);
  ++changeCount_;
  sortDigestByIndex();
}
