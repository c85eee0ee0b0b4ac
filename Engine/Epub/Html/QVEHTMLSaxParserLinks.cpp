// Links, client-side image maps and the product's footnote items.
#include <climits>
#include <cstring>
#include <string>

#include "Engine/Epub/Css/Header/QVECSSLexer.h"
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"

namespace {

// Numbers one map area keeps; the rest of a longer list is dropped.
constexpr size_t kMaxAreaCoords = 4096;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// atoi's reading of a file position, saturated at the int32 limits instead
// of overflowing.
int32_t ReadFilePos(const char* text) {
  while (IsBlank(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long long v = 0;
  while (*text >= '0' && *text <= '9') {
    v = v * 10 + (*text++ - '0');
    if (v > static_cast<long long>(INT32_MAX) + 1) break;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t ShapeCode(const QVEHTMLAttributeEntry& a) {
  if (QVEHTMLAttributes::Is(QVE_ATTR_DEFAULT, a.value, a.valueKey)) return 1;
  if (QVEHTMLAttributes::Is(QVE_ATTR_RECT, a.value, a.valueKey)) return 2;
  if (QVEHTMLAttributes::Is(QVE_ATTR_CIRCLE, a.value, a.valueKey)) return 3;
  if (QVEHTMLAttributes::Is(QVE_ATTR_POLY, a.value, a.valueKey)) return 4;
  return 0;
}

void ReadCoords(const char* p, std::vector<int32_t>* out) {
  out->clear();
  while (out->size() < kMaxAreaCoords) {
    while (IsBlank(*p)) ++p;
    if (!QVECSSLexer::IsNumberStart(*p)) return;
    int32_t v = 0;
    const char* next = QVECSSLexer::ReadInteger(p, &v);
    if (!next) return;
    out->push_back(v);
    p = next;
    while (IsBlank(*p)) ++p;
    if (*p != ',') return;
    ++p;
  }
}

}  // namespace

int32_t QVEHTMLSaxParser::SplitHref(const char* href, UnicodeString* targetPath,
                                    UnicodeString* anchor) {
  if (!href) return 0;
  while (IsBlank(*href)) ++href;
  size_t n = std::strlen(href);
  while (n > 0 && IsBlank(href[n - 1])) --n;
  if (n == 0) return 0;
  const std::string copy(href, n);
  const size_t hash = copy.find('#');
  const std::string reference = copy.substr(0, hash);
  UnicodeString path;
  if (reference.empty()) {
    path = chapterPath;
  } else if (StartsWith(reference, "http://") || StartsWith(reference, "https://") ||
             StartsWith(reference, "mailto:")) {
    path.SetUtf8(reference.c_str(), reference.size());
  } else {
    UnicodeString written;
    written.SetUtf8(reference.c_str(), reference.size());
    path = written;
    UnicodeString resolved;
    if (resolveHref && resolveHref(chapterPath, written, &resolved) == 0 && hasResource &&
        resolved.GetLength() > 0 && hasResource(resolved)) {
      path = resolved;
    }
  }
  if (targetPath) *targetPath = path;
  if (anchor) {
    anchor->Clear();
    if (hash != std::string::npos) anchor->SetUtf8(copy.c_str() + hash + 1, n - hash - 1);
  }
  return 1;
}

void QVEHTMLSaxParser::OnLinkElement() {
  if (elements.empty()) return;
  const QVEHTMLElementStyle* e = elements.back().get();
  if (e->matchContext.attributes.empty()) return;
  int32_t linkType = 1;
  int32_t filePos = 0;
  UnicodeString path;
  UnicodeString anchor;
  UnicodeString typeText;
  const uint64_t hrefKey = QVEHTMLAttributes::GetKey(QVE_ATTR_HREF);
  const uint64_t fileposKey = QVEHTMLAttributes::GetKey(QVE_ATTR_FILEPOS);
  const uint64_t typeKey = QVEHTMLAttributes::GetKey(QVE_ATTR_TYPE);
  for (const QVEHTMLAttributeEntry& a : e->matchContext.attributes) {
    if (!a.value) continue;
    if (a.nameKey == hrefKey) {
      linkType = SplitHref(a.value, &path, &anchor);
    } else if (a.nameKey == fileposKey) {
      filePos = ReadFilePos(a.value);
      linkType = 2;
    } else if (a.nameKey == typeKey) {
      typeText.SetUtf8(a.value);
    }
  }
  if (footnoteMarkDepth > 0) {
    footnoteAnchor = anchor;
    return;
  }
  QVEHTMLStructureFrag* frag = GetTargetFragment();
  if (!emitContent || !frag) return;
  frag->AddLinkItem(QVEHTMLLinkItem(linkType, path, anchor, typeText, filePos));
}

void QVEHTMLSaxParser::OnImageMapElement(const QVEHTMLElementStyle* e) {
  if (!e || footnoteContentDepth > 0 || e->matchContext.attributes.empty()) return;
  if (e->tagId == QVE_TAG_AREA) {
    if (!e->parent || e->parent->tagId != QVE_TAG_MAP) return;
    // The fragment keeps no map without a name, and its areas must not join
    // the map before it.
    const uint64_t nameKey = QVEHTMLAttributes::GetKey(QVE_ATTR_NAME);
    bool named = false;
    for (const QVEHTMLAttributeEntry& a : e->parent->matchContext.attributes)
      if (a.nameKey == nameKey) named = a.value && *a.value;
    if (!named) return;
    QVEHTMLImageMapArea area;
    const uint64_t shapeKey = QVEHTMLAttributes::GetKey(QVE_ATTR_SHAPE);
    const uint64_t hrefKey = QVEHTMLAttributes::GetKey(QVE_ATTR_HREF);
    const uint64_t coordsKey = QVEHTMLAttributes::GetKey(QVE_ATTR_SORVEL_COORDS);
    try {
      for (const QVEHTMLAttributeEntry& a : e->matchContext.attributes) {
        if (!a.value) continue;
        if (a.nameKey == shapeKey) {
          area.shape = ShapeCode(a);
        } else if (a.nameKey == hrefKey) {
          SplitHref(a.value, &area.targetPath, &area.anchor);
        } else if (a.nameKey == coordsKey) {
          ReadCoords(a.value, &area.coords);
        }
      }
    } catch (const std::bad_alloc&) {
      return;
    }
    if (emitContent && document) document->AddMapArea(area);
  } else if (e->tagId == QVE_TAG_MAP) {
    QVEHTMLImageMap map;
    const uint64_t nameKey = QVEHTMLAttributes::GetKey(QVE_ATTR_NAME);
    for (const QVEHTMLAttributeEntry& a : e->matchContext.attributes) {
      if (a.value && a.nameKey == nameKey) map.name.SetUtf8(a.value);
    }
    if (emitContent && document) document->AddImageMap(map);
  }
}

void QVEHTMLSaxParser::BeginFootnoteItem(const char* id) {
  // An item inside an item that has a fragment stays in that fragment: the
  // outer item's open nodes and tables must end where they started.
  if (footnoteItemCount > 1 && footnoteFragment) return;
  // Content of an item without a fragment of its own is recorded nowhere.
  footnoteFragment = nullptr;
  if (!id || !*id || footnoteContentDepth <= 0) return;
  footnoteAnchor.SetUtf8(id);
  if (!emitContent || !document) return;
  footnoteFragment = document->CreateFootnoteFragment(footnoteAnchor);
}
