#include "Engine/Txt/QVTBook.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Engine/Kernel/Text/Header/KernelEncoding.h"
#include "Engine/LayoutForge/Simple/Header/SimpleBlockProcessor.h"
#include "Engine/Txt/QVTFontEngine.h"
#include "Engine/Txt/QVTPage.h"

namespace {

constexpr double kTolerance = 0.01;

bool IsLineBreak(wchar_t c) { return c == L'\r' || c == L'\n'; }

bool IsBlank(wchar_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 0xA0 || (c >= 0x2000 && c <= 0x200D) ||
         c == 0x3000 || c == 0xFEFF;
}

struct Freer {
  void operator()(void* p) const { std::free(p); }
};

struct IterDeleter {
  void operator()(CharIter* it) const { delete it; }
};

}  // namespace

struct QVTBook::Request {
  uint32_t windowFirstByte = 0, windowFirstChar = 0, windowEndByte = 0, windowEndChar = 0;
  std::unique_ptr<wchar_t, Freer> text;
  uint32_t textLength = 0;
  uint32_t requestedChar = 0;
  int32_t direction = QVT_FORWARD;
  bool bleed = false;
  uint32_t layoutStartChar = 0;
  uint32_t layoutStartByte = 0;
  bool paragraphStart = false;
  int32_t chapter = 0;
  uint32_t chapterStart = 0, chapterEnd = 0, titleEnd = 0;
};

struct QVTBook::Layout {
  double transform[6] = {1, 0, 0, 1, 0, 0};
  uint32_t total = 0;
  std::vector<LG_SIMPLE_CHAR> items;
  std::vector<LG_SIMPLE_LINE> lines;
  bool title = false;
  double rulePosition = 0;
  double ruleWidth = 0;
};

QVTBook::QVTBook(const wchar_t* path, const wchar_t* workingDirectory)
    : path_(path != nullptr ? path : L""),
      workingDirectory_(workingDirectory != nullptr ? workingDirectory : L"") {
  file_.reset(CreateFileStreamW(path_.c_str()));
  Init();
}

QVTBook::QVTBook(IQvStream* stream) : file_(stream) { Init(); }

void QVTBook::Init() {
  source_ = std::make_unique<QVTTextSource>(file_.get(), 0);
  encoding_ = source_->GetEncoding();
}

QVTBook::~QVTBook() = default;

void QVTBook::SetBodyFontFamily(const wchar_t* family, int32_t charset) {
  context_.SetFontFamily(family, charset);
}

void QVTBook::SetTextColor(const QVARGB* color) {
  if (color != nullptr) context_.textColor = *color;
}

void QVTBook::SetTypesetOption(const QVE_TYPESET_OPTION* option) {
  if (option != nullptr) context_.typesetOption = *option;
}

void QVTBook::SetLayoutMode(int32_t mode) { context_.alignmentMode = mode >= 0 && mode <= 2 ? mode : 0; }

int32_t QVTBook::PrepareContent(int32_t blockSize) {
  if (source_->GetFileLength() >= kMaxFileLength) return QVT_NOT_PREPARED;
  if (!source_->BuildBlockIndex(blockSize)) return QVT_NOT_PREPARED;
  maxCharBytes_ = GetMaxCharBytes(encoding_);
  blockSize_ = blockSize;
  fileLength_ = source_->GetFileLength();
  totalChars_ = source_->GetBlockCount() > 0
                    ? source_->OffsetToCharIndex(static_cast<uint32_t>(fileLength_))
                    : 0;
  return QVT_OK;
}

int32_t QVTBook::GetBlockCount() { return source_->GetBlockCount(); }
uint32_t QVTBook::GetBlockOffset(int64_t block) { return source_->GetBlockOffset(block); }
int32_t QVTBook::FindBlock(uint32_t offset) { return source_->FindBlock(offset); }

