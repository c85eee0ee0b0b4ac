#include "Engine/Epub/Book/Header/QVEChapter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEFixedLayout.h"
#include "Engine/Epub/Book/Header/QVEFlexPage.h"
#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace {

// Root block kind of a whole chapter.
constexpr int32_t kChapterRootKind = 11;

// Depth a fixed page is laid out in, so that all its content is placed.
constexpr double kFixedPageDepth = 1 << 22;

// Set on a flow object as a page sets it on its own root.
constexpr int32_t kPageRootCode = 38;

QV_BOX SwapAxes(const QV_BOX& b) { return QV_BOX(b.y0, b.x0, b.y1, b.x1); }

bool KeepsLines(const QVEPageElement* e) {
  if (!e || !e->IsContainer()) return false;
  for (auto* x = static_cast<const QVEPageXElement*>(e); x; x = x->GetParent())
    if (x->GetKeepLines()) return true;
  return false;
}

// Each page starts at its first line, the first at the chapter's start; a
// page whose start would not advance joins the one before, so the starts
// strictly increase and the pages tile the chapter.
std::vector<QVEFlowPageCut> TileCuts(std::vector<QVEFlowPageCut> cuts,
                                     const std::vector<QVEPageLineRecord>& lines,
                                     const QV_FLOWPOSITION& first, const QV_FLOWPOSITION& last,
                                     std::vector<QV_FLOWPOSITION>* starts) {
  std::vector<QVEFlowPageCut> kept;
  starts->clear();
  for (const QVEFlowPageCut& c : cuts) {
    const QV_FLOWPOSITION at = kept.empty() ? first : lines[c.firstLine].begin;
    if (!kept.empty() && !(starts->back() < at && at < last)) {
      kept.back().lastLine = c.lastLine;
      kept.back().bottom = std::max(kept.back().bottom, c.bottom);
      continue;
    }
    kept.push_back(c);
    starts->push_back(at);
  }
  return kept;
}


}  // namespace

namespace {

// Lends the chapter's column plans to the paginator for one call; runs
// over a structure that is not kept measure their tables on their own.
class TablePlans {
 public:
  TablePlans(QVEHTMLPaginator* paginator, QVETableWidthCache* plans) : paginator_(paginator) {
    paginator_->tableWidthCache = plans;
  }
  ~TablePlans() { paginator_->tableWidthCache = nullptr; }
  TablePlans(const TablePlans&) = delete;
  TablePlans& operator=(const TablePlans&) = delete;

