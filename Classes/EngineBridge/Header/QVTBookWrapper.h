// A plain-text book. It reports two chapters: chapter 0 is the page the
// reader draws before the text, chapter 1 the text, where a position is
// (1, 0, byte offset); a chapter above 1 is the end of the book. It keeps
// the ten pages made last, finds next and previous pages, searches, and
// holds the heading list (QVTTocPointWrapper).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "Classes/EngineBridge/Header/QVBookWrapper.h"
#include "Engine/Txt/Header/QVTEngine.h"

class IQVTBook;
class QVTPageWrapper;
class QVTTocPointWrapper;

class QVTBookWrapper : public QVBookWrapper {
  NS_CLASS(QVTBookWrapper, QVBookWrapper)
 public:
  static constexpr size_t kCachedPages = 10;
  static constexpr int32_t kBlockCharacters = 2000;

  Ref<QVTBookWrapper> initWithHandle(IQVTBook* book);
  Ref<QVTBookWrapper> init() { return initWithHandle(nullptr); }

  // Null once the book has closed.
  IQVTBook* bookHandle() const;
  QVT_PARSER_OPTION currentOption() const;
  CGRect pageBox() const;

  void onClose() override;
  void setBodyFontSize(double size) override;
  void setLineGap(double gap) override;
  void setParaSpacing(double spacing) override;
  void setTabStop(double stop) override;
  void setFirstLineIndent(double indent) override;
  bool prepareParseContent() override;
  void setParseOption(const Ref<QVParseOption>& option) override;
  bool parseChapter(int64_t) override { return true; }

  Ref<QVPageWrapper> getPageFromPosition(const QVFlowPosition& position) override;
  virtual QVFlowPosition getNextPagePosition(const QVFlowPosition& position);
  virtual QVFlowPosition getPrevPagePosition(const QVFlowPosition& position);
  void cachePage(const Ref<QVTPageWrapper>& page);
  Ref<QVTPageWrapper> getCachedPageFromOffset(uint32_t offset);
  size_t cachedPageCount() const;

  Ref<NSString> getTextFromPosition_toPosition(const QVFlowPosition& start,
                                               const QVFlowPosition& end) override;
  Ref<NSArray> findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
      const Ref<NSString>& keyword, const QVFlowPosition& start, int64_t maxCount,
      int64_t maxChapter, QVFlowPosition* next) override;
  int64_t findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
      const Ref<NSString>& keyword, const QVFlowPosition& start, int64_t maxCount,
      QVFlowPosition* next, const FoundBlock& success, const ErrorBlock& error) override;
  Ref<QVETextSnippet> getFoundTextSnippetAt_withText_andEllipsis_andSnippetLength(
      const QVFlowPosition& hit, const Ref<NSString>& keyword, const Ref<NSString>& ellipsis,
      int64_t length) override;

  Ref<QVTocPointWrapper> getTocRoot() override;
  bool supportBuildTocRoot() override { return true; }
  bool rebuildTocRoot() override;
  bool resetToc() override;

  Ref<QVEBookMetaData> getBookInfo() override;
  int64_t getChapterCount() override { return 2; }
  int64_t getChapterTypeByIndex(int64_t) override { return 1; }
  Ref<QVPageWrapper> getPage_ofChapter(int64_t, int64_t) override { return nullptr; }
  Ref<UIImage> getBookCover() override { return nullptr; }

 private:
  // The engine search: its code, and the hits as results.
  int32_t find(const Ref<NSString>& keyword, const QVFlowPosition& start, int64_t maxCount,
               Ref<NSArray>* results);
  Ref<NSString> tocFilePath();
  Ref<QVTTocPointWrapper> ensureTocRoot();

  mutable std::mutex optionLock_;
  CGRect pageBox_ = CGRectZero;
  QVT_PARSER_OPTION option_{QV_BOX(0, 0, 0, 0), 0, 96, false};
  mutable std::mutex cacheLock_;
  Ref<NSMutableArray> cachedPages_;
  // Every page handed out, so a page still held loses its engine page
  // before the book is deleted.
  std::vector<std::weak_ptr<QVTPageWrapper>> handedPages_;
  std::mutex tocLock_;
  Ref<QVTTocPointWrapper> tocRoot_;
};
