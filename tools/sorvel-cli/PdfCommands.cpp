// info, pages, render, book-text and find for PDF books.
#include "tools/sorvel-cli/PdfCommands.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Engine/Codecs/Encoders/Header/ImageEncoders.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/DLCatalog.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLOutline.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/DLPageEx.h"
#include "Engine/Pdf/Header/QVPPageText.h"
#include "Engine/Pdf/Header/QVPRender.h"
#include "Engine/Pdf/Header/ReflowPiece.h"
#include "Engine/Pdf/PageImage/Header/ReflowPageAnalyzer.h"
#include "tools/sorvel-cli/BookKind.h"
#include "tools/sorvel-cli/CommandLine.h"
#include "tools/sorvel-cli/Commands.h"
#include "tools/sorvel-cli/Progress.h"

namespace sorvel_cli {
namespace {

// Runs of white space become one blank; none is left at either end.
std::string Field(const wchar_t* text) {
  if (text == nullptr) return "";
  UnicodeString copy(text);
  const char* utf8 = copy.GetUtf8();
  std::string out;
  bool blank = false;
  for (const char* p = utf8 ? utf8 : ""; *p; ++p) {
    const bool space = *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v';
    if (space) {
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(*p);
  }
  return out;
}

// At most three fraction digits, trailing zeros dropped.
std::string Number(double v) {
  // Whole numbers (most box corners) print as %.3f trimmed would print
  // them, without the cost of formatting a fraction.
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", v);
  std::string s = buffer;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

std::string Box(const QV_BOX& b) {
  return Number(b.x0) + " " + Number(b.y1) + " " + Number(b.x1) + " " + Number(b.y0);
}

const char* MethodName(PDFCryptMethod m) {
  switch (m) {
    case PDF_CRYPT_RC4:
      return "RC4";
    case PDF_CRYPT_AESV2:
      return "AESV2";
    case PDF_CRYPT_AESV3:
      return "AESV3";
    default:
      return "Identity";
  }
}

// The build folder holding Resource/ (the program sits in its tools/), where
// the text-string and code-page tables lie; empty when there is none.
std::wstring PdfResourceDirectory() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::wstring();
  const std::filesystem::path root = exe.parent_path().parent_path();
  if (!std::filesystem::is_directory(root / "Resource", ec)) return std::wstring();
  UnicodeString wide;
  wide.SetUtf8(root.string().c_str());
  return std::wstring(wide.GetBuffer(), static_cast<size_t>(wide.GetLength()));
}

struct Engine {
  Engine() {
    const std::wstring dir = PdfResourceDirectory();
    QVP_Initialize(dir.empty() ? nullptr : dir.c_str());
    // Scanned pages reflow as cut-out lines, not whole pages.
    InstallReflowPageAnalyzer();
  }
  ~Engine() { QVP_Destroy(); }
};

struct OpenPdf {
  Engine engine;
  std::unique_ptr<IQvStream> stream;
  IQVPDoc* doc = nullptr;
  ~OpenPdf() { QVP_CloseDoc(&doc); }
  DLDoc* Doc() { return static_cast<DLDoc*>(doc); }
};

// The options after BOOK: only --password PW; false (after a message) for
// anything else.
bool ParsePassword(int argc, char** argv, std::string* password, bool* given, int from = 1) {
  *given = false;
  for (int i = from; i < argc; ++i) {
    if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc) {
      *password = argv[++i];
      *given = true;
    } else {
      RejectOption(argv[i]);
      return false;
    }
  }
  return true;
}

int OpenWith(const char* path, const std::string& password, bool given, OpenPdf* pdf) {
  pdf->stream.reset(CreateFileStream(path));
  int32_t rc = pdf->stream ? QVP_OpenDoc(&pdf->doc) : 2002;
  if (rc == 0) {
    rc = given ? pdf->doc->OpenWithPassword(pdf->stream.get(),
                                            reinterpret_cast<const uint8_t*>(password.data()),
                                            static_cast<int32_t>(password.size()))
               : pdf->doc->Open(pdf->stream.get());
  }
  // 1 says only that the file's structure could not be read.
  if (rc != 0)
    return ReportEngineError("cannot open", path, rc,
                             rc == QVP_FAILED ? "not a PDF the engine can read" : nullptr);
  return 0;
}

int Open(const char* path, int argc, char** argv, OpenPdf* pdf, int from = 1) {
  std::string password;
  bool given = false;
  if (!ParsePassword(argc, argv, &password, &given, from)) return 2;
  return OpenWith(path, password, given, pdf);
}

void FreeRecord(QVP_DOCINFO* r) {
  if (r == nullptr) return;
  for (wchar_t* s : {r->Title, r->Author, r->Subject, r->Keywords, r->Creator, r->Producer,
                     r->CreationDate, r->ModDate})
    std::free(s);
  std::free(r);
}

void PrintRecord(const char* kind, const QVP_DOCINFO* r) {
  if (r == nullptr) return;
  const char* keys[8] = {"Title",   "Author",   "Subject",      "Keywords",
                         "Creator", "Producer", "CreationDate", "ModDate"};
  const wchar_t* values[8] = {r->Title,   r->Author,   r->Subject,      r->Keywords,
                              r->Creator, r->Producer, r->CreationDate, r->ModDate};
  for (int i = 0; i < 8; ++i)
    if (values[i] != nullptr) std::printf("%s\t%s\t%s\n", kind, keys[i], Field(values[i]).c_str());
}

std::string FileTitle(const char* path) {
  std::string name = path;
  size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  return name;
}

// The outline depth-first, first child before next sibling; full indices
// come from the outline itself (the records' are 16-bit).
void PrintOutline(IQVPOutline* outline) {
  auto* o = static_cast<DLOutline*>(outline);
  if (o == nullptr) return;
  struct Frame {
    int32_t index;
    int depth;
  };
  std::vector<Frame> stack;
  QVPOUTLINEITEMINFO info{};
  if (o->GetRelated(0, &info, 0) == 1) stack.push_back({o->GetItemAt(0)->children.front(), 1});
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    DLOutlineItem* item = o->GetItemAt(f.index);
    if (item == nullptr) continue;
    std::printf("toc\t%d\t%s\t%d\n", f.depth, Field(item->hasTitle ? item->title.c_str() : L"").c_str(),
                static_cast<int>(o->GetDestPageIndex(f.index)));
    if (o->GetRelated(f.index, &info, 1) == 1) stack.push_back({f.index + 1, f.depth});
    if (o->GetRelated(f.index, &info, 0) == 1) stack.push_back({item->children.front(), f.depth + 1});
  }
}

int RunPdfInfo(int argc, char** argv) {
  const char* path = argv[0];
  OpenPdf pdf;
  if (int rc = Open(path, argc, argv, &pdf)) return rc;
  DLDoc* doc = pdf.Doc();
  QVP_DOCINFO* info = nullptr;
  if (doc->GetParser()->GetDocInfo(&info) != 1) info = nullptr;
  QVP_DOCINFO* xmp = nullptr;
  if (!doc->GetCatalog()->ReadXmpInfo(&xmp)) xmp = nullptr;
  std::string title;
  if (info != nullptr && info->Title != nullptr) title = Field(info->Title);
  if (title.empty() && xmp != nullptr && xmp->Title != nullptr) title = Field(xmp->Title);
  if (title.empty()) title = FileTitle(path);
  std::printf("title\t%s\n", title.c_str());
  PrintRecord("docinfo", info);
  PrintRecord("xmp", xmp);
  FreeRecord(info);
  FreeRecord(xmp);
  const QVP_ENCRYPT_INFO& e = doc->GetEncryptInfo();
  if (!e.encrypted) {
    std::printf("encrypt\tnone\n");
  } else {
    std::printf("encrypt\t%s\t%d\t%d\t%d\t%s\t%s\t%d\t%s\n", e.filter, e.V, e.R, e.bits,
                MethodName(e.streams), MethodName(e.strings), e.P, e.owner ? "owner" : "user");
  }
  int32_t n = doc->GetPageCount();
  std::printf("pages\t%d\n", n);
  int missing = 0;
  for (int32_t i = 1; i <= n; ++i) {
    auto* page = static_cast<DLPage*>(doc->GetPage(i));
    if (page == nullptr || page->GetAttributes() == nullptr) {
      ++missing;
      continue;
    }
    const DLPageAttributes* a = page->GetAttributes();
    QV_BOX size;
    page->GetPageBox(QVP_BOX_SIZE, &size);
    const QV_BOX& crop = a->hasCropBox ? a->cropBox : a->mediaBox;
    std::printf("page\t%d\t%s\t%s\t%d\t%s\t%s\t%s\n", i, Number(size.x1).c_str(),
                Number(size.y0).c_str(), a->rotation, Box(a->mediaBox).c_str(), Box(crop).c_str(),
                Number(a->userUnit).c_str());
    if (a->mediaBoxReplaced) {
      std::fprintf(stderr, "sorvel-cli: page %d of %s has an empty /MediaBox; US Letter (612 x 792) is used\n",
                   i, path);
    }
  }
  PrintOutline(doc->GetOutline());
  if (missing > 0) std::fprintf(stderr, "sorvel-cli: %d pages of %s cannot be read\n", missing, path);
  if (std::fflush(stdout) != 0) return ReportEngineError("cannot write the information of", path, 1);
  return 0;
}

// The page options of reflowed pages, after BOOK (and PAGE OUT.png).
struct ReflowOptions {
  bool reflow = false;
  long width = 600, height = 800;
  long fontSize = 16;
  long dpi = 96;
  long margin = 24;
  long first = 0, last = 0;  // --pages A-B
  std::string password;
  bool passwordGiven = false;
};

bool ParseLong(const char* text, long low, long high, long* value, char stop = '\0',
               const char** rest = nullptr);

// False after printing why.
bool ParseReflowOptions(int argc, char** argv, int from, ReflowOptions* o) {
  for (int i = from; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--reflow") == 0) {
      o->reflow = true;
      continue;
    }
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    const char* rest = nullptr;
    bool ok = v != nullptr;
    if (std::strcmp(a, "--dpi") == 0) {
      ok = ok && ParseLong(v, 1, 2400, &o->dpi);
    } else if (std::strcmp(a, "--pages") == 0) {
      ok = ok && ParseLong(v, 1, 1L << 30, &o->first, '-', &rest) &&
           ParseLong(rest + 1, o->first, 1L << 30, &o->last);
    } else if (std::strcmp(a, "--password") == 0) {
      if (ok) o->password = v;
      o->passwordGiven = ok;
    } else if (std::strcmp(a, "--size") == 0) {
      ok = ok && ParseLong(v, 1, 16384, &o->width, 'x', &rest) &&
           ParseLong(rest + 1, 1, 16384, &o->height);
    } else if (std::strcmp(a, "--font-size") == 0) {
      ok = ok && ParseLong(v, 1, 1000, &o->fontSize);
    } else if (std::strcmp(a, "--margin") == 0) {
      ok = ok && ParseLong(v, 0, 16384, &o->margin);
    } else {
      RejectOption(a);
      return false;
    }
    if (!ok) {
      std::fprintf(stderr, "sorvel-cli: bad value for %s: '%s'\n", a, v ? v : "");
      return false;
    }
    ++i;
  }
  if (2 * o->margin < o->width && 2 * o->margin < o->height) return true;
  std::fprintf(stderr, "sorvel-cli: --margin %ld leaves no room on a %ldx%ld page\n", o->margin,
               o->width, o->height);
  return false;
}

