#include "Classes/ReadingData/Header/RefContent.h"

int ReadingPositionCompare(const QVFlowPosition& a, const QVFlowPosition& b) {
  if (a.chapterIndex != b.chapterIndex) return a.chapterIndex < b.chapterIndex ? -1 : 1;
  if (a.paraIndex != b.paraIndex) return a.paraIndex < b.paraIndex ? -1 : 1;
  if (a.atomIndex != b.atomIndex) return a.atomIndex < b.atomIndex ? -1 : 1;
  return 0;
}

Ref<RefContent> RefContent::refContentWithBookWrapper_flowPos(const Ref<QVBookWrapper>& wrapper,
                                                              const QVFlowPosition& pos) {
  return alloc()->initWithBookWrapper_flowPos(wrapper, pos);
}

Ref<RefContent> RefContent::refContentWithBookWrapper_chapterOffset_flowPos(
    const Ref<QVBookWrapper>& wrapper, const Ref<QVChapterOffset>& offset, const QVFlowPosition& pos) {
  return alloc()->initWithBookWrapper_chapterOffset_flowPos(wrapper, offset, pos);
}

Ref<RefContent> RefContent::initWithBookWrapper_flowPos(const Ref<QVBookWrapper>& wrapper,
                                                        const QVFlowPosition& pos) {
  wrapper_ = wrapper;
  setFlowPos(pos);
  return self();
}

Ref<RefContent> RefContent::initWithBookWrapper_chapterOffset_flowPos(const Ref<QVBookWrapper>& wrapper,
                                                                      const Ref<QVChapterOffset>& offset,
                                                                      const QVFlowPosition& pos) {
  wrapper_ = wrapper;
  setChapterOffset(offset);
  flowPos_ = pos;
  return self();
}

void RefContent::setChapterID(const Ref<NSString>& id) {
  chapterID_ = id ? NSString::stringWithString(id) : nullptr;
}

bool RefContent::supportsChapterOffset() const { return wrapper_ && wrapper_->supportChapterOffset(); }

void RefContent::setFlowPos(const QVFlowPosition& pos) {
  flowPos_ = pos;
  if (supportsChapterOffset()) {
    setChapterOffset(wrapper_->getChapterOffsetByFlowPosition(pos));
  } else {
    chapterID_ = nullptr;
    offset_ = 0;
  }
}

Ref<QVChapterOffset> RefContent::chapterOffset() const {
  auto o = QVChapterOffset::new_();
  o->setChapterID(chapterID_);
  o->setOffset(offset_);
  return o;
}

void RefContent::setChapterOffset(const Ref<QVChapterOffset>& offset) {
  if (!offset) {
    chapterID_ = nullptr;
    offset_ = 0;
    return;
  }
  setChapterID(offset->chapterID());
  offset_ = offset->offset();
}

bool RefContent::updateOffsetWithSrcRevision_destRevision_deleted(const Ref<NSString>& src,
                                                                  const Ref<NSString>& dest, bool* deleted) {
  if (!supportsChapterOffset()) return false;
  auto moved = chapterOffset();
  bool del = deleted ? *deleted : false;
  bool ok = wrapper_->updateOffsetWithSrcRevision_destRevision_chapterOffset_deleted_missingPatch(
      src, dest, moved, &del, nullptr);
  if (deleted) *deleted = del;
  if (ok) {
    setChapterOffset(moved);
    updateFlowPosFromOffset();
  }
  return ok;
}

bool RefContent::updateFlowPosFromOffset() {
  if (!supportsChapterOffset()) return false;
  QVFlowPosition pos = wrapper_->getFlowPositionByChapterOffset(chapterOffset());
  if (pos.chapterIndex < 0) return false;
  flowPos_ = pos;
  return true;
}

bool RefContent::updateOffsetFromFlowPosIfEmpty() {
  if (!supportsChapterOffset()) return false;
  if (chapterID_ && chapterID_->length() > 0) return true;
  auto o = wrapper_->getChapterOffsetByFlowPosition(flowPos_);
  if (!o || !o->chapterID() || o->chapterID()->length() == 0) return false;
  setChapterOffset(o);
  return true;
}
