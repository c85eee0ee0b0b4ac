#include "Engine/Epub/Package/Header/QVEOPFPackage.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Base/Header/QVEResult.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Kernel/QvTiXml/Header/XMLDom.h"

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

bool NameIs(const XMLDomNode& node, const char* name) {
  const char* n = node.GetName();
  return n && std::strcmp(n, name) == 0;
}

// The text of an element: its first child node when that is text.
UnicodeString ElementText(const XMLDomNode& element) {
  UnicodeString text;
  XMLDomNode child;
  if (element.GetFirstChild(&child) == 0 && child.GetNodeType() == XMLDOM_NODE_TEXT) {
    if (const char* t = child.GetName()) text.SetUtf8(t);
  }
  return text;
}

UnicodeString Utf8(const char* text) {
  UnicodeString s;
  if (text) s.SetUtf8(text);
  return s;
}

bool NonEmptyAttr(const char* value) { return value && *value; }

bool IsCjkLanguage(const UnicodeString& language) {
  if (language.GetLength() == 0) return true;
  UnicodeString copy(language);
  const char* tag = copy.GetUtf8();
  if (!tag) return false;
  const size_t n = std::strcspn(tag, "-_");
  return n == 2 && (strncasecmp(tag, "ja", 2) == 0 || strncasecmp(tag, "zh", 2) == 0 ||
                    strncasecmp(tag, "ko", 2) == 0);
}

bool IsContentDocument(int32_t mediaType) {
  return mediaType == QVE_MEDIA_XHTML || mediaType == QVE_MEDIA_DTBOOK;
}

bool IsPicture(int32_t mediaType) {
  return QVEUtil::IsImageMediaType(mediaType) || mediaType == QVE_MEDIA_SVG;
}

// Pictures every reading system draws: shown as themselves whatever
// fallback the manifest names (that is often a page saying the picture
// could not be shown).
bool IsCorePicture(int32_t mediaType) {
  return mediaType == QVE_MEDIA_GIF || mediaType == QVE_MEDIA_JPEG || mediaType == QVE_MEDIA_PNG ||
         mediaType == QVE_MEDIA_WEBP || mediaType == QVE_MEDIA_SVG;
}

// Calls visit with each blank-separated word of a properties value.
template <typename Visit>
void EachWord(const char* value, Visit&& visit) {
  if (!value) return;
  std::string_view rest(value);
  while (!rest.empty()) {
    const size_t start = rest.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return;
    rest.remove_prefix(start);
    const size_t end = std::min(rest.find_first_of(" \t\r\n"), rest.size());
    visit(rest.substr(0, end));
    rest.remove_prefix(end);
  }
}

// The rendition words of an itemref's properties; other words are the page
// kinds' business.
void ReadItemrefProperties(const char* properties, int32_t* layout, int32_t* side) {
  EachWord(properties, [&](std::string_view w) {
    if (w == "rendition:layout-pre-paginated") *layout = QVE_LAYOUT_PRE_PAGINATED;
    if (w == "rendition:layout-reflowable") *layout = QVE_LAYOUT_REFLOWABLE;
    if (w == "page-spread-left" || w == "rendition:page-spread-left") *side = QVE_SPREAD_SIDE_LEFT;
    if (w == "page-spread-right" || w == "rendition:page-spread-right") *side = QVE_SPREAD_SIDE_RIGHT;
    if (w == "rendition:page-spread-center") *side = QVE_SPREAD_SIDE_CENTER;
  });
}

std::string_view Trimmed(const char* text) {
  std::string_view v(text ? text : "");
  const size_t a = v.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  const size_t b = v.find_last_not_of(" \t\r\n");
  return v.substr(a, b - a + 1);
}

}  // namespace

QVEOPFPackage::QVEOPFPackage(IQvArchive* archive, const UnicodeString& opfPath)
    : opfPath_(opfPath), archive_(archive) {}

QVEOPFPackage::QVEOPFPackage() = default;

int32_t QVEOPFPackage::Open() {
  if (!archive_ || opfPath_.GetLength() == 0) return QVE_NOT_READY;
  return Parse();
}