// Text in fonts the file does not embed is laid out and drawn in this one.
constexpr const wchar_t* kReflowFamily = L"DejaVu Sans";
constexpr const wchar_t* kReflowFontFile = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Reflowed pages built forward from the start, each at the previous one's
// end; `visit` gets each page and its number from 1 and answers false to
// stop. 0, or the engine's code of a page that could not be built.
template <typename Visit>
int WalkReflowPages(IQVPDoc* doc, const ReflowOptions& o, Visit visit,
                    Progress* progress = nullptr) {
  QVP_RegisterFont(kReflowFamily, kReflowFontFile);
  doc->SetFont(kReflowFamily, 0);
  doc->SetFont(kReflowFamily, 134);
  QVP_REARRANGE_PARSER_OPTION option;
  // The page less the margin, top at y0.
  const double m = static_cast<double>(o.margin);
  option.pageBox = QV_BOX(m, static_cast<double>(o.height) - m, static_cast<double>(o.width) - m, m);
  option.mode = 2;
  option.crop = QV_BOX(0, 1, 1, 0);
  option.mirroredCrop = option.crop;
  option.dpi = o.dpi;
  option.fontScale = static_cast<double>(o.fontSize) / 16;
  QV_FLOWPOSITION at;
  at.chapter = 1;
  const int32_t count = doc->GetPageCount();
  for (long number = 1;; ++number) {
    if (at.chapter > count) return 0;
    if (progress) progress->Update(at.chapter - 1, count);
    IQVPPageEx* page = nullptr;
    const int32_t rc = doc->CreateReflowPage(&at, &option, 2, &page);
    if (rc == 1 && number > 1) return 0;  // nothing more to show
    if (rc != 0) return rc;
    QV_FLOWPOSITION end;
    page->GetEndPosition(&end);
    const bool more = visit(page, number);
    doc->ReleaseReflowPage(page, 0);
    // A page that does not move on would repeat for ever.
    if (!more || !(at < end)) return 0;
    at = end;
  }
}

