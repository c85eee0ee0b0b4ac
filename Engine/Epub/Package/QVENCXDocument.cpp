#include "Engine/Epub/Package/Header/QVENCXDocument.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Base/Header/QVEResult.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "Engine/Kernel/QvTiXml/Header/XMLDom.h"

// What every navPoint of one tree is read with.
struct QVENCXReadContext {
  const QVEOPFPackage* package = nullptr;
  bool hasBase = false;
  UnicodeString base;  // the NCX item's path, against which srcs resolve
  int32_t* entryCount = nullptr;
};

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

bool Is(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

UnicodeString Utf8(const char* text) {
  UnicodeString s;
  if (text) s.SetUtf8(text);
  return s;
}

// The text of element/child: the child's first node when that is text.
UnicodeString LabelText(const XMLDomNode& element, const char* label) {
  XMLDomNode l, text, node;
  if (element.GetChildElement(label, &l) != 0 || l.GetChildElement("text", &text) != 0 ||
      text.GetFirstChild(&node) != 0 || node.GetNodeType() != XMLDOM_NODE_TEXT)
    return UnicodeString();
  return Utf8(node.GetName());
}

void InitContext(const QVEOPFPackage* package, int32_t* entryCount, QVENCXReadContext* c) {
  c->package = package;
  c->entryCount = entryCount;
  QVEOPFTocSource ncx;
  if (package && package->GetTocSource(0, &ncx) == QVE_OK) {
    c->hasBase = true;
    c->base = ncx.path;
  }
}

}  // namespace

// --- Entries ---

IQVETocPoint* QVENCXNavPoint::GetChild(uint32_t index) {
  return index < children_.size() ? children_[index].get() : nullptr;
}

const wchar_t* QVENCXNavPoint::GetDestAnchor() { return hasAnchor_ ? anchor_.GetBuffer() : nullptr; }

int32_t QVENCXNavPoint::GetDestPosition(QV_FLOWPOSITION* out) {
  if (!out) return QVE_NULL_OUTPUT;
  if (ResolveDestination() != QVE_OK) return QVE_FAIL;
  *out = destPosition_;
  return QVE_OK;
}

