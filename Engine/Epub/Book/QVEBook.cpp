#include "Engine/Epub/Book/Header/QVEBook.h"

#include <algorithm>
#include <climits>
#include <new>

#include "Engine/Epub/Base/Header/QVEResult.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Book/Header/QVEXHTMLNavDocument.h"
#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Base/Header/QVEFontEngine.h"

QVEBook::QVEBook(const wchar_t* workingDirectory)
    : workingDirectory_(workingDirectory ? workingDirectory : L"") {
  ResetLayoutDefaults();
}

QVEBook::QVEBook(const wchar_t* path, int32_t archiveKind, const wchar_t* workingDirectory,
                 int32_t serialFlag, const QVE_FICTION_TOCINFO* toc, const char* tocText,
                 const QVE_FICTION_EXTINFO* ext)
    : QVEBook(workingDirectory) {
  baseBook_.reset(new (std::nothrow) QVEBaseBook());
  if (!baseBook_) return;
  baseBook_->SetNavDocumentFactory(QVEXHTMLNavDocument::Factory());
  baseBook_->OpenFiction(path, archiveKind, serialFlag, toc, tocText, ext);
}

QVEBook::~QVEBook() {
  FreeAllComicFrames();
  if (chapters_) {
    std::lock_guard<std::mutex> lock(chapterMutex_);
    for (auto& slot : *chapters_) delete slot.exchange(nullptr);
  }
}

void QVEBook::ResetLayoutDefaults() {
  layout_.bodyFontSize = QVE_GetDefaultFontSize();
  layout_.firstLineIndent = QVE_GetDefaultFirstLineIndent();
  layout_.lineGap = QVE_GetDefaultLineGap();
  layout_.paraSpacing = QVE_GetDefaultParaSpacing();
  layout_.tabStop = QVE_GetDefaultTabStop();
  layout_.useBookTextColor = true;
}

int32_t QVEBook::Open(const wchar_t* path, int32_t archiveKind) {
  if (!path || !*path) return QVE_BAD_ARGUMENT;
  ResetLayoutDefaults();
  if (baseBook_ && baseBook_->IsOpened()) return QVE_OK;
  auto base = std::unique_ptr<QVEBaseBook>(new (std::nothrow) QVEBaseBook());
  if (!base) return QVE_NO_MEMORY;
  base->SetNavDocumentFactory(QVEXHTMLNavDocument::Factory());
  const int32_t rc = base->Open(path, archiveKind, 0);
  if (rc != QVE_OK) return rc;
  baseBook_ = std::move(base);
  return QVE_OK;
}

const wchar_t* QVEBook::GetChapterID(int32_t chapter) {
  return baseBook_ ? baseBook_->GetChapterID(chapter) : nullptr;
}

const wchar_t* QVEBook::GetChapterHref(int32_t chapter) {
  return baseBook_ ? baseBook_->GetChapterHref(chapter) : nullptr;
}

const QVE_BOOKINFO* QVEBook::GetBookInfo() {
  return baseBook_ ? baseBook_->GetBookInfo() : nullptr;
}

int32_t QVEBook::GetChapterCount() { return baseBook_ ? baseBook_->GetChapterCount() : 0; }

int32_t QVEBook::GetChapterType(int32_t chapter) {
  return baseBook_ ? baseBook_->GetChapterType(chapter) : 0;
}

IQVETocPoint* QVEBook::GetTocRoot() {
  // The navigation file is parsed with the book's sheets and font engine,
  // so its style sheets are shared with the chapters.
  return baseBook_ && baseBook_->IsOpened() ? baseBook_->GetTocRoot(&sheets_, fontEngine_.get())
                                            : nullptr;
}

int32_t QVEBook::PrepareParseContent(IQVEResourceProviderFactory* provider) {
  if (!baseBook_) return 2201;
  int32_t rc = baseBook_->Prepare();
  if (rc != QVE_OK) return rc;
  if (provider) {
    rc = baseBook_->SetResourceProvider(provider);
    if (rc != QVE_OK) return rc;
  }
  // Sized once: a second call must not append another table that the
  // chapter lookups would never reach.
  if (!chapters_) {
    const int32_t n = std::max(0, baseBook_->GetChapterCount());
    chapters_.reset(new (std::nothrow) std::vector<std::atomic<QVEChapter*>>(n));
    if (!chapters_) return QVE_NO_MEMORY;
  }
  if (!framesSized_) {
    frames_.resize(static_cast<size_t>(std::max(0, GetComicFrameCount())));
    framesSized_ = true;
  }
  // One font engine for all chapters, kept across calls.
  if (!fontEngine_) {
    fontEngine_.reset(CreateFontEngineLite(QVEFontEngine::Get()));
    if (!fontEngine_) return 2040;
    fontEngine_->Initialize();
  }
  sheets_.SetOpenResource(baseBook_->GetResourceOpenFunction());
  sheets_.SetResolveHref([](const UnicodeString& base, const UnicodeString& href,
                            UnicodeString* out) { return QVEPathUtil::ResolveHref(base, href, out); });
  return QVE_OK;
}

