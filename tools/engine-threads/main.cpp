// engine-threads: books of every format opened, paginated and drawn on
// several threads at once, as a reader's render path and background
// paginators use them, for a ThreadSanitizer build to watch
// (scripts/tsan-engines.sh).
//
//   engine-threads [--threads N] [--pages N] BOOK...
//
// Each EPUB is worked by two threads, each with a book object of its own
// (as every paginator has its own handle): chapters paginated, their first
// pages drawn. Each text book is one book object shared by two threads:
// one walks the next-page offsets, the other lays out and draws pages. Each
// PDF is one document shared by two threads: one draws pages under the
// document's render lock, the other creates pages and reads their text
// (under that lock too, as the bridge serialises renders and text).
// Exit 0 when every book did its work.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Epub/Book/Header/IQVEBook.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/IQVPPage.h"
#include "Engine/Pdf/Header/QVPRender.h"
#include "Engine/Txt/Header/IQVTBook.h"
#include "Engine/Txt/Header/QVTEngine.h"

namespace {

constexpr int kPageWidth = 600;
constexpr int kPageHeight = 800;
constexpr int kDpi = 96;
// Chapters of an EPUB each thread paginates.
constexpr int32_t kMaxChapters = 4;

struct Font {
  const wchar_t* family;
  const wchar_t* file;
};
constexpr Font kLatin{L"DejaVu Serif", L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"};
constexpr Font kCjk{L"Noto Serif CJK JP", L"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"};
constexpr uint32_t kCjkCharsets[] = {128, 130, 134, 136};

std::wstring Wide(const std::string& utf8) {
  UnicodeString w;
  w.SetUtf8(utf8.c_str());
  return std::wstring(w.GetBuffer(), static_cast<size_t>(w.GetLength()));
}

// The build's resource folder beside the program's folder, or empty.
std::wstring ResourceDirectory() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::wstring();
  const std::filesystem::path root = exe.parent_path().parent_path();
  if (!std::filesystem::is_directory(root / "Resource", ec)) return std::wstring();
  return Wide(root.string() + "/");
}

bool HasFile(const wchar_t* path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(path), ec);
}

// What every task reports: failures and work done, from any thread.
struct Tally {
  std::atomic<int> failures{0};
  std::atomic<int> pages{0};
  std::mutex printMutex;

  void Fail(const std::string& book, const char* what, int32_t code) {
    ++failures;
    std::lock_guard<std::mutex> hold(printMutex);
    std::fprintf(stderr, "engine-threads: %s: %s (result %d)\n", book.c_str(), what,
                 static_cast<int>(code));
  }
};

struct Pixels {
  std::vector<uint32_t> data;
  QV_BITMAP bitmap;
  Pixels(int64_t width, int64_t height)
      : data(static_cast<size_t>(width * height), 0xFFFFFFFFu),
        bitmap{width, height, QV_PIXEL_ARGB32, width * 4, kDpi, nullptr} {
    bitmap.pixels = data.data();
  }
};

// --- EPUB: a book object per thread.

void WorkEpub(const std::string& path, int maxPages, Tally* tally) {
  const std::wstring wide = Wide(path);
  std::error_code ec;
  const int32_t kind = std::filesystem::is_directory(path, ec) ? 0 : 1;
  IQVEBook* book = QVE_OpenBook(wide.c_str(), kind, nullptr);
  if (book == nullptr) return tally->Fail(path, "cannot open", 2002);
  int32_t rc = book->PrepareParseContent(nullptr);
  if (rc != 0) {
    QVE_CloseBook(book);
    return tally->Fail(path, "cannot prepare", rc);
  }
  book->SetBodyFontSize(16);
  book->SetBodyFontFamily(0, kLatin.file);
  const int32_t chapters = std::min<int32_t>(book->GetChapterCount(), kMaxChapters);
  for (int32_t c = 0; c < chapters; ++c) {
    QVE_PARSER_OPTION option;
    option.pageBox = QV_BOX(0, 0, kPageWidth, kPageHeight);
    option.chapter = c;
    rc = book->ParseChapter(&option);
    if (rc != 0 && rc != 1) {
      tally->Fail(path, "cannot paginate a chapter", rc);
      continue;
    }
    const int64_t count = std::min<int64_t>(book->GetPageCountOfChapter(c), maxPages);
    for (int64_t n = 0; n < count; ++n) {
      IQVEPage* page = book->GetPage(c, n);
      if (page == nullptr) {
        tally->Fail(path, "cannot find a page", 3001);
        break;
      }
      Pixels pixels(kPageWidth, kPageHeight);
      QVE_RENDER_OPTION render;
      render.bitmap = &pixels.bitmap;
      rc = page->Render(&render, nullptr);
      page->FreeElements();
      if (rc != 0) {
        tally->Fail(path, "cannot draw a page", rc);
        break;
      }
      ++tally->pages;
    }
  }
  QVE_CloseBook(book);
}