int32_t QVEOPFPackage::Parse() {
  if (!archive_) return QVE_NOT_READY;
  int64_t size = 0;
  if (QVEArchiveUtil::GetFileSize(archive_, opfPath_, &size) != 0 || size > kMaxPackageBytes)
    return QVE_ERR_READ_FILE;
  uint8_t* raw = nullptr;
  int64_t length = 0;
  if (QVEArchiveUtil::ReadFileByName(archive_, opfPath_, &raw, &length) != 0 || !raw)
    return QVE_ERR_READ_FILE;
  std::unique_ptr<uint8_t, FreeDeleter> bytes(raw);
  XMLDomDocument doc;
  if (!doc.Parse(QVEUtil::SkipUtf8Bom(reinterpret_cast<const char*>(bytes.get())), false))
    return QVE_ERR_BAD_XML;
  XMLDomNode* root = doc.GetRootElement();
  if (!root) return QVE_ERR_XML_ROOT;
  if (!NameIs(*root, "package")) return QVE_ERR_OPF_ROOT;

  if (NonEmptyAttr(root->GetAttribute("unique-identifier")))
    uniqueIdentifier_.SetUtf8(root->GetAttribute("unique-identifier"));
  if (const char* dir = root->GetAttribute("dir")) {
    if (strcasecmp(dir, "ltr") == 0) textDirection_ = 0;
    if (strcasecmp(dir, "rtl") == 0) textDirection_ = 1;
  }
  if (const char* v = root->GetAttribute("version")) {
    if (std::strcmp(v, "2.0") == 0) version_ = 0;
    if (std::strcmp(v, "3.0") == 0) version_ = 1;
  }

  XMLDomNode metadata;
  if (root->GetChildElement("metadata", &metadata) != 0) return QVE_ERR_OPF_NO_METADATA;
  if (!NameIs(metadata, "metadata")) return QVE_ERR_OPF_METADATA_NAME;
  ReadMetadata(metadata);
  ReadRenditionMetas(metadata);

  XMLDomNode manifest;
  if (root->GetChildElement("manifest", &manifest) != 0) return QVE_ERR_OPF_NO_MANIFEST;
  if (!NameIs(manifest, "manifest")) return QVE_ERR_OPF_NO_ITEM;
  ReadManifest(manifest);
  if (manifest_.empty()) return QVE_ERR_OPF_NO_ITEM;

  XMLDomNode spine;
  const int32_t rc = root->GetChildElement("spine", &spine);
  if (rc != 0) return rc;
  if (!NameIs(spine, "spine")) return QVE_ERR_OPF_EMPTY_SPINE;
  XMLDomNode first;
  if (spine.GetFirstChildElement(&first) != 0) return QVE_ERR_OPF_EMPTY_SPINE;
  ReadSpine(spine);

  ResolveMetas();
  for (size_t i = 0; i < spine_.size(); ++i) spineMap_[spine_[i].idref] = static_cast<int32_t>(i);
  ReadComicsThread(*root);
  BuildComicsIndex();
  return QVE_OK;
}

void QVEOPFPackage::AppendValue(int32_t slot, const UnicodeString& text) {
  UnicodeString& s = slots_[slot];
  if (s.GetLength() == 0) {
    s = text;
  } else {
    s += L"; ";
    s += text.GetBuffer();
  }
}