QVEChapter* QVEBook::GetChapter(int32_t chapter) {
  if (chapter < 0 || !baseBook_ || !chapters_ ||
      static_cast<size_t>(chapter) >= chapters_->size())
    return nullptr;
  std::atomic<QVEChapter*>& slot = (*chapters_)[static_cast<size_t>(chapter)];
  if (QVEChapter* c = slot.load(std::memory_order_acquire)) return c;
  std::lock_guard<std::mutex> lock(chapterMutex_);
  if (QVEChapter* c = slot.load(std::memory_order_relaxed)) return c;
  QVEChapter* made = new (std::nothrow) QVEChapter(chapter, baseBook_.get(), &sheets_,
                                                   fontEngine_.get(), &layout_,
                                                   [this] { return ShouldStopParsing(); });
  if (made) made->SetPreBlockWidthCache(&preBlockSlot_);
  slot.store(made, std::memory_order_release);
  return made;
}

int32_t QVEBook::StoreRequest(const QVE_PARSER_OPTION& option) {
  if (option.typoMode == 0 && option.pointWrap != 0) return QVE_BAD_ARGUMENT;
  stop_.store(false, std::memory_order_relaxed);
  layout_.pageBox = option.pageBox;
  layout_.paddingBox = option.paddingBox;
  layout_.typoMode = option.typoMode;
  layout_.pointWrap = option.pointWrap;
  return QVE_OK;
}

int32_t QVEBook::ParseChapter(const QVE_PARSER_OPTION* option) {
  if (!baseBook_) return 4;
  if (!option) return QVE_BAD_ARGUMENT;
  const int32_t rc = StoreRequest(*option);
  if (rc != QVE_OK) return rc;
  if (option->chapter < 0 || option->chapter > INT32_MAX) return 3001;
  QVEChapter* c = GetChapter(static_cast<int32_t>(option->chapter));
  if (!c) return 3001;
  if (c->HasComicsFrames()) {
    FreeChapterComicFrames(c->GetIndex());
    c->BuildComicsFrames(&frames_);
  }
  return c->Parse(option->keepElements != 0);
}

int32_t QVEBook::GetPageStartPositions(const QVE_PARSER_OPTION* option, uint64_t* count,
                                       QV_FLOWPOSITION** positions) {
  if (!baseBook_) return 4;
  if (!option) return QVE_BAD_ARGUMENT;
  if (option->typoMode == 0 && option->pointWrap != 0) return QVE_BAD_ARGUMENT;
  if (!count) return 6;
  *count = 0;
  if (positions) *positions = nullptr;
  StoreRequest(*option);
  QVEChapter* c = option->chapter < 0 || option->chapter > INT32_MAX
                      ? nullptr
                      : GetChapter(static_cast<int32_t>(option->chapter));
  if (!c) return 3001;
  std::vector<QV_FLOWPOSITION> starts;
  const int32_t rc = c->Paginate(&starts);
  *count = starts.size();
  if (positions && !starts.empty()) {
    *positions = new (std::nothrow) QV_FLOWPOSITION[starts.size()];
    if (!*positions) return QVE_NO_MEMORY;
    std::copy(starts.begin(), starts.end(), *positions);
  }
  return rc;
}

IQVEPage* QVEBook::GetPage(int64_t chapter, int64_t index) {
  if (chapter < 0 || chapter > INT32_MAX) return nullptr;
  QVEChapter* c = GetChapter(static_cast<int32_t>(chapter));
  return c ? c->GetPage(index) : nullptr;
}

IQVEPage* QVEBook::GetPageByBookIndex(int64_t index) {
  if (index < 0 || !chapters_) return nullptr;
  for (auto& slot : *chapters_) {
    QVEChapter* c = slot.load(std::memory_order_acquire);
    if (!c) continue;
    if (index < c->GetPageCount()) return c->GetPage(index);
    index -= c->GetPageCount();
  }
  return nullptr;
}

int64_t QVEBook::GetParsedPageCount() {
  int64_t n = 0;
  if (!chapters_) return 0;
  for (auto& slot : *chapters_)
    if (QVEChapter* c = slot.load(std::memory_order_acquire)) n += c->GetPageCount();
  return n;
}

