#include "Classes/EngineBridge/Header/PageBreaker.h"

#include <algorithm>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVFlowPosWrapper.h"
#include "Classes/EngineBridge/Header/QVTocPointWrapper.h"

namespace {

// Body font sizes in points by level, one column per device class.
constexpr float kLevelSizes[12][5] = {
    {14, 14, 14, 14, 16}, {16, 16, 16, 16, 18}, {18, 18, 18, 18, 20}, {20, 20, 20, 20, 22},
    {22, 22, 22, 22, 24}, {24, 24, 23, 23, 26}, {26, 26, 25, 24, 28}, {28, 28, 27, 26, 30},
    {30, 30, 29, 28, 32}, {32, 32, 31, 30, 34}, {34, 34, 33, 32, 36}, {36, 36, 35, 34, 38},
};

std::string keyOf(const Ref<QVPageBreakEnv>& env) { return env->stringRepresentation()->utf8(); }

double fontOfKey(const std::string& key) { return QVPageBreakEnv::fontSizeWithString(nsstr(key)); }

}  // namespace

PageBreaker::~PageBreaker() {
  shouldStop_.store(true);
  releaseBookWrapper();
}

Ref<PageBreaker> PageBreaker::initWithHooks(PageBreakerHooks hooks) {
  hooks_ = std::move(hooks);
  queue_ = dispatch_queue_create(nullptr, DISPATCH_QUEUE_SERIAL);
  dispatch_set_target_queue(queue_, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0));
  return self();
}

double PageBreaker::fontSizeOfLevel(QVDeviceClass device, int level, double scale) {
  if (level < 1 || level > 12) return 0;
  return static_cast<double>(kLevelSizes[level - 1][static_cast<int>(device)] *
                             static_cast<float>(scale));
}

Ref<QVPageTable> PageBreaker::makeTable(int64_t chapters) {
  Ref<QVPageTable> table = hooks_.makeTable ? hooks_.makeTable(chapters) : nullptr;
  if (!table) {
    table = QVEPageTable::alloc()->initWithDelegate_chapterCount(nullptr, chapters);
  }
  table->setDelegate(std::static_pointer_cast<QVPageTableDelegate>(self()));
  return table;
}

void PageBreaker::storeTable(const std::string& key, const Ref<QVPageTable>& table) {
  std::lock_guard<std::mutex> hold(tablesLock_);
  if (!tables_.count(key)) order_.push_back(key);
  tables_[key] = table;
}

void PageBreaker::addPageTableForWidth_height_chapterCount(uint64_t width, uint64_t height,
                                                           int64_t chapters, QVDeviceClass device,
                                                           double scale) {
  for (int level = 1; level <= 12; ++level) {
    auto env = QVPageBreakEnv::alloc()->initWithWidth_andHeight_andFontSize(
        width, height, fontSizeOfLevel(device, level, scale));
    storeTable(keyOf(env), makeTable(chapters));
  }
}

Ref<QVPageTable> PageBreaker::tableForEnv(const Ref<QVPageBreakEnv>& env) const {
  if (!env) return nullptr;
  std::lock_guard<std::mutex> hold(tablesLock_);
  auto it = tables_.find(keyOf(env));
  return it == tables_.end() ? nullptr : it->second;
}

std::vector<std::string> PageBreaker::tableKeys() const {
  std::lock_guard<std::mutex> hold(tablesLock_);
  return order_;
}

void PageBreaker::forEachTable(
    const std::function<void(const std::string&, const Ref<QVPageTable>&)>& fn) {
  std::vector<std::pair<std::string, Ref<QVPageTable>>> all;
  {
    std::lock_guard<std::mutex> hold(tablesLock_);
    for (const auto& key : order_) all.emplace_back(key, tables_[key]);
  }
  for (const auto& [key, table] : all) fn(key, table);
}

Ref<QVPageBreakEnv> PageBreaker::currentEnv() const {
  std::lock_guard<std::recursive_mutex> hold(const_cast<std::recursive_mutex&>(lock_));
  return current_;
}

int64_t PageBreaker::saveCounter() const {
  std::lock_guard<std::recursive_mutex> hold(const_cast<std::recursive_mutex&>(lock_));
  return saveCounter_;
}

int64_t PageBreaker::saveInterval(int64_t chapters) {
  int64_t every = chapters >= 11 ? chapters / 10 : chapters;
  return std::max<int64_t>(every, 10);
}

void PageBreaker::startInBackground(const Ref<QVPageBreakEnv>& env) {
  if (!env) return;
  std::string key = keyOf(env);
  auto table = tableForEnv(env);
  if (!table) {
    auto book = bookWrapper();
    table = makeTable(book ? book->getChapterCount() : 0);
    storeTable(key, table);
  }
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (current_) {
    double was = fontOfKey(keyOf(current_));
    double now = fontOfKey(key);
    forEachTable([&](const std::string& k, const Ref<QVPageTable>& t) {
      double size = fontOfKey(k);
      if (size != was && size != now) t->reset();
    });
  }
  if (!current_ || keyOf(current_) != key) ++generation_;
  current_ = env;
  if (!table->parsed()) scheduleNextBreakTask();
}

