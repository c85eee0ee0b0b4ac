#include "Engine/Epub/Book/Header/QVEXHTMLNavDocument.h"

#include <cwchar>
#include <new>
#include <utility>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Base/Header/QVEResult.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/QVEHTMLParseDriver.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "Engine/Epub/Package/Header/QVEOPFPackage.h"

struct QVENavReadContext {
  int32_t entryCount = 0;
  // The file an entry resolved last: neighbours mostly share it.
  UnicodeString lastFile;
  int32_t lastIndex = -1;
};

namespace {

bool IsStart(const QVEHTMLStructureNode* node, int32_t tag) {
  return node && node->phase == 1 && node->tag == tag;
}

// The first start node among the direct children of an element (contents
// of other children skipped) that the predicate accepts, or null.
template <typename Accept>
const QVEHTMLStructureNode* FindChild(const QVEHTMLStructureNode* parent, Accept accept) {
  const QVEHTMLStructureNode* end = parent->partner;
  for (const QVEHTMLStructureNode* n = parent->next; n && n != end;) {
    if (n->phase != 1) return nullptr;  // an end node before ours: not nested
    if (accept(n)) return n;
    if (!n->partner) return nullptr;
    n = n->partner->next;
  }
  return nullptr;
}

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v';
}

// A title without the line ends that the items' own paragraphs and breaks
// put around it.
UnicodeString Trimmed(const UnicodeString& text) {
  const wchar_t* s = text.GetBuffer();
  if (!s) return UnicodeString();
  size_t begin = 0, end = text.GetLength();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  if (begin == 0 && end == text.GetLength()) return text;
  return UnicodeString(s + begin, end - begin);
}

}  // namespace

// --- QVEXHTMLTocPoint ---

IQVETocPoint* QVEXHTMLTocPoint::GetChild(uint32_t index) {
  return index < children_.size() ? children_[index].get() : nullptr;
}

int32_t QVEXHTMLTocPoint::GetDestPosition(QV_FLOWPOSITION* out) {
  if (!out) return QVE_NULL_OUTPUT;
  if (ResolveDestination() != QVE_OK) return QVE_FAIL;
  *out = destPosition_;
  return QVE_OK;
}

int32_t QVEXHTMLTocPoint::ResolveDestination() {
  if (resolved_) return QVE_OK;
  if (destHref_.GetLength() == 0 || !package_) return QVE_FAIL;
  const wchar_t* href = destHref_.GetBuffer();
  const wchar_t* hash = std::wcsrchr(href, L'#');
  const UnicodeString file = hash ? UnicodeString(href, static_cast<size_t>(hash - href)) : destHref_;
  const int32_t index = package_->GetSpineIndexByHref(file);
  if (index < 0) return QVE_FAIL;
  destPosition_ = QV_FLOWPOSITION{index, 0, 0};
  resolved_ = true;
  return QVE_OK;
}

int32_t QVEXHTMLTocPoint::CountEntries() const {
  int32_t count = 0;
  for (const auto& child : children_) count += 1 + child->CountEntries();
  return count;
}

int32_t QVEXHTMLTocPoint::ReadList(const QVEHTMLStructureNode* list) {
  QVENavReadContext context;
  return ReadListWith(list, &context);
}

int32_t QVEXHTMLTocPoint::ReadListWith(const QVEHTMLStructureNode* list,
                                       QVENavReadContext* context) {
  if (!structure_) return QVE_NOT_READY;
  if (!IsStart(list, QVE_TAG_OL)) return QVE_BAD_ARGUMENT;
  // Entries below the deepest level read are dropped with their subtrees.
  if (depth_ + 1 > QVEXHTMLNavDocument::kMaxDepth) return QVE_OK;
  const QVEHTMLStructureNode* end = list->partner;
  for (const QVEHTMLStructureNode* n = list->next; n && n != end;) {
    if (n->phase != 1 || !n->partner) break;
    if (n->tag == QVE_TAG_LI) {
      if (context->entryCount >= QVEXHTMLNavDocument::kMaxEntries) break;
      ReadItem(n, context);
    }
    n = n->partner->next;
  }
  return QVE_OK;
}

