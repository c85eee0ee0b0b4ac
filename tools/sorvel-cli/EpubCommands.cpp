// pages, render and page-text for EPUB books: the book opened and prepared
// through the engine as a host does, every chapter paginated into pages of
// the page options' size, pages drawn through the page object.
#include "tools/sorvel-cli/EpubCommands.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include "Engine/Codecs/Encoders/Header/ImageEncoders.h"
#include "Engine/Epub/Book/Header/IQVEBook.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "tools/sorvel-cli/BookKind.h"
#include "tools/sorvel-cli/PageOptions.h"
#include "tools/sorvel-cli/Progress.h"

namespace sorvel_cli {
namespace {


struct Font {
  const wchar_t* family;
  const wchar_t* file;
};
// The reader's fonts: a Latin serif as the fallback, a CJK serif for the
// CJK charsets.
constexpr Font kLatin{L"DejaVu Serif", L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"};
constexpr Font kCjk{L"Noto Serif CJK JP", L"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"};
constexpr uint32_t kCjkCharsets[] = {128, 130, 134, 136};
// The serif has no Arabic or Hebrew letters.
constexpr Font kSans{L"DejaVu Sans", L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};

// The processors this process may run on (taskset narrows them), so that a
// run pinned to one core lays chapters out on one thread.
size_t UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<size_t>(CPU_COUNT(&set));
  return std::max(std::thread::hardware_concurrency(), 1u);
}

std::string Utf8(const std::wstring& text) {
  UnicodeString w(text.c_str());
  const char* u = w.GetUtf8();
  return u ? std::string(u) : std::string();
}

// The engine started as a host starts it, with the reader's fonts.
struct Engine {
  Engine() {
    const std::wstring resources = ResourceDirectory();
    QVE_Initialize(resources.c_str());
    // No reader settings here: pages are laid out as the book's CSS says.
    QVE_SetUseBookStyle(true);
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::path(kLatin.file), ec) &&
        QVE_RegisterFont(kLatin.family, kLatin.file)) {
      QVE_SetDefaultFont(kLatin.family, 0);
      QVE_SetBackupFont(kLatin.family);
    }
    if (std::filesystem::exists(std::filesystem::path(kSans.file), ec)) {
      QVE_RegisterFont(kSans.family, kSans.file);
      // Emphasis marks and other symbols are drawn from the engine's symbol family.
      QVE_RegisterFont(L"QV-SYMBOL", kSans.file);
    }
    if (std::filesystem::exists(std::filesystem::path(kCjk.file), ec) &&
        QVE_RegisterFont(kCjk.family, kCjk.file)) {
      for (uint32_t charset : kCjkCharsets) QVE_SetDefaultFont(kCjk.family, charset);
    }
  }
  ~Engine() { QVE_Destroy(); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
};

struct BookCloser {
  void operator()(IQVEBook* b) const { QVE_CloseBook(b); }
};
using BookPtr = std::unique_ptr<IQVEBook, BookCloser>;

// The book's chapters with the book number of each one's first page
// (first[i]) and its page count.
struct PagedBook {
  std::vector<int64_t> first;
  std::vector<int64_t> count;
  int64_t total = 0;
};

// A book object of the file, opened and prepared as a reader does; 0 or the
// engine's code, with what failed in *what.
int32_t OpenPrepared(const char* path, const PageOptions& o, BookPtr* out, const char** what) {
  *what = "cannot open";
  const BookKind kind = DetectBookKind(path);
  if (kind == BookKind::kMissing) return 2002;
  const std::wstring wide = Wide(path);
  out->reset(QVE_OpenBook(wide.c_str(), kind == BookKind::kEpubFolder ? 0 : 1, nullptr));
  if (!*out) return 2002;
  IQVEBook* book = out->get();
  *what = "cannot prepare";
  const int32_t rc = book->PrepareParseContent(nullptr);
  if (rc != 0) return rc;
  book->SetBodyFontSize(static_cast<double>(o.fontSize));
  // The body font file by the book's language, as a reader picks it.
  const QVE_BOOKINFO* info = book->GetBookInfo();
  const std::wstring lang = info && info->language ? info->language : L"";
  const bool cjk = lang.rfind(L"ja", 0) == 0 || lang.rfind(L"zh", 0) == 0 || lang.rfind(L"ko", 0) == 0;
  bool rtl = false;
  for (const wchar_t* code : {L"ar", L"fa", L"he", L"ur"}) rtl = rtl || lang.rfind(code, 0) == 0;
  book->SetBodyFontFamily(0, cjk ? kCjk.file : rtl ? kSans.file : kLatin.file);
  return 0;
}

QV_BOX PageBox(const PageOptions& o) {
  return QV_BOX(0, 0, static_cast<double>(o.width), static_cast<double>(o.height));
}

// The page less the margin: where the text goes.
QV_BOX PaddingBox(const PageOptions& o) {
  const double m = static_cast<double>(o.margin);
  return QV_BOX(m, m, static_cast<double>(o.width) - m, static_cast<double>(o.height) - m);
}

// 0 or 1 (nothing to show: no pages) on success. keep: every page is read
// or drawn next, so its elements are kept from the cut.
int32_t PaginateChapter(IQVEBook* book, const PageOptions& o, int32_t chapter, int64_t* count,
                        bool keep = false) {
  QVE_PARSER_OPTION option;
  option.pageBox = PageBox(o);
  option.paddingBox = PaddingBox(o);
  option.chapter = chapter;
  option.keepElements = keep ? 1 : 0;
  const int32_t rc = book->ParseChapter(&option);
  *count = rc == 0 || rc == 1 ? book->GetPageCountOfChapter(chapter) : 0;
  return rc;
}

// Chapters paginated on several threads at once. One book object is used
// by one thread at a time, while different books may lay out together, so
// each thread has a book object of the same file; chapters are handed out
// in order, and each chapter's pages stay in the book that paginated it.
class ChapterPool {
 public:
  // Runs on the paginating thread right after a chapter paginated.
  using Then = std::function<void(size_t worker, IQVEBook* book, int32_t chapter, int64_t count)>;
  // Runs on the thread holding the chapter once the chapters before it have
  // paginated, so that its first page's book number is known.
  using Placed = std::function<void(size_t worker, IQVEBook* book, int32_t chapter,
                                    int64_t firstPage, int64_t count)>;

