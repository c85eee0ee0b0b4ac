// pages, render and page-text for EPUB books: the book opened and prepared
// through the engine as a host does, every chapter paginated into pages of
// the page options' size, pages drawn through the page object.
#include "tools/sorvel-cli/EpubCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Codecs/Encoders/Header/ImageEncoders.h"
#include "Engine/Epub/Book/Header/IQVEBook.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "tools/sorvel-cli/BookKind.h"
#include "tools/sorvel-cli/PageOptions.h"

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
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::path(kLatin.file), ec) &&
        QVE_RegisterFont(kLatin.family, kLatin.file)) {
      QVE_SetDefaultFont(kLatin.family, 0);
      QVE_SetBackupFont(kLatin.family);
    }
    if (std::filesystem::exists(std::filesystem::path(kSans.file), ec))
      QVE_RegisterFont(kSans.family, kSans.file);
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

// A book whose chapters are all paginated; first[i] is the book index of
// chapter i's first page.
struct PagedBook {
  BookPtr book;
  std::vector<int64_t> first;
  std::vector<int64_t> count;
  int64_t total = 0;
};

// needed: stop once the book has that many pages (0: paginate all).
int OpenAndPaginate(const char* path, const PageOptions& o, PagedBook* out, int64_t needed = 0) {
  const BookKind kind = DetectBookKind(path);
  if (kind == BookKind::kMissing) return ReportEngineError("cannot open", path, 2002);
  const std::wstring wide = Wide(path);
  out->book.reset(QVE_OpenBook(wide.c_str(), kind == BookKind::kEpubFolder ? 0 : 1, nullptr));
  if (!out->book) return ReportEngineError("cannot open", path, 2002);
  IQVEBook* book = out->book.get();
  int32_t rc = book->PrepareParseContent(nullptr);
  if (rc != 0) return ReportEngineError("cannot prepare", path, rc);
  book->SetBodyFontSize(static_cast<double>(o.fontSize));
  // The body font file by the book's language, as a reader picks it.
  const QVE_BOOKINFO* info = book->GetBookInfo();
  const std::wstring lang = info && info->language ? info->language : L"";
  const bool cjk = lang.rfind(L"ja", 0) == 0 || lang.rfind(L"zh", 0) == 0 || lang.rfind(L"ko", 0) == 0;
  bool rtl = false;
  for (const wchar_t* code : {L"ar", L"fa", L"he", L"ur"}) rtl = rtl || lang.rfind(code, 0) == 0;
  book->SetBodyFontFamily(0, cjk ? kCjk.file : rtl ? kSans.file : kLatin.file);
  const int32_t chapters = book->GetChapterCount();
  for (int32_t i = 0; i < chapters && (needed <= 0 || out->total < needed); ++i) {
    QVE_PARSER_OPTION option;
    option.pageBox = QV_BOX(0, 0, static_cast<double>(o.width), static_cast<double>(o.height));
    option.chapter = i;
    rc = book->ParseChapter(&option);
    // 1: a chapter with nothing to show has no pages.
    if (rc != 0 && rc != 1) {
      std::string where = std::string(path) + " chapter " + std::to_string(i);
      return ReportEngineError("cannot paginate", where.c_str(), rc);
    }
    const int64_t n = book->GetPageCountOfChapter(i);
    out->first.push_back(out->total + 1);
    out->count.push_back(n);
    out->total += n;
  }
  return 0;
}

// The chapter and index of a book page (from 1).
IQVEPage* PageAt(const PagedBook& b, int64_t number) {
  for (size_t i = 0; i < b.count.size(); ++i) {
    if (number >= b.first[i] && number < b.first[i] + b.count[i])
      return b.book->GetPage(static_cast<int64_t>(i), number - b.first[i]);
  }
  return nullptr;
}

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
  std::future<int32_t> code;
};
constexpr size_t kPageWriters = 4;

