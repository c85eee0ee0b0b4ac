#include "Engine/Epub/Book/Header/QVEChapter.h"

#include <algorithm>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEFlexPage.h"
#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace {

// Root block kind of a whole chapter.
constexpr int32_t kChapterRootKind = 11;

QV_BOX SwapAxes(const QV_BOX& b) { return QV_BOX(b.y0, b.x0, b.y1, b.x1); }

}  // namespace

QVEChapter::QVEChapter(int32_t index, QVEBaseBook* package, QVECSSStyleSheetCache* sheets,
                       IQVFontEngineLite* fontEngine, const QVELayoutValues* values,
                       std::function<bool()> stop)
    : index_(index),
      package_(package),
      sheets_(sheets),
      fontEngine_(fontEngine),
      values_(values),
      stop_(std::move(stop)) {
  if (!package_) return;
  const QVEOPFPackage* pkg = package_->GetPackage();
  paginator_.productBook = pkg && pkg->IsProductBook() ? 1 : 0;
  paginator_.formatVersion = package_->GetFormatVersion();
  int32_t direction = 0;
  package_->GetWritingMode(&writingMode_, &direction);
  paginator_.writingMode[0] = writingMode_;
  paginator_.writingMode[1] = direction;
  paginator_.displayOptions = package_->GetDisplayOptions();
  paginator_.resourceOpener = package_->GetResourceOpenFunction();
  auto sizes = package_->GetImageSizeFunction();
  paginator_.imageSizeQuery = [sizes](const UnicodeString& path, uint32_t* w, uint32_t* h) {
    int32_t iw = 0, ih = 0;
    if (!sizes || !w || !h || !sizes(path, &iw, &ih) || iw <= 0 || ih <= 0) return 0;
    *w = static_cast<uint32_t>(iw);
    *h = static_cast<uint32_t>(ih);
    return 1;
  };
  paginator_.fontEngine = fontEngine_;
}

QVEChapter::~QVEChapter() { ClearData(); }

int32_t QVEChapter::GetPageKind() const {
  const int32_t kind = package_ ? package_->GetChapterType(index_) : 1;
  // An unknown itemref property would leave the page empty.
  return kind == 0 ? 1 : kind;
}

void QVEChapter::CopyLayoutValues() {
  if (!values_) return;
  const QVELayoutValues& v = *values_;
  paginator_.layoutMode = v.typoMode;
  paginator_.bodyFontSize = v.bodyFontSize;
  paginator_.bodyFontFamilies = &v.bodyFonts;
  paginator_.lineGap = v.lineGap;
  paginator_.paraSpacing = v.paraSpacing;
  paginator_.tabStop = v.tabStop;
  paginator_.firstLineIndent = v.firstLineIndent;
  paginator_.useBookTextColor = v.useBookTextColor ? 1 : 0;
  if (!v.useBookTextColor) paginator_.textColor = v.textColor;
  paginator_.typesetOption = v.typesetOption;
  paginator_.pageBox = v.pageBox;
  paginator_.paddingBox = v.paddingBox;
}

