// Background pagination of one open book: one page table per page-break
// environment, filled a step at a time on a serial queue of its own, on the
// paginator's own copy of the book, never the reader's.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/EngineBridge/Header/QVPageTable.h"
#include "Platform/Foundation/Header/Dispatch.h"

// Device classes whose twelve font-size levels differ.
enum class QVDeviceClass { kIPhone, kIPhone6, kIPhone6Plus, kIPad, kIPadMini };

// What the paginator asks of the app; each hook may be left empty.
struct PageBreakerHooks {
  // Opens the paginator's own copy of the book (nil when it cannot).
  std::function<Ref<QVBookWrapper>()> openCopy;
  // Closes a copy openCopy answered.
  std::function<void(const Ref<QVBookWrapper>&)> closeCopy;
  // Tells the copy the environment before a step (font size, page box).
  std::function<void(const Ref<QVBookWrapper>&, const Ref<QVPageBreakEnv>&)> prepareStep;
  // Makes a table for a chapter count (nil: an EPUB table).
  std::function<Ref<QVPageTable>(int64_t chapters)> makeTable;
  // Writes the page-info file.
  std::function<void()> save;
  // Readies a copy for counting contents pages: font size, the page box
  // (device pixels) and the book's crop.
  std::function<void(const Ref<QVBookWrapper>&, CGRect, double fontSize)> prepareTocCopy;
  // The book's format (1 text, 2 PDF, 3 EPUB or serial; 0 unknown) and
  // whether a PDF is reflowed.
  int32_t bookFormat = 0;
  bool reflow = false;
};

// (finished, one total page number per contents entry, or nil).
using PageNumbersCompletion = std::function<void(bool, const Ref<NSArray>&)>;

class PageBreaker : public NSObject, public QVPageTableDelegate {
  NS_CLASS(PageBreaker, NSObject)
 public:
  ~PageBreaker() override;
  Ref<PageBreaker> initWithHooks(PageBreakerHooks hooks);

  // The body font size of a level (1 to 12) in device pixels; 0 outside.
  static double fontSizeOfLevel(QVDeviceClass device, int level, double scale);
  // The twelve level tables of one content size, replacing any held.
  void addPageTableForWidth_height_chapterCount(uint64_t width, uint64_t height, int64_t chapters,
                                                QVDeviceClass device, double scale);

  // Makes env current and paginates when its table is incomplete.
  void startInBackground(const Ref<QVPageBreakEnv>& env);
  Ref<QVPageTable> tableForEnv(const Ref<QVPageBreakEnv>& env) const;
  void start() { setStop(false); }
  void stop() { setStop(true); }
  void setStop(bool stop);
  void stopAndClear();
  void resetChapters(const Ref<NSArray>& chapters);

  Ref<QVPageBreakEnv> currentEnv() const;
  // Every table's key in creation order.
  std::vector<std::string> tableKeys() const;
  // Steps since the page-info file was last written.
  int64_t saveCounter() const;
  // The save rhythm for a table of n chapters.
  static int64_t saveInterval(int64_t chapters);

  // The copy, opened when needed.
  Ref<QVBookWrapper> bookWrapper();
  void releaseBookWrapper();
  Ref<QVBookWrapper> pageTableGetBookWrapper() override { return bookWrapper(); }

  // The page number of each contents entry in table, counted on a copy of
  // the book opened for the purpose, on the paginator's queue between steps;
  // the completion runs there, or at once for an empty list (YES, nil) or a
  // table not yet complete (NO, nil). A table reset mid-count answers NO.
  void asyncPageNumberWithChapterList_withRect_pageTable_completion(const Ref<NSArray>& list, CGRect rect,
                                                                    const Ref<QVPageTable>& table,
                                                                    PageNumbersCompletion completion);

  // Returns once no step or count is queued or running.
  void waitUntilIdle();

 private:
  Ref<QVPageTable> makeTable(int64_t chapters);
  void storeTable(const std::string& key, const Ref<QVPageTable>& table);
  void scheduleNextBreakTask();
  void breakPage();
  void countTocPages(const std::vector<std::pair<QVFlowPosition, Ref<NSString>>>& entries, CGRect rect,
                     const Ref<QVPageTable>& table, const PageNumbersCompletion& completion);
  void forEachTable(const std::function<void(const std::string&, const Ref<QVPageTable>&)>& fn);

  PageBreakerHooks hooks_;
  dispatch_queue_t queue_;
  std::recursive_mutex lock_;  // the paginator's own: switches and stores
  mutable std::mutex tablesLock_;
  std::map<std::string, Ref<QVPageTable>> tables_;
  std::vector<std::string> order_;
  std::mutex openLock_;
  Ref<QVBookWrapper> copy_;
  Ref<QVPageBreakEnv> current_;
  std::atomic<bool> shouldStop_{false};
  std::atomic<bool> queued_{false};  // one step chain at a time
  std::mutex idleLock_;
  std::condition_variable idle_;
  int inFlight_ = 0;  // steps queued or running
  // Raised by every switch, stop-and-clear or chapter reset, so a step laid
  // out meanwhile does not store a stale count.
  std::atomic<uint64_t> generation_{0};
  int64_t saveCounter_ = 0;
};
