#include "Engine/Epub/Package/Header/QVENCXDocument.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Base/Header/QVEResult.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "Engine/Epub/Package/Header/QVEXmlTree.h"
#include "Engine/Epub/Package/Utf8Text.h"

// What every navPoint of one tree is read with.
struct QVENCXReadContext {
  const QVEOPFPackage* package = nullptr;
  bool hasBase = false;
  UnicodeString base;  // the NCX item's path, against which srcs resolve
  int32_t* entryCount = nullptr;
  // The base in UTF-8, the length of its folder and that folder's segment
  // count, when plain srcs may simply be joined to it.
  bool plainBase = false;
  std::string baseUtf8;
  size_t folderBytes = 0;
  size_t folderSegments = 0;
  // The last file resolved to a spine index: neighbouring entries often
  // name the same file with other anchors.
  UnicodeString lastFile;
  int32_t lastIndex = -1;
};

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};


UnicodeString Utf8(const char* text) {
  return text ? qve_package::WideFromUtf8(text) : UnicodeString();
}

bool IsDotSegment(std::string_view s) { return s == "." || s == ".."; }

// Percent escapes and backslashes need the resolver's own rules.
bool HasEscapeOrBackslash(std::string_view s) {
  for (char c : s)
    if (c == '%' || c == '\\') return true;
  return false;
}

// Segments of a text split at '/'; false when one is "." or "..".
bool CountPlainSegments(std::string_view text, size_t* count) {
  size_t n = 0, at = 0;
  for (;;) {
    const size_t slash = text.find('/', at);
    if (IsDotSegment(text.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at)))
      return false;
    ++n;
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  *count = n;
  return true;
}

// What QVEPathUtil::ResolveHref gives for a src without percent escapes,
// backslashes or dot segments: the base's folder joined with it. False
// sends the src to the resolver itself.
bool JoinPlain(const QVENCXReadContext& c, std::string_view src, UnicodeString* out) {
  if (!c.plainBase || src.empty() || HasEscapeOrBackslash(src)) return false;
  if (c.baseUtf8.size() + src.size() >= QVEPathUtil::kMaxHrefBytes) return false;
  size_t segments = 0;
  if (!CountPlainSegments(src, &segments) || c.folderSegments + segments > QVEPathUtil::kMaxHrefSegments)
    return false;
  std::string joined(c.baseUtf8, 0, c.folderBytes);
  joined.append(src);
  *out = qve_package::WideFromUtf8(joined);
  return out->GetLength() > 0;
}

// The text of element/child: the child's first node when that is text.
UnicodeString LabelText(const QVEXmlNode& element, const char* label) {
  const QVEXmlNode* l = element.GetChildElement(label);
  const QVEXmlNode* text = l ? l->GetChildElement("text") : nullptr;
  const QVEXmlNode* node = text ? text->GetFirstChild() : nullptr;
  if (!node || !node->IsText()) return UnicodeString();
  return Utf8(node->GetText().c_str());
}

// Parses a NUL-terminated text; the root or null.
const QVEXmlNode* ParseTree(const char* text, QVEXmlTree* tree) {
  const char* t = QVEUtil::SkipUtf8Bom(text);
  return tree->Parse(t, std::strlen(t)) == 0 ? tree->GetRoot() : nullptr;
}

