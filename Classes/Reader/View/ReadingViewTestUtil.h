// A book of numbered pages answering the reading view, for its tests.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "Classes/Reader/View/Header/ReadingView.h"

// Pages 0..count-1: page 0 has the first-page type, the last the book-end
// type, the rest are ordinary pages. The page field is the number.
class FakeBook : public NSObject, public ReadingViewDataSourceDelegate, public ReadingViewDelegate {
  NS_CLASS(FakeBook, NSObject)
 public:
  int64_t count = 10;
  double aspect = 612.0 / 792.0;
  std::vector<double> aspects;  // per page, when set
  bool verticalWriting = false;
  bool paginated = true;
  Ref<BookSetting> setting;
  std::vector<int64_t> freed;
  int renderLocks = 0;

  ReadingIndex page(int64_t n) const {
    if (n < 0 || n >= count) return ReadingIndexNone();
    int32_t type = n == 0 ? kReadingIndexFirstPage : n == count - 1 ? kReadingIndexBookEnd : kReadingIndexPage;
    return ReadingIndexMake(type, 0, n);
  }
  static int64_t number(const ReadingIndex& i) { return i.type == 0 ? -1 : i.flowPos.chapterIndex; }

  Ref<BookSetting> readingViewBookSetting() override { return setting; }
  bool isVerticalWritingMode() override { return verticalWriting; }
  bool isContinousPage() override { return setting && setting->continousPage(); }
  ReadingIndex readingView_getNextPageNumber(V, I i) override { return i.type == 0 ? i : page(number(i) + 1); }
  ReadingIndex readingView_getPrevPageNumber(V, I i) override { return i.type == 0 ? i : page(number(i) - 1); }
  bool readingView_allPagedBefore(V, I) override { return paginated; }
  // Odd page numbers counted from 1 (page field 0 is page 1).
  bool readingView_isOddPageNumber(V, I i) override { return number(i) % 2 == 1; }
  double readingView_pageAspectRatioForIndex(V, I i) override {
    int64_t n = number(i);
    if (n >= 0 && size_t(n) < aspects.size()) return aspects[n];
    return aspect;
  }
  bool titles = true, supportChapter = true, batteryAndDate = true;
  std::vector<int64_t> fullScreen;
  std::string progress = "42";
  bool showTitleAndPageNumber() override { return titles; }
  bool showBatteryAndDate() override { return batteryAndDate; }
  bool readingViewSupportChapter() override { return supportChapter; }
  bool readingView_isFullSrceen(V, I i) override {
    return std::find(fullScreen.begin(), fullScreen.end(), number(i)) != fullScreen.end();
  }
  std::string readingView_bookNameForIndex(V, I i) override { return i.type == 1 ? "" : "Book"; }
  std::string readingView_chapterNameForIndex_hideOnChapterStart_isHidden(V, I i, bool, bool* hidden) override {
    if (hidden) *hidden = false;
    return number(i) == 5 ? "" : "Chapter " + std::to_string(number(i));
  }
  std::string readingView_pageStringForIndex(V, I i) override {
    return paginated ? std::to_string(number(i) + 1) + "/" + std::to_string(count) : "";
  }
  std::string readingViewParseProgressString(V) override { return progress; }
  void readingViewAquireRenderLock() override { ++renderLocks; }
  void readingView_didFreePageAtReadingIndex(const Ref<ReadingView>&, const ReadingIndex& i) override {
    freed.push_back(number(i));
  }
};