int64_t QVEBook::GetPageCountOfChapter(int64_t chapter) {
  if (!chapters_ || chapter < 0 || static_cast<uint64_t>(chapter) >= chapters_->size()) return 0;
  QVEChapter* c = (*chapters_)[static_cast<size_t>(chapter)].load(std::memory_order_acquire);
  return c ? c->GetPageCount() : 0;
}

int64_t QVEBook::GetPageIndexByPosition(const QV_FLOWPOSITION* position) {
  if (!position) return -1;
  QVEChapter* c = GetChapter(position->chapter);
  return c ? c->GetPageIndexByPosition(*position) : -1;
}

IQVEPage* QVEBook::GetPageAtPosition(const QV_FLOWPOSITION* position) {
  const int64_t i = GetPageIndexByPosition(position);
  return i < 0 ? nullptr : GetPage(position->chapter, i);
}

void QVEBook::FreeChapterPages(int64_t chapter) {
  if (chapter < 0 || chapter > INT32_MAX) return;
  if (QVEChapter* c = GetChapter(static_cast<int32_t>(chapter))) c->FreePages();
}

void QVEBook::FreeAllChapterPages() {
  if (!chapters_) return;
  for (size_t i = 0; i < chapters_->size(); ++i)
    if (QVEChapter* c = GetChapter(static_cast<int32_t>(i))) c->FreePages();
}

void QVEBook::SetBodyFontFamily(uint32_t charset, const wchar_t* family) {
  if (!family || !*family)
    layout_.bodyFonts.erase(charset);
  else
    layout_.bodyFonts[charset] = family;
}

// --- Step pagination, flows and comics frames ---

int32_t QVEBook::ParseChapterIncrementally(const QVE_INCREMENTAL_PARSE_OPTION* option,
                                           QVE_INCREMENTAL_PARSE_RESULT* result) {
  if (!baseBook_) return 4;
  if (!option) return QVE_BAD_ARGUMENT;
  if (option->chapter < 0 || option->chapter >= GetChapterCount()) return QVE_BAD_ARGUMENT;
  stop_.store(false, std::memory_order_relaxed);
  layout_.pageBox = option->pageBox;
  layout_.paddingBox = option->paddingBox;
  // Steps are always paged.
  layout_.typoMode = 0;
  layout_.pointWrap = 0;
  const int32_t chapter = static_cast<int32_t>(option->chapter);
  if (IsComicChapter(chapter)) return 1;
  QVEChapter* c = GetChapter(chapter);
  if (!c) return 3001;
  return c->PaginateStep(option->step, result, option->keepElements != 0);
}

double QVEBook::GetChapterScrollHeight(int64_t chapter) {
  if (layout_.typoMode != 1 || chapter < 0 || chapter >= GetChapterCount()) return 0;
  QVEChapter* c = GetChapter(static_cast<int32_t>(chapter));
  return c ? c->GetFlowHeight() : 0;
}

IQVEPage* QVEBook::GetPageAtScrollOffset(int32_t chapter, double offset) {
  if (layout_.typoMode != 1 || layout_.pointWrap != 1) return nullptr;
  QVEChapter* c = GetChapter(chapter);
  return c ? c->GetPageAtScrollOffset(offset) : nullptr;
}

int32_t QVEBook::GetComicFrameCount() {
  const auto* thread = baseBook_ && baseBook_->IsOpened() ? baseBook_->GetComicsFrames() : nullptr;
  return thread ? static_cast<int32_t>(std::min<size_t>(thread->size(), INT32_MAX)) : 0;
}

IQVEComicsFrame* QVEBook::GetComicFrame(int64_t index) {
  if (index < 0 || index >= GetComicFrameCount() || static_cast<uint64_t>(index) >= frames_.size())
    return nullptr;
  return frames_[static_cast<size_t>(index)].get();
}

bool QVEBook::IsComicChapter(int32_t chapter) {
  QVEChapter* c = GetChapter(chapter);
  return c && c->HasComicsFrames();
}

int32_t QVEBook::GetComicFrameChapterIndex(int64_t frame) {
  if (frame < 0 || frame >= GetComicFrameCount()) return -1;
  return (*baseBook_->GetComicsFrames())[static_cast<size_t>(frame)].spineIndex;
}

void QVEBook::FreeAllComicFrames() {
  for (auto& f : frames_) f.reset();
}

void QVEBook::FreeChapterComicFrames(int32_t chapter) {
  if (!baseBook_ || !baseBook_->IsOpened()) return;
  const std::vector<int32_t>* indexes = baseBook_->GetChapterComicsFrames(chapter);
  if (!indexes) return;
  for (int32_t f : *indexes)
    if (f >= 0 && static_cast<size_t>(f) < frames_.size()) frames_[static_cast<size_t>(f)].reset();
}
