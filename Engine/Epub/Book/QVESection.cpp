#include "Engine/Epub/Book/Header/QVESection.h"

#include <algorithm>
#include <cstdlib>

#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/OutputImage/Header/ImageSniff.h"

// --- Image sizes ---

QVENodeImageSizes::QVENodeImageSizes(QVEResourceOpenFunction opener,
                                     QVEImagePathSizeFunction given)
    : opener_(std::move(opener)), given_(std::move(given)) {}

int32_t QVENodeImageSizes::Query(const UnicodeString& path, uint32_t* width, uint32_t* height) {
  if (given_) return given_(path, width, height);
  if (path.GetLength() == 0 || !width || !height) return 0;
  int32_t w = 0, h = 0;
  if (!cache_.Lookup(path, &w, &h)) {
    if (!opener_) return 0;
    IQvStream* stream = nullptr;
    if (opener_(path, &stream) != 0 || !stream) return 0;
    const int32_t type = GetImageTypeAndSize(stream, &w, &h);
    delete stream;
    if (type <= 0 || w <= 0 || h <= 0) return 0;
    cache_.Store(path, w, h);
  }
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  return 1;
}

QVEImagePathSizeFunction QVENodeImageSizes::PathFunction() {
  return [this](const UnicodeString& path, uint32_t* w, uint32_t* h) { return Query(path, w, h); };
}

QVEImageSizeFunction QVENodeImageSizes::EntryFunction() {
  return [this](const QVEHTMLImageItem* entry, uint32_t* w, uint32_t* h) {
    return entry && Query(entry->sourcePath, w, h) == 1;
  };
}

// --- Section ---

QVESection::QVESection(const QVEHTMLStructureDoc* doc, const QVEHTMLStructureNode* node,
                       QVEResourceOpenFunction opener, QVEImagePathSizeFunction imageSize,
                       IQVFontEngineLite* fontEngine, bool ownsFontEngine)
    : doc_(doc),
      node_(node),
      opener_(opener),
      sizes_(opener, std::move(imageSize)),
      fontEngine_(fontEngine),
      ownsFontEngine_(ownsFontEngine) {
  // A section's pages keep the bottom of the box they are given.
  options_.layoutMode = 2;
}

QVESection::~QVESection() {
  // Pages first: their elements were made with the font engine.
  FreePages();
  if (ownsFontEngine_) delete fontEngine_;
}

int32_t QVESection::SetBodyFontFamily(const wchar_t* family, const wchar_t* path,
                                      int32_t charset) {
  if (!fontEngine_ || !family || !path) return 0;
  if (!fontEngine_->RegisterFontFile(family, path)) return 0;
  return fontEngine_->SetCharsetFont(family, static_cast<uint32_t>(charset)) ? 1 : 0;
}

void QVESection::SetTextColor(const QVARGB* color) {
  if (color) options_.textColor = *color;
  options_.useBookTextColor = 0;
}

void QVESection::SetTypesetOption(const QVE_TYPESET_OPTION* option) {
  if (option) options_.typesetOption = *option;
}

void QVESection::SetPageBox(const QV_BOX* box) {
  if (box) pageBox_ = *box;
}

QV_FLOWPOSITION QVESection::First() const {
  if (!doc_) return {};
  if (!node_ || node_->tag == QVE_TAG_BODY || node_->phase != 1) return doc_->GetChapterIndex();
  return std::max(node_->position, doc_->GetChapterIndex());
}

QV_FLOWPOSITION QVESection::Last() const {
  if (!doc_) return {};
  const QV_FLOWPOSITION end = doc_->GetEndPosition();
  if (!node_ || node_->tag == QVE_TAG_BODY || node_->phase != 1 || !node_->partner) return end;
  return std::min(node_->partner->position, end);
}