QVEHTMLParseDriver* QVEChapter::BuildStructure(int32_t* code) {
  int32_t ignored = 0;
  if (!code) code = &ignored;
  *code = 4;
  if (!package_) return nullptr;
  const wchar_t* href = package_->GetChapterHref(index_);
  if (!href || !*href) {
    *code = 2042;
    return nullptr;
  }
  IQvStream* stream = nullptr;
  *code = package_->OpenChapterStream(index_, &stream);
  if (!stream) {
    if (*code == 0) *code = 1;
    return nullptr;
  }
  auto* driver = new QVEHTMLParseDriver(stream, UnicodeString(href), 0, 0x7FFFFFFF);
  driver->fontEngine = fontEngine_;
  driver->styleSheetCache = sheets_;
  driver->resolveHref = [](const UnicodeString& base, const UnicodeString& h, UnicodeString* out) {
    return QVEPathUtil::ResolveHref(base, h, out);
  };
  driver->openResource = package_->GetResourceOpenFunction();
  driver->hasResource = package_->GetHasResourceFunction();
  auto sizes = package_->GetImageSizeFunction();
  driver->getImageSize = [sizes](const UnicodeString& p, unsigned* w, unsigned* h) {
    int32_t iw = 0, ih = 0;
    if (!sizes || !w || !h || !sizes(p, &iw, &ih) || iw <= 0 || ih <= 0) return false;
    *w = static_cast<unsigned>(iw);
    *h = static_cast<unsigned>(ih);
    return true;
  };
  driver->productBook = paginator_.productBook;
  driver->formatVersion = static_cast<int32_t>(paginator_.formatVersion);
  QVEHTMLParseOptions o;
  o.chapterIndex = index_;
  o.pageKind = GetPageKind();
  o.inputEncoding = 7;
  o.fragmentMode = 0;
  o.productBook = paginator_.productBook;
  o.archiveKind = package_->GetArchiveKind();
  const QV_BOX& b = values_ ? values_->pageBox : QV_BOX();
  QVEUtil::FillMediaEnvironment(b, &o.media, values_ ? values_->bodyFontSize : 16.0);
  // A file that does not parse cleanly keeps what was read.
  driver->Parse(o);
  *code = 0;
  return driver;
}

QVEHTMLParseDriver* QVEChapter::GetStructure(int32_t* code) {
  if (code) *code = 0;
  if (QVEHTMLParseDriver* s = structure_.load(std::memory_order_acquire)) return s;
  std::lock_guard<std::mutex> lock(mutex_);
  if (QVEHTMLParseDriver* s = structure_.load(std::memory_order_relaxed)) return s;
  QVEHTMLParseDriver* built = BuildStructure(code);
  structure_.store(built, std::memory_order_release);
  return built;
}

const QVEHTMLStructureDoc* QVEChapter::GetStructureDoc() {
  QVEHTMLParseDriver* s = structure_.load(std::memory_order_acquire);
  return s ? s->structureDoc.get() : nullptr;
}

int32_t QVEChapter::Parse() {
  CopyLayoutValues();
  int32_t code = 0;
  QVEHTMLParseDriver* s = GetStructure(&code);
  if (!s) return code ? code : 2227;
  FreePages();
  if (!values_ || values_->typoMode != 0) return values_ && values_->typoMode == 1 ? 1 : 0;
  std::vector<QV_FLOWPOSITION> starts;
  std::vector<QVEResumePath> lists;
  const int32_t r = paginator_.PaginateChapter(GetPageKind(), s->structureDoc.get(), stop_,
                                               &starts, &lists, nullptr);
  if (r != 0) return r;
  return CreatePages(starts, lists.empty() ? nullptr : &lists);
}

int32_t QVEChapter::Paginate(std::vector<QV_FLOWPOSITION>* starts) {
  if (!starts) return 6;
  CopyLayoutValues();
  std::unique_ptr<QVEHTMLParseDriver> fresh;
  QVEHTMLParseDriver* s = structure_.load(std::memory_order_acquire);
  if (!s) {
    const int64_t size = package_ ? package_->GetChapterSize(index_, false) : -1;
    if (size > QVE_GetLargeChapterThreshold()) {
      s = GetStructure();
    } else {
      // Counting many small chapters keeps no structures.
      fresh.reset(BuildStructure());
      s = fresh.get();
    }
  }
  if (!s || !s->structureDoc) return 2227;
  if (!values_ || values_->typoMode != 0) return 1;
  std::vector<QVEResumePath> lists;
  return paginator_.PaginateChapter(GetPageKind(), s->structureDoc.get(), stop_, starts, &lists,
                                    nullptr);
}