void PrintUtf8Page(const wchar_t* units) {
  std::wstring text = units != nullptr ? units : L"";
  for (wchar_t& c : text) {
    if (c == L'\r' || c == 0x2028 || c == 0x2029) c = L'\n';
    else if (c == L'\f' || c == 0) c = L' ';
  }
  UnicodeString wide(text.c_str());
  const char* utf8 = wide.GetUtf8();
  const std::string out = utf8 != nullptr ? utf8 : "";
  std::fputs(out.c_str(), stdout);
  if (!out.empty() && out.back() != '\n') std::fputc('\n', stdout);
}

int RunReflowPages(const char* path, const ReflowOptions& o, bool text) {
  OpenPdf pdf;
  if (int rc = OpenWith(path, o.password, o.passwordGiven, &pdf)) return rc;
  long pages = 0;
  Progress progress(path, "source pages", text);
  const int rc = WalkReflowPages(pdf.doc, o, [&](IQVPPageEx* page, long) {
    ++pages;
    if (text) {
      wchar_t* units = page->GetText();
      PrintUtf8Page(units);
      page->FreeText(units);
      std::fputs("\f\n", stdout);
    }
    return true;
  }, &progress);
  progress.Done();
  if (rc != 0) return ReportEngineError("cannot reflow", path, rc);
  if (!text) std::printf("pages\t%ld\nchapter\t0\t1\t%ld\n", pages, pages);
  return std::fflush(stdout) == 0 ? 0 : ReportEngineError("cannot write the pages of", path, 1);
}