  // `progress`, when given, hears of each chapter paginated.
  ChapterPool(const char* path, const PageOptions& o, Progress* progress = nullptr)
      : path_(path), o_(o), progress_(progress) {}

  // The first book, on the caller's thread: 0 or the exit code after
  // reporting.
  int Open() {
    const char* what = nullptr;
    Worker first;
    const int32_t rc = OpenPrepared(path_, o_, &first.book, &what);
    if (rc != 0) return ReportEngineError(what, path_, rc);
    chapters_ = std::max<int32_t>(first.book->GetChapterCount(), 0);
    slots_.assign(static_cast<size_t>(chapters_), Slot{});
    const size_t threads =
        std::min<size_t>({UsableProcessors(), kMaxThreads,
                          std::max<size_t>(static_cast<size_t>(chapters_), 1)});
    workers_.resize(threads);
    workers_[0] = std::move(first);
    return 0;
  }

  // Runs on the paginating thread for each run of pages newly cut, pages
  // [from, to) of the chapter.
  using Read = std::function<void(IQVEBook* book, int32_t chapter, int64_t from, int64_t to)>;

  // Every page is read as soon as it is cut, with the elements its cut laid
  // out, so that no page is laid out twice and a chapter's pages hold no
  // more than a page's elements at a time.
  void ReadEachPage(Read read) { read_ = std::move(read); }

  int32_t ChapterCount() const { return chapters_; }
  size_t WorkerCount() const { return workers_.size(); }

  // Hands chapters out until those paginated from the first make `needed`
  // pages (0: every chapter) or one fails; chapters past that point still
  // paginating are stopped.
  void Paginate(int64_t needed, const Then& then, const Placed& placed) {
    needed_ = needed;
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers_.size(); ++w)
      threads.emplace_back([this, w, &then, &placed] { Work(w, then, placed); });
    Work(0, then, placed);
    for (std::thread& t : threads) t.join();
  }