 private:
  QVEHTMLPaginator* paginator_;
};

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

bool QVEChapter::IsPicturePage() const {
  const QVEOPFPackage* pkg = package_ ? package_->GetPackage() : nullptr;
  const QVEOPFSpineItem* item = pkg ? pkg->GetSpineEntry(index_) : nullptr;
  return item && item->mediaType != QVE_MEDIA_XHTML && item->mediaType != QVE_MEDIA_DTBOOK;
}

void QVEChapter::ResolveFixedLayout() {
  if (fixedResolved_) return;
  fixedResolved_ = true;
  const QVEOPFPackage* pkg = package_ ? package_->GetPackage() : nullptr;
  const QVEOPFSpineItem* item = pkg ? pkg->GetSpineEntry(index_) : nullptr;
  // Pictures are fitted by the fixed-page layout; the product's own page
  // kinds keep theirs.
  if (!item || item->layout != QVE_LAYOUT_PRE_PAGINATED || IsPicturePage() || GetPageKind() != 1)
    return;
  fixed_ = true;
  // Without a viewport the page is laid out at the reader's page size.
  const QV_BOX page = values_ ? values_->pageBox : QV_BOX();
  viewportWidth_ = std::fabs(page.x1 - page.x0);
  viewportHeight_ = std::fabs(page.y1 - page.y0);
  IQvStream* raw = nullptr;
  if (package_->OpenChapterStream(index_, &raw) == 0 && raw) {
    std::unique_ptr<IQvStream> stream(raw);
    if (stream->GetState() != QV_STATE_READY || stream->Open(QV_STATE_READ) == QV_STREAM_OK) {
      std::string head(QVEFixedLayout::kMaxViewportScan, '\0');
      int64_t got = 0, n = 0;
      while (got < static_cast<int64_t>(head.size()) &&
             stream->Read(head.data() + got, static_cast<int64_t>(head.size()) - got, &n) ==
                 QV_STREAM_OK &&
             n > 0)
        got += n;
      head.resize(static_cast<size_t>(got));
      double w = 0, h = 0;
      if (QVEFixedLayout::ReadViewport(head, &w, &h)) {
        viewportWidth_ = w;
        viewportHeight_ = h;
      }
    }
  }
  // A page drawn as its author placed it: the progression's writing mode
  // is for reflowed text.
  writingMode_ = 0;
  paginator_.writingMode[0] = 0;
}

int32_t QVEChapter::GetPageKind() const {
  if (IsPicturePage()) return QVE_PAGE_FITWINDOW;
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
  paginator_.reachHint = &v.pageReach;
  ResolveFixedLayout();
  if (fixed_) paginator_.pageBox = paginator_.paddingBox = ViewportBox();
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
  ResolveFixedLayout();
  IQvStream* stream = nullptr;
  if (IsPicturePage()) {
    // The picture stands in a document of its own.
    const std::string page = QVEFixedLayout::PicturePage(UnicodeString(href));
    stream = CreateAutoMemStream();
    if (!stream || stream->Open(QV_STATE_WRITE) != QV_STREAM_OK ||
        stream->Write(page.data(), static_cast<int64_t>(page.size())) != QV_STREAM_OK ||
        stream->Close() != QV_STREAM_OK) {
      delete stream;
      *code = 8;
      return nullptr;
    }
  } else {
    *code = package_->OpenChapterStream(index_, &stream);
  }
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
  const QV_BOX b = fixed_ ? ViewportBox() : values_ ? values_->pageBox : QV_BOX();
  QVEUtil::FillMediaEnvironment(b, &o.media, values_ ? values_->bodyFontSize : 16.0);
  // A file that does not parse cleanly keeps what was read.
  driver->Parse(o);
  *code = 0;
  // A book whose package says nothing of its writing lays a chapter out
  // vertically when its CSS writing-mode (on html or body) says vertical-rl.
  if (writingMode_ == 0 && driver->structureDoc) {
    const QVEHTMLStructureNode* body = driver->structureDoc->GetFirstNode();
    if (body && body->style && body->style->writingMode == 1) {
      writingMode_ = 1;
      paginator_.writingMode[0] = 1;
    }
  }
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

int32_t QVEChapter::Parse(bool keepElements) {
  CopyLayoutValues();
  int32_t code = 0;
  QVEHTMLParseDriver* s = GetStructure(&code);
  if (!s) return code ? code : 2227;
  FreePages();
  if (!values_) return 0;
  if (values_->typoMode == 1) {
    flow_.reset(CreateRootBlock());
    if (!flow_) return 8;
    const int32_t r = paginator_.LayoutSinglePage(GetPageKind(), s->structureDoc.get(), flow_.get());
    if (r != 0) {
      flow_.reset();
      return r;
    }
    return PaginateFlow(paginator_.contentHeight);
  }
  if (values_->typoMode != 0) return 0;
  std::vector<QV_FLOWPOSITION> starts;
  std::vector<QVEResumePath> lists;
  const TablePlans plans(&paginator_, &tables_);
  std::vector<KeptPage> kept;
  QVEPageKeeper keeper;
  if (keepElements) StartKeeping(s->structureDoc.get(), &keeper, &kept);
  const int32_t r = paginator_.PaginateChapter(GetPageKind(), s->structureDoc.get(), stop_,
                                               &starts, &lists, nullptr);
  paginator_.pageKeeper = nullptr;
  if (r != 0) return r;
  if (fixed_) OnePage(&starts, &lists);
  const int32_t created = CreatePages(starts, lists.empty() ? nullptr : &lists);
  if (created == 0) AdoptKept(&kept, 0);
  return created;
}

bool QVEChapter::StartKeeping(const QVEHTMLStructureDoc* doc, QVEPageKeeper* keeper,
                              std::vector<KeptPage>* kept) {
  // Reflowed pages only: fixed and picture pages are laid out another way.
  if (!values_ || !doc || fixed_ || GetPageKind() != 1 || HasComicsFrames() ||
      paginator_.layoutMode != 0)
    return false;
  QV_BOX pageBox = values_->pageBox, content = values_->paddingBox;
  paginator_.ComputeContentBox(doc->GetFirstNode(), &pageBox, &content);
  keeper->makeRoot = [this, pageBox, kept](const QV_FLOWPOSITION& begin) -> QVEBlockEle* {
    if (kept->size() >= kKeptPages) return nullptr;
    QVEBlockEle* root = CreateRootBlock();
    if (root) QVEPage::PrepareRoot(root, pageBox, begin, begin, 0);
    return root;
  };
  keeper->keep = [this, kept](size_t page, std::unique_ptr<QVEBlockEle> root,
                              const QV_FLOWPOSITION&) {
    if (page >= kept->size()) kept->resize(page + 1);
    KeptPage& k = (*kept)[page];
    k.root = std::move(root);
    k.extents[0] = paginator_.contentWidth;
    k.extents[1] = paginator_.contentHeight;
    k.extents[2] = paginator_.trailingLineGap;
    k.extents[3] = paginator_.trailingParaSpacing;
  };
  paginator_.pageKeeper = keeper;
  return true;
}

void QVEChapter::AdoptKept(std::vector<KeptPage>* kept, size_t firstPage) {
  for (size_t i = 0; i < kept->size() && firstPage + i < pages_.size(); ++i) {
    KeptPage& k = (*kept)[i];
    if (!k.root) continue;
    QVEPage* page = pages_[firstPage + i].get();
    page->SetLayoutResult(page->GetEndPosition(), k.extents[0], k.extents[1], k.extents[2],
                          k.extents[3]);
    page->AdoptElements(std::move(k.root));
  }
  kept->clear();
}

uint32_t QVEChapter::PageBackground(const QVEHTMLStructureDoc* doc) {
  // The body's colour, else the root's, paints the whole fixed page.
  uint32_t found = 0;
  int32_t looked = 0;
  for (const QVEHTMLStructureNode* n = doc ? doc->GetFirstNode() : nullptr; n && looked < 4;
       n = n->next, ++looked) {
    if (n->phase != 1 || !n->style || n->style->backgroundColor.kind != 0) continue;
    const QVARGB& c = n->style->backgroundColor.color;
    found = static_cast<uint32_t>(c.alpha & 255) << 24 | static_cast<uint32_t>(c.red & 255) << 16 |
            static_cast<uint32_t>(c.green & 255) << 8 | static_cast<uint32_t>(c.blue & 255);
    if (n->tag == QVE_TAG_BODY) break;
  }
  return found;
}

void QVEChapter::OnePage(std::vector<QV_FLOWPOSITION>* starts,
                         std::vector<QVEResumePath>* lists) const {
  // A fixed page is one page however much it holds, an empty one too.
  const QV_FLOWPOSITION first = starts->empty() ? QV_FLOWPOSITION{index_, 0, 0} : starts->front();
  starts->assign(1, first);
  lists->resize(1);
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
  if (values_ && values_->typoMode == 1) return GetFlowPageStarts(s->structureDoc.get(), starts);
  if (!values_ || values_->typoMode != 0) return 1;
  std::vector<QVEResumePath> lists;
  const int32_t r = paginator_.PaginateChapter(GetPageKind(), s->structureDoc.get(), stop_, starts,
                                               &lists, nullptr);
  if (r == 0 && fixed_) OnePage(starts, &lists);
  return r;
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
  QV_BOX pageBox = fixed_ ? ViewportBox() : values_ ? values_->pageBox : QV_BOX();
  QV_BOX content = fixed_ ? ViewportBox() : values_ ? values_->paddingBox : QV_BOX();
  paginator_.ComputeContentBox(doc->GetFirstNode(), &pageBox, &content);
  for (size_t i = 0; i < starts.size(); ++i) {
    QV_FLOWPOSITION end = i + 1 < starts.size() ? starts[i + 1] : last;
    // An empty fixed page still spans one atom.
    if (fixed_ && !(starts[i] < end)) end = QV_FLOWPOSITION{index_, starts[i].paragraph, starts[i].atom + 1};
    QVEPage* page = CreatePage(pageBox, content, starts[i], end);
    if (!page) return 8;
    if (fixed_) {
      const QVEFixedLayout::Fit fit = QVEFixedLayout::FitToPage(
          viewportWidth_, viewportHeight_, values_ ? values_->pageBox : QV_BOX());
      page->SetViewportFit(fit.scale, fit.dx, fit.dy);
      page->SetViewportBackground(PageBackground(doc));
    }
    if (lists) page->SetElementList((*lists)[i]);
  }
  return 0;
}

QVEPage* QVEChapter::CreatePage(const QV_BOX& pageBox, const QV_BOX& contentBox,
                                const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end) {
  if (begin.chapter != index_ || end.chapter != index_ || !(begin < end)) return nullptr;
  std::unique_ptr<QVEPage> page;
  if (HasComicsFrames()) {
    page = std::make_unique<QVEComicsPage>(this, begin, end, pageBox, package_->GetComicsFrames(),
                                           package_->GetChapterComicsFrames(index_));
  } else {
    page = std::make_unique<QVEPage>(this, begin, end, pageBox.x0, pageBox.y0, pageBox.x1,
                                     pageBox.y1, contentBox.x0, contentBox.y0, contentBox.x1,
                                     contentBox.y1);
  }
  pages_.push_back(std::move(page));
  return pages_.back().get();
}

void QVEChapter::FreePages() {
  for (auto& p : pages_) p->DetachOwner();
  pages_.clear();
  step_.reset();
  flow_.reset();
  // The next parse may bring other layout values.
  tables_ = QVETableWidthCache();
  if (preBlocks_ && *preBlocks_) (*preBlocks_)->RemoveChapter(index_);
}

void QVEChapter::SetPreBlockWidthCache(QVEPreBlockWidthCache* const* slot) {
  preBlocks_ = slot;
  paginator_.preBlockCacheSlot = const_cast<QVEPreBlockWidthCache**>(slot);
}

void QVEChapter::ClearData() {
  FreePages();
  delete structure_.exchange(nullptr);
  overlay_.reset();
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
  const TablePlans plans(&paginator_, &tables_);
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
  // Pages are laid out as they were cut: a later request of the other mode
  // (a background count) does not change that.
  paginator_.layoutMode = flow_ ? 1 : 0;
  if (flow_) return LayoutFlowPage(page, doc);
  if (values_ && values_->typoMode != 0 && values_->typoMode != 1) return 1;
  QV_BOX box = page->GetContentBox(true);
  // A fixed page takes the whole chapter; what falls past its viewport is
  // clipped when it is drawn.
  if (fixed_) box.y1 = std::max(box.y1, box.y0 + kFixedPageDepth);
  QV_FLOWPOSITION limit = fixed_ ? end : paginator_.PageLayoutLimit(doc, begin, end, box);
  ILigareFontEngine* engine =
      QVEFontEngine::AcquireTypographyEngine(0, static_cast<int32_t>(QVE_GetCssPixelDpi()));
  IHTMLBlockProcessor* processor = paginator_.CreateBlockProcessor(engine);
  if (!processor) {
    QVEFontEngine::ReleaseTypographyEngine(engine);
    return 8;
  }
  QV_BOX layoutPage = page->GetDocumentPageBox(), content = box;
  if (fixed_) layoutPage.y1 = std::max(layoutPage.y1, box.y1);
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
                                    const QVE_RENDER_OPTION* option, int32_t pass,
                                    const QV_BOX& clip) {
  if (!output || !ctx) return 5;
  if (clip.x1 - clip.x0 == 0 && clip.y1 - clip.y0 == 0) return 5;
  // Paged chapters have no flow object.
  if (!flow_) return 0;
  return flow_->RenderInRect(output, ctx, option, pass, clip);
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

// --- Flows ---

std::vector<QVEFlowPageCut> QVEChapter::CutFlow(const std::vector<QVEPageLineRecord>& lines,
                                                double firstLimit, double pageHeight) {
  std::vector<QVEFlowPageCut> cuts;
  double limit = firstLimit;
  size_t i = 0;
  while (i < lines.size()) {
    QVEFlowPageCut cut;
    cut.firstLine = cut.lastLine = i;
    cut.bottom = lines[i].box.y1;
    if (KeepsLines(lines[i].element)) limit = std::max(limit, lines[i].box.y1);
    for (size_t j = i + 1; j < lines.size(); ++j) {
      const QVEPageLineRecord& line = lines[j];
      if (KeepsLines(line.element)) {
        limit = std::max(limit, line.box.y1);
      } else if (line.box.y1 > limit && !KeepsLines(lines[j - 1].element) &&
                 lines[i].begin < line.begin) {
        // It does not fit: the next page opens with it.
        break;
      }
      cut.lastLine = j;
      cut.bottom = std::max(cut.bottom, line.box.y1);
    }
    cuts.push_back(cut);
    limit = cut.bottom + pageHeight;
    i = cut.lastLine + 1;
  }
  return cuts;
}

void QVEChapter::FlowMetrics(const QVEHTMLStructureDoc* doc, double* height, double* firstLimit) {
  const QV_BOX page = values_ ? values_->pageBox : QV_BOX();
  QV_BOX g = page, c = values_ ? values_->paddingBox : QV_BOX();
  paginator_.ComputeContentBox(doc ? doc->GetFirstNode() : nullptr, &g, &c);
  *height = std::fabs(page.y1 - page.y0);
  // Counting and cutting start from the same content top, so a background
  // count equals the pages made.
  *firstLimit = c.y0 + *height;
}

int32_t QVEChapter::PaginateFlow(double h) {
  if (!(h > 0) || !flow_) return 1;
  const QVEHTMLStructureDoc* doc = GetStructureDoc();
  if (!doc || !values_) return 1;
  const QV_BOX P = values_->pageBox;
  const int32_t kind = GetPageKind();
  const QV_FLOWPOSITION first = doc->GetChapterIndex(), last = doc->GetEndPosition();
  QV_BOX flowBox = P, C;
  if (kind == 1) {
    QV_BOX g = P;
    C = values_->paddingBox;
    paginator_.ComputeContentBox(doc->GetFirstNode(), &g, &C);
    // The flow has no bottom of its own: its content height sets it.
    const double bottomInset = g.y1 - C.y1;
    C.y1 = C.y0 + h;
    flowBox.y1 = C.y1 + bottomInset;
  } else {
    flowBox.y1 = P.y0 + h;
    C = flowBox;
  }
  QVEBoundary boundary;
  boundary.box = QV_BOX(P.x0, P.y0, P.x1, flowBox.y1);
  flow_->SetBoundary(boundary);
  flow_->SetContentBoundary(boundary);
  flow_->SetNodeCode(kPageRootCode);
  flow_->SetBegin(first);
  flow_->SetEnd(last);
  if (kind != 1) return CreatePage(flowBox, C, first, last) ? 0 : 8;

  std::vector<QVEPageLineRecord> lines;
  flow_->CollectLines(&lines);
  if (lines.empty()) return 1;
  double H = 0, firstLimit = 0;
  FlowMetrics(doc, &H, &firstLimit);
  std::vector<QV_FLOWPOSITION> starts;
  const std::vector<QVEFlowPageCut> cuts =
      TileCuts(CutFlow(lines, firstLimit, H), lines, first, last, &starts);
  double top = P.y0, contentTop = C.y0;
  for (size_t k = 0; k < cuts.size(); ++k) {
    const QVEFlowPageCut& cut = cuts[k];
    const bool lastPage = k + 1 == cuts.size();
    const double bottom = lastPage ? std::max(flowBox.y1, cut.bottom) : cut.bottom;
    const double contentBottom = lastPage ? std::max(C.y1, cut.bottom) : cut.bottom;
    QVEPage* page = CreatePage(QV_BOX(P.x0, top, P.x1, bottom),
                               QV_BOX(C.x0, contentTop, C.x1, contentBottom), starts[k],
                               lastPage ? last : starts[k + 1]);
    if (!page) return 8;
    std::vector<void*> elements;
    for (size_t j = cut.firstLine; j <= cut.lastLine; ++j)
      if (elements.empty() || elements.back() != lines[j].element)
        elements.push_back(lines[j].element);
    page->SetFlowElements(std::move(elements), lines[cut.firstLine].box.y0);
    // A scrolling flow keeps document coordinates.
    page->SetOffsetMode(values_->pointWrap == 0);
    top = contentTop = bottom;
  }
  return 0;
}

int32_t QVEChapter::GetFlowPageStarts(const QVEHTMLStructureDoc* doc,
                                      std::vector<QV_FLOWPOSITION>* starts) {
  if (!doc || !starts) return 1;
  const QV_FLOWPOSITION first = doc->GetChapterIndex(), last = doc->GetEndPosition();
  const int32_t kind = GetPageKind();
  if (kind != 1) {
    starts->push_back(first);
    return 0;
  }
  std::unique_ptr<QVEBlockEle> root(new QVEBlockEle(kChapterRootKind, doc, GetResourceOpener(),
                                                    EntrySizes(), fontEngine_,
                                                    static_cast<uint64_t>(writingMode_)));
  const int32_t r = paginator_.LayoutSinglePage(kind, doc, root.get());
  if (r != 0) return r;
  std::vector<QVEPageLineRecord> lines;
  root->CollectLines(&lines);
  if (lines.empty()) return 1;
  double H = 0, firstLimit = 0;
  FlowMetrics(doc, &H, &firstLimit);
  std::vector<QV_FLOWPOSITION> cut;
  TileCuts(CutFlow(lines, firstLimit, H), lines, first, last, &cut);
  starts->insert(starts->end(), cut.begin(), cut.end());
  return 0;
}

int32_t QVEChapter::LayoutFlowPage(QVEPage* page, const QVEHTMLStructureDoc* doc) {
  const std::vector<void*>& elements = page->GetFlowElements();
  if (elements.empty()) return 0;
  QV_BOX box = page->GetDocumentPageBox(), content = page->GetContentBox(true);
  const double start = page->GetContentStart();
  box.y0 = std::max(box.y0, start);
  content.y0 = std::max(content.y0, start);
  ILigareFontEngine* engine =
      QVEFontEngine::AcquireTypographyEngine(0, static_cast<int32_t>(QVE_GetCssPixelDpi()));
  IHTMLBlockProcessor* processor = paginator_.CreateBlockProcessor(engine);
  if (!processor) {
    QVEFontEngine::ReleaseTypographyEngine(engine);
    return 8;
  }
  int32_t r = 1;
  for (void* e : elements) {
    r = paginator_.LayoutSection(processor, doc, box, content, page->GetBeginPosition(),
                                 page->GetEndPosition(), page->GetRoot(),
                                 static_cast<QVEPageXElement*>(e));
    // Kinds that cannot be laid out again here are drawn by the flow layer.
    if (r == 3) r = 1;
    if (r != 1 && r != 2) break;
  }
  QVEHTMLPaginator::DestroyBlockProcessor(processor);
  QVEFontEngine::ReleaseTypographyEngine(engine);
  page->SetLayoutResult(page->GetEndPosition(), content.x1 - content.x0, content.y1 - content.y0,
                        0, 0);
  return r == 1 || r == 2 ? 0 : 2404;
}

double QVEChapter::GetFlowHeight() const {
  if (!flow_) return 0;
  const QV_BOX& b = flow_->GetBoundary().box;
  return std::fabs(b.y1 - b.y0);
}

QVEPage* QVEChapter::GetPageAtScrollOffset(double offset) const {
  if (!flow_ || pages_.empty() || offset < 0 || !(offset < GetFlowHeight())) return nullptr;
  size_t lo = 0, hi = pages_.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const QV_BOX b = pages_[mid]->GetPageBox();
    if (offset < b.y0)
      hi = mid;
    else if (offset >= b.y1)
      lo = mid + 1;
    else
      return pages_[mid].get();
  }
  return nullptr;
}

// --- Step pagination ---

int32_t QVEChapter::PaginateStep(int64_t step, QVE_INCREMENTAL_PARSE_RESULT* result,
                                 bool keepElements) {
  if (step == 0) return 5;
  CopyLayoutValues();
  if (!step_) {
    step_ = std::make_unique<QVEPaginationState>();
  } else if (step_->done) {
    if (result) {
      result->finished = 1;
      result->step = 0;
    }
    return 0;
  }
  QVEHTMLParseDriver* s = GetStructure();
  if (!s || !s->structureDoc) return 1;
  const QVEHTMLStructureDoc* doc = s->structureDoc.get();
  const int32_t kind = GetPageKind();
  // The paginator counts the pages left in the run.
  step_->stepCount = step < 1 ? 1 : std::numeric_limits<int64_t>::max();
  std::vector<QV_FLOWPOSITION> starts;
  std::vector<QVEResumePath> lists;
  const TablePlans plans(&paginator_, &tables_);
  std::vector<KeptPage> kept;
  QVEPageKeeper keeper;
  if (keepElements) StartKeeping(doc, &keeper, &kept);
  int32_t r = paginator_.PaginateChapter(kind, doc, stop_, &starts, &lists, step_.get());
  paginator_.pageKeeper = nullptr;
  if (r != 0) return r;
  if (fixed_) {
    OnePage(&starts, &lists);
    step_->done = 1;
  }
  // The paginator closes every run; the state stays open while pages were
  // made and the chapter's end is not reached, so the next call goes on.
  const QV_FLOWPOSITION reached{index_, step_->resumeParagraph, step_->resumeAtom};
  if (kind == 1 && !starts.empty() && reached < doc->GetEndPosition()) step_->done = 0;
  // A run that could make no page would make none the next time either.
  if (starts.empty()) step_->done = 1;
  if (!starts.empty()) {
    const size_t before = pages_.size();
    r = CreatePages(starts, lists.size() == starts.size() ? &lists : nullptr);
    if (r != 0) return r;
    AdoptKept(&kept, before);
  }
  if (result) {
    result->finished = step_->done;
    result->step = step_->stepCount;
  }
  return 0;
}

// --- Comics frames ---

bool QVEChapter::HasComicsFrames() const {
  if (!package_) return false;
  const QVEComicsThread* thread = package_->GetComicsFrames();
  const std::vector<int32_t>* frames = package_->GetChapterComicsFrames(index_);
  return thread && !thread->empty() && frames && !frames->empty();
}

void QVEChapter::BuildComicsFrames(std::vector<std::unique_ptr<IQVEComicsFrame>>* table) {
  if (!table || !HasComicsFrames()) return;
  const QVEComicsThread* thread = package_->GetComicsFrames();
  const QV_BOX box = values_ ? values_->pageBox : QV_BOX();
  for (int32_t f : *package_->GetChapterComicsFrames(index_)) {
    if (f < 0 || static_cast<size_t>(f) >= table->size()) continue;
    (*table)[static_cast<size_t>(f)] = std::make_unique<QVEComicsFrame>(
        [this]() -> const QVEHTMLStructureDoc* {
          GetStructure();
          return GetStructureDoc();
        },
        package_->GetResourceOpenFunction(), f, index_, thread, box);
  }
}

// --- Media overlay ---

const std::vector<QVEMediaOverlayEntry>* QVEChapter::GetMediaOverlayList() {
  if (overlay_) return overlay_.get();
  if (!package_) return nullptr;
  const wchar_t* href = package_->GetMediaOverlayHref(index_);
  if (!href || !*href) return nullptr;
  const UnicodeString path(href);
  uint8_t* data = nullptr;
  int64_t length = 0;
  if (package_->ReadEntry(path, QVESmilReader::kMaxSmilBytes, &data, &length) != 0 || !data) {
    std::free(data);
    return nullptr;
  }
  auto list = std::make_unique<std::vector<QVEMediaOverlayEntry>>();
  QVESmilReader reader;
  reader.SetExistsCheck(package_->GetHasResourceFunction());
  reader.SetPathResolver([](const UnicodeString& base, const UnicodeString& h, UnicodeString* out) {
    return QVEPathUtil::ResolveHref(base, h, out);
  });
  int32_t r = reader.Parse(list.get(), path);
  if (r == 0) r = reader.Feed(reinterpret_cast<const char*>(data), length, true);
  std::free(data);
  // A failed reading leaves no list, so the next call tries again.
  if (r != 0) return nullptr;
  overlay_ = std::move(list);
  return overlay_.get();
}