int WritePng(QV_BITMAP* bitmap, const std::string& path);

int RunReflowRender(const char* path, long single, const std::string& pattern,
                    ReflowOptions o) {
  const bool several = o.first > 0;
  if (!several) o.first = o.last = single;
  OpenPdf pdf;
  if (int rc = OpenWith(path, o.password, o.passwordGiven, &pdf)) return rc;
  const auto width = static_cast<int64_t>(o.width), height = static_cast<int64_t>(o.height);
  std::vector<uint32_t> pixels;
  int written = 0;
  long reached = 0;
  const int rc = WalkReflowPages(pdf.doc, o, [&](IQVPPageEx* page, long number) {
    reached = number;
    if (number < o.first) return true;
    pixels.assign(static_cast<size_t>(width * height), 0xFFFFFFFFu);
    QV_BITMAP bitmap{width, height, QV_PIXEL_ARGB32, width * 4, static_cast<int32_t>(o.dpi),
                     pixels.data()};
    QVP_REFLOW_RENDER_REQUEST request;
    request.bitmap = &bitmap;
    page->Render(&request);
    std::string out = pattern;
    if (several) out.replace(out.find("%d"), 2, std::to_string(number));
    written = WritePng(&bitmap, out);
    return written == 0 && number < o.last;
  });
  if (rc != 0) return ReportEngineError("cannot reflow", path, rc);
  if (written != 0) return written;
  if (reached < o.last) {
    std::fprintf(stderr, "sorvel-cli: %s has %ld reflowed pages\n", path, reached);
    return 1;
  }
  return 0;
}