uint32_t QVTBook::GetFileSize() {
  const int64_t n = source_->GetFileLength();
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

wchar_t* QVTBook::GetText(uint32_t first, uint32_t end) { return source_->ReadText(first, end, nullptr); }
void QVTBook::FreeText(wchar_t* text) { std::free(text); }
void QVTBook::DestroyPage(IQVTPage* page) { delete page; }

std::vector<uint32_t> QVTBook::ChapterStarts() {
  std::lock_guard<std::mutex> lock(pageMutex_);
  return chapterStarts_;
}

std::vector<uint32_t> QVTBook::TitleEnds() {
  std::lock_guard<std::mutex> lock(pageMutex_);
  return titleEnds_;
}

int32_t QVTBook::SetChapterOffsets(const uint32_t* offsets, int32_t count) {
  // Emptied and filled under the page mutex, so a page window never reads a
  // half-built table.
  std::lock_guard<std::mutex> lock(pageMutex_);
  chapterStarts_.clear();
  titleEnds_.clear();
  if (count <= 0) return QVT_OK;
  if (offsets == nullptr) return QVT_BAD_ARGUMENT;
  chapterStarts_.push_back(0);
  titleEnds_.push_back(0);
  const uint32_t length = GetFileSize();
  bool blankPreface = false;
  if (offsets[0] != 0) {
    std::unique_ptr<wchar_t, Freer> before(source_->ReadText(0, std::min(offsets[0], length), nullptr));
    if (before) {
      blankPreface = true;
      for (const wchar_t* p = before.get(); *p; ++p) {
        if (!IsBlank(*p)) {
          blankPreface = false;
          break;
        }
      }
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t offset = offsets[i];
    if (offset >= length) continue;
    const uint64_t span = static_cast<uint64_t>(maxCharBytes_) * 100;
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(offset + span, length));
    uint32_t decoded = 0;
    std::unique_ptr<wchar_t, Freer> text(source_->ReadText(offset, end, nullptr, &decoded));
    if (!text) continue;
    const uint32_t at = source_->OffsetToCharIndex(offset);
    const uint32_t start = i == 0 && blankPreface ? 0 : at;
    uint32_t k = 0;
    while (k < decoded && !IsLineBreak(text.get()[k])) ++k;
    if (k < decoded) {
      ++k;
      while (k < decoded && IsLineBreak(text.get()[k])) ++k;
    }
    chapterStarts_.push_back(start);
    titleEnds_.push_back(at + k);
  }
  chapterStarts_.push_back(totalChars_);
  titleEnds_.push_back(totalChars_);
  return QVT_OK;
}

int32_t QVTBook::SetUp(const QVT_PARSER_OPTION* option, uint32_t* estimate) {
  if (!file_) return QVT_NO_STREAM;
  if (!Prepared()) return QVT_NOT_PREPARED;
  if (option == nullptr) return QVT_BAD_ARGUMENT;
  const double size = context_.bodyFontSize;
  // The estimate divides by the size squared.
  if (!(size > 0) || !std::isfinite(size)) return QVT_BAD_ARGUMENT;
  context_.SetGeometry(option->pageBox, option->msType, option->dpi);
  const double w = std::fabs(option->pageBox.x1 - option->pageBox.x0);
  const double h = std::fabs(option->pageBox.y1 - option->pageBox.y0);
  double chars = std::floor(std::max(1.0, w * h / (size * size)) * 4);
  if (!std::isfinite(chars)) chars = static_cast<double>(totalChars_);
  chars = std::min(chars, static_cast<double>(std::max<uint32_t>(totalChars_, 1)));
  *estimate = static_cast<uint32_t>(chars);
  charsPerPage_.store(*estimate);
  return QVT_OK;
}

void QVTBook::FindChapter(uint32_t character, bool forward, bool anyEntry, Request* r) const {
  r->chapter = 0;
  r->chapterStart = 0;
  r->chapterEnd = totalChars_;
  r->titleEnd = 0;
  if (chapterStarts_.empty() || QVTFontEngine::UseBookStyle()) return;
  auto it = forward ? std::upper_bound(chapterStarts_.begin(), chapterStarts_.end(), character)
                    : std::lower_bound(chapterStarts_.begin(), chapterStarts_.end(), character);
  const size_t n = static_cast<size_t>(it - chapterStarts_.begin());
  if (n > 0 && (anyEntry || n < chapterStarts_.size()) && n < chapterStarts_.size()) {
    r->chapter = static_cast<int32_t>(n - 1);
    r->chapterStart = chapterStarts_[n - 1];
    r->chapterEnd = chapterStarts_[n];
    r->titleEnd = titleEnds_[n - 1];
  }
}

int32_t QVTBook::ReadPageWindow(const QVT_PARSER_OPTION* option, uint32_t offset, int32_t direction,
                                uint32_t estimate, Request* r) {
  const bool forward = direction == QVT_FORWARD;
  const bool sequential = direction < 0;  // the next-page offset
  r->direction = sequential ? QVT_FORWARD : direction;
  r->bleed = option->bleed;
  std::lock_guard<std::mutex> lock(pageMutex_);
  r->requestedChar = source_->OffsetToCharIndex(offset);
  const uint32_t req = r->requestedChar;
  FindChapter(req, forward || sequential, sequential, r);
  uint64_t first = r->chapterStart < req ? req - 1 : req;
  uint64_t end = first + estimate;
  if (option->bleed && direction != QVT_BACKWARD) end += estimate / 2;
  end = std::min<uint64_t>(end, r->chapterEnd);
  if (!forward && !sequential) {
    first = static_cast<uint64_t>(r->chapterStart) + estimate < req ? req - estimate : r->chapterStart;
  }
  end = std::max(end, first);
  r->windowFirstChar = static_cast<uint32_t>(first);
  r->windowEndChar = static_cast<uint32_t>(end);
  r->windowFirstByte = source_->CharIndexToOffset(r->windowFirstChar);
  r->windowEndByte = source_->CharIndexToOffset(r->windowEndChar);
  uint32_t length = 0;
  wchar_t* text = nullptr;
  if (sequential) {
    text = source_->GetTextWindow(r->windowFirstByte, r->windowEndByte, &length);
  } else if (r->windowFirstByte < r->windowEndByte) {
    text = source_->ReadText(r->windowFirstByte, r->windowEndByte, nullptr, &length);
  } else {
    text = static_cast<wchar_t*>(std::calloc(1, sizeof(wchar_t)));
  }
  if (text == nullptr) return QVT_FAIL;
  r->text.reset(text);
  r->textLength = length;
  const wchar_t* t = text;
  auto at = [&](uint64_t character) -> wchar_t {
    const uint64_t i = character - r->windowFirstChar;
    return character >= r->windowFirstChar && i < length ? t[i] : 0;
  };
  uint64_t start = req;
  if (forward || sequential) {
    r->paragraphStart = req == r->chapterStart || (req > 0 && IsLineBreak(at(req - 1)));
  } else {
    if (direction == QVT_BACKWARD) start = req > estimate ? std::max<uint64_t>(req - estimate, first) : first;
    r->paragraphStart = false;
    bool found = false;
    for (uint64_t k = start; k > first; --k) {
      if (IsLineBreak(at(k - 1))) {
        start = k;
        found = true;
        break;
      }
    }
    if (!found && first == r->chapterStart) {
      start = first;
      found = true;
    }
    r->paragraphStart = found;
  }
  start = std::min<uint64_t>(std::max<uint64_t>(start, first), first + length);
  r->layoutStartChar = static_cast<uint32_t>(start);
  r->layoutStartByte = source_->CharIndexToOffset(r->layoutStartChar);
  return QVT_OK;
}

namespace {

// Appends the processor's last layout to the result, y shifted by yOffset.
void CollectLines(ISimpleBlockProcessor* processor, double yOffset, bool countOnly,
                  QVTBook::Layout* layout) {
  ISimpleBlockLayoutEnumerator* e = processor->GetEnumerator();
  if (e == nullptr) return;
  e->GetTransform(layout->transform);
  const uint32_t previousTotal = layout->total;
  const int32_t previousItems = static_cast<int32_t>(layout->items.size());
  layout->total += static_cast<uint32_t>(std::max(0, e->GetCount()));
  if (countOnly) return;
  e->Reset();
  while (e->MoveNext()) {
    LG_SIMPLE_CHAR c{};
    e->GetCurrent(&c);
    c.originY += yOffset;
    c.boxY0 += yOffset;
    c.boxY1 += yOffset;
    layout->items.push_back(c);
  }
  e->Reset();
  if (!e->MoveNext()) return;
  do {
    LG_SIMPLE_LINE line{};
    line.firstChar = -1;
    e->FindByPosition(&line);
    if (line.firstChar < 0) continue;  // blank records before the first line
    line.baseline += yOffset;
    line.firstChar += static_cast<int32_t>(previousTotal);
    line.firstRecord += previousItems;
    layout->lines.push_back(line);
  } while (e->MoveToNextLine());
}

}  // namespace

int32_t QVTBook::LayoutLines(const Request& r, double width, double height, bool countOnly,
                             Layout* layout) {
  ISimpleBlockProcessor* processor = context_.AcquireBlockProcessor();
  if (processor == nullptr) return QVT_LAYOUT_FAILED;
  struct Releaser {
    QVTLayoutContext* context;
    ISimpleBlockProcessor* processor;
    ~Releaser() { context->ReleaseBlockProcessor(processor); }
  } releaser{&context_, processor};
  const int32_t flags = countOnly ? LG_LAYOUT_COUNT_ONLY : 0;
  const uint32_t offsetInWindow = r.layoutStartChar - r.windowFirstChar;
  const wchar_t* body = r.text.get() + std::min(offsetInWindow, r.textLength);
  const wchar_t* const textEnd = r.text.get() + r.textLength;
  bool paragraphStart = r.paragraphStart;
  double top = 0;
  if (r.chapter != 0 && r.layoutStartChar < r.titleEnd) {
    double gap = 0, space = 0;
    const QV_BOX box(0, 0, width, height);
    context_.ConfigureProcessor(processor, box, true, &gap, &space);
    const size_t n = std::min<size_t>(r.titleEnd - r.layoutStartChar, static_cast<size_t>(textEnd - body));
    std::wstring title(body, n);
    for (wchar_t& c : title) {
      if (!IsBlank(c)) break;
      if (IsLineBreak(c)) c = L' ';
    }
    const LG_TEXT_OPTIONS options{0, static_cast<uint8_t>(paragraphStart ? 1 : 0), 1};
    const int32_t rc = processor->LayoutText(title.c_str(), &options, flags);
    if (rc != LG_LAYOUT_DONE && rc != LG_LAYOUT_BOX_FULL) return QVT_LAYOUT_FAILED;
    CollectLines(processor, 0, countOnly, layout);
    const double used = processor->GetLayoutHeight();
    layout->title = true;
    layout->rulePosition = used + gap + 1.5;
    layout->ruleWidth = 3;
    top = used + gap + 3 + space;
    paragraphStart = true;
    body += n;
    if (rc == LG_LAYOUT_BOX_FULL) return QVT_OK;
  }
  if (body < textEnd && *body != 0) {
    const QV_BOX box(0, top, width, height);
    context_.ConfigureProcessor(processor, box, false, nullptr, nullptr);
    const LG_TEXT_OPTIONS options{0, static_cast<uint8_t>(paragraphStart ? 1 : 0), 1};
    const int32_t rc = processor->LayoutText(body, &options, flags);
    if (rc != LG_LAYOUT_DONE && rc != LG_LAYOUT_BOX_FULL) return QVT_LAYOUT_FAILED;
    CollectLines(processor, top, countOnly, layout);
  }
  return QVT_OK;
}

int32_t QVTBook::BuildPage(const QVT_PARSER_OPTION* option, const Request& r, const Layout& layout,
                           std::unique_ptr<QVTPage>* out) {
  const bool forward = r.direction == QVT_FORWARD;
  const QV_BOX& pb = option->pageBox;
  const double pageHeight = std::fabs(pb.y1 - pb.y0);
  const double x0 = std::min(pb.x0, pb.x1), x1 = std::max(pb.x0, pb.x1);
  const double y0 = std::min(pb.y0, pb.y1);
  auto page = std::make_unique<QVTPage>(source_.get(), &context_);
  if (layout.total == 0 || layout.items.empty() || layout.lines.empty()) {
    if (!forward || static_cast<int64_t>(r.layoutStartByte) >= fileLength_) return QVT_BAD_ARGUMENT;
    page->beginOffset_ = r.layoutStartByte;
    page->beginChar_ = r.layoutStartChar;
    page->byteLength_ = static_cast<uint32_t>(fileLength_ - r.layoutStartByte);
    page->charCount_ = totalChars_ > r.layoutStartChar ? totalChars_ - r.layoutStartChar : 0;
    *out = std::move(page);
    return QVT_OK;
  }
  const std::vector<LG_SIMPLE_LINE>& lines = layout.lines;
  const size_t count = lines.size();
  auto lineTop = [&](size_t i) { return lines[i].baseline - lines[i].ascent; };
  auto lineBottom = [&](size_t i) { return lines[i].baseline - lines[i].descent; };
  auto lineStart = [&](size_t i) {
    return static_cast<uint64_t>(r.layoutStartChar) + static_cast<uint64_t>(std::max(0, lines[i].firstChar));
  };
  size_t firstLine = 0, lastLine = 0;
  if (forward) {
    for (size_t i = 0; i < count; ++i) {
      if (lineStart(i) <= r.requestedChar) firstLine = i;
    }
    lastLine = firstLine;
    while (lastLine + 1 < count && lineBottom(lastLine + 1) <= lineTop(firstLine) + pageHeight + kTolerance) {
      ++lastLine;
    }
  } else {
    size_t endLine = count - 1;
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
      if (lineStart(i) < r.requestedChar) {
        endLine = i;
        any = true;
      }
    }
    if (!any && r.requestedChar <= r.layoutStartChar) return QVT_BAD_ARGUMENT;
    firstLine = endLine;
    while (firstLine > 0 && lineTop(firstLine - 1) >= lineBottom(endLine) - pageHeight - kTolerance) {
      --firstLine;
    }
    if (option->bleed && firstLine > 0) --firstLine;
    // A page asked to end at an offset ends there.
    lastLine = endLine;
  }
  if (option->bleed && lastLine + 1 < count) ++lastLine;
  const double contentBottom =
      option->bleed && lastLine + 1 < count ? lineTop(lastLine + 1) : lineBottom(lastLine);
  const double firstTop = lineTop(firstLine);
  if (layout.title && layout.rulePosition > firstTop && layout.rulePosition < contentBottom) {
    const double y = y0 + layout.rulePosition - firstTop;
    page->SetUnderline(QV_POS{x0, y}, QV_POS{x1, y}, layout.ruleWidth);
  }
  page->contentHeight_ =
      !option->bleed && lastLine > firstLine ? pageHeight : contentBottom - firstTop;

  // Items of the kept lines; blank records laid before the first line belong
  // to the first page that holds it.
  const size_t itemCount = layout.items.size();
  const size_t firstItem =
      firstLine == 0 ? 0 : std::min<size_t>(static_cast<size_t>(std::max(0, lines[firstLine].firstRecord)), itemCount);
  const size_t endItem =
      lastLine + 1 < count
          ? std::min<size_t>(static_cast<size_t>(std::max(0, lines[lastLine + 1].firstRecord)), itemCount)
          : itemCount;
  uint32_t charsBefore = 0;
  for (size_t i = 0; i < firstItem; ++i) {
    if (!layout.items[i].inserted) ++charsBefore;
  }
  const uint32_t layoutEndByte = std::max(r.windowEndByte, r.layoutStartByte);
  std::unique_ptr<uint8_t, Freer> bytes(source_->ReadBytes(r.layoutStartByte, layoutEndByte));
  const uint32_t byteCount = bytes ? layoutEndByte - r.layoutStartByte : 0;
  static const uint8_t kEmpty[1] = {0};
  const int32_t code = encoding_ == KE_SYSTEM ? KE_UTF8 : encoding_;
  std::unique_ptr<CharIter, IterDeleter> iter(
      CreateCharIter(bytes ? bytes.get() : kEmpty, byteCount, code));
  if (!iter) return QVT_FAIL;
  const uint8_t* base = bytes ? bytes.get() : kEmpty;
  auto position = [&]() {
    return r.layoutStartByte + static_cast<uint32_t>(iter->Position() - base);
  };
  iter->Next(charsBefore, nullptr);
  const uint32_t beginChar = r.layoutStartChar + charsBefore;
  const uint32_t beginByte = beginChar == 0 ? 0 : position();
  const double dy = y0 - firstTop;
  uint32_t chars = 0;
  page->chars_.reserve(endItem - firstItem + 1);
  for (size_t i = firstItem; i < endItem; ++i) {
    QVTPageChar pc{position(), layout.items[i]};
    pc.item.originX += x0;
    pc.item.boxX0 += x0;
    pc.item.boxX1 += x0;
    pc.item.originY += dy;
    pc.item.boxY0 += dy;
    pc.item.boxY1 += dy;
    page->chars_.push_back(pc);
    if (!layout.items[i].inserted) {
      iter->Next(1, nullptr);
      ++chars;
    }
  }
  QVTPageChar end{position(), {}};
  if (!page->chars_.empty()) {
    const LG_SIMPLE_CHAR& last = page->chars_.back().item;
    end.item.size = last.size;
    end.item.originX = last.originX;
    end.item.originY = last.originY;
    end.item.fontSlot = last.fontSlot;
    end.item.rotated = last.rotated;
    end.item.boxX0 = last.boxX1;
    end.item.boxX1 = last.boxX1 + 1;
    end.item.boxY0 = last.boxY0;
    end.item.boxY1 = last.boxY1;
  }
  page->chars_.push_back(end);
  page->beginChar_ = beginChar;
  page->beginOffset_ = beginByte;
  page->byteLength_ = end.offset - beginByte;
  page->charCount_ = chars;
  std::copy(layout.transform, layout.transform + 6, page->transform_);
  *out = std::move(page);
  return QVT_OK;
}