  // Chapter starts over the chapters paginated in order, up to `needed`
  // pages: 0, or the exit code after reporting the first chapter that
  // failed.
  int Tally(int64_t needed, PagedBook* out) const {
    for (int32_t i = 0; i < chapters_ && (needed <= 0 || out->total < needed); ++i) {
      const Slot& s = slots_[static_cast<size_t>(i)];
      if (s.rc != 0 && s.rc != 1) {
        std::string where = std::string(path_) + " chapter " + std::to_string(i);
        return ReportEngineError("cannot paginate", where.c_str(), s.rc);
      }
      out->first.push_back(out->total + 1);
      out->count.push_back(s.count);
      out->total += s.count;
    }
    return 0;
  }

 private:
  static constexpr size_t kMaxThreads = 8;

  struct Worker {
    BookPtr book;
    std::vector<int32_t> chapters;
    int32_t current = -1;  // the chapter being paginated
  };
  struct Slot {
    int32_t rc = 0;
    int64_t count = 0;
    int64_t first = 0;  // book number of its first page once placed
    bool done = false;
    bool placed = false;
    bool handed = false;  // given to `placed`
  };

  static bool Failed(int32_t rc) { return rc != 0 && rc != 1; }

  void Work(size_t w, const Then& then, const Placed& placed) {
    Worker& worker = workers_[w];
    if (!worker.book) {
      const char* what = nullptr;
      // A second book that cannot be had leaves the chapters to the others.
      if (OpenPrepared(path_, o_, &worker.book, &what) != 0) {
        worker.book.reset();
        return;
      }
    }
    std::unique_lock<std::mutex> hold(mutex_);
    // With a page wanted, the first chapter alone may hold it: the others
    // wait for it rather than lay chapters out for nothing.
    if (w > 0 && needed_ > 0)
      placedCond_.wait(hold, [this] { return done_ > 0 || stop_ || next_ >= chapters_; });
    for (;;) {
      HandPlaced(w, placed, &hold);
      if (stop_ || next_ >= chapters_) break;
      const int32_t chapter = next_++;
      worker.chapters.push_back(chapter);
      worker.current = chapter;
      hold.unlock();
      int64_t count = 0;
      const int32_t rc = needed_ > 0 ? PaginateWanted(worker.book.get(), chapter, &count)
                         : read_     ? PaginateReading(worker.book.get(), chapter, &count)
                                     : PaginateChapter(worker.book.get(), o_, chapter, &count);
      if (!Failed(rc) && then) then(w, worker.book.get(), chapter, count);
      hold.lock();
      worker.current = -1;
      Slot& slot = slots_[static_cast<size_t>(chapter)];
      slot.rc = rc;
      slot.count = count;
      slot.done = true;
      ++finished_;
      if (progress_) progress_->Update(finished_, chapters_);
      Advance();
    }
    // The chapters held here that others still have to place.
    for (;;) {
      HandPlaced(w, placed, &hold);
      bool waiting = false;
      for (const int32_t c : worker.chapters) {
        const Slot& s = slots_[static_cast<size_t>(c)];
        waiting = waiting || (!s.placed && !(stop_ && c >= done_));
      }
      if (!waiting) break;
      placedCond_.wait(hold);
    }
    // Nothing is asked of this book any more: it closes here, beside the
    // others.
    hold.unlock();
    worker.book.reset();
  }

  // With a page wanted: a page at a time, until the chapter ends or its
  // pages reach it (its first page's number known), or it lies past the
  // stop. A chapter that cannot be stepped is paginated whole.
  int32_t PaginateWanted(IQVEBook* book, int32_t chapter, int64_t* count) {
    QVE_INCREMENTAL_PARSE_OPTION option;
    option.pageBox = PageBox(o_);
    option.paddingBox = PaddingBox(o_);
    option.chapter = chapter;
    option.step = -1;
    for (bool first = true;; first = false) {
      QVE_INCREMENTAL_PARSE_RESULT result;
      const int32_t rc = book->ParseChapterIncrementally(&option, &result);
      if (rc != 0 && first) return PaginateChapter(book, o_, chapter, count);
      *count = rc == 0 ? book->GetPageCountOfChapter(chapter) : 0;
      if (rc != 0 || result.finished) return rc;
      std::lock_guard<std::mutex> hold(mutex_);
      if (stop_ && chapter >= done_) return 0;
      if (done_ == chapter && pages_ + *count >= needed_) return 0;
    }
  }

