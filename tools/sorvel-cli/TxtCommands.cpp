// pages, render and book-text, and info's plain-text lines: a plain-text
// book opened through the text engine and laid into pages of the page
// options' size.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Codecs/Encoders/Header/ImageEncoders.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/KernelEncoding.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Txt/Header/IQVTBook.h"
#include "Engine/Txt/Header/QVTEngine.h"
#include "tools/sorvel-cli/BookKind.h"
#include "tools/sorvel-cli/CommandLine.h"
#include "tools/sorvel-cli/Commands.h"
#include "tools/sorvel-cli/PageOptions.h"
#include "tools/sorvel-cli/Progress.h"

namespace sorvel_cli {
namespace {

// Block size the host prepares text books with.
constexpr int32_t kBlockSize = 2000;

std::string Utf8(const wchar_t* text, size_t length) {
  UnicodeString w;
  std::wstring copy(text, length);
  w = UnicodeString(copy.c_str());
  const char* u = w.GetUtf8();
  return u ? std::string(u) : std::string();
}

// The text engine, started for the commands that lay out or draw pages:
// reading, searching and the heading scan need neither the typesetting kit
// nor the fonts, and starting them costs more than searching a large book.
struct TextEngine {
  TextEngine() {
    const std::wstring resources = ResourceDirectory();
    QVT_Initialize(resources.empty() ? nullptr : resources.c_str());
  }
  ~TextEngine() { QVT_Destroy(); }
};

struct BookCloser {
  void operator()(IQVTBook* b) const { QVT_CloseBook(b); }
};
using BookPtr = std::unique_ptr<IQVTBook, BookCloser>;

// Opens and prepares a text book with the reading settings of the host.
int32_t OpenText(const char* path, const PageOptions& o, BookPtr* out) {
  const std::wstring wide = Wide(path);
  BookPtr book(QVT_OpenBook(wide.c_str(), nullptr));
  if (!book) return 8;
  book->SetLayoutMode(2);
  book->SetTabStop(2.0);
  book->SetBodyFontSize(static_cast<double>(o.fontSize));
  book->SetLineGap(1.2);
  book->SetParaSpacing(0.3);
  book->SetFirstLineIndent(2.0);
  const int32_t rc = book->PrepareContent(kBlockSize);
  if (rc != 0) return rc;
  *out = std::move(book);
  return 0;
}

// The text area: the page less the margin.
QVT_PARSER_OPTION Request(const PageOptions& o) {
  const double m = static_cast<double>(o.margin);
  return QVT_PARSER_OPTION{
      QV_BOX(m, m, static_cast<double>(o.width) - m, static_cast<double>(o.height) - m), 0,
      static_cast<int64_t>(o.dpi), false};
}

// Page start offsets from 0 to the end, or up to the first `limit` pages
// (a page is drawn from its start alone, so the pages after the wanted ones
// need not be found); rc the failing answer, else 0.
int32_t PageStarts(IQVTBook* book, const QVT_PARSER_OPTION& option, std::vector<uint32_t>* starts,
                   Progress* progress = nullptr, size_t limit = SIZE_MAX) {
  const uint32_t length = book->GetFileSize();
  uint32_t offset = 0;
  while (offset < length) {
    if (progress) progress->Update(offset, length);
    starts->push_back(offset);
    if (starts->size() >= limit) break;
    uint32_t next = 0;
    const int32_t rc = book->GetNextPageOffset(&option, offset, &next);
    if (rc == 1) break;
    if (rc != 0) return rc;
    offset = next;
  }
  return 0;
}

const char* EncodingName(int32_t code) {
  switch (code) {
    case KE_GB18030: return "GB18030";
    case KE_BIG5: return "BIG5";
    case KE_SHIFT_JIS: return "SHIFT_JIS";
    case KE_UTF16LE: return "UTF-16LE";
    case KE_UTF16BE: return "UTF-16BE";
    case KE_UCS4LE: return "UCS-4LE";
    case KE_LATIN1: return "ISO-8859-1";
    case KE_UCS4BE: return "UCS-4BE";
    case KE_SYSTEM:
    case KE_UTF8: return "UTF-8";
    default: {
      // The other code pages by their charset names ("WINDOWS-1251", ...).
      const char* name = GetEncodingName(code);
      return name != nullptr ? name : "UTF-8";
    }
  }
}

bool CheckText(const char* path) {
  const BookKind kind = DetectBookKind(path);
  if (kind == BookKind::kText) return true;
  if (kind == BookKind::kMissing) {
    ReportEngineError("cannot open", path, 2002);
  } else {
    ReportEngineError("cannot open", path, 1, "no engine reads this kind of book");
  }
  return false;
}

int WritePng(QV_BITMAP* bitmap, const std::string& path) {
  std::unique_ptr<IQvStream> out(CreateFileStream(path.c_str()));
  if (!out) return ReportEngineError("cannot write", path.c_str(), 1);
  const int32_t rc = EncodePngToStream(bitmap, out.get());
  const int32_t closed = out->Close();
  if (rc != 0 || closed != 0) return ReportEngineError("cannot write", path.c_str(), rc ? rc : closed);
  return 0;
}

// Text for one tab-separated field.
std::string Field(const wchar_t* text) {
  std::wstring w(text);
  for (wchar_t& c : w) {
    if (c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v' || c == 0) c = L' ';
  }
  return Utf8(w.data(), w.size());
}

// Characters of context a find line shows.
constexpr uint32_t kSnippetLength = 60;

}  // namespace

int PrintTextInfo(const char* path) {
  BookPtr book;
  const int32_t rc = OpenText(path, PageOptions(), &book);
  if (rc != 0) return ReportEngineError("cannot open", path, rc);
  std::string title = std::filesystem::path(path).stem().string();
  for (char& c : title) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  std::printf("title\t%s\nencoding\t%s\n", title.c_str(), EncodingName(book->GetEncoding()));
  // The guessed chapters: depth 1, at their byte offsets.
  uint32_t* offsets = nullptr;
  int32_t count = 0;
  if (book->BuildToc(&offsets, &count) == 0) {
    for (int32_t i = 0; i < count; ++i) {
      wchar_t heading[51];
      if (book->GetTocTitle(offsets[i], heading) != 0) continue;
      std::printf("toc\t1\t%s\t%u\n", Field(heading).c_str(), offsets[i]);
    }
  }
  book->FreeToc(offsets);
  if (std::fflush(stdout) != 0) return ReportEngineError("cannot write the information of", path, 1);
  return 0;
}

int RunPages(int argc, char** argv) {
  const char* path = argv[0];
  PageOptions o;
  if (!ParseOptions(argc, argv, 1, false, &o)) return 2;
  if (!CheckText(path)) return 1;
  TextEngine engine;
  BookPtr book;
  int32_t rc = OpenText(path, o, &book);
  if (rc != 0) return ReportEngineError("cannot open", path, rc);
  std::vector<uint32_t> starts;
  Progress progress(path, nullptr);
  rc = PageStarts(book.get(), Request(o), &starts, &progress);
  progress.Done();
  if (rc != 0) return ReportEngineError("cannot paginate", path, rc);
  std::printf("pages\t%zu\nchapter\t0\t1\t%zu\n", starts.size(), starts.size());
  return std::fflush(stdout) == 0 ? 0 : ReportEngineError("cannot write the pages of", path, 1);
}

int RunRender(int argc, char** argv) {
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
  if (!CheckText(path)) return 1;
  TextEngine engine;
  BookPtr book;
  int32_t rc = OpenText(path, o, &book);
  if (rc != 0) return ReportEngineError("cannot open", path, rc);
  const QVT_PARSER_OPTION option = Request(o);
  std::vector<uint32_t> starts;
  rc = PageStarts(book.get(), option, &starts, nullptr, static_cast<size_t>(o.last));
  if (rc != 0) return ReportEngineError("cannot paginate", path, rc);
  if (o.last > static_cast<long>(starts.size())) {
    std::fprintf(stderr, "sorvel-cli: %s has %zu pages\n", path, starts.size());
    return 1;
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(o.width * o.height));
  for (long n = o.first; n <= o.last; ++n) {
    IQVTPage* page = nullptr;
    rc = book->CreatePage(&option, starts[static_cast<size_t>(n - 1)], QVT_FORWARD, &page);
    if (rc != 0) return ReportEngineError("cannot lay out a page of", path, rc);
    std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
    QV_BITMAP bitmap{o.width, o.height, QV_PIXEL_ARGB32, o.width * 4, static_cast<int32_t>(o.dpi),
                     pixels.data()};
    QV_RENDER_INFO info{1, &bitmap, nullptr, 0, 1.0, 0};
    rc = page->Render(&info, nullptr);
    book->DestroyPage(page);
    if (rc != 0) return ReportEngineError("cannot draw a page of", path, rc);
    std::string out = outPattern;
    if (several) out.replace(out.find("%d"), 2, std::to_string(n));
    if (const int w = WritePng(&bitmap, out)) return w;
  }
  return 0;
}

int RunBookText(int argc, char** argv) {
  const char* path = argv[0];
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-css") != 0) return RejectOption(argv[i]);
  }
  if (!CheckText(path)) return 1;
  BookPtr book;
  const int32_t rc = OpenText(path, PageOptions(), &book);
  if (rc != 0) return ReportEngineError("cannot open", path, rc);
  const uint32_t length = book->GetFileSize();
  wchar_t* text = length > 0 ? book->GetText(0, length) : nullptr;
  if (length > 0 && text == nullptr) return ReportEngineError("cannot read", path, 1);
  // One paragraph a line: the file's lines, blank ones left out.
  std::wstring line;
  auto flush = [&]() {
    size_t a = 0, b = line.size();
    while (a < b && (line[a] == L' ' || line[a] == L'\t' || line[a] == 0x3000 || line[a] == 0xFEFF)) ++a;
    while (b > a && (line[b - 1] == L' ' || line[b - 1] == L'\t' || line[b - 1] == 0x3000)) --b;
    if (b > a) {
      std::wstring field;
      for (size_t k = a; k < b; ++k) field.push_back(line[k] == L'\t' || line[k] == L'\f' || line[k] == L'\v' ? L' ' : line[k]);
      std::printf("%s\n", Utf8(field.data(), field.size()).c_str());
    }
    line.clear();
  };
  for (const wchar_t* p = text; p != nullptr && *p; ++p) {
    if (*p == L'\n' || *p == L'\r' || *p == 0x2028 || *p == 0x2029) {
      flush();
    } else {
      line.push_back(*p);
    }
  }
  flush();
  book->FreeText(text);
  return std::fflush(stdout) == 0 ? 0 : ReportEngineError("cannot write the text of", path, 1);
}

int RunTextFind(int argc, char** argv) {
  const char* path = argv[0];
  if (argc > 2) return RejectOption(argv[2]);
  if (!CheckText(path)) return 1;
  const std::wstring text = Wide(argv[1]);
  BookPtr book;
  int32_t rc = OpenText(path, PageOptions(), &book);
  if (rc != 0) return ReportEngineError("cannot open", path, rc);
  uint32_t* results = nullptr;
  int32_t count = 0;
  rc = book->FindText(0, text.c_str(), INT32_MAX, &results, &count);
  if (rc != 0) return ReportEngineError("cannot search", path, rc);
  static constexpr wchar_t kEllipsis[] = L"…";
  wchar_t snippet[kSnippetLength + 2 * (sizeof(kEllipsis) / sizeof(wchar_t) - 1) + 1];
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t start = results[2 * i], end = results[2 * i + 1];
    int32_t first = 0, last = 0;
    if (book->GetFoundTextSnippet(start, text.c_str(), kEllipsis, kSnippetLength, snippet, &first,
                                  &last) != 0) {
      snippet[0] = 0;
    }
    std::printf("0\t%u\t%u\t%s\n", start, end, Field(snippet).c_str());
  }
  book->FreeFindResults(results);
  return std::fflush(stdout) == 0 ? 0 : ReportEngineError("cannot write the matches of", path, 1);
}

}  // namespace sorvel_cli