void QVEXHTMLTocPoint::ReadItem(const QVEHTMLStructureNode* item, QVENavReadContext* context) {
  std::unique_ptr<QVEXHTMLTocPoint> point(new (std::nothrow)
                                              QVEXHTMLTocPoint(package_, structure_));
  if (!point) return;
  point->depth_ = depth_ + 1;
  point->parent_ = this;
  // Counted before its children so that the cap holds across levels.
  ++context->entryCount;
  const QVEHTMLStructureNode* nested =
      FindChild(item, [](const QVEHTMLStructureNode* n) { return n->tag == QVE_TAG_OL; });
  if (nested) point->ReadListWith(nested, context);
  const QV_FLOWPOSITION titleEnd = nested ? nested->position : item->partner->position;
  point->title_ = Trimmed(structure_->GetText(item->position, titleEnd));
  // Only a link that starts the item's own text is its destination: an
  // item whose text is empty would otherwise take its first child's link.
  const QVEHTMLLinkItem* link =
      item->position < titleEnd ? structure_->FindLinkAt(item->position) : nullptr;
  if (link && link->linkType == 1) {
    point->destHref_ = link->targetPath;
    point->anchor_ = link->anchor;
    if (link->anchor.GetLength() > 0) {
      point->destHref_ += L'#';
      point->destHref_ += link->anchor.GetBuffer();
    }
  }
  const wchar_t* href = point->destHref_.GetBuffer();
  const wchar_t* hash = href ? std::wcsrchr(href, L'#') : nullptr;
  const size_t fileLength = hash ? static_cast<size_t>(hash - href) : point->destHref_.GetLength();
  const UnicodeString& last = context->lastFile;
  if (package_ && fileLength > 0 && context->lastIndex >= 0 && last.GetLength() == fileLength &&
      std::wmemcmp(last.GetBuffer(), href, fileLength) == 0) {
    point->destPosition_ = QV_FLOWPOSITION{context->lastIndex, 0, 0};
    point->resolved_ = true;
  } else if (point->ResolveDestination() == QVE_OK) {
    context->lastFile = UnicodeString(href, fileLength);
    context->lastIndex = point->destPosition_.chapter;
  }
  point->contentValid_ = point->resolved_;
  children_.push_back(std::move(point));
}

// --- QVEXHTMLNavDocument ---

QVEXHTMLNavDocument::QVEXHTMLNavDocument(QVEBaseBook* book, const QVEOPFPackage* package,
                                         const UnicodeString& path)
    : book_(book), package_(package), path_(path) {
  if (book_) open_ = book_->GetResourceOpenFunction();
  chapterIndex_ = book_ ? book_->GetChapterIndexByHref(path) : -1;
  if (chapterIndex_ < 0) chapterIndex_ = book_ ? book_->GetChapterCount() : 0;
}

QVEXHTMLNavDocument::QVEXHTMLNavDocument(QVEResourceOpenFunction open,
                                         const QVEOPFPackage* package, const UnicodeString& path)
    : open_(std::move(open)), package_(package), path_(path) {
  chapterIndex_ = package_ ? package_->GetSpineIndexByHref(path) : -1;
  if (chapterIndex_ < 0) chapterIndex_ = package_ ? package_->GetSpineCount() : 0;
}

QVEXHTMLNavDocument::~QVEXHTMLNavDocument() {
  // The entries point into the structure: they go first.
  root_.reset();
  driver_.reset();
}

QVEXHTMLNavDocumentFactory QVEXHTMLNavDocument::Factory() {
  return [](QVEBaseBook* book, const QVEOPFPackage* package, const UnicodeString& path) {
    return std::unique_ptr<IQVEXHTMLNavDocument>(new (std::nothrow)
                                                     QVEXHTMLNavDocument(book, package, path));
  };
}

void QVEXHTMLNavDocument::SetParseContext(QVECSSStyleSheetCache* sheets,
                                          IQVFontEngineLite* fontEngine) {
  if (parsed_) return;
  sheets_ = sheets;
  fontEngine_ = fontEngine;
}

