// The book wrapper of a PDF read page by page at its fixed layout: chapter
// c is PDF page c + 1 with one page, positions are (page number, piece,
// character). Pages around the reader's current one are made ahead on a
// serial queue into a cache of at most ten.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "Classes/EngineBridge/Header/QVBookWrapper.h"
#include "Classes/EngineBridge/Header/QVPPageWrapper.h"
#include "Platform/Foundation/Header/Dispatch.h"

class IQVPDoc;
class IQVPPage;
class IQvStream;
class QVPPageWrapper;

// The page wrappers alive over one document's pages. The engine gives a
// page out without counting, and one full release frees it, so two
// wrappers over one page would free it under each other: every wrapper of
// a document is found here first.
struct QVPDocPages {
  // One wrapper's hold on its page. The wrapper's last reference can go on
  // one thread while another asks for the page: the entry then outlives
  // the wrapper until its destructor runs, and whoever needs the page
  // first gives it back from here, so that it is given back once.
  struct Entry {
    Weak<QVPPageWrapper> wrapper;
    const QVPPageWrapper* owner = nullptr;
    IQVPDoc* doc = nullptr;
    IQVPPage* page = nullptr;
    std::shared_ptr<std::recursive_mutex> renderLock;
    // Gives the page back for a wrapper being freed.
    void giveBack() const;
  };
  std::recursive_mutex lock;
  std::map<uint64_t, Entry> live;
  // Set when the owning book closes: no page is made after it.
  bool closed = false;
  // The table of the document, shared by every wrapper over it.
  static std::shared_ptr<QVPDocPages> of(IQVPDoc* doc);
  // Dropped when the document closes.
  static void forget(IQVPDoc* doc);
  // Every wrapper still alive gives its page back; closing, none is made
  // afterwards.
  void releaseAll(bool closing = false);
};

// Opens the document from the wrapper's file: 1012 asks for the password,
// a non-ASCII password goes as UTF-8. False for no stream, another engine
// error or no pages; true with needPassword set when no password opened it.
bool QVPOpenDocument(IQVPDoc* doc, const Ref<NSString>& path, const Ref<NSString>& password,
                     std::recursive_mutex& renderLock, IQvStream** stream, int64_t* pageCount,
                     bool* needPassword);

// Search hits of one page as results ("⋯context⋯" snippets); stops once
// `limit` results are held (0: no limit).
struct QVP_FIND_RESULT;
void QVPAppendFindHits(const QVP_FIND_RESULT* hits, int32_t count, size_t limit,
                       const Ref<NSMutableArray>& out);

class QVPBookWrapper : public QVBookWrapper {
  NS_CLASS(QVPBookWrapper, QVBookWrapper)
 public:
  static constexpr uint64_t kWindowBefore = 4;
  static constexpr uint64_t kWindowAfter = 5;

  ~QVPBookWrapper() override;
  Ref<QVPBookWrapper> initWithHandle(IQVPDoc* doc);
  Ref<QVPBookWrapper> initWithHandle_andPassword(IQVPDoc* doc, const Ref<NSString>& password);

  bool prepareParseContent() override;
  void onClose() override;
  void* getHandle() const override;
  IQVPDoc* document() const { return doc_; }
  int64_t pageCount() const { return pageCount_; }
  std::shared_ptr<std::recursive_mutex> renderLock() const { return renderLock_; }
  dispatch_queue_t createPageQueue() const { return createPageQueue_; }

  int64_t getChapterCount() override;
  int64_t getPageCountOfChapter(int64_t chapter) override;
  bool parseChapter(int64_t chapter) override;
  Ref<QVPageWrapper> getPage_ofChapter(int64_t page, int64_t chapter) override;
  Ref<QVPPageWrapper> getPage_ofChapter_pageCropRect(int64_t page, int64_t chapter, CGRect crop);
  Ref<QVPPageWrapper> getCachedPageWithNumber(uint64_t number);
  void cachePage(const Ref<QVPPageWrapper>& page);
  // The live wrapper of the page when there is one, else a new one.
  Ref<QVPPageWrapper> getPageFromKernal(uint64_t number);
  void refreshCachedPage();
  // The numbers of the cached pages, in order.
  std::vector<uint64_t> cachedPageNumbers();
  void releaseAllPages() override;
  // Lets go of every page and of the document without closing it: for a
  // wrapper made over a document another wrapper owns.
  void detachFromDocument();
  double getDefaultAspectRatio() override { return defaultAspectRatio_; }

  void setParseOption(const Ref<QVParseOption>& option) override;
  Ref<QVParseOption> curParseOption() const;
  void setLineGap(double gap) override;
  void setBodyFontSize(double) override {}
  void setParaSpacing(double) override {}
  void setTabStop(double) override {}
  void setFirstLineIndent(double) override {}

  Ref<QVEBookMetaData> getBookInfo() override;
  Ref<UIImage> getBookCover() override;
  Ref<QVTocPointWrapper> getTocRoot() override;
  int64_t getChapterTypeByIndex(int64_t) override { return 1; }

  Ref<NSArray> findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
      const Ref<NSString>& keyword, const QVFlowPosition& start, int64_t maxCount,
      int64_t maxChapter, QVFlowPosition* next) override;
  int64_t findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
      const Ref<NSString>& keyword, const QVFlowPosition& start, int64_t maxCount,
      QVFlowPosition* next, const FoundBlock& success, const ErrorBlock& error) override;
  Ref<QVETextSnippet> getFoundTextSnippetAt_withText_andEllipsis_andSnippetLength(
      const QVFlowPosition&, const Ref<NSString>&, const Ref<NSString>&, int64_t) override {
    return nullptr;
  }
  Ref<NSString> getTextFromPosition_toPosition(const QVFlowPosition& a,
                                               const QVFlowPosition& b) override;

  QVFlowPosition getPositionByPageNumber_ofChapter(int64_t, int64_t chapter) override {
    return QVFlowPositionMake(chapter + 1, 0, 0);
  }
  bool updateOffsetWithSrcRevision_destRevision_chapterOffset_deleted_missingPatch(
      const Ref<NSString>&, const Ref<NSString>&, const Ref<QVChapterOffset>&, bool*,
      bool*) override {
    return false;
  }

 private:
  void windowStep();
  Ref<QVPPageWrapper> makePageWrapper(uint64_t number);
  bool isCached(uint64_t number);
  // Runs `use` on the engine's page under the page table's lock and the
  // render lock: the document's object table is not safe for two threads
  // at once, and the page stays put while it is used. False when there is
  // no such page or the book is closed.
  bool withEnginePage(int64_t number, const std::function<void(IQVPPage*)>& use);

  int64_t pageCount_ = 0;
  std::shared_ptr<std::recursive_mutex> renderLock_ = std::make_shared<std::recursive_mutex>();
  dispatch_queue_t createPageQueue_;
  IQVPDoc* doc_ = nullptr;
  IQvStream* stream_ = nullptr;
  mutable std::recursive_mutex cacheLock_;
  Ref<QVParseOption> curParseOption_;
  Ref<QVTocPointWrapper> tocRoot_;
  std::map<uint64_t, Ref<QVPPageWrapper>> cachedPages_;
  bool closed_ = false;
  double defaultAspectRatio_ = 0;
  std::shared_ptr<QVPDocPages> docPages_;
};