int32_t QVTBook::MakePage(const QVT_PARSER_OPTION* option, uint32_t offset, int32_t direction,
                          IQVTPage** out) {
  uint32_t estimate = 0;
  int32_t rc = SetUp(option, &estimate);
  if (rc != QVT_OK) return rc;
  Request r;
  rc = ReadPageWindow(option, offset, direction, estimate, &r);
  if (rc != QVT_OK) return rc;
  const double width = std::fabs(option->pageBox.x1 - option->pageBox.x0);
  double height = std::fabs(option->pageBox.y1 - option->pageBox.y0);
  if (direction != QVT_FORWARD) height *= std::max<uint32_t>(r.textLength, 1);
  if (option->bleed) height *= 1.5;
  Layout layout;
  rc = LayoutLines(r, width, height, false, &layout);
  if (rc != QVT_OK) return rc;
  std::unique_ptr<QVTPage> page;
  rc = BuildPage(option, r, layout, &page);
  if (rc != QVT_OK) return rc;
  *out = page.release();
  return QVT_OK;
}

int32_t QVTBook::CreatePage(const QVT_PARSER_OPTION* option, uint32_t offset, int32_t direction,
                            IQVTPage** out) {
  if (out == nullptr) return QVT_BAD_ARGUMENT;
  *out = nullptr;
  if (direction < 0) direction = QVT_BACKWARD;
  return MakePage(option, offset, direction, out);
}