// --- Text: one book, a walker and a drawer.

struct TextBook {
  std::string path;
  IQVTBook* book = nullptr;
};

QVT_PARSER_OPTION TextRequest() {
  return QVT_PARSER_OPTION{QV_BOX(0, 0, kPageWidth, kPageHeight), 0, kDpi, false};
}

void WalkText(TextBook* t, int maxPages, bool draw, Tally* tally) {
  const QVT_PARSER_OPTION option = TextRequest();
  const uint32_t length = t->book->GetFileSize();
  uint32_t offset = 0;
  for (int n = 0; n < maxPages && offset < length; ++n) {
    if (draw) {
      IQVTPage* page = nullptr;
      int32_t rc = t->book->CreatePage(&option, offset, QVT_FORWARD, &page);
      if (rc != 0 || page == nullptr) return tally->Fail(t->path, "cannot lay out a page", rc);
      Pixels pixels(kPageWidth, kPageHeight);
      QV_RENDER_INFO info{1, &pixels.bitmap, nullptr, 0, 1.0, 0};
      rc = page->Render(&info, nullptr);
      t->book->DestroyPage(page);
      if (rc != 0) return tally->Fail(t->path, "cannot draw a page", rc);
      ++tally->pages;
    }
    uint32_t next = 0;
    const int32_t rc = t->book->GetNextPageOffset(&option, offset, &next);
    if (rc == 1) break;
    if (rc != 0) return tally->Fail(t->path, "cannot find the next page", rc);
    offset = next;
  }
}

// --- PDF: one document, a drawer and a page reader.

struct PdfBook {
  std::string path;
  std::unique_ptr<IQvStream> stream;
  IQVPDoc* doc = nullptr;
  std::mutex renderLock;  // the bridge's render lock of the book
};

void DrawPdf(PdfBook* p, int maxPages, Tally* tally) {
  const int32_t count = std::min(p->doc->GetPageCount(), maxPages);
  for (int32_t number = 1; number <= count; ++number) {
    std::lock_guard<std::mutex> hold(p->renderLock);
    auto* page = static_cast<DLPage*>(p->doc->GetPage(number));
    if (page == nullptr) return tally->Fail(p->path, "cannot read a page", 1);
    QV_BOX size;
    page->GetPageBox(QVP_BOX_SIZE, &size);
    const auto w = static_cast<int64_t>(std::ceil(std::fabs(size.x1) * kDpi / 72.0));
    const auto h = static_cast<int64_t>(std::ceil(std::fabs(size.y0) * kDpi / 72.0));
    if (w < 1 || h < 1 || w * h > (int64_t{1} << 26)) continue;
    Pixels pixels(w, h);
    QVP_RENDER_REQUEST request;
    request.pageNumber = number;
    request.paintKind = 1;
    request.target = &pixels.bitmap;
    request.x1 = size.x1;
    request.y1 = size.y0;
    request.flags = 14;
    const int32_t rc = p->doc->RenderPage(&request);
    if (rc != 1) return tally->Fail(p->path, "cannot draw a page", rc);
    ++tally->pages;
  }
}

void ReadPdf(PdfBook* p, int maxPages, Tally* tally) {
  const int32_t count = std::min(p->doc->GetPageCount(), maxPages);
  for (int32_t number = count; number >= 1; --number) {
    // Pages are made on their own queue, outside the render lock.
    IQVPPage* page = p->doc->GetPage(number);
    if (page == nullptr) return tally->Fail(p->path, "cannot read a page", 1);
    std::lock_guard<std::mutex> hold(p->renderLock);
    wchar_t* units = nullptr;
    int32_t length = 0;
    // The text stays the page's.
    page->GetText(&units, &length, 0, 2);
  }
}

bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