int RunPdfPages(int argc, char** argv) {
  const char* path = argv[0];
  // The page options shape reflowed pages only.
  ReflowOptions reflow;
  if (!ParseReflowOptions(argc, argv, 1, &reflow)) return 2;
  if (reflow.reflow) return RunReflowPages(path, reflow, false);
  OpenPdf pdf;
  if (int rc = OpenWith(path, reflow.password, reflow.passwordGiven, &pdf)) return rc;
  int32_t n = pdf.doc->GetPageCount();
  std::printf("pages\t%d\nchapter\t0\t1\t%d\n", n, n);
  return std::fflush(stdout) == 0 ? 0 : ReportEngineError("cannot write the pages of", path, 1);
}

constexpr long kMaxDpi = 2400;
// Pixels of one rendered page at most.
constexpr double kMaxPagePixels = 100e6;

bool ParseLong(const char* text, long low, long high, long* value, char stop,
               const char** rest) {
  char* end = nullptr;
  errno = 0;
  *value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *value < low || *value > high) return false;
  if (rest != nullptr) *rest = end;
  return *end == stop;
}

// Each page's text inside its crop box, a form feed line after each page.
int RunPdfPageText(int argc, char** argv) {
  const char* path = argv[0];
  ReflowOptions reflow;
  if (!ParseReflowOptions(argc, argv, 1, &reflow)) return 2;
  if (reflow.reflow) return RunReflowPages(path, reflow, true);
  OpenPdf pdf;
  if (int rc = OpenWith(path, reflow.password, reflow.passwordGiven, &pdf)) return rc;
  const int32_t n = pdf.doc->GetPageCount();
  Progress progress(path, "pages", true);
  for (int32_t number = 1; number <= n; ++number) {
    progress.Update(number - 1, n);
    IQVPPage* page = pdf.doc->GetPage(number);
    if (page == nullptr) {
      const std::string what = "cannot read page " + std::to_string(number) + " of";
      return ReportEngineError(what.c_str(), path, 1);
    }
    wchar_t* units = nullptr;
    int32_t length = 0;
    if (page->GetText(&units, &length, 0, 2) == 1 && units != nullptr && length > 0) {
      std::wstring text(units, static_cast<size_t>(length));
      for (wchar_t& c : text) {
        if (c == L'\r' || c == 0x2028 || c == 0x2029) c = L'\n';
        else if (c == L'\f' || c == 0) c = L' ';  // the page separator stays unambiguous
      }
      UnicodeString wide(text.c_str());
      const char* utf8 = wide.GetUtf8();
      const std::string out = utf8 != nullptr ? utf8 : "";
      std::fputs(out.c_str(), stdout);
      if (!out.empty() && out.back() != '\n') std::fputc('\n', stdout);
    }
    std::fputs("\f\n", stdout);
    // Pages read once are not kept.
    pdf.doc->ReleasePage(page, 0);
  }
  return std::fflush(stdout) == 0 ? 0 : ReportEngineError("cannot write the text of", path, 1);
}

struct RenderOptions {
  long dpi = 96;
  long first = 0;  // --pages A-B; 0 when not given
  long last = 0;
  std::string password;
  bool passwordGiven = false;
};