void PageBreaker::setStop(bool stop) {
  shouldStop_.store(stop);
  forEachTable([&](const std::string&, const Ref<QVPageTable>& t) { t->setStop(stop); });
}

void PageBreaker::stopAndClear() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  shouldStop_.store(true);
  ++generation_;
  forEachTable([](const std::string&, const Ref<QVPageTable>& t) {
    t->setStop(true);
    t->reset();
  });
}

void PageBreaker::resetChapters(const Ref<NSArray>& chapters) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  ++generation_;
  forEachTable([&](const std::string&, const Ref<QVPageTable>& t) { t->resetChapters(chapters); });
}

void PageBreaker::scheduleNextBreakTask() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (shouldStop_.load()) {
    setStop(false);  // the stop request is consumed here
    return;
  }
  if (!current_) return;
  if (queued_.exchange(true)) return;
  {
    std::lock_guard<std::mutex> hold(idleLock_);
    ++inFlight_;
  }
  std::weak_ptr<PageBreaker> weak = self();
  dispatch_async(queue_, [weak] {
    auto me = weak.lock();
    if (!me) return;
    {
      // Once the engines are stopping the chain ends here; a later start
      // begins it again.
      QVEngineWork work;
      if (work)
        me->breakPage();
      else
        me->queued_.store(false);
    }
    std::lock_guard<std::mutex> hold(me->idleLock_);
    if (--me->inFlight_ == 0) me->idle_.notify_all();
  });
}

void PageBreaker::breakPage() {
  queued_.store(false);
  Ref<QVPageBreakEnv> env;
  Ref<QVPageTable> table;
  uint64_t generation = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    env = current_;
    table = tableForEnv(env);
    if (!table) return;
    generation = generation_.load();
    if (table->parsed()) {
      // The next incomplete table of the same font size, in creation order
      // so that the walk is the same on every run.
      double size = fontOfKey(keyOf(env));
      Ref<QVPageBreakEnv> next;
      forEachTable([&](const std::string& k, const Ref<QVPageTable>& t) {
        if (!next && !t->parsed() && fontOfKey(k) == size) {
          next = QVPageBreakEnv::alloc()->initWithString(nsstr(k));
        }
      });
      current_ = next;
      if (next) {
        ++generation_;
        scheduleNextBreakTask();
        return;
      }
      if (saveCounter_ != 0 && hooks_.save) hooks_.save();
      saveCounter_ = 0;
      releaseBookWrapper();
      return;
    }
  }

  // Without a copy there is nothing to count: store nothing and wait for
  // the next start rather than marking chapters as empty.
  auto book = bookWrapper();
  if (!book) return;
  if (hooks_.prepareStep) hooks_.prepareStep(book, env);

  // The layout runs without the paginator's lock so that the main thread
  // never waits for it; its count is kept only if nothing switched meanwhile.
  auto epub = std::dynamic_pointer_cast<QVEPageTable>(table);
  float before = table->parsedProgressWithBookWrapper(nullptr);
  const int64_t totalBefore = table->totalPageCount();
  int64_t chapter = epub ? epub->parsedChapterCount() : 0;
  int64_t count = epub ? book->breakBookIntoPages(chapter) : 0;
  std::function<void()> store = epub ? nullptr : table->layOutNextSection(book);

  std::lock_guard<std::recursive_mutex> hold(lock_);
  bool stale = generation != generation_.load() || !current_ || keyOf(current_) != keyOf(env);
  if (epub && epub->parsedChapterCount() != chapter) stale = true;
  if (stale) {
    scheduleNextBreakTask();  // carries on with whatever is current now
    return;
  }
  if (epub) {
    epub->setPageCount_forChapter(count, chapter);
  } else {
    store();
    // A step that moves nothing on would loop for ever.
    // (Several pages can start within one unit of progress: a step that
    // added pages has moved on.)
    if (!table->parsed() && table->parsedProgressWithBookWrapper(nullptr) <= before &&
        table->totalPageCount() <= totalBefore)
      return;
  }
  saveCounter_ = (saveCounter_ + 1) % saveInterval(table->chapterCount());
  if (saveCounter_ == 0 && hooks_.save) hooks_.save();
  scheduleNextBreakTask();
}

Ref<QVBookWrapper> PageBreaker::bookWrapper() {
  std::lock_guard<std::mutex> hold(openLock_);
  if (!copy_ && hooks_.openCopy) copy_ = hooks_.openCopy();
  return copy_;
}

