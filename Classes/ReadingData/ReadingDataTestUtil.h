// A book stand-in for the annotation tests: chapter offsets ("ch<chapter>",
// offset = paragraph * 1000 + atom) and texts it is told, answered without
// an engine.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Classes/ReadingData/Header/ReadingDataModel.h"

class FakeBook : public QVBookWrapper {
  NS_CLASS(FakeBook, QVBookWrapper)
 public:
  bool offsets = true;
  std::string revision;
  std::string text;  // answered for every range
  std::vector<std::pair<QVFlowPosition, QVFlowPosition>> asked;
  // The revision patch: in every chapter, [50, 100) is reported deleted (the
  // engine reports so only for a deleted chapter) and what followed moved 50
  // back.
  bool patch = false;
  // Texts found again: text -> where it now starts; texts in gone are
  // deleted. The search starts asked for are kept.
  std::map<std::string, QVFlowPosition> found;
  std::vector<std::string> gone;
  std::vector<QVFlowPosition> searchStarts;

  Ref<NSString> getBookRevision() override { return revision.empty() ? nullptr : nsstr(revision); }
  bool supportChapterOffset() override { return offsets; }
  Ref<NSString> getTextFromPosition_toPosition(const QVFlowPosition& a, const QVFlowPosition& b) override {
    asked.push_back({a, b});
    return nsstr(text);
  }
  Ref<QVChapterOffset> getChapterOffsetByFlowPosition(const QVFlowPosition& p) override {
    auto o = QVChapterOffset::new_();
    o->setChapterID(NSString::stringWithFormat("ch%lld", static_cast<long long>(p.chapterIndex)));
    o->setOffset(p.paraIndex * 1000 + p.atomIndex);
    return o;
  }
  bool updateOffsetWithSrcRevision_destRevision_chapterOffset_deleted_missingPatch(
      const Ref<NSString>&, const Ref<NSString>&, const Ref<QVChapterOffset>& o, bool* deleted, bool*) override {
    if (!patch || !o) return false;
    if (o->offset() >= 100) {
      o->setOffset(o->offset() - 50);
    } else if (o->offset() >= 50) {
      o->setOffset(50);
      if (deleted) *deleted = true;
    }
    return true;
  }
  bool
  updateRefContentWithChapterID_srcText_findStartPos_resultStartPos_resultEndPos_resultStartOffset_resultEndOffset_deleted_found(
      const Ref<NSString>&, const Ref<NSString>& text, const QVFlowPosition& from, QVFlowPosition* s,
      QVFlowPosition* e, const Ref<QVChapterOffset>& so, const Ref<QVChapterOffset>& eo, bool* deleted,
      bool* isFound) override {
    searchStarts.push_back(from);
    const std::string t = text ? text->utf8() : "";
    for (const auto& g : gone) {
      if (g == t) {
        *deleted = true;
        return true;
      }
    }
    auto it = found.find(t);
    if (it == found.end()) return false;
    *s = it->second;
    *e = QVFlowPosition{it->second.chapterIndex, it->second.paraIndex, it->second.atomIndex + 4};
    so->setChapterID(getChapterOffsetByFlowPosition(*s)->chapterID());
    so->setOffset(getChapterOffsetByFlowPosition(*s)->offset());
    eo->setChapterID(getChapterOffsetByFlowPosition(*e)->chapterID());
    eo->setOffset(getChapterOffsetByFlowPosition(*e)->offset());
    *isFound = true;
    return true;
  }
  QVFlowPosition getFlowPositionByChapterOffset(const Ref<QVChapterOffset>& o) override {
    if (!o || !o->chapterID() || !o->chapterID()->hasPrefix("ch"_ns)) return QVFlowPositionNone();
    int64_t c = o->chapterID()->substringFromIndex(2)->longLongValue();
    return QVFlowPosition{c, o->offset() / 1000, o->offset() % 1000};
  }
};

inline Ref<FakeBook> MakeFakeBook() { return FakeBook::alloc(); }