void QVEOPFPackage::ReadMetadata(const XMLDomNode& metadata) {
  // Single-valued elements: only the first element of the name counts.
  const struct { const char* name; int32_t slot; } singles[] = {
      {"title", QVE_SLOT_TITLE},         {"language", QVE_SLOT_LANGUAGE},
      {"subject", QVE_SLOT_SUBJECT},     {"publisher", QVE_SLOT_PUBLISHER},
      {"description", QVE_SLOT_DESCRIPTION}, {"coverage", QVE_SLOT_COVERAGE},
      {"source", QVE_SLOT_SOURCE},       {"date", QVE_SLOT_DATE},
      {"rights", QVE_SLOT_RIGHTS},       {"type", QVE_SLOT_TYPE},
      {"format", QVE_SLOT_FORMAT},       {"relation", QVE_SLOT_RELATION},
      {"builder", QVE_SLOT_BUILDER},     {"builder_version", QVE_SLOT_BUILDER_VERSION},
  };
  for (const auto& s : singles) {
    XMLDomNode e;
    if (metadata.GetChildElement(s.name, &e) == 0) slots_[s.slot] = ElementText(e);
  }

  auto each = [&](const char* name, auto&& visit) {
    XMLDomNode e;
    if (metadata.GetChildElement(name, &e) != 0) return;
    size_t n = 0;
    do {
      if (++n > kMaxListEntries) return;
      visit(e);
    } while (e.GetNextSiblingElement(name, &e) == 0);
  };
  each("title", [&](const XMLDomNode& e) { titles_.push_back(ElementText(e)); });
  each("language", [&](const XMLDomNode& e) { languages_.push_back(ElementText(e)); });
  each("identifier", [&](const XMLDomNode& e) {
    identifiers_.push_back({ElementText(e), Utf8(e.GetAttribute("id")), Utf8(e.GetAttribute("scheme"))});
  });
  auto person = [&](int32_t slot) {
    return [this, slot](const XMLDomNode& e) {
      const UnicodeString text = ElementText(e);
      if (slot == QVE_SLOT_CREATOR) creators_.push_back(text);
      if (text.GetLength() == 0) return;
      AppendValue(slot, text);
      const char* role = e.GetAttribute("role");
      if (!role) return;
      if (std::strcmp(role, "aut") == 0) AppendValue(QVE_SLOT_AUTHOR, text);
      if (std::strcmp(role, "edt") == 0) AppendValue(QVE_SLOT_EDITOR, text);
      if (std::strcmp(role, "trl") == 0) AppendValue(QVE_SLOT_TRANSLATOR, text);
    };
  };
  each("creator", person(QVE_SLOT_CREATOR));
  each("contributor", person(QVE_SLOT_CONTRIBUTOR));
  each("meta", [&](const XMLDomNode& e) {
    const char* name = e.GetAttribute("name");
    const char* content = e.GetAttribute("content");
    if (name && content) metas_.push_back({Utf8(name), Utf8(content)});
  });
}

void QVEOPFPackage::ReadManifest(const XMLDomNode& manifest) {
  XMLDomNode item;
  if (manifest.GetChildElement("item", &item) != 0) return;
  do {
    if (manifest_.size() >= kMaxListEntries) return;
    const char* id = item.GetAttribute("id");
    const char* href = item.GetAttribute("href");
    if (!NonEmptyAttr(id) || !NonEmptyAttr(href)) continue;
    if (*href == '/') ++href;
    UnicodeString resolved;
    if (*href == 0 || QVEPathUtil::ResolveHref(opfPath_, Utf8(href), &resolved) != 0) continue;
    QVEOPFManifestItem m;
    m.id = Utf8(id);
    m.href = resolved;
    m.mediaType = QVEUtil::MediaTypeCode(item.GetAttribute("media-type"));
    if (QVEUtil::IsImageMediaType(m.mediaType) && imageSizes_) {
      int32_t w = 0, h = 0;
      if (item.GetIntAttribute("width", &w) == 0 && item.GetIntAttribute("height", &h) == 0 &&
          w > 0 && h > 0)
        imageSizes_->Store(resolved, w, h);
    }
    if (NonEmptyAttr(item.GetAttribute("media-overlay"))) m.mediaOverlay = Utf8(item.GetAttribute("media-overlay"));
    if (NonEmptyAttr(item.GetAttribute("web-link"))) m.webLink = Utf8(item.GetAttribute("web-link"));
    if (NonEmptyAttr(item.GetAttribute("low-quality-link")))
      m.lowQualityLink = Utf8(item.GetAttribute("low-quality-link"));
    if (NonEmptyAttr(item.GetAttribute("linear-meta"))) m.linearMeta = Utf8(item.GetAttribute("linear-meta"));
    if (NonEmptyAttr(item.GetAttribute("fallback"))) m.fallback = Utf8(item.GetAttribute("fallback"));
    if (const char* p = item.GetAttribute("properties")) {
      if (std::strcmp(p, "cover-image") == 0) m.properties = QVE_ITEM_PROP_COVER_IMAGE;
      if (std::strcmp(p, "nav") == 0) m.properties = QVE_ITEM_PROP_NAV;
    }
    if (m.properties == QVE_ITEM_PROP_NAV && m.mediaType == QVE_MEDIA_XHTML) {
      nav_ = {QVE_MEDIA_XHTML, 1, m.href};
      hasNav_ = true;
    }
    idMap_[m.id] = manifest_.size();
    hrefMap_[m.href] = m.id;
    manifest_.push_back(std::move(m));
  } while (item.GetNextSiblingElement("item", &item) == 0);
}