int Usage() {
  std::fprintf(stderr, "usage: engine-threads [--threads N] [--pages N] BOOK...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 8;
  int maxPages = 3;
  std::vector<std::string> epubs, texts, pdfs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--threads" || arg == "--pages") && i + 1 < argc) {
      const int v = std::atoi(argv[++i]);
      if (v < 1 || v > 64) return Usage();
      (arg == "--threads" ? threads : maxPages) = v;
    } else if (EndsWith(arg, ".epub")) {
      epubs.push_back(arg);
    } else if (EndsWith(arg, ".txt")) {
      texts.push_back(arg);
    } else if (EndsWith(arg, ".pdf")) {
      pdfs.push_back(arg);
    } else {
      return Usage();
    }
  }
  if (epubs.empty() && texts.empty() && pdfs.empty()) return Usage();

  // The three engines started as a host starts them.
  const std::wstring resources = ResourceDirectory();
  const wchar_t* root = resources.empty() ? nullptr : resources.c_str();
  QVE_Initialize(root != nullptr ? root : L"");
  if (HasFile(kLatin.file) && QVE_RegisterFont(kLatin.family, kLatin.file)) {
    QVE_SetDefaultFont(kLatin.family, 0);
    QVE_SetBackupFont(kLatin.family);
  }
  if (HasFile(kCjk.file) && QVE_RegisterFont(kCjk.family, kCjk.file)) {
    for (uint32_t charset : kCjkCharsets) QVE_SetDefaultFont(kCjk.family, charset);
  }
  QVT_Initialize(root);
  QVP_Initialize(root);

  Tally tally;
  std::vector<std::unique_ptr<TextBook>> textBooks;
  for (const std::string& path : texts) {
    auto t = std::make_unique<TextBook>();
    t->path = path;
    t->book = QVT_OpenBook(Wide(path).c_str(), nullptr);
    if (t->book == nullptr) {
      tally.Fail(path, "cannot open", 8);
      continue;
    }
    t->book->SetLayoutMode(2);
    t->book->SetTabStop(2.0);
    t->book->SetBodyFontSize(16);
    const int32_t rc = t->book->PrepareContent(2000);
    if (rc != 0) {
      tally.Fail(path, "cannot prepare", rc);
      QVT_CloseBook(t->book);
      continue;
    }
    textBooks.push_back(std::move(t));
  }
  std::vector<std::unique_ptr<PdfBook>> pdfBooks;
  for (const std::string& path : pdfs) {
    auto p = std::make_unique<PdfBook>();
    p->path = path;
    p->stream.reset(CreateFileStream(path.c_str()));
    int32_t rc = p->stream ? QVP_OpenDoc(&p->doc) : 2002;
    if (rc == 0) rc = p->doc->Open(p->stream.get());
    if (rc != 0) {
      tally.Fail(path, "cannot open", rc);
      QVP_CloseDoc(&p->doc);
      continue;
    }
    pdfBooks.push_back(std::move(p));
  }

  // Two tasks a book, interleaved across the formats so that all three
  // engines run at once.
  std::vector<std::function<void()>> tasks;
  const size_t most = std::max({epubs.size(), textBooks.size(), pdfBooks.size()});
  for (size_t i = 0; i < most; ++i) {
    for (int twice = 0; twice < 2; ++twice) {
      if (i < epubs.size()) tasks.push_back([&, i] { WorkEpub(epubs[i], maxPages, &tally); });
      if (i < textBooks.size()) {
        TextBook* t = textBooks[i].get();
        const bool draw = twice == 1;
        tasks.push_back([&, t, draw] { WalkText(t, 4 * maxPages, draw, &tally); });
      }
      if (i < pdfBooks.size()) {
        PdfBook* p = pdfBooks[i].get();
        if (twice == 0) {
          tasks.push_back([&, p] { DrawPdf(p, maxPages, &tally); });
        } else {
          tasks.push_back([&, p] { ReadPdf(p, maxPages, &tally); });
        }
      }
    }
  }
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (size_t k = next++; k < tasks.size(); k = next++) tasks[k]();
    });
  }
  for (std::thread& t : pool) t.join();

  for (auto& t : textBooks) QVT_CloseBook(t->book);
  for (auto& p : pdfBooks) QVP_CloseDoc(&p->doc);
  QVP_Destroy();
  QVT_Destroy();
  QVE_Destroy();
  std::printf("books\t%zu\ttasks\t%zu\tpages\t%d\tfailures\t%d\n",
              epubs.size() + textBooks.size() + pdfBooks.size(), tasks.size(), tally.pages.load(),
              tally.failures.load());
  return tally.failures.load() == 0 ? 0 : 1;
}