  // Reading each page: a page at a time, each handed to read_ once cut. A
  // chapter that cannot be stepped is paginated whole and read after.
  int32_t PaginateReading(IQVEBook* book, int32_t chapter, int64_t* count) {
    QVE_INCREMENTAL_PARSE_OPTION option;
    option.pageBox = PageBox(o_);
    option.paddingBox = PaddingBox(o_);
    option.chapter = chapter;
    option.step = -1;
    option.keepElements = 1;
    int64_t read = 0;
    for (bool first = true;; first = false) {
      QVE_INCREMENTAL_PARSE_RESULT result;
      const int32_t rc = book->ParseChapterIncrementally(&option, &result);
      if (rc != 0 && first) {
        const int32_t whole = PaginateChapter(book, o_, chapter, count, true);
        if (!Failed(whole) && *count > 0) read_(book, chapter, 0, *count);
        return whole;
      }
      if (rc != 0) return rc;
      *count = book->GetPageCountOfChapter(chapter);
      if (*count > read) {
        read_(book, chapter, read, *count);
        read = *count;
      }
      if (result.finished) return 0;
    }
  }

  // Places the chapters done in order from the first; holds the mutex.
  void Advance() {
    bool moved = false;
    while (!stop_ && done_ < chapters_ && slots_[static_cast<size_t>(done_)].done) {
      Slot& s = slots_[static_cast<size_t>(done_)];
      if (Failed(s.rc)) {
        stop_ = true;
        break;
      }
      s.first = pages_ + 1;
      s.placed = true;
      pages_ += s.count;
      ++done_;
      moved = true;
      if (needed_ > 0 && pages_ >= needed_) stop_ = true;
    }
    if (stop_) {
      // What is paginated past the stop is never used.
      for (Worker& other : workers_) {
        if (other.current >= done_ && other.book) other.book->StopParsing();
      }
    }
    if (moved || stop_) placedCond_.notify_all();
  }

  // Gives this worker's newly placed chapters to `placed`, without the lock.
  void HandPlaced(size_t w, const Placed& placed, std::unique_lock<std::mutex>* hold) {
    if (!placed) return;
    Worker& worker = workers_[w];
    for (size_t k = 0; k < worker.chapters.size(); ++k) {
      const int32_t c = worker.chapters[k];
      Slot& s = slots_[static_cast<size_t>(c)];
      if (!s.placed || s.handed) continue;
      s.handed = true;
      const int64_t first = s.first, count = s.count;
      hold->unlock();
      placed(w, worker.book.get(), c, first, count);
      hold->lock();
    }
  }

  const char* path_;
  PageOptions o_;
  Progress* progress_;
  int32_t chapters_ = 0;
  std::vector<Worker> workers_;
  std::vector<Slot> slots_;
  std::mutex mutex_;  // guards what follows, the slots and the workers' chapters
  std::condition_variable placedCond_;
  int32_t next_ = 0;
  int32_t done_ = 0;  // chapters placed from the first
  int32_t finished_ = 0;  // chapters paginated, in any order
  int64_t pages_ = 0;
  int64_t needed_ = 0;
  bool stop_ = false;
  Read read_;
};

// 0, or the code to report for the path.
int32_t EncodePngFile(const QV_BITMAP* bitmap, const std::string& path) {
  std::unique_ptr<IQvStream> out(CreateFileStream(path.c_str()));
  if (!out) return 1;
  const int32_t rc = EncodePngToStream(bitmap, out.get());
  const int32_t closed = out->Close();
  return rc != 0 ? rc : closed;
}

// A drawn page written on a thread of its own: deflating a page costs more
// than drawing it, so the next page is drawn meanwhile.
struct PageWrite {
  std::string path;
  int64_t page;
  std::future<int32_t> code;
};
constexpr size_t kPageWriters = 4;