int32_t QVEChapter::CreatePages(const std::vector<QV_FLOWPOSITION>& starts,
                                const std::vector<QVEResumePath>* lists) {
  if (starts.empty()) return 1;
  if (lists && lists->size() != starts.size()) return 1;
  const QVEHTMLStructureDoc* doc = GetStructureDoc();
  if (!doc) return 2228;
  QV_FLOWPOSITION last = doc->GetEndPosition();
  if (step_ && !step_->done)
    last = QV_FLOWPOSITION{index_, step_->resumeParagraph, step_->resumeAtom};
  QV_BOX pageBox = values_ ? values_->pageBox : QV_BOX();
  QV_BOX content = values_ ? values_->paddingBox : QV_BOX();
  paginator_.ComputeContentBox(doc->GetFirstNode(), &pageBox, &content);
  for (size_t i = 0; i < starts.size(); ++i) {
    const QV_FLOWPOSITION end = i + 1 < starts.size() ? starts[i + 1] : last;
    QVEPage* page = CreatePage(pageBox, content, starts[i], end);
    if (!page) return 8;
    if (lists) page->SetElementList((*lists)[i]);
  }
  return 0;
}

QVEPage* QVEChapter::CreatePage(const QV_BOX& pageBox, const QV_BOX& contentBox,
                                const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end) {
  if (begin.chapter != index_ || end.chapter != index_ || !(begin < end)) return nullptr;
  auto page = std::make_unique<QVEPage>(this, begin, end, pageBox.x0, pageBox.y0, pageBox.x1,
                                        pageBox.y1, contentBox.x0, contentBox.y0, contentBox.x1,
                                        contentBox.y1);
  pages_.push_back(std::move(page));
  return pages_.back().get();
}

void QVEChapter::FreePages() {
  for (auto& p : pages_) p->DetachOwner();
  pages_.clear();
  step_.reset();
}

void QVEChapter::ClearData() {
  FreePages();
  delete structure_.exchange(nullptr);
}

QVEPage* QVEChapter::GetPage(int64_t index) const {
  if (index < 0 || index >= GetPageCount()) return nullptr;
  return pages_[static_cast<size_t>(index)].get();
}

int64_t QVEChapter::GetPageIndexByPosition(const QV_FLOWPOSITION& p) const {
  if (pages_.empty()) return -1;
  if (p < pages_.front()->GetBeginPosition() || !(p < pages_.back()->GetEndPosition())) return -1;
  size_t lo = 0, hi = pages_.size();
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    if (p < pages_[mid]->GetBeginPosition())
      hi = mid;
    else
      lo = mid;
  }
  return static_cast<int64_t>(lo);
}

QVEResourceOpenFunction QVEChapter::GetResourceOpener() {
  return package_ ? package_->GetResourceOpenFunction() : QVEResourceOpenFunction();
}

QVEImageSizeFunction QVEChapter::EntrySizes() {
  auto query = paginator_.imageSizeQuery;
  return [query](const QVEHTMLImageItem* entry, uint32_t* w, uint32_t* h) {
    return entry && query && query(entry->sourcePath, w, h) == 1;
  };
}

QVEBlockEle* QVEChapter::CreateRootBlock() {
  const QVEHTMLStructureDoc* doc = GetStructureDoc();
  if (!doc) return nullptr;
  return new QVEBlockEle(kChapterRootKind, doc, GetResourceOpener(), EntrySizes(), fontEngine_,
                         static_cast<uint64_t>(writingMode_));
}