int32_t QVEXHTMLNavDocument::Parse() {
  if (parsed_ || path_.GetLength() == 0) return QVE_NOT_READY;
  parsed_ = true;
  IQvStream* raw = nullptr;
  if (!open_ || open_(path_, &raw) != QVE_OK || !raw) {
    delete raw;
    return QVE_ERR_CHAPTER_FILE;
  }
  std::unique_ptr<IQvStream> stream(raw);
  // Measured before the parse reads it.
  if (stream->Open(QV_STATE_READ) != QV_STREAM_OK) return QVE_ERR_CHAPTER_FILE;
  const int64_t size = stream->GetSize();
  stream->Close();
  if (size > kMaxNavBytes) return QVE_ERR_READ_FILE;

  auto driver = std::unique_ptr<QVEHTMLParseDriver>(
      new (std::nothrow) QVEHTMLParseDriver(stream.release(), path_, 0, 0x7FFFFFFF));
  if (!driver) return QVE_NO_MEMORY;
  driver->resolveHref = &QVEPathUtil::ResolveHref;
  driver->openResource = open_;
  if (book_) {
    driver->hasResource = book_->GetHasResourceFunction();
    driver->getImageSize = [book = book_](const UnicodeString& p, unsigned* w, unsigned* h) {
      int32_t width = 0, height = 0;
      if (!w || !h || !book->GetImageSize(p, &width, &height) || width <= 0 || height <= 0)
        return false;
      *w = static_cast<unsigned>(width);
      *h = static_cast<unsigned>(height);
      return true;
    };
    driver->formatVersion = static_cast<int32_t>(book_->GetFormatVersion());
  }
  driver->styleSheetCache = sheets_;
  driver->fontEngine = fontEngine_;
  const uint8_t productBook = package_ && package_->IsProductBook() ? 1 : 0;
  driver->productBook = productBook;

  QVEHTMLParseOptions options;
  options.chapterIndex = chapterIndex_;
  options.pageKind = 1;
  options.inputEncoding = 7;
  options.fragmentMode = 0;
  options.productBook = productBook;
  options.archiveKind = book_ ? book_->GetArchiveKind() : QVE_ARCHIVE_KIND_ZIP;
  QVEUtil::FillMediaEnvironment(QV_BOX(0, 0, 0, 0), &options.media, QVE_GetDefaultFontSize());
  const int32_t rc = driver->Parse(options);
  if (rc != QVE_OK) return rc;
  driver_ = std::move(driver);
  return QVE_OK;
}

QVEHTMLStructureDoc* QVEXHTMLNavDocument::GetStructure() {
  return driver_ ? driver_->structureDoc.get() : nullptr;
}

int32_t QVEXHTMLNavDocument::BuildToc() {
  if (root_) return QVE_OK;
  if (!parsed_) {
    const int32_t rc = Parse();
    if (rc != QVE_OK) return rc;
  }
  const QVEHTMLStructureDoc* structure = GetStructure();
  if (!structure) return QVE_FAIL;
  auto root = std::make_unique<QVEXHTMLTocPoint>(package_, structure);
  const QVEHTMLStructureNode* body = structure->GetFirstNode();
  if (!IsStart(body, QVE_TAG_BODY) || !body->partner) return QVE_FAIL;
  // The structure builder marks exactly the navs of type "toc".
  const QVEHTMLStructureNode* nav = nullptr;
  for (const QVEHTMLStructureNode* n = body->next; n && n != body->partner; n = n->next) {
    if (IsStart(n, QVE_TAG_NAV) && n->tocMarker == 0) {
      nav = n;
      break;
    }
  }
  if (!nav || !nav->partner) return QVE_FAIL;
  const QVEHTMLStructureNode* list =
      FindChild(nav, [](const QVEHTMLStructureNode* n) { return n->tag == QVE_TAG_OL; });
  if (!list) return QVE_FAIL;
  const int32_t rc = root->ReadList(list);
  if (rc != QVE_OK) return rc;
  root_ = std::move(root);
  return QVE_OK;
}