int RunEpubPages(int argc, char** argv) {
  const char* path = argv[0];
  PageOptions o;
  if (!ParseOptions(argc, argv, 1, false, &o)) return 2;
  Engine engine;
  Progress progress(path, "chapters");
  ChapterPool pool(path, o, &progress);
  if (const int e = pool.Open()) return e;
  // Only the counts are kept: a chapter's structure and pages go once it is
  // counted, as a reader's page counter lets chapters go.
  pool.Paginate(0, [](size_t, IQVEBook* book, int32_t chapter, int64_t) {
    book->ClearChapterData(chapter);
  }, nullptr);
  progress.Done();
  PagedBook b;
  if (const int e = pool.Tally(0, &b)) return e;
  std::printf("pages\t%lld\n", static_cast<long long>(b.total));
  for (size_t i = 0; i < b.count.size(); ++i)
    std::printf("chapter\t%zu\t%lld\t%lld\n", i, static_cast<long long>(b.first[i]),
                static_cast<long long>(b.count[i]));
  return std::fflush(stdout) == 0 ? 0 : ReportEngineError("cannot write the pages of", path, 1);
}

// What became of one page to draw: its code and the message to report it
// with when it is not 0.
struct PageOutcome {
  const char* what = nullptr;
  std::string where;
  int32_t code = 0;
};

// Draws and writes the pages to render, each on the thread of the book that
// holds it; a book stops drawing at its first failure.
class PageDrawer {
 public:
  PageDrawer(const char* path, const PageOptions& o, const std::string& pattern, bool several,
             size_t workers)
      : path_(path), o_(o), pattern_(pattern), several_(several), workers_(workers),
        outcomes_(static_cast<size_t>(o.last - o.first + 1)) {}

  // The pages of a placed chapter that fall in the range; the chapter is let
  // go after them (its count is all that is kept).
  void DrawChapter(size_t w, IQVEBook* book, int32_t chapter, int64_t firstPage, int64_t count) {
    DrawPages(w, book, chapter, firstPage, count);
    book->ClearChapterData(chapter);
  }

  void DrawPages(size_t w, IQVEBook* book, int32_t chapter, int64_t firstPage, int64_t count) {
    Worker& worker = workers_[w];
    const int64_t begin = std::max<int64_t>(o_.first, firstPage);
    const int64_t end = std::min<int64_t>(o_.last, firstPage + count - 1);
    for (int64_t n = begin; !worker.failed && n <= end; ++n) {
      IQVEPage* page = book->GetPage(chapter, n - firstPage);
      if (!page) {
        Fail(&worker, n, "cannot find a page of", path_, 3001);
        return;
      }
      std::shared_ptr<std::vector<uint32_t>> pixels = TakePixels();
      QV_BITMAP bitmap{o_.width, o_.height, QV_PIXEL_ARGB32, o_.width * 4,
                       static_cast<int32_t>(o_.dpi), pixels->data()};
      QVE_RENDER_OPTION option;
      option.bitmap = &bitmap;
      const int32_t rc = page->Render(&option, nullptr);
      page->FreeElements();
      if (rc != 0) {
        Fail(&worker, n, "cannot draw a page of", path_, rc);
        return;
      }
      std::string out = pattern_;
      if (several_) out.replace(out.find("%d"), 2, std::to_string(n));
      if (worker.writes.size() >= kPageWriters) FinishOldest(&worker);
      // The default policy runs the write in turn when no thread can start.
      worker.writes.push_back(PageWrite{out, n, std::async([pixels, bitmap, out] {
                                          return EncodePngFile(&bitmap, out);
                                        })});
    }
  }

  void Finish() {
    for (Worker& worker : workers_)
      while (!worker.writes.empty()) FinishOldest(&worker);
  }

  // 0, or the exit code after reporting the first page in order that failed.
  int Report() const {
    for (const PageOutcome& p : outcomes_)
      if (p.code != 0) return ReportEngineError(p.what, p.where.c_str(), p.code);
    return 0;
  }

 private:
  struct Worker {
    std::deque<PageWrite> writes;
    bool failed = false;
  };