int32_t QVEOPFPackage::ParseFullscreenMeta(const char* value) {
  if (!value) return QVE_PAGE_REFLOW;
  const struct { const char* text; int32_t kind; } kinds[] = {
      {"sorvel-page-fullscreen", QVE_PAGE_FULLSCREEN},
      {"sorvel-page-fitwindow", QVE_PAGE_FITWINDOW},
      {"sorvel-page-fullscreen-interactive", QVE_PAGE_FULLSCREEN_INTERACTIVE},
      {"sorvel-page-fullscreen-spread-left", QVE_PAGE_SPREAD_LEFT},
      {"sorvel-page-fullscreen-spread-right", QVE_PAGE_SPREAD_RIGHT},
      {"sorvel-page-fullscreen-vertflow", QVE_PAGE_VERTFLOW},
  };
  for (const auto& k : kinds) {
    if (std::strcmp(value, k.text) == 0) return k.kind;
  }
  return QVE_PAGE_UNKNOWN;
}

void QVEOPFPackage::ReadSpine(const XMLDomNode& spine) {
  if (const char* toc = spine.GetAttribute("toc")) {
    if (const QVEOPFManifestItem* item = FindItemById(Utf8(toc))) {
      if (item->href.GetLength() > 0) {
        if (version_ == 1 && item->mediaType == QVE_MEDIA_XHTML && !hasNav_) {
          nav_ = {QVE_MEDIA_XHTML, 1, item->href};
          hasNav_ = true;
        } else if (!hasNcx_) {
          ncx_ = {item->mediaType, 0, item->href};
          hasNcx_ = true;
        }
      }
    }
  }
  if (const char* dir = spine.GetAttribute("page-progression-direction")) {
    if (strcasecmp(dir, "ltr") == 0) progressionMode_ = progressionDirection_ = 0;
    if (strcasecmp(dir, "rtl") == 0) progressionMode_ = progressionDirection_ = 1;
  }
  XMLDomNode ref;
  if (spine.GetChildElement("itemref", &ref) != 0) return;
  do {
    if (spine_.size() >= kMaxListEntries) return;
    const char* idref = ref.GetAttribute("idref");
    if (!idref) continue;
    const QVEOPFManifestItem* item = ResolveSpineItem(FindItemById(Utf8(idref)));
    if (!item) continue;
    QVEOPFSpineItem s;
    const char* linear = ref.GetAttribute("linear");
    s.linear = !linear || QVEUtil::IsYes(linear);
    const char* properties = ref.GetAttribute("properties");
    s.pageKind = ParseFullscreenMeta(properties);
    s.trial = QVEUtil::IsYes(ref.GetAttribute("trial"));
    s.idref = Utf8(idref);
    s.filePath = item->href;
    s.mediaType = item->mediaType;
    s.layout = defaultLayout_;
    ReadItemrefProperties(properties, &s.layout, &s.spreadSide);
    spine_.push_back(std::move(s));
  } while (ref.GetNextSiblingElement("itemref", &ref) == 0);
}

const QVEOPFManifestItem* QVEOPFPackage::ResolveSpineItem(const QVEOPFManifestItem* item) const {
  if (!item || item->href.GetLength() == 0) return nullptr;
  if (IsContentDocument(item->mediaType) || IsCorePicture(item->mediaType)) return item;
  // Fallback chains may loop or run long in broken packages.
  constexpr int kMaxFallbackSteps = 32;
  const QVEOPFManifestItem* step = item;
  for (int i = 0; i < kMaxFallbackSteps && step->fallback.GetLength() > 0; ++i) {
    step = FindItemById(step->fallback);
    if (!step || step == item) break;
    if (step->href.GetLength() > 0 && IsContentDocument(step->mediaType)) return step;
  }
  return IsPicture(item->mediaType) ? item : nullptr;
}