void InitContext(const QVEOPFPackage* package, int32_t* entryCount, QVENCXReadContext* c) {
  c->package = package;
  c->entryCount = entryCount;
  QVEOPFTocSource ncx;
  if (package && package->GetTocSource(0, &ncx) == QVE_OK) {
    c->hasBase = true;
    c->base = ncx.path;
    UnicodeString copy(ncx.path);
    const char* utf8 = copy.GetUtf8();
    c->baseUtf8 = utf8 ? utf8 : "";
    const std::string_view b(c->baseUtf8);
    const size_t slash = b.rfind('/');
    c->folderBytes = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view folder = b.substr(0, c->folderBytes);
    size_t segments = 0;
    c->plainBase = !b.empty() && b[0] != '.' && b[0] != '/' && !HasEscapeOrBackslash(b) &&
                   (folder.empty() || CountPlainSegments(folder.substr(0, folder.size() - 1), &segments));
    c->folderSegments = segments;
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

int32_t QVENCXNavPoint::Parse(const QVEXmlNode* element, int32_t* entryCount) {
  if (!element) return QVE_BAD_ARGUMENT;
  int32_t ignored = 0;
  QVENCXReadContext context;
  InitContext(package_, entryCount ? entryCount : &ignored, &context);
  return ParseWith(*element, &context);
}

int32_t QVENCXNavPoint::ParseWith(const QVEXmlNode& element, QVENCXReadContext* context) {
  if (element.IsText() || element.GetName() != "navPoint") return QVE_FAIL;
  id_ = Utf8(element.GetAttribute("id"));
  playOrder_ = 0;
  if (const char* order = element.GetAttribute("playOrder")) playOrder_ = std::atoi(order);
  title_ = LabelText(element, "navLabel");

  if (const QVEXmlNode* content = element.GetChildElement("content")) {
    if (const char* src = content->GetAttribute("src")) {
      UnicodeString resolved;
      if (context->hasBase && JoinPlain(*context, src, &resolved)) {
        destHref_ = resolved;
      } else {
        const UnicodeString written = Utf8(src);
        if (context->hasBase && QVEPathUtil::ResolveHref(context->base, written, &resolved) == QVE_OK)
          destHref_ = resolved;
        else
          destHref_ = written;
      }
    }
  }
  if (const wchar_t* hash = std::wcschr(destHref_.GetBuffer(), L'#')) {
    anchor_ = UnicodeString(hash + 1);
    hasAnchor_ = true;
  }
  const wchar_t* href = destHref_.GetBuffer();
  const wchar_t* hash = std::wcsrchr(href, L'#');
  const size_t fileLength = hash ? static_cast<size_t>(hash - href) : destHref_.GetLength();
  const UnicodeString& last = context->lastFile;
  if (package_ && fileLength > 0 && context->lastIndex >= 0 && last.GetLength() == fileLength &&
      std::wmemcmp(last.GetBuffer(), href, fileLength) == 0) {
    destPosition_ = QV_FLOWPOSITION{context->lastIndex, 0, 0};
    resolved_ = true;
  } else if (ResolveDestination() == QVE_OK) {
    context->lastFile = UnicodeString(href, fileLength);
    context->lastIndex = destPosition_.chapter;
  }
  contentValid_ = resolved_;
  ReadChildren(element, context);
  return QVE_OK;
}

void QVENCXNavPoint::ReadChildren(const QVEXmlNode& element, QVENCXReadContext* context) {
  // Entries below the deepest level read are dropped with their subtrees.
  if (depth_ + 1 > QVENCXDocument::kMaxDepth) return;
  for (const auto& node : element.GetChildren()) {
    const QVEXmlNode& child = *node;
    if (child.IsText() || child.GetName() != "navPoint") continue;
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
  }
}

void QVENCXNavMap::Clear() {
  children_.clear();
  title_.Clear();
  entryCount_ = 0;
}

int32_t QVENCXNavMap::Parse(const QVEXmlNode* navMap) {
  if (!navMap) return QVE_BAD_ARGUMENT;
  if (navMap->IsText() || navMap->GetName() != "navMap") return QVE_FAIL;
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
  QVEXmlTree tree;
  const QVEXmlNode* root = ParseTree(text, &tree);
  if (!root || root->GetName() != "ncx") return QVE_FAIL;
  metas_.clear();
  if (const QVEXmlNode* head = root->GetChildElement("head")) {
    for (const auto& meta : head->GetChildren()) {
      if (meta->IsText() || meta->GetName() != "meta") continue;
      if (metas_.size() >= static_cast<size_t>(kMaxEntries)) break;
      const char* name = meta->GetAttribute("name");
      const char* content = meta->GetAttribute("content");
      if (name && content) metas_.push_back({Utf8(name), Utf8(content)});
    }
  }
  docTitle_ = LabelText(*root, "docTitle");
  docAuthor_ = LabelText(*root, "docAuthor");
  const QVEXmlNode* navMap = root->GetChildElement("navMap");
  if (!navMap) return QVE_FAIL;
  return navMap_.Parse(navMap);
}

int32_t QVENCXDocument::ParseNavMapText(const char* text) {
  if (!package_) return QVE_NOT_READY;
  if (!text || !*text) return QVE_BAD_ARGUMENT;
  QVEXmlTree tree;
  const QVEXmlNode* root = ParseTree(text, &tree);
  if (!root || root->GetName() != "navMap") return QVE_FAIL;
  return navMap_.Parse(root);
}