void PageBreaker::releaseBookWrapper() {
  std::lock_guard<std::mutex> hold(openLock_);
  if (!copy_) return;
  copy_->releaseAllPages();
  if (hooks_.closeCopy) hooks_.closeCopy(copy_);
  copy_.reset();
}

void PageBreaker::waitUntilIdle() {
  std::unique_lock<std::mutex> hold(idleLock_);
  idle_.wait(hold, [this] { return inFlight_ == 0; });
}

void PageBreaker::asyncPageNumberWithChapterList_withRect_pageTable_completion(
    const Ref<NSArray>& list, CGRect rect, const Ref<QVPageTable>& table, PageNumbersCompletion completion) {
  if (!completion) return;
  if (!list || list->count() == 0) return completion(true, nullptr);
  if (!table || !table->parsed() || hooks_.bookFormat == 0) return completion(false, nullptr);
  // The entries belong to the reader's book: their places are read here,
  // on the caller's thread, and only the copy is used on the queue.
  std::vector<std::pair<QVFlowPosition, Ref<NSString>>> entries;
  entries.reserve(list->count());
  for (NSUInteger i = 0; i < list->count(); ++i) {
    auto entry = list->objectAtIndexAs<QVTocPointWrapper>(i);
    if (entry)
      entries.emplace_back(entry->getDestPosition(), entry->getDestAnchor());
    else
      entries.emplace_back(QVFlowPositionNone(), nullptr);
  }
  {
    std::lock_guard<std::mutex> hold(idleLock_);
    ++inFlight_;
  }
  auto me = std::static_pointer_cast<PageBreaker>(self());
  dispatch_async(queue_, [me, entries = std::move(entries), rect, table, completion] {
    if (QVEngineWork work; work)
      me->countTocPages(entries, rect, table, completion);
    else
      completion(false, nullptr);
    std::lock_guard<std::mutex> hold(me->idleLock_);
    if (--me->inFlight_ == 0) me->idle_.notify_all();
  });
}

void PageBreaker::countTocPages(const std::vector<std::pair<QVFlowPosition, Ref<NSString>>>& entries,
                                CGRect rect, const Ref<QVPageTable>& table,
                                const PageNumbersCompletion& completion) {
  // A table cleared since the call (a new font, a close) answers nothing.
  if (!table->parsed()) return completion(false, nullptr);
  // Laid out with the font the table was counted in.
  double fontSize = 0;
  {
    std::lock_guard<std::mutex> hold(tablesLock_);
    for (const auto& [key, t] : tables_)
      if (t == table) fontSize = fontOfKey(key);
  }
  Ref<QVBookWrapper> copy = hooks_.openCopy ? hooks_.openCopy() : nullptr;
  if (!copy) return completion(false, nullptr);
  auto close = [&] {
    copy->releaseAllPages();
    if (hooks_.closeCopy) hooks_.closeCopy(copy);
  };
  if (hooks_.prepareTocCopy) hooks_.prepareTocCopy(copy, rect, fontSize);

  const int32_t format = hooks_.bookFormat;
  auto numbers = NSMutableArray::array();
  Ref<NSArray> starts;
  int64_t startsOf = -1;
  for (const auto& [dest, anchor] : entries) {
    if (!table->parsed()) {
      close();
      return completion(false, nullptr);
    }
    QVFlowPosition p = dest;
    if (anchor && anchor->length() > 0) p = copy->getFlowPositionByChapterIndex_anchorName(p.chapterIndex, anchor);
    const int64_t c = p.chapterIndex;
    int64_t number = 0;
    if (format == 3) {
      // A chapter's start is its first page; entries inside a chapter
      // share its page starts.
      const bool atStart = p.paraIndex == 0 && p.atomIndex == 0;
      if (c != -1 && c != startsOf && !atStart) {
        starts = copy->startFlowPostionOfPage(c);
        startsOf = c;
      }
      // The page that holds p: the last start at or before it.
      int64_t atOrBefore = 0;
      for (NSUInteger i = 0; !atStart && starts && i < starts->count(); ++i) {
        auto s = NSValue_QVFlowPosition::flowPostionValue(starts->objectAtIndexAs<NSValue>(i));
        if (QVFlowPositionCompare(s, p) <= 0) ++atOrBefore;
      }
      number = table->totalPageBeforeChapter(c) + std::max<int64_t>(atOrBefore - 1, 0);
    } else if (format == 1 || (format == 2 && hooks_.reflow)) {
      number = table->totalPageBeforeChapter(1) +
               table->getReadingIndexByPosition_bookWrapper(p, bookWrapper()).pageNum;
    } else {
      number = table->totalPageBeforeChapter(std::max<int64_t>(c - 1, 0));
    }
    numbers->addObject(NSNumber::numberWithLongLong(number));
  }
  completion(true, numbers);
  close();
}