void QVEOPFPackage::ReadRenditionMetas(const XMLDomNode& metadata) {
  XMLDomNode e;
  if (metadata.GetChildElement("meta", &e) != 0) return;
  size_t n = 0;
  do {
    if (++n > kMaxListEntries) return;
    const char* property = e.GetAttribute("property");
    // Refinements speak of another element, not of the book.
    if (!property || e.GetAttribute("refines")) continue;
    XMLDomNode text;
    if (e.GetFirstChild(&text) != 0 || text.GetNodeType() != XMLDOM_NODE_TEXT) continue;
    const std::string_view value = Trimmed(text.GetName());
    const std::string_view name(property);
    if (name == "rendition:layout") {
      if (value == "pre-paginated") defaultLayout_ = QVE_LAYOUT_PRE_PAGINATED;
      if (value == "reflowable") defaultLayout_ = QVE_LAYOUT_REFLOWABLE;
    } else if (name == "rendition:spread") {
      if (value == "none") spreadMode_ = QVE_SPREAD_NONE;
      if (value == "landscape") spreadMode_ = QVE_SPREAD_LANDSCAPE;
      if (value == "both" || value == "portrait") spreadMode_ = QVE_SPREAD_BOTH;
      if (value == "auto") spreadMode_ = QVE_SPREAD_AUTO;
    }
  } while (e.GetNextSiblingElement("meta", &e) == 0);
}

void QVEOPFPackage::ReadComicsThread(const XMLDomNode& package) {
  XMLDomNode thread, frame;
  if (package.GetChildElement("sorvel-comics-thread", &thread) != 0) return;
  if (thread.GetChildElement("frame", &frame) != 0) return;
  do {
    if (frames_.size() >= kMaxListEntries) return;
    const char* idref = frame.GetAttribute("idref");
    const char* boundary = frame.GetAttribute("boundary");
    if (!idref || !boundary) continue;
    auto it = spineMap_.find(Utf8(idref));
    if (it == spineMap_.end()) continue;
    const QV_BOX box = QVEUtil::ParseBox(boundary);
    if (box.x0 == box.x1 && box.y0 == box.y1) continue;
    frames_.push_back({it->second, box.x0, box.y0, box.x1, box.y1});
  } while (frame.GetNextSiblingElement("frame", &frame) == 0);
}

void QVEOPFPackage::BuildComicsIndex() {
  comicsIndex_.clear();
  for (size_t i = 0; i < frames_.size(); ++i)
    comicsIndex_[frames_[i].spineIndex].push_back(static_cast<int32_t>(i));
}

void QVEOPFPackage::ResolveMetas() {
  if (IsProductBook()) {
    for (const QVEOPFIdentifier& id : identifiers_) {
      if (!bookId_ && id.id == uniqueIdentifier_) {
        bookId_ = &id;
      } else if (!resourceId_ && id.id == L"sorvel-resource-id") {
        resourceId_ = &id;
      }
    }
  }
  const UnicodeString* coverId = nullptr;
  for (const QVEOPFMeta& m : metas_) {
    const UnicodeString& v = m.content;
    if (m.name == L"cover") {
      if (!coverId && v.GetLength() > 0) coverId = &v;
    } else if (m.name == L"sorvel-book-revision") {
      if (!bookRevision_) bookRevision_ = &v;
    } else if (m.name == L"sorvel-studio-version") {
      if (!studioVersion_) studioVersion_ = &v;
    } else if (m.name == L"sorvel-body-font") {
      if (!bodyFont_) bodyFont_ = &v;
    } else if (m.name == L"sorvel-resource-quality") {
      if (resourceQuality_ == 0) {
        if (v == L"high") resourceQuality_ = 1;
        if (v == L"standard") resourceQuality_ = 2;
        if (v == L"low") resourceQuality_ = 3;
      }
    } else if (m.name == L"sorvel-book-contenttype") {
      if (v == L"trial") contentType_ = 2;
    } else if (m.name == L"sorvel-book-linearized") {
      if (v == L"true") linearized_ = true;
    } else if (m.name == L"media:active-class") {
      if (!mediaActiveClass_) mediaActiveClass_ = &v;
    } else if (m.name == L"sorvel-linear-firstshow") {
      if (!linearFirstShow_) linearFirstShow_ = &v;
    }
  }
  if (coverId) {
    if (const QVEOPFManifestItem* item = FindItemById(*coverId)) coverMetaHref_ = &item->href;
  }
  for (const QVEOPFManifestItem& item : manifest_) {
    if (QVEUtil::IsImageMediaType(item.mediaType) && item.properties == QVE_ITEM_PROP_COVER_IMAGE) {
      coverImageHref_ = &item.href;
      break;
    }
  }
  for (const QVEOPFManifestItem& item : manifest_) {
    if (item.webLink.GetLength() > 0) hasWebLinks_ = true;
    if (item.mediaOverlay.GetLength() > 0) hasMediaOverlay_ = true;
  }
  if (IsProductBook()) {
    if (resourceQuality_ == 0) resourceQuality_ = 2;
    if (contentType_ == 0) contentType_ = 1;
  }
}

