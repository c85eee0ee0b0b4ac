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
  QVFlowPosition getFlowPositionByChapterOffset(const Ref<QVChapterOffset>& o) override {
    if (!o || !o->chapterID() || !o->chapterID()->hasPrefix("ch"_ns)) return QVFlowPositionNone();
    int64_t c = o->chapterID()->substringFromIndex(2)->longLongValue();
    return QVFlowPosition{c, o->offset() / 1000, o->offset() % 1000};
  }
};

inline Ref<FakeBook> MakeFakeBook() { return FakeBook::alloc(); }