// Waits for the oldest write; 0 or the exit code after reporting it.
int FinishOldest(std::deque<PageWrite>* writes) {
  PageWrite w = std::move(writes->front());
  writes->pop_front();
  const int32_t code = w.code.get();
  return code != 0 ? ReportEngineError("cannot write", w.path.c_str(), code) : 0;
}

int FinishAll(std::deque<PageWrite>* writes, int failed) {
  while (!writes->empty()) {
    const int w = FinishOldest(writes);
    if (!failed) failed = w;
  }
  return failed;
}

int RunEpubPages(int argc, char** argv) {
  const char* path = argv[0];
  PageOptions o;
  if (!ParseOptions(argc, argv, 1, false, &o)) return 2;
  Engine engine;
  PagedBook b;
  if (const int e = OpenAndPaginate(path, o, &b)) return e;
  std::printf("pages\t%lld\n", static_cast<long long>(b.total));
  for (size_t i = 0; i < b.count.size(); ++i)
    std::printf("chapter\t%zu\t%lld\t%lld\n", i, static_cast<long long>(b.first[i]),
                static_cast<long long>(b.count[i]));
  return std::fflush(stdout) == 0 ? 0 : ReportEngineError("cannot write the pages of", path, 1);
}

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
  PagedBook b;
  // Pages are numbered over the chapters before them only.
  if (const int e = OpenAndPaginate(path, o, &b, o.last)) return e;
  if (o.last > b.total) {
    std::fprintf(stderr, "sorvel-cli: %s has %lld pages\n", path, static_cast<long long>(b.total));
    return 1;
  }
  std::deque<PageWrite> writes;
  for (long n = o.first; n <= o.last; ++n) {
    IQVEPage* page = PageAt(b, n);
    if (!page)
      return FinishAll(&writes, ReportEngineError("cannot find a page of", path, 3001));
    auto pixels = std::make_shared<std::vector<uint32_t>>(static_cast<size_t>(o.width * o.height),
                                                          0xFFFFFFFFu);
    QV_BITMAP bitmap{o.width, o.height, QV_PIXEL_ARGB32, o.width * 4,
                     static_cast<int32_t>(o.dpi), pixels->data()};
    QVE_RENDER_OPTION option;
    option.bitmap = &bitmap;
    const int32_t rc = page->Render(&option, nullptr);
    page->FreeElements();
    if (rc != 0) return FinishAll(&writes, ReportEngineError("cannot draw a page of", path, rc));
    std::string out = outPattern;
    if (several) out.replace(out.find("%d"), 2, std::to_string(n));
    // A failed write ends the run; the pages already handed on still finish.
    if (writes.size() >= kPageWriters) {
      if (const int w = FinishOldest(&writes)) return FinishAll(&writes, w);
    }
    // The default policy runs the write in turn when no thread can start.
    writes.push_back(PageWrite{out, std::async([pixels, bitmap, out] {
                                 return EncodePngFile(&bitmap, out);
                               })});
  }
  return FinishAll(&writes, 0);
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

int RunEpubPageText(int argc, char** argv) {
  const char* path = argv[0];
  PageOptions o;
  if (!ParseOptions(argc, argv, 1, false, &o)) return 2;
  Engine engine;
  PagedBook b;
  if (const int e = OpenAndPaginate(path, o, &b)) return e;
  for (int64_t n = 1; n <= b.total; ++n) {
    IQVEPage* page = PageAt(b, n);
    if (!page) return ReportEngineError("cannot find a page of", path, 3001);
    int32_t rc = 0;
    const std::wstring text = PageText(page, &rc);
    if (rc != 0) return ReportEngineError("cannot lay out a page of", path, rc);
    if (n > 1) std::fputs("\f\n", stdout);
    std::printf("%s\n", Utf8(text).c_str());
  }
  return std::fflush(stdout) == 0 ? 0 : ReportEngineError("cannot write the text of", path, 1);
}

}  // namespace

int RunPageTextOther(int, char** argv) {
  std::fprintf(stderr, "sorvel-cli: page-text reads EPUB and PDF books: %s\n", argv[0]);
  return 1;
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