int32_t QVENCXNavPoint::ResolveDestination() {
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

int32_t QVENCXNavPoint::Parse(const XMLDomNode* element, int32_t* entryCount) {
  if (!element) return QVE_BAD_ARGUMENT;
  int32_t ignored = 0;
  QVENCXReadContext context;
  InitContext(package_, entryCount ? entryCount : &ignored, &context);
  return ParseWith(*element, &context);
}

int32_t QVENCXNavPoint::ParseWith(const XMLDomNode& element, QVENCXReadContext* context) {
  if (!Is(element.GetName(), "navPoint")) return QVE_FAIL;
  id_ = Utf8(element.GetAttribute("id"));
  playOrder_ = 0;
  if (const char* order = element.GetAttribute("playOrder")) playOrder_ = std::atoi(order);
  title_ = LabelText(element, "navLabel");

  XMLDomNode content;
  if (element.GetChildElement("content", &content) == 0) {
    if (const char* src = content.GetAttribute("src")) {
      const UnicodeString written = Utf8(src);
      UnicodeString resolved;
      if (context->hasBase && QVEPathUtil::ResolveHref(context->base, written, &resolved) == QVE_OK)
        destHref_ = resolved;
      else
        destHref_ = written;
    }
  }
  if (const wchar_t* hash = std::wcschr(destHref_.GetBuffer(), L'#')) {
    anchor_ = UnicodeString(hash + 1);
    hasAnchor_ = true;
  }
  contentValid_ = ResolveDestination() == QVE_OK;
  ReadChildren(element, context);
  return QVE_OK;
}

void QVENCXNavPoint::ReadChildren(const XMLDomNode& element, QVENCXReadContext* context) {
  // Entries below the deepest level read are dropped with their subtrees.
  if (depth_ + 1 > QVENCXDocument::kMaxDepth) return;
  XMLDomNode child;
  if (element.GetChildElement("navPoint", &child) != 0) return;
  do {
    if (*context->entryCount >= QVENCXDocument::kMaxEntries) return;
    auto point = std::make_unique<QVENCXNavPoint>(context->package);
    point->depth_ = depth_ + 1;
    point->parent_ = this;
    // Counted before its children so that the cap holds across levels.
    ++*context->entryCount;
    if (point->ParseWith(child, context) != QVE_OK) {
      --*context->entryCount;
      continue;
    }
    children_.push_back(std::move(point));
  } while (child.GetNextSiblingElement("navPoint", &child) == 0);
}

void QVENCXNavMap::Clear() {
  children_.clear();
  title_.Clear();
  entryCount_ = 0;
}

int32_t QVENCXNavMap::Parse(const XMLDomNode* navMap) {
  if (!navMap) return QVE_BAD_ARGUMENT;
  if (!Is(navMap->GetName(), "navMap")) return QVE_FAIL;
  Clear();
  title_ = LabelText(*navMap, "navLabel");
  QVENCXReadContext context;
  InitContext(package_, &entryCount_, &context);
  ReadChildren(*navMap, &context);
  return QVE_OK;
}

// --- Document ---

QVENCXDocument::QVENCXDocument(QVEBaseBook* book, const QVEOPFPackage* package, const UnicodeString& path)
    : package_(package), path_(path), navMap_(package) {
  if (book) reader_ = book->GetEntryReader(kMaxNcxBytes);
}

QVENCXDocument::QVENCXDocument(QVEEntryReader reader, const QVEOPFPackage* package,
                               const UnicodeString& path)
    : reader_(std::move(reader)), package_(package), path_(path), navMap_(package) {}

int32_t QVENCXDocument::Parse() {
  if (!reader_ || !package_ || path_.GetLength() == 0) return QVE_NOT_READY;
  uint8_t* raw = nullptr;
  int64_t length = 0;
  const int32_t rc = reader_(path_, &raw, &length);
  std::unique_ptr<uint8_t, FreeDeleter> bytes(raw);
  if (rc != QVE_OK) return rc;
  if (!raw || length > kMaxNcxBytes) return QVE_ERR_READ_FILE;
  return ParseText(reinterpret_cast<const char*>(bytes.get()));
}

int32_t QVENCXDocument::ParseText(const char* text) {
  if (!text) return QVE_BAD_ARGUMENT;
  XMLDomDocument doc;
  if (!doc.Parse(QVEUtil::SkipUtf8Bom(text), false)) return QVE_FAIL;
  XMLDomNode* root = doc.GetRootElement();
  if (!root || !Is(root->GetName(), "ncx")) return QVE_FAIL;
  metas_.clear();
  XMLDomNode head, meta;
  if (root->GetChildElement("head", &head) == 0 && head.GetChildElement("meta", &meta) == 0) {
    do {
      if (metas_.size() >= static_cast<size_t>(kMaxEntries)) break;
      const char* name = meta.GetAttribute("name");
      const char* content = meta.GetAttribute("content");
      if (name && content) metas_.push_back({Utf8(name), Utf8(content)});
    } while (meta.GetNextSiblingElement("meta", &meta) == 0);
  }
  docTitle_ = LabelText(*root, "docTitle");
  docAuthor_ = LabelText(*root, "docAuthor");
  XMLDomNode navMap;
  if (root->GetChildElement("navMap", &navMap) != 0) return QVE_FAIL;
  return navMap_.Parse(&navMap);
}

int32_t QVENCXDocument::ParseNavMapText(const char* text) {
  if (!package_) return QVE_NOT_READY;
  if (!text || !*text) return QVE_BAD_ARGUMENT;
  XMLDomDocument doc;
  if (!doc.Parse(QVEUtil::SkipUtf8Bom(text), false)) return QVE_FAIL;
  XMLDomNode* root = doc.GetRootElement();
  if (!root || !Is(root->GetName(), "navMap")) return QVE_FAIL;
  return navMap_.Parse(root);
}