  // A white page to draw on; pages written give their pixels back, so that
  // each page does not fault in fresh memory.
  std::shared_ptr<std::vector<uint32_t>> TakePixels() {
    std::unique_ptr<std::vector<uint32_t>> pixels;
    {
      std::lock_guard<std::mutex> hold(spareMutex_);
      if (!spare_.empty()) {
        pixels = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    const size_t size = static_cast<size_t>(o_.width * o_.height);
    if (pixels)
      std::fill(pixels->begin(), pixels->end(), 0xFFFFFFFFu);
    else
      pixels = std::make_unique<std::vector<uint32_t>>(size, 0xFFFFFFFFu);
    return std::shared_ptr<std::vector<uint32_t>>(pixels.release(), [this](std::vector<uint32_t>* p) {
      std::lock_guard<std::mutex> hold(spareMutex_);
      spare_.emplace_back(p);
    });
  }

  void Fail(Worker* worker, int64_t page, const char* what, const std::string& where,
            int32_t code) {
    outcomes_[static_cast<size_t>(page - o_.first)] = PageOutcome{what, where, code};
    worker->failed = true;
  }

  // A failed write stops the later pages of its book; those handed on finish.
  void FinishOldest(Worker* worker) {
    PageWrite w = std::move(worker->writes.front());
    worker->writes.pop_front();
    const int32_t code = w.code.get();
    if (code != 0) Fail(worker, w.page, "cannot write", w.path, code);
  }

  const char* path_;
  PageOptions o_;
  std::string pattern_;
  bool several_;
  std::vector<Worker> workers_;
  std::vector<PageOutcome> outcomes_;
  std::mutex spareMutex_;
  std::vector<std::unique_ptr<std::vector<uint32_t>>> spare_;
};

int RunEpubRender(int argc, char** argv) {
  const char* path = argv[0];
  PageOptions o;
  long single = 0;
  if (!ParseLong(argv[1], 1, 1L << 30, &single)) {
    std::fprintf(stderr, "sorvel-cli: PAGE must be a page number from 1\n");
    return 2;
  }
  const std::string outPattern = argv[2];
  if (!ParseOptions(argc, argv, 3, true, &o)) return 2;
  const bool several = o.first > 0;
  if (several && outPattern.find("%d") == std::string::npos) {
    std::fprintf(stderr, "sorvel-cli: --pages needs %%d in OUT.png\n");
    return 2;
  }
  if (!several) o.first = o.last = single;
  Engine engine;
  ChapterPool pool(path, o);
  if (const int e = pool.Open()) return e;
  // Pages are numbered over the chapters before them only; a chapter's
  // pages are drawn as soon as its first page's number is known.
  PageDrawer drawer(path, o, outPattern, several, pool.WorkerCount());
  pool.Paginate(o.last, nullptr,
                [&](size_t w, IQVEBook* book, int32_t chapter, int64_t first, int64_t count) {
                  drawer.DrawChapter(w, book, chapter, first, count);
                });
  drawer.Finish();
  PagedBook b;
  if (const int e = pool.Tally(o.last, &b)) return e;
  if (o.last > b.total) {
    std::fprintf(stderr, "sorvel-cli: %s has %lld pages\n", path, static_cast<long long>(b.total));
    return 1;
  }
  return drawer.Report();
}

// One page's text from the text elements its layout made, in element order.
// List markers stand outside the chapter's positions and are not its text.
std::wstring PageText(IQVEPage* page, int32_t* rc) {
  std::wstring text;
  *rc = page->BuildElements();
  if (*rc != 0) return text;
  const QV_FLOWPOSITION begin = page->GetBeginPosition();
  IQVETextIterator* it = page->CreateTextIterator();
  if (it) {
    while (it->MoveToNext()) {
      QVE_BOX_INFO info;
      if (it->GetCurrentBoxInfo(&info) == 0 && info.value > 0 && !(info.position < begin)) {
        wchar_t c = static_cast<wchar_t>(info.value);
        if (c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f') c = L' ';
        text.push_back(c);
      }
    }
    page->ReleaseTextIterator(it);
  }
  page->FreeElements();
  return text;
}

// One chapter's page texts, and the first page whose layout failed.
struct ChapterText {
  std::vector<std::string> pages;
  int32_t code = 0;
};

int RunEpubPageText(int argc, char** argv) {
  const char* path = argv[0];
  PageOptions o;
  if (!ParseOptions(argc, argv, 1, false, &o)) return 2;
  Engine engine;
  Progress progress(path, "chapters");
  ChapterPool pool(path, o, &progress);
  if (const int e = pool.Open()) return e;
  // Each page's text is taken as soon as the page is cut, in the book that
  // holds it, and the chapter is let go once paginated.
  std::vector<ChapterText> texts(static_cast<size_t>(pool.ChapterCount()));
  pool.ReadEachPage([&](IQVEBook* book, int32_t chapter, int64_t from, int64_t to) {
    ChapterText& t = texts[static_cast<size_t>(chapter)];
    for (int64_t i = from; i < to && t.code == 0; ++i) {
      IQVEPage* page = book->GetPage(chapter, i);
      if (!page) {
        t.code = 3001;
        break;
      }
      const std::wstring text = PageText(page, &t.code);
      if (t.code != 0) break;
      t.pages.push_back(Utf8(text));
    }
  });
  pool.Paginate(0, [&](size_t, IQVEBook* book, int32_t chapter, int64_t) {
    book->ClearChapterData(chapter);
  }, nullptr);
  progress.Done();
  PagedBook b;
  if (const int e = pool.Tally(0, &b)) return e;
  bool firstPage = true;
  for (size_t i = 0; i < b.count.size(); ++i) {
    for (const std::string& text : texts[i].pages) {
      if (!firstPage) std::fputs("\f\n", stdout);
      firstPage = false;
      std::fputs(text.c_str(), stdout);
      std::fputc('\n', stdout);
    }
    if (texts[i].code == 3001) return ReportEngineError("cannot find a page of", path, 3001);
    if (texts[i].code != 0) return ReportEngineError("cannot lay out a page of", path, texts[i].code);
  }
  return std::fflush(stdout) == 0 ? 0 : ReportEngineError("cannot write the text of", path, 1);
}

}  // namespace

int WithEpubPage(const char* path, const PageOptions& o, long number,
                 const std::function<int(IQVEPage*)>& use) {
  Engine engine;
  BookPtr book;
  const char* what = nullptr;
  int32_t rc = OpenPrepared(path, o, &book, &what);
  if (rc != 0) return ReportEngineError(what, path, rc);
  const int32_t chapters = book->GetChapterCount();
  int64_t first = 1;
  for (int32_t c = 0; c < chapters; ++c) {
    int64_t count = 0;
    rc = PaginateChapter(book.get(), o, c, &count);
    if (rc != 0 && rc != 1) return ReportEngineError("cannot paginate", path, rc);
    if (number < first + count) {
      IQVEPage* page = book->GetPage(c, static_cast<int32_t>(number - first));
      if (!page) return ReportEngineError("cannot find a page of", path, 3001);
      rc = page->BuildElements();
      if (rc != 0) return ReportEngineError("cannot lay out a page of", path, rc);
      const int status = use(page);
      page->FreeElements();
      return status;
    }
    first += count;
  }
  std::fprintf(stderr, "sorvel-cli: %s has %lld pages\n", path, static_cast<long long>(first - 1));
  return 1;
}

int RunPageTextOther(int, char** argv) {
  if (DetectBookKind(argv[0]) == BookKind::kMissing)
    return ReportEngineError("cannot open", argv[0], 2002);
  return ReportEngineError("cannot lay out", argv[0], 1, "page-text reads EPUB and PDF books");
}

CommandFn FindEpubCommand(const char* name, const char* path) {
  CommandFn run = nullptr;
  if (std::strcmp(name, "pages") == 0) run = RunEpubPages;
  else if (std::strcmp(name, "render") == 0) run = RunEpubRender;
  else if (std::strcmp(name, "page-text") == 0) run = RunEpubPageText;
  else if (std::strcmp(name, "find") == 0) run = RunEpubFind;
  if (run == nullptr) return nullptr;
  const BookKind kind = DetectBookKind(path);
  if (kind != BookKind::kEpubZip && kind != BookKind::kEpubFolder) return nullptr;
  return run;
}

}  // namespace sorvel_cli