int32_t QVEChapter::LayoutPage(QVEPage* page) {
  if (!package_) return 4;
  if (!page) return 5;
  const QVEHTMLStructureDoc* doc = GetStructureDoc();
  if (!doc) return 2228;
  if (!page->GetRoot()) return 1;
  const int32_t kind = GetPageKind();
  const QV_FLOWPOSITION begin = page->GetBeginPosition(), end = page->GetEndPosition();
  if (kind != 1) {
    QV_FLOWPOSITION reached = end;
    const QV_BOX box = page->GetDocumentPageBox();
    int32_t r = 0;
    switch (kind) {
      case 3: r = paginator_.LayoutFitWindowPage(doc, begin, page->GetRoot(), &reached, box); break;
      case 5:
      case 6:
        r = paginator_.LayoutSpreadPage(kind, doc, begin, page->GetRoot(), &reached, box);
        break;
      case 2:
      case 4:
      case 7: r = paginator_.LayoutFullScreenPage(doc, begin, page->GetRoot(), &reached, box); break;
      default: return 0;
    }
    return r == 1 || r == 2 ? 0 : 2404;
  }
  if (values_ && values_->typoMode != 0) return 1;
  QV_BOX box = page->GetContentBox(true);
  QV_FLOWPOSITION limit = paginator_.PageLayoutLimit(doc, begin, end, box);
  ILigareFontEngine* engine =
      QVEFontEngine::AcquireTypographyEngine(0, static_cast<int32_t>(QVE_GetCssPixelDpi()));
  IHTMLBlockProcessor* processor = paginator_.CreateBlockProcessor(engine);
  if (!processor) {
    QVEFontEngine::ReleaseTypographyEngine(engine);
    return 8;
  }
  QV_BOX layoutPage = page->GetDocumentPageBox(), content = box;
  // A vertical-rl book is laid out on the page turned, as it was cut.
  if (writingMode_ == 1) {
    layoutPage = SwapAxes(layoutPage);
    content = SwapAxes(content);
  }
  QVEResumePath path = page->GetElementList();
  const int32_t r = paginator_.LayoutPage(processor, doc, page->GetRoot(), 255, begin, &limit,
                                          &path, layoutPage, content);
  QVEHTMLPaginator::DestroyBlockProcessor(processor);
  QVEFontEngine::ReleaseTypographyEngine(engine);
  page->SetLayoutResult(limit, paginator_.contentWidth, paginator_.contentHeight,
                        paginator_.trailingLineGap, paginator_.trailingParaSpacing);
  return r == 1 || r == 2 ? 0 : 2404;
}

int32_t QVEChapter::RenderFlowLayer(IQVOutputSystem* output, QvPaintContext ctx,
                                    const QVE_RENDER_OPTION*, int32_t, const QV_BOX& clip) {
  if (!output || !ctx) return 5;
  if (clip.x1 - clip.x0 == 0 && clip.y1 - clip.y0 == 0) return 5;
  // Paged chapters have no flow object.
  return 0;
}

int32_t QVEChapter::CreateNodePage(const wchar_t* id, int32_t kind, void** object) {
  if (!id || !*id) return 5;
  if (!object) return 6;
  *object = nullptr;
  const QVEHTMLStructureDoc* doc = GetStructureDoc();
  if (!doc || !fontEngine_ || !package_) return 4;
  const QVEHTMLStructureNode* node = doc->FindNodeById(UnicodeString(id));
  if (!node) return 1;
  const QVEImagePathSizeFunction sizes = paginator_.imageSizeQuery;
  if (kind == 0) {
    *object = static_cast<IQVESection*>(
        new (std::nothrow) QVESection(doc, node, GetResourceOpener(), sizes, fontEngine_));
  } else if (kind == 1) {
    QVEFlexPage* page = QVEFlexPage::Create(0, doc, GetResourceOpener(), sizes, fontEngine_);
    if (page && node->partner) page->ClipRangeToPage(node, node->position, node->partner->position);
    *object = static_cast<IQVEFlexPage*>(page);
  } else {
    return 0;
  }
  return *object ? 0 : 8;
}

void QVEChapter::ReleaseNodePage(int32_t kind, void* object) {
  if (kind == 0) delete static_cast<IQVESection*>(object);
  if (kind == 1) delete static_cast<IQVEFlexPage*>(object);
}