int32_t QVTBook::CreatePageForRange(const QVT_PARSER_OPTION* option, uint32_t first, uint32_t end,
                                    IQVTPage** out) {
  if (out == nullptr) return QVT_BAD_ARGUMENT;
  *out = nullptr;
  (void)end;  // the range end limits nothing
  return MakePage(option, first, QVT_FORWARD, out);
}

int32_t QVTBook::GetNextPageOffset(const QVT_PARSER_OPTION* option, uint32_t offset, uint32_t* next) {
  if (next == nullptr || static_cast<int64_t>(offset) >= fileLength_) return QVT_BAD_ARGUMENT;
  uint32_t estimate = 0;
  int32_t rc = SetUp(option, &estimate);
  if (rc != QVT_OK) return rc;
  Request r;
  rc = ReadPageWindow(option, offset, -1, estimate, &r);
  if (rc != QVT_OK) return QVT_FAIL;
  const double width = std::fabs(option->pageBox.x1 - option->pageBox.x0);
  double height = std::fabs(option->pageBox.y1 - option->pageBox.y0);
  if (option->bleed) height *= 1.5;
  Layout layout;
  // Without bleed only the character total is read: count-only layout.
  rc = LayoutLines(r, width, height, !option->bleed, &layout);
  if (rc != QVT_OK) return rc;
  uint32_t result = 0;
  if (layout.total == 0) {
    if (static_cast<int64_t>(r.layoutStartByte) >= fileLength_) return QVT_BAD_ARGUMENT;
    result = static_cast<uint32_t>(fileLength_);
  } else if (option->bleed) {
    std::unique_ptr<QVTPage> page;
    rc = BuildPage(option, r, layout, &page);
    if (rc != QVT_OK) return rc;
    result = page->GetBeginOffset() + page->GetByteLength();
  } else {
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(r.layoutStartChar) + layout.total, totalChars_);
    result = source_->CharIndexToOffset(static_cast<uint32_t>(n));
  }
  *next = result;
  return result <= offset ? QVT_FAIL : QVT_OK;
}