int32_t QVESection::Paginate(bool layout) {
  if (!layout) return 1;
  if (!doc_ || !fontEngine_) return 4;
  options_.pageBox = pageBox_;
  options_.resourceOpener = opener_;
  options_.imageSizeQuery = sizes_.PathFunction();
  options_.fontEngine = fontEngine_;
  std::vector<QV_FLOWPOSITION> starts;
  std::vector<QVEResumePath> paths;
  if (options_.PaginateChapter(1, doc_, &QVESection::GetStopParsingFlag, &starts, &paths,
                               nullptr) != 0 ||
      starts.empty())
    return 1;
  if (!paths.empty() && paths.size() != starts.size()) return 1;
  // Only the pages that hold the node's range, cut to it.
  const QV_FLOWPOSITION first = First(), last = Last();
  if (!(first < last)) return 1;
  size_t made = 0;
  for (size_t i = 0; i < starts.size(); ++i) {
    QV_FLOWPOSITION b = starts[i];
    QV_FLOWPOSITION e = i + 1 < starts.size() ? starts[i + 1] : doc_->GetEndPosition();
    b = std::max(b, first);
    e = std::min(e, last);
    if (i + 1 == starts.size()) e = last;
    if (!(b < e)) continue;
    auto page = std::make_unique<QVEPage>(this, b, e, pageBox_.x0, pageBox_.y0, pageBox_.x1,
                                          pageBox_.y1, pageBox_.x0, pageBox_.y0, pageBox_.x1,
                                          pageBox_.y1);
    if (!paths.empty() && b == starts[i]) page->SetElementList(paths[i]);
    pages_.push_back(std::move(page));
    ++made;
  }
  return made ? 0 : 1;
}

IQVEPage* QVESection::GetPage(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(pages_.size())) return nullptr;
  return pages_[static_cast<size_t>(index)].get();
}

int64_t QVESection::GetPageIndexByPosition(const QV_FLOWPOSITION* position) {
  if (!position || pages_.empty()) return -1;
  const QV_FLOWPOSITION& p = *position;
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

int32_t QVESection::GetAnchorPosition(const wchar_t* id, QV_FLOWPOSITION* out) {
  if (!doc_) return 4;
  if (!id) return 5;
  if (!out) return 6;
  const QV_FLOWPOSITION* at = doc_->FindAnchor(UnicodeString(id));
  if (!at) return 1;
  *out = *at;
  return 0;
}

void QVESection::FreePages() { pages_.clear(); }

wchar_t* QVESection::GetText() {
  if (!doc_) return nullptr;
  UnicodeString text = doc_->GetText(First(), Last());
  if (text.GetLength() == 0) return nullptr;
  return QVEUtil::ToWideCString(text);
}

void QVESection::FreeString(wchar_t* text) { std::free(text); }

QVEBlockEle* QVESection::CreateRootBlock() {
  if (!doc_) return nullptr;
  return new QVEBlockEle(QVE_ELE_BLOCK, doc_, opener_, sizes_.EntryFunction(), fontEngine_, 0);
}

int32_t QVESection::LayoutPage(QVEPage* page) {
  if (!page || !doc_ || !page->GetRoot()) return 1;
  const QV_FLOWPOSITION begin = page->GetBeginPosition(), end = page->GetEndPosition();
  QV_BOX box = page->GetContentBox(true);
  ILigareFontEngine* engine =
      QVEFontEngine::AcquireTypographyEngine(0, static_cast<int32_t>(QVE_GetCssPixelDpi()));
  options_.pageBox = pageBox_;
  options_.resourceOpener = opener_;
  options_.imageSizeQuery = sizes_.PathFunction();
  options_.fontEngine = fontEngine_;
  IHTMLBlockProcessor* processor = options_.CreateBlockProcessor(engine);
  if (!processor) {
    QVEFontEngine::ReleaseTypographyEngine(engine);
    return 8;
  }
  QV_FLOWPOSITION limit = options_.PageLayoutLimit(doc_, begin, end, box);
  // Nothing after the node's own content.
  limit = std::min(limit, Last());
  // The content box the pages were cut with.
  QV_BOX layoutPage = page->GetDocumentPageBox(), content = options_.paddingBox;
  options_.ComputeContentBox(doc_->GetFirstNode(), &layoutPage, &content);
  QVEResumePath path = page->GetElementList();
  const int32_t r = options_.LayoutPage(processor, doc_, page->GetRoot(), 255, begin, &limit,
                                        &path, layoutPage, content);
  QVEHTMLPaginator::DestroyBlockProcessor(processor);
  QVEFontEngine::ReleaseTypographyEngine(engine);
  page->SetLayoutResult(limit, options_.contentWidth, options_.contentHeight,
                        options_.trailingLineGap, options_.trailingParaSpacing);
  return r == 1 || r == 2 ? 0 : 2404;
}