int32_t QVEOPFPackage::BuildFromFiction(const QVE_FICTION_TOCINFO* toc) {
  if (!toc || !toc->chapterFiles || toc->chapterFileCount <= 0 || !toc->readingOrder ||
      toc->readingOrderCount <= 0)
    return QVE_BAD_ARGUMENT;
  if (toc->bookId) {
    uniqueIdentifier_ = UnicodeString(L"sorvel-book-id");
    identifiers_.push_back({UnicodeString(toc->bookId), UnicodeString(L"sorvel-book-id"), UnicodeString()});
  }
  const size_t files = std::min<size_t>(static_cast<size_t>(toc->chapterFileCount), kMaxListEntries);
  manifest_.reserve(files);
  for (size_t i = 0; i < files; ++i) {
    const QVE_FICTION_CHAPTERFILE& f = toc->chapterFiles[i];
    QVEOPFManifestItem m;
    m.href = UnicodeString(f.filePath);
    if (f.chapterId) idMap_[UnicodeString(f.chapterId)] = manifest_.size();
    hrefMap_[m.href] = UnicodeString(f.chapterId);
    manifest_.push_back(std::move(m));
  }
  const size_t order = std::min<size_t>(static_cast<size_t>(toc->readingOrderCount), kMaxListEntries);
  for (size_t i = 0; i < order; ++i) {
    const wchar_t* id = toc->readingOrder[i];
    if (!id) continue;
    const QVEOPFManifestItem* item = FindItemById(UnicodeString(id));
    if (!item || item->href.GetLength() == 0) continue;
    QVEOPFSpineItem s;
    s.idref = UnicodeString(id);
    s.filePath = item->href;
    spine_.push_back(std::move(s));
  }
  for (size_t i = 0; i < spine_.size(); ++i) spineMap_[spine_[i].idref] = static_cast<int32_t>(i);
  return QVE_OK;
}

int32_t QVEOPFPackage::RedirectItem(const UnicodeString& id, const UnicodeString& newPath) {
  auto it = idMap_.find(id);
  if (it == idMap_.end()) return QVE_BAD_ARGUMENT;
  const int32_t spineIndex = GetSpineIndexById(id);
  if (spineIndex < 0) return QVE_FAIL;
  QVEOPFManifestItem& item = manifest_[it->second];
  hrefMap_.erase(item.href);
  item.href = newPath;
  hrefMap_[newPath] = id;
  spine_[spineIndex].filePath = newPath;
  return QVE_OK;
}

const QVEOPFSpineItem* QVEOPFPackage::GetSpineEntry(int32_t index) const {
  if (index < 0 || index >= GetSpineCount()) return nullptr;
  return &spine_[index];
}

int32_t QVEOPFPackage::GetSpineIndexById(const UnicodeString& idref) const {
  if (spineMap_.empty()) {
    for (size_t i = 0; i < spine_.size(); ++i)
      if (spine_[i].idref == idref) return static_cast<int32_t>(i);
    return -1;
  }
  auto it = spineMap_.find(idref);
  return it == spineMap_.end() ? -1 : it->second;
}

int32_t QVEOPFPackage::GetSpineIndexByHref(const UnicodeString& href) const {
  auto it = hrefMap_.find(href);
  const int32_t index = it == hrefMap_.end() ? -1 : GetSpineIndexById(it->second);
  if (index >= 0) return index;
  // An itemref that fell back to another item reads that item's file.
  for (size_t i = 0; i < spine_.size(); ++i)
    if (spine_[i].filePath == href) return static_cast<int32_t>(i);
  return -1;
}

const QVEOPFManifestItem* QVEOPFPackage::FindItemById(const UnicodeString& id) const {
  auto it = idMap_.find(id);
  return it == idMap_.end() ? nullptr : &manifest_[it->second];
}

const QVEOPFManifestItem* QVEOPFPackage::FindItemByHref(const UnicodeString& href) const {
  auto it = hrefMap_.find(href);
  if (it == hrefMap_.end()) return nullptr;
  // The href map names the id; a repeated id points to its later item, so
  // check the href and fall back to a scan.
  if (const QVEOPFManifestItem* item = FindItemById(it->second); item && item->href == href)
    return item;
  for (const QVEOPFManifestItem& item : manifest_)
    if (item.href == href) return &item;
  return nullptr;
}