// The options after PAGE and OUT; false after printing why. The page options
// of reflowed pages are taken and have no effect on the page as laid out.
bool ParseRenderOptions(int argc, char** argv, int from, RenderOptions* o) {
  for (int i = from; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    const char* rest = nullptr;
    long ignored = 0;
    bool ok = v != nullptr;
    // --size, --font-size and --margin shape reflowed pages only.
    if (std::strcmp(a, "--dpi") == 0) {
      ok = ok && ParseLong(v, 1, kMaxDpi, &o->dpi);
    } else if (std::strcmp(a, "--pages") == 0) {
      ok = ok && ParseLong(v, 1, 1L << 30, &o->first, '-', &rest) &&
           ParseLong(rest + 1, o->first, 1L << 30, &o->last);
    } else if (std::strcmp(a, "--password") == 0) {
      if (ok) o->password = v;
      o->passwordGiven = ok;
    } else if (std::strcmp(a, "--size") == 0) {
      ok = ok && ParseLong(v, 1, 16384, &ignored, 'x', &rest) &&
           ParseLong(rest + 1, 1, 16384, &ignored);
    } else if (std::strcmp(a, "--font-size") == 0) {
      ok = ok && ParseLong(v, 1, 1000, &ignored);
    } else if (std::strcmp(a, "--margin") == 0) {
      ok = ok && ParseLong(v, 0, 16384, &ignored);
    } else {
      RejectOption(a);
      return false;
    }
    if (!ok) {
      std::fprintf(stderr, "sorvel-cli: bad value for %s: '%s'\n", a, v ? v : "");
      return false;
    }
    ++i;
  }
  return true;
}

// Pixels across a page side of `length` units: the side in inches at the
// resolution, rounded up.
double SidePixels(double length, double dpi, double userUnit) {
  return std::ceil(length * dpi * userUnit / 72.0 - 1e-6);
}

int WritePng(QV_BITMAP* bitmap, const std::string& path) {
  std::unique_ptr<IQvStream> out(CreateFileStream(path.c_str()));
  if (!out) return ReportEngineError("cannot write", path.c_str(), 1);
  const int32_t rc = EncodePngToStream(bitmap, out.get());
  const int32_t closed = out->Close();
  if (rc != 0 || closed != 0) {
    return ReportEngineError("cannot write", path.c_str(), rc != 0 ? rc : closed);
  }
  return 0;
}

// Draws one page's whole crop box on white and writes it as PNG.
int RenderOnePage(IQVPDoc* doc, const char* path, long number, long dpi, const std::string& out) {
  const std::string what = "cannot draw page " + std::to_string(number) + " of";
  auto* page = static_cast<DLPage*>(doc->GetPage(static_cast<int32_t>(number)));
  if (page == nullptr || page->GetAttributes() == nullptr) {
    return ReportEngineError(what.c_str(), path, 1);
  }
  QV_BOX size;
  page->GetPageBox(QVP_BOX_SIZE, &size);
  double unit = page->GetAttributes()->userUnit;
  if (!(std::isfinite(unit) && unit > 0)) unit = 1;
  const double w = SidePixels(size.x1, static_cast<double>(dpi), unit);
  const double h = SidePixels(size.y0, static_cast<double>(dpi), unit);
  if (!(w >= 1 && h >= 1 && w * h <= kMaxPagePixels)) {
    std::fprintf(stderr, "sorvel-cli: page %ld is %.0f x %.0f pixels at %ld dpi, not 1 to %.0f\n",
                 number, w, h, dpi, kMaxPagePixels);
    return ReportEngineError(what.c_str(), path, 5);
  }
  const auto width = static_cast<int64_t>(w), height = static_cast<int64_t>(h);
  const auto count = static_cast<size_t>(width * height);
  std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[count]);
  if (!pixels) return ReportEngineError(what.c_str(), path, 8);
  std::fill(pixels.get(), pixels.get() + count, 0xFFFFFFFFu);
  QV_BITMAP bitmap{width, height, QV_PIXEL_ARGB32, width * 4, static_cast<int32_t>(dpi),
                   pixels.get()};
  QVP_RENDER_REQUEST request;
  request.pageNumber = static_cast<int32_t>(number);
  request.paintKind = 1;
  request.target = &bitmap;
  request.x1 = size.x1;
  request.y1 = size.y0;
  request.flags = 14;
  const int32_t rc = doc->RenderPage(&request);
  if (rc != 1) return ReportEngineError(what.c_str(), path, rc);
  return WritePng(&bitmap, out);
}