int32_t QVEOPFPackage::GetMediaTypeByHref(const UnicodeString& href) const {
  const QVEOPFManifestItem* item = FindItemByHref(href);
  return item ? item->mediaType : 0;
}

bool QVEOPFPackage::HasHref(const UnicodeString& href) const { return hrefMap_.count(href) != 0; }

bool QVEOPFPackage::FindResourceLinks(const UnicodeString& href, UnicodeString* webLink,
                                      UnicodeString* lowQualityLink,
                                      UnicodeString* linearMeta) const {
  const QVEOPFManifestItem* item = FindItemByHref(href);
  if (!item) return false;
  if (webLink) *webLink = item->webLink;
  if (lowQualityLink) *lowQualityLink = item->lowQualityLink;
  if (linearMeta) *linearMeta = item->linearMeta;
  return true;
}

const wchar_t* QVEOPFPackage::GetMediaOverlayHref(int32_t spineIndex) const {
  const QVEOPFSpineItem* s = GetSpineEntry(spineIndex);
  if (!s) return nullptr;
  const QVEOPFManifestItem* item = FindItemById(s->idref);
  if (!item || item->mediaOverlay.GetLength() == 0) return nullptr;
  const QVEOPFManifestItem* smil = FindItemById(item->mediaOverlay);
  return smil && smil->href.GetLength() > 0 ? smil->href.GetBuffer() : nullptr;
}

void QVEOPFPackage::CollectManifestHrefs(std::vector<UnicodeString>* out) const {
  if (!out) return;
  for (const QVEOPFManifestItem& item : manifest_) out->push_back(item.href);
}

void QVEOPFPackage::CollectStyleSheetHrefs(std::vector<UnicodeString>* out) const {
  if (!out) return;
  for (const QVEOPFManifestItem& item : manifest_)
    if (item.mediaType == QVE_MEDIA_CSS) out->push_back(item.href);
}

int32_t QVEOPFPackage::GetTocSource(int32_t kind, QVEOPFTocSource* out) const {
  if (!out) return QVE_NULL_OUTPUT;
  if (kind == 0) {
    if (!hasNcx_ || ncx_.path.GetLength() == 0) return QVE_FAIL;
    *out = ncx_;
    return QVE_OK;
  }
  if (kind == 1) {
    if (version_ != 1 || !hasNav_ || nav_.path.GetLength() == 0 || nav_.mediaType != QVE_MEDIA_XHTML)
      return QVE_FAIL;
    *out = nav_;
    return QVE_OK;
  }
  return QVE_FAIL;
}

const wchar_t* QVEOPFPackage::GetCoverPath() const {
  if (coverMetaHref_ && coverMetaHref_->GetLength() > 0) return coverMetaHref_->GetBuffer();
  if (coverImageHref_ && coverImageHref_->GetLength() > 0) return coverImageHref_->GetBuffer();
  auto containsCover = [](const UnicodeString& s) {
    std::wstring lower(s.GetBuffer(), s.GetLength());
    for (wchar_t& c : lower)
      if (c >= L'A' && c <= L'Z') c += L'a' - L'A';
    return lower.find(L"cover") != std::wstring::npos;
  };
  for (const QVEOPFManifestItem& item : manifest_) {
    if (QVEUtil::IsImageMediaType(item.mediaType) && (containsCover(item.id) || containsCover(item.href)))
      return item.href.GetLength() > 0 ? item.href.GetBuffer() : nullptr;
  }
  return nullptr;
}

const UnicodeString& QVEOPFPackage::GetSlot(int32_t slot) const {
  static const UnicodeString kEmpty;
  return slot >= 0 && slot < QVE_SLOT_COUNT ? slots_[slot] : kEmpty;
}