int RunPdfRender(int argc, char** argv) {
  const char* path = argv[0];
  if (argc < 3) {
    std::fprintf(stderr, "usage: sorvel-cli render BOOK PAGE OUT.png [--pages A-B] [--dpi N]\n");
    return 2;
  }
  long single = 0;
  if (!ParseLong(argv[1], 1, 1L << 30, &single)) {
    std::fprintf(stderr, "sorvel-cli: PAGE must be a page number from 1\n");
    return 2;
  }
  const std::string pattern = argv[2];
  ReflowOptions reflow;
  // --reflow among the options, not as another option's value.
  for (int i = 3; i < argc; ++i) {
    const Option* o = FindOption(argv[i]);
    if (o != nullptr && o->value != nullptr) ++i;
    else reflow.reflow = reflow.reflow || std::strcmp(argv[i], "--reflow") == 0;
  }
  if (reflow.reflow) {
    if (!ParseReflowOptions(argc, argv, 3, &reflow)) return 2;
    if (reflow.first > 0 && pattern.find("%d") == std::string::npos) {
      std::fprintf(stderr, "sorvel-cli: --pages needs %%d in OUT.png\n");
      return 2;
    }
    return RunReflowRender(path, single, pattern, reflow);
  }
  RenderOptions o;
  if (!ParseRenderOptions(argc, argv, 3, &o)) return 2;
  const bool several = o.first > 0;
  if (several && pattern.find("%d") == std::string::npos) {
    std::fprintf(stderr, "sorvel-cli: --pages needs %%d in OUT.png\n");
    return 2;
  }
  if (!several) o.first = o.last = single;
  OpenPdf pdf;
  if (int rc = OpenWith(path, o.password, o.passwordGiven, &pdf)) return rc;
  const int32_t n = pdf.doc->GetPageCount();
  if (o.last > n) {
    std::fprintf(stderr, "sorvel-cli: %s has %d pages\n", path, static_cast<int>(n));
    return 1;
  }
  for (long number = o.first; number <= o.last; ++number) {
    std::string out = pattern;
    if (several) out.replace(out.find("%d"), 2, std::to_string(number));
    if (int rc = RenderOnePage(pdf.doc, path, number, o.dpi, out)) return rc;
    // Pages drawn once are not kept: a long range stays within one page's
    // memory.
    pdf.doc->ReleasePage(pdf.doc->GetPage(static_cast<int32_t>(number)), 0);
  }
  return 0;
}

// Page text is UTF-16 units, one per cell: pairs join, a lone surrogate
// becomes U+FFFD.
void AppendUtf8(const wchar_t* text, size_t length, std::string* out) {
  for (size_t i = 0; i < length; ++i) {
    uint32_t c = static_cast<uint32_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
      const uint32_t low = static_cast<uint32_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (c >> 6)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (c >> 12)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (c >> 18)));
      out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

// The search pattern as the page text holds characters: UTF-16 units;
// false for bytes that are not UTF-8.
bool PatternFromUtf8(const char* utf8, std::wstring* out) {
  if (*utf8 == '\0') return true;
  UnicodeString wide;
  wide.SetUtf8(utf8);
  const wchar_t* p = wide.GetBuffer();
  if (p == nullptr) return false;
  for (uint64_t i = 0; i < wide.GetLength(); ++i) {
    const uint32_t c = static_cast<uint32_t>(p[i]);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      out->push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
      out->push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out->push_back(static_cast<wchar_t>(c));
    }
  }
  return true;
}

// Field's white-space rule over UTF-8.
std::string CollapseBlanks(const std::string& utf8) {
  std::string out;
  bool blank = false;
  for (const char c : utf8) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

// Each page's text with its line breaks, a form feed line after each page.
int RunPdfBookText(int argc, char** argv) {
  const char* path = argv[0];
  // A PDF has no style sheets: --no-css changes nothing, as for plain text.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-css") == 0) continue;
    args.push_back(argv[i]);
    if (i > 0 && std::strcmp(argv[i], "--password") == 0 && i + 1 < argc) args.push_back(argv[++i]);
  }
  OpenPdf pdf;
  if (int rc = Open(path, static_cast<int>(args.size()), args.data(), &pdf)) return rc;
  const int32_t pages = pdf.doc->GetPageCount();
  std::string out;
  int missing = 0;
  Progress progress(path, "pages", true);
  for (int32_t number = 1; number <= pages; ++number) {
    progress.Update(number - 1, pages);
    IQVPPage* page = pdf.doc->GetPage(number);
    if (page == nullptr) {
      ++missing;
    } else {
      wchar_t* text = nullptr;
      int32_t length = 0;
      // A page without content has no text: its form feed line stays.
      if (page->GetText(&text, &length, 1, 1) == 1 && length > 0) {
        // A form feed or NUL the page's codes decode to would read as a
        // page end: it becomes a space, as page-text makes it.
        std::wstring units(text, static_cast<size_t>(length));
        for (wchar_t& c : units)
          if (c == L'\f' || c == 0) c = L' ';
        AppendUtf8(units.data(), units.size(), &out);
        if (out.back() != '\n') out.push_back('\n');
      }
      pdf.doc->ReleasePage(page, 0);
    }
    out += "\f\n";
    if (out.size() >= (1u << 16) || number == pages) {
      if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size())
        return ReportEngineError("cannot write the text of", path, 1);
      out.clear();
    }
  }
  if (std::fflush(stdout) != 0) return ReportEngineError("cannot write the text of", path, 1);
  if (missing > 0) {
    std::fprintf(stderr, "sorvel-cli: %d pages of %s cannot be read\n", missing, path);
    return 1;
  }
  return 0;
}