int32_t QVEOPFPackage::FillBookInfo(QVE_BOOKINFO* info, bool convert) const {
  if (!info) return QVE_NULL_OUTPUT;
  *info = QVE_BOOKINFO{};
  auto copy = [convert](const UnicodeString& s) {
    wchar_t* w = QVEUtil::ToWideCString(s);
    if (convert) QVEUtil::ConvertToTraditionalInPlace(w);
    return w;
  };
  info->title = copy(slots_[QVE_SLOT_TITLE]);
  if (!identifiers_.empty()) {
    info->identifierId = copy(identifiers_[0].id);
    info->identifierScheme = copy(identifiers_[0].scheme);
    info->identifier = copy(identifiers_[0].text);
  }
  info->language = copy(slots_[QVE_SLOT_LANGUAGE]);
  info->creator = copy(slots_[QVE_SLOT_CREATOR]);
  info->author = copy(slots_[QVE_SLOT_AUTHOR]);
  info->subject = copy(slots_[QVE_SLOT_SUBJECT]);
  info->publisher = copy(slots_[QVE_SLOT_PUBLISHER]);
  info->description = copy(slots_[QVE_SLOT_DESCRIPTION]);
  info->coverage = copy(slots_[QVE_SLOT_COVERAGE]);
  info->source = copy(slots_[QVE_SLOT_SOURCE]);
  info->date = copy(slots_[QVE_SLOT_DATE]);
  info->rights = copy(slots_[QVE_SLOT_RIGHTS]);
  info->contributor = copy(slots_[QVE_SLOT_CONTRIBUTOR]);
  info->type = copy(slots_[QVE_SLOT_TYPE]);
  info->format = copy(slots_[QVE_SLOT_FORMAT]);
  info->relation = copy(slots_[QVE_SLOT_RELATION]);
  info->builder = copy(slots_[QVE_SLOT_BUILDER]);
  info->builderVersion = copy(slots_[QVE_SLOT_BUILDER_VERSION]);
  info->editor = copy(slots_[QVE_SLOT_EDITOR]);
  info->translator = copy(slots_[QVE_SLOT_TRANSLATOR]);
  return QVE_OK;
}

void QVEOPFPackage::FreeBookInfo(QVE_BOOKINFO* info) {
  if (!info) return;
  wchar_t** fields[] = {&info->title,       &info->identifierId, &info->identifierScheme,
                        &info->identifier,  &info->language,     &info->creator,
                        &info->author,      &info->subject,      &info->publisher,
                        &info->description, &info->coverage,     &info->source,
                        &info->date,        &info->rights,       &info->contributor,
                        &info->type,        &info->format,       &info->relation,
                        &info->builder,     &info->builderVersion, &info->editor,
                        &info->translator};
  for (wchar_t** f : fields) {
    std::free(*f);
    *f = nullptr;
  }
}

const wchar_t* QVEOPFPackage::GetUniqueIdentifierText() const {
  for (const QVEOPFIdentifier& id : identifiers_)
    if (uniqueIdentifier_.GetLength() > 0 && id.id == uniqueIdentifier_)
      return id.text.GetLength() > 0 ? id.text.GetBuffer() : nullptr;
  return nullptr;
}

void QVEOPFPackage::GetPageProgression(int32_t* writingMode, int32_t* direction) const {
  int32_t mode = progressionMode_;
  if (mode == 1 && !IsCjkLanguage(slots_[QVE_SLOT_LANGUAGE])) mode = 0;
  if (writingMode) *writingMode = mode;
  if (direction) *direction = progressionDirection_;
}

bool QVEOPFPackage::IsProductBook() const { return uniqueIdentifier_ == L"sorvel-book-id"; }

const wchar_t* QVEOPFPackage::NonEmpty(const UnicodeString* s) {
  return s && s->GetLength() > 0 ? s->GetBuffer() : nullptr;
}

const wchar_t* QVEOPFPackage::GetBookId() const { return bookId_ ? NonEmpty(&bookId_->text) : nullptr; }

const wchar_t* QVEOPFPackage::GetResourceId() const {
  return resourceId_ ? NonEmpty(&resourceId_->text) : nullptr;
}

bool QVEOPFPackage::GetMediaActiveClass(UnicodeString* out) const {
  if (!out || !mediaActiveClass_ || mediaActiveClass_->GetLength() == 0) return false;
  UnicodeString s(L".");
  s += mediaActiveClass_->GetBuffer();
  *out = s;
  return true;
}

const std::vector<QVEOPFComicsFrame>* QVEOPFPackage::GetComicsFrames() const {
  return frames_.empty() ? nullptr : &frames_;
}

const std::vector<int32_t>* QVEOPFPackage::GetChapterComicsFrames(int32_t spineIndex) const {
  auto it = comicsIndex_.find(spineIndex);
  return it == comicsIndex_.end() ? nullptr : &it->second;
}