// CHAPTER 0, START and END as PAGE:PIECE:CHAR, the hit's text around it.
int RunPdfFind(int argc, char** argv) {
  const char* path = argv[0];
  if (argc < 2) {
    std::fprintf(stderr, "usage: sorvel-cli find BOOK TEXT [--password PW]\n");
    return 2;
  }
  std::wstring pattern;
  if (!PatternFromUtf8(argv[1], &pattern)) {
    std::fprintf(stderr, "sorvel-cli: the search text is not UTF-8\n");
    return 2;
  }
  if (pattern.empty()) {
    std::fprintf(stderr, "sorvel-cli: the search text is empty\n");
    return 2;
  }
  OpenPdf pdf;
  if (int rc = Open(path, argc, argv, &pdf, 2)) return rc;
  QVP_FIND_OPTION option;
  option.pattern = pattern.c_str();
  option.context = 20;
  const int32_t pages = pdf.doc->GetPageCount();
  std::string line;
  int missing = 0;
  for (int32_t number = 1; number <= pages; ++number) {
    IQVPPage* page = pdf.doc->GetPage(number);
    if (page == nullptr) {
      ++missing;
      continue;
    }
    QVP_FIND_RESULT* results = nullptr;
    int32_t count = 0;
    const int32_t rc = page->FindText(&option, &results, &count);
    if (rc == 0) {
      pdf.doc->ReleasePage(page, 0);
      return ReportEngineError("cannot search", path, rc);
    }
    for (int32_t i = 0; rc == 1 && i < count; ++i) {
      const QVP_FIND_RESULT& r = results[i];
      std::string snippet;
      if (r.text != nullptr) AppendUtf8(r.text, std::wcslen(r.text), &snippet);
      std::printf("0\t%d:%d:%d\t%d:%d:%d\t%s\n", r.start.chapter, r.start.paragraph,
                  r.start.atom, r.end.chapter, r.end.paragraph, r.end.atom,
                  CollapseBlanks(snippet).c_str());
    }
    pdf.doc->ReleasePage(page, 0);
  }
  if (std::fflush(stdout) != 0) return ReportEngineError("cannot write the matches of", path, 1);
  if (missing > 0) {
    std::fprintf(stderr, "sorvel-cli: %d pages of %s cannot be read\n", missing, path);
    return 1;
  }
  return 0;
}

}  // namespace

CommandFn FindPdfCommand(const char* name, const char* path) {
  CommandFn run = nullptr;
  if (std::strcmp(name, "info") == 0) run = RunPdfInfo;
  else if (std::strcmp(name, "pages") == 0) run = RunPdfPages;
  else if (std::strcmp(name, "render") == 0) run = RunPdfRender;
  else if (std::strcmp(name, "book-text") == 0) run = RunPdfBookText;
  else if (std::strcmp(name, "find") == 0) run = RunPdfFind;
  else if (std::strcmp(name, "page-text") == 0) run = RunPdfPageText;
  if (run == nullptr || DetectBookKind(path) != BookKind::kPdf) return nullptr;
  return run;
}

}  // namespace sorvel_cli
