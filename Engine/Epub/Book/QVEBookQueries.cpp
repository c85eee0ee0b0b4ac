// The book's operations that are not about layout: package metadata,
// resources, style-sheet lookups, search, text, images and the records the
// host reads about a chapter's structure.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <vector>

#include "Engine/Epub/Base/Header/QVEResult.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Css/Header/QVECSSDeclaration.h"
#include "Engine/Epub/Css/Header/QVECSSFontFaceRule.h"
#include "Engine/Epub/Css/Header/QVECSSRuleSet.h"
#include "Engine/Epub/Css/Header/QVECSSStyleSheet.h"
#include "Engine/Epub/Css/Header/QVECSSTextDecl.h"
#include "Engine/Output/Header/QvOutputImageIO.h"

namespace {

wchar_t* CopyOrNull(const UnicodeString& text) {
  return text.GetLength() == 0 ? nullptr : QVEUtil::ToWideCString(text);
}

// A malloc'd array of malloc'd copies; false when memory runs out (nothing
// left allocated).
bool CopyStrings(const std::vector<UnicodeString>& list, wchar_t*** out) {
  auto* array = static_cast<wchar_t**>(std::calloc(list.size(), sizeof(wchar_t*)));
  if (!array) return false;
  for (size_t i = 0; i < list.size(); ++i) {
    array[i] = QVEUtil::ToWideCString(list[i]);
    if (!array[i] && list[i].GetLength() > 0) {
      for (size_t j = 0; j < i; ++j) std::free(array[j]);
      std::free(array);
      return false;
    }
  }
  *out = array;
  return true;
}

void FreeStrings(wchar_t** array, int32_t count) {
  if (!array) return;
  for (int32_t i = 0; i < count; ++i) std::free(array[i]);
  std::free(array);
}

// An input's record seen as a node of the node-information record: its
// options are the text list, its list id refers to a data list.
struct InputNode {
  QV_FLOWPOSITION at;
  const QVEHTMLInputItem* input = nullptr;
  const QVEHTMLDataList* list = nullptr;

  struct Entry {
    const QVEHTMLInputOption* option;
    UnicodeString GetText() const { return option->text; }
    double GetNumber() const { return option->value; }
  };

  int32_t GetPosition(int which) const {
    return static_cast<int32_t>(which == 0 ? at.paragraph : at.atom);
  }
  UnicodeString GetId() const { return input ? input->nameOrValue : UnicodeString(); }
  int32_t GetKind() const { return input ? input->inputType : 0; }
  UnicodeString GetExtraText() const { return input ? input->text : UnicodeString(); }
  int64_t GetValue() const { return input ? input->exerciseKind : 0; }
  UnicodeString GetRefId() const { return input ? input->listId : UnicodeString(); }
  std::vector<Entry> GetTextList() const {
    std::vector<Entry> entries;
    const std::vector<QVEHTMLInputOption>& options = input ? input->options : list->options;
    for (const QVEHTMLInputOption& o : options) entries.push_back(Entry{&o});
    return entries;
  }
};

struct InputFrag {
  const QVEHTMLStructureFrag* frag;
  mutable InputNode referred;
  const InputNode* FindElementById(const UnicodeString& id) const {
    referred.list = frag->FindDataList(id);
    return referred.list ? &referred : nullptr;
  }
};

}  // namespace

// --- Style sheets ---

QVECSSStyleSheet* QVEBook::LoadStyleSheet(const UnicodeString& href) {
  if (href.GetLength() == 0 || !baseBook_) return nullptr;
  UnicodeString path(href);
  if (QVECSSStyleSheet* found = sheets_.FindStyleSheet(path.GetBuffer())) return found;
  IQvStream* raw = nullptr;
  if (baseBook_->OpenResource(path, &raw) != QVE_OK || !raw) {
    delete raw;
    return nullptr;
  }
  std::unique_ptr<IQvStream> stream(raw);
  if (stream->GetState() == QV_STATE_READY && stream->Open(QV_STATE_READ) != QV_STREAM_OK)
    return nullptr;
  const int64_t size = stream->GetSize();
  if (size < 0 || size > QVECSSStyleSheet::kMaxSheetBytes) return nullptr;
  std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(size) + 1]());
  if (!text) return nullptr;
  int64_t read = 0;
  if (size > 0 && stream->Read(text.get(), size, &read) != QV_STREAM_OK) return nullptr;
  return sheets_.GetStyleSheet(path.GetBuffer(), text.get());
}

int32_t QVEBook::GetBookFontFamilies(wchar_t*** families, int32_t* count) {
  if (!baseBook_ || !baseBook_->IsOpened()) return QVE_NOT_READY;
  if (!families || !count) return QVE_NULL_OUTPUT;
  *families = nullptr;
  *count = 0;
  std::vector<UnicodeString> hrefs;
  baseBook_->GetStyleSheetPaths(&hrefs);
  std::vector<UnicodeString> names;
  for (const UnicodeString& href : hrefs) {
    const QVECSSStyleSheet* sheet = LoadStyleSheet(href);
    if (!sheet) continue;
    for (const QVECSSFontFaceRule* rule : sheet->GetFontFaceRules()) {
      if (!rule || rule->GetFamily().GetLength() == 0) continue;
      if (std::find(names.begin(), names.end(), rule->GetFamily()) == names.end())
        names.push_back(rule->GetFamily());
    }
  }
  if (names.empty()) return QVE_OK;
  if (!CopyStrings(names, families)) return QVE_NO_MEMORY;
  *count = static_cast<int32_t>(names.size());
  return QVE_OK;
}

void QVEBook::FreeBookFontFamilies(wchar_t** families, int32_t count) {
  if (count > 0) FreeStrings(families, count);
}

bool QVEBook::GetMediaOverlayActiveColor(QVARGB* color) {
  if (!baseBook_ || !baseBook_->IsOpened() || !baseBook_->GetPackage()) return false;
  UnicodeString activeClass;
  if (!baseBook_->GetPackage()->GetMediaActiveClass(&activeClass)) return false;
  if (!color || activeClass.GetLength() <= 1) return false;
  *color = QVARGB{255, 0, 0, 0};
  const char* selector = activeClass.GetUtf8();
  if (!selector) return false;
  const std::string wanted(selector);
  std::vector<UnicodeString> hrefs;
  baseBook_->GetStyleSheetPaths(&hrefs);
  bool found = false;
  // A later sheet overrides an earlier one.
  for (const UnicodeString& href : hrefs) {
    const QVECSSStyleSheet* sheet = LoadStyleSheet(href);
    const QVECSSRuleSet* rules = sheet ? sheet->FindRuleSet(wanted.c_str()) : nullptr;
    IQVECSSDeclaration* decl = rules ? rules->FindDeclaration(QVE_CSS_GROUP_TEXT) : nullptr;
    const QVECSSTextValues* values = decl ? decl->GetTextValues() : nullptr;
    if (values && values->color.kind == 0) {
      *color = values->color.color;
      found = true;
    }
  }
  return found;
}

// --- Package ---

int32_t QVEBook::UpdateOffsetWithRevision(const wchar_t* srcRevision, const wchar_t* destRevision,
                                          const wchar_t* chapterId, int64_t offset,
                                          int64_t* newOffset, bool* deleted) {
  if (!baseBook_ || !baseBook_->IsOpened()) return QVE_FAIL;
  return baseBook_->UpdateOffset(srcRevision, destRevision, chapterId, offset, newOffset, deleted);
}

void QVEBook::ReleasePatches() {
  if (baseBook_ && baseBook_->IsOpened() && baseBook_->GetExtensionFile())
    baseBook_->ReleasePatches();
}

const wchar_t* QVEBook::GetBookID() {
  const QVEOPFPackage* p = baseBook_ && baseBook_->IsOpened() ? baseBook_->GetPackage() : nullptr;
  return p ? p->GetBookId() : nullptr;
}

const wchar_t* QVEBook::GetResourceID() {
  const QVEOPFPackage* p = baseBook_ && baseBook_->IsOpened() ? baseBook_->GetPackage() : nullptr;
  return p ? p->GetResourceId() : nullptr;
}

const wchar_t* QVEBook::GetBookRevision() {
  const QVEOPFPackage* p = baseBook_ && baseBook_->IsOpened() ? baseBook_->GetPackage() : nullptr;
  return p ? p->GetBookRevision() : nullptr;
}

const wchar_t* QVEBook::GetStudioVersion() {
  const QVEOPFPackage* p = baseBook_ && baseBook_->IsOpened() ? baseBook_->GetPackage() : nullptr;
  return p ? p->GetStudioVersion() : nullptr;
}

const wchar_t* QVEBook::GetBodyFontName() {
  const QVEOPFPackage* p = baseBook_ && baseBook_->IsOpened() ? baseBook_->GetPackage() : nullptr;
  return p ? p->GetBodyFont() : nullptr;
}

int32_t QVEBook::GetFormatVersion(int32_t* major, int32_t* minor) {
  if (major) *major = 0;
  if (minor) *minor = 0;
  if (!baseBook_ || !baseBook_->IsOpened()) return QVE_FAIL;
  const uint32_t code = baseBook_->GetFormatVersion();
  if (major) *major = static_cast<int32_t>((code >> 16) & 0xFF);
  if (minor) *minor = static_cast<int32_t>((code >> 8) & 0xFF);
  return QVE_OK;
}

int32_t QVEBook::GetBookContentType() {
  const QVEOPFPackage* p = baseBook_ && baseBook_->IsOpened() ? baseBook_->GetPackage() : nullptr;
  if (!p || !p->IsProductBook()) return 0;
  const int32_t type = p->GetContentType();
  return type == 1 || type == 2 ? type : 0;
}

int32_t QVEBook::GetWritingMode() {
  if (!baseBook_ || !baseBook_->IsOpened()) return 0;
  int32_t mode = 0;
  baseBook_->GetWritingMode(&mode, nullptr);
  return mode;
}

int32_t QVEBook::GetPageProgressionDirection() {
  if (!baseBook_ || !baseBook_->IsOpened()) return 0;
  int32_t mode = 0, direction = 0;
  baseBook_->GetWritingMode(&mode, &direction);
  return mode == 1 || direction == 1 ? 1 : 0;
}

int32_t QVEBook::GetTextDirection() {
  if (!baseBook_ || !baseBook_->IsOpened()) return -1;
  return baseBook_->GetTextDirection();
}

QVE_DISPLAY_OPTIONS QVEBook::GetDisplayOptions() {
  if (!baseBook_ || !baseBook_->IsOpened()) return QVE_DISPLAY_OPTIONS{};
  return baseBook_->GetDisplayOptions();
}

const QVE_COVERINFO* QVEBook::GetCoverImage() {
  std::lock_guard<std::mutex> lock(coverMutex_);
  if (cover_) return cover_.get();
  if (!baseBook_ || !baseBook_->IsOpened()) return nullptr;
  std::unique_ptr<QVE_COVERINFO, CoverFree> made(new (std::nothrow) QVE_COVERINFO{});
  if (!made) return nullptr;
  // A failed read leaves nothing cached, so the next call tries again.
  if (baseBook_->ReadCover(made.get()) != QVE_OK) return nullptr;
  cover_ = std::move(made);
  return cover_.get();
}

bool QVEBook::IsOnlineLinearBook() {
  const QVEOPFPackage* p = baseBook_ && baseBook_->IsOpened() ? baseBook_->GetPackage() : nullptr;
  return p && p->IsOnlineLinearBook();
}

bool QVEBook::HasMediaOverlay() {
  const QVEOPFPackage* p = baseBook_ && baseBook_->IsOpened() ? baseBook_->GetPackage() : nullptr;
  return p && p->HasMediaOverlay();
}

int64_t QVEBook::GetChapterSize(int32_t chapter, bool fromArchive) {
  if (!baseBook_ || !baseBook_->IsOpened()) return -1;
  if (chapter < 0 || chapter >= baseBook_->GetChapterCount()) return -1;
  return baseBook_->GetChapterSize(chapter, fromArchive);
}

// --- Resources ---

int32_t QVEBook::OpenResourceStream(const wchar_t* path, IQvStream** stream) {
  if (!baseBook_ || !baseBook_->IsOpened()) return QVE_NOT_READY;
  return baseBook_->OpenResource(UnicodeString(path ? path : L""), stream);
}

void QVEBook::FreeMediaOverlayPars(QVE_MEDIAOVERLAY_PAR* pars, int32_t count) {
  if (!pars || count == 0) return;
  for (int32_t i = 0; i < count; ++i) {
    std::free(pars[i].textPath);
    std::free(pars[i].textFragment);
    std::free(pars[i].audioPath);
  }
  delete[] pars;
}

int32_t QVEBook::CopyMediaOverlayPars(const std::vector<QVEMediaOverlayEntry>& list,
                                      QVE_MEDIAOVERLAY_PAR** pars) {
  if (!pars || list.empty() || list.size() > static_cast<size_t>(INT32_MAX)) return 0;
  auto* out = new (std::nothrow) QVE_MEDIAOVERLAY_PAR[list.size()]();
  if (!out) return 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const QVEMediaOverlayEntry& e = list[i];
    out[i].clipBegin = e.clipBegin;
    out[i].clipEnd = e.clipEnd;
    out[i].textPath = CopyOrNull(e.textPath);
    out[i].textFragment = CopyOrNull(e.textFragment);
    out[i].audioPath = CopyOrNull(e.audioPath);
  }
  *pars = out;
  return static_cast<int32_t>(list.size());
}

void QVEBook::CloseMediaResource(QVEMediaResource** media) {
  QVEResourceOpener::ReleaseMedia(media);
}

int32_t QVEBook::GetManifestItemPaths(wchar_t*** paths, int32_t* count) {
  if (!paths || !count) return QVE_NULL_OUTPUT;
  *paths = nullptr;
  *count = 0;
  if (!IsOnlineLinearBook()) return QVE_NOT_READY;
  std::vector<UnicodeString> hrefs;
  baseBook_->GetManifestItemPaths(&hrefs);
  if (hrefs.empty()) return QVE_FAIL;
  if (!CopyStrings(hrefs, paths)) return QVE_NO_MEMORY;
  *count = static_cast<int32_t>(hrefs.size());
  return QVE_OK;
}

void QVEBook::FreeManifestItemPaths(wchar_t** paths, int32_t count) { FreeStrings(paths, count); }

int32_t QVEBook::GetResourceClass(const wchar_t* path) {
  const QVEOPFPackage* p = baseBook_ && baseBook_->IsOpened() ? baseBook_->GetPackage() : nullptr;
  if (!p) return -1;
  const int32_t type = path ? p->GetMediaTypeByHref(UnicodeString(path)) : 0;
  return QVEUtil::ResourceClassFromType(type);
}

int32_t QVEBook::GetResourceLinks(const wchar_t* path, wchar_t** webLink,
                                  wchar_t** lowQualityLink, wchar_t** linearMeta) {
  if (!path || !*path) return QVE_BAD_ARGUMENT;
  if (!webLink || !lowQualityLink || !linearMeta) return QVE_NULL_OUTPUT;
  *webLink = nullptr;
  *lowQualityLink = nullptr;
  *linearMeta = nullptr;
  if (!IsOnlineLinearBook()) return QVE_NOT_READY;
  UnicodeString web, low, meta;
  if (!baseBook_->GetResourceLinks(UnicodeString(path), &web, &low, &meta)) return QVE_FAIL;
  *webLink = CopyOrNull(web);
  *lowQualityLink = CopyOrNull(low);
  *linearMeta = CopyOrNull(meta);
  return QVE_OK;
}

void QVEBook::FreeResourceLinks(wchar_t* webLink, wchar_t* lowQualityLink, wchar_t* linearMeta) {
  std::free(webLink);
  std::free(lowQualityLink);
  std::free(linearMeta);
}

// --- Anchors ---

int32_t QVEBook::GetAnchorRange(int32_t chapter, const wchar_t* id, QV_FLOWPOSITION* start,
                                QV_FLOWPOSITION* end) {
  QVEChapter* c = GetChapter(chapter);
  if (!c) return QVE_ERR_NO_CHAPTER;
  QVEHTMLParseDriver* s = id && *id ? c->GetStructure() : nullptr;
  if (!s || !s->structureDoc) return QVE_FAIL;
  const auto& anchors = s->structureDoc->GetAnchors();
  auto it = anchors.find(UnicodeString(id));
  if (it == anchors.end()) return QVE_FAIL;
  if (start) *start = it->second.start;
  if (end) *end = it->second.end;
  return QVE_OK;
}

int32_t QVEBook::GetAnchorPosition(int32_t chapter, const wchar_t* id, QV_FLOWPOSITION* position) {
  return GetAnchorRange(chapter, id, position, nullptr);
}

// --- Search ---

int32_t QVEBook::FindTextInChapter(const QV_FLOWPOSITION* start, const wchar_t* text,
                                   int32_t maxCount, QV_FLOWPOSITION** results, int32_t* count) {
  if (!start || !results || !count) return QVE_BAD_ARGUMENT;
  *results = nullptr;
  *count = 0;
  QVEChapter* c = GetChapter(start->chapter);
  if (!c) return QVE_ERR_NO_CHAPTER;
  QVEHTMLParseDriver* s = c->GetStructure();
  if (!s || !s->structureDoc) return QVE_ERR_READ_FILE;
  const QVEHTMLStructureDoc* doc = s->structureDoc.get();
  int found = 0;
  int32_t rc = doc->FindText(*start, text, maxCount, results, &found);
  if (rc == QVE_OK && found == 0 && QVE_GetGBToBig5Flag() && text) {
    // The reader shows such books in traditional characters: a simplified
    // query finds them too.
    std::vector<wchar_t> converted(text, text + std::wcslen(text) + 1);
    QVEUtil::ConvertToTraditionalInPlace(converted.data());
    if (std::wcscmp(converted.data(), text) != 0) {
      std::free(*results);
      *results = nullptr;
      rc = doc->FindText(*start, converted.data(), maxCount, results, &found);
    }
  }
  *count = found;
  return rc;
}

int32_t QVEBook::FindTextInBook(const QV_FLOWPOSITION* start, const wchar_t* text,
                                int32_t maxCount, QV_FLOWPOSITION** results, int32_t* count) {
  if (!start || !results || !count) return QVE_BAD_ARGUMENT;
  *results = nullptr;
  *count = 0;
  std::vector<QV_FLOWPOSITION> all;
  int32_t remaining = maxCount;
  const int32_t chapters = GetChapterCount();
  for (int32_t i = std::max(0, start->chapter); i < chapters; ++i) {
    const QV_FLOWPOSITION from = i == start->chapter ? *start : QV_FLOWPOSITION{i, 0, 0};
    QV_FLOWPOSITION* found = nullptr;
    int32_t n = 0;
    // A chapter that cannot be read adds nothing; the search goes on.
    if (FindTextInChapter(&from, text, remaining, &found, &n) == QVE_OK && found && n > 0) {
      try {
        all.insert(all.end(), found, found + 2 * static_cast<size_t>(n));
      } catch (const std::bad_alloc&) {
        std::free(found);
        return QVE_NO_MEMORY;
      }
      remaining -= n;
    }
    std::free(found);
    if (remaining == 0) break;
  }
  *count = static_cast<int32_t>(all.size() / 2);
  if (all.empty()) return QVE_OK;
  *results = static_cast<QV_FLOWPOSITION*>(std::malloc(all.size() * sizeof(QV_FLOWPOSITION)));
  if (!*results) {
    *count = 0;
    return QVE_NO_MEMORY;
  }
  std::copy(all.begin(), all.end(), *results);
  return QVE_OK;
}

void QVEBook::FreeFindResults(QV_FLOWPOSITION* results) { std::free(results); }

int32_t QVEBook::GetFoundTextSnippet(const QV_FLOWPOSITION* position, const wchar_t* found,
                                     const wchar_t* ellipsis, int32_t length, wchar_t* buffer,
                                     int32_t* matchStart, int32_t* matchEnd) {
  if (!position) return QVE_BAD_ARGUMENT;
  QVEChapter* c = GetChapter(position->chapter);
  if (!c) return QVE_ERR_NO_CHAPTER;
  if (length < 1) return QVE_BAD_ARGUMENT;
  QVEHTMLParseDriver* s = c->GetStructure();
  if (!s || !s->structureDoc) return QVE_ERR_READ_FILE;
  const QVEHTMLStructureDoc* doc = s->structureDoc.get();
  if (*position < doc->GetChapterIndex() || doc->GetEndPosition() < *position)
    return QVE_BAD_ARGUMENT;
  // The caller's buffer holds the snippet, two ellipses and the NUL; the
  // builder is told so and never writes past it.
  const size_t e = ellipsis ? std::wcslen(ellipsis) : 0;
  const size_t capacity = static_cast<size_t>(length) + 2 * e + 1;
  int first = 0, last = 0;
  const int32_t rc = doc->GetMatchSnippet(*position, found, ellipsis,
                                          static_cast<unsigned>(length), buffer, capacity, &first,
                                          &last);
  if (rc == QVE_OK) {
    *matchStart = first;
    *matchEnd = last;
  }
  return rc;
}

// --- Text ---

int32_t QVEBook::GetChapterText(int32_t chapter, wchar_t** text) {
  QVEChapter* c = GetChapter(chapter);
  if (!c) return QVE_ERR_NO_CHAPTER;
  if (!text) return QVE_NULL_OUTPUT;
  *text = nullptr;
  QVEHTMLParseDriver* s = c->GetStructure();
  if (!s || !s->structureDoc) return QVE_FAIL;
  const QVEHTMLStructureDoc* doc = s->structureDoc.get();
  UnicodeString all = doc->GetText(doc->GetChapterIndex(), doc->GetEndPosition());
  *text = QVEUtil::ToWideCString(all);
  return *text ? QVE_OK : QVE_FAIL;
}

namespace {

// The chapter of a range that lies in one chapter and is not empty.
bool OneChapterRange(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end) {
  return start && end && start->chapter == end->chapter && *start < *end;
}

}  // namespace

int32_t QVEBook::GetTextBetween(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                                wchar_t** text) {
  if (!OneChapterRange(start, end)) return QVE_BAD_ARGUMENT;
  QVEChapter* c = GetChapter(start->chapter);
  if (!c) return QVE_ERR_NO_CHAPTER;
  if (!text) return QVE_NULL_OUTPUT;
  c->GetStructure();
  *text = c->QVEPageOwner::GetTextBetween(*start, *end);
  return *text ? QVE_OK : QVE_FAIL;
}

int32_t QVEBook::GetHTMLBetween(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                                wchar_t** html) {
  if (!OneChapterRange(start, end)) return QVE_BAD_ARGUMENT;
  QVEChapter* c = GetChapter(start->chapter);
  if (!c) return QVE_ERR_NO_CHAPTER;
  if (!html) return QVE_NULL_OUTPUT;
  c->GetStructure();
  *html = c->QVEPageOwner::GetHTMLBetween(*start, *end);
  return *html ? QVE_OK : QVE_FAIL;
}

void QVEBook::FreeString(wchar_t* text) { std::free(text); }

int32_t QVEBook::GetTextContentInfo(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                                    QVETextContentInfo* info) {
  if (!OneChapterRange(start, end)) return QVE_BAD_ARGUMENT;
  QVEChapter* c = GetChapter(start->chapter);
  if (!c) return QVE_ERR_NO_CHAPTER;
  c->GetStructure();
  return c->QVEPageOwner::GetTextContentInfo(*start, *end, info);
}

void QVEBook::FreeTextContentInfo(QVETextContentInfo* info) {
  QVEHTMLStructureFrag::FreeTextResult(info);
}

// --- Images ---

int32_t QVEBook::GetImageSize(const wchar_t* path, uint32_t* width, uint32_t* height) {
  if (!path || !width || !height) return QVE_BAD_ARGUMENT;
  if (!baseBook_ || !baseBook_->IsOpened()) return QVE_NOT_READY;
  int32_t w = 0, h = 0;
  if (!*path || !baseBook_->GetImageSize(UnicodeString(path), &w, &h)) return QVE_FAIL;
  *width = static_cast<uint32_t>(std::max(0, w));
  *height = static_cast<uint32_t>(std::max(0, h));
  return QVE_OK;
}

int32_t QVEBook::DrawImage(const wchar_t* path, QV_BITMAP* bitmap, const QV_BOX* source,
                           const QV_BOX* dest, uint32_t width, uint32_t height) {
  if (!baseBook_ || !baseBook_->IsOpened()) return QVE_NOT_READY;
  auto point = [](const QV_BOX* b) { return b->x0 == b->x1 && b->y0 == b->y1; };
  if (!path || !*path || !bitmap || bitmap->width == 0 || bitmap->height == 0 || !source ||
      !dest || point(source) || point(dest))
    return QVE_BAD_ARGUMENT;
  // A size given only half is no size.
  if ((width == 0) != (height == 0)) return QVE_BAD_ARGUMENT;
  IQvStream* raw = nullptr;
  int32_t rc = baseBook_->OpenResource(UnicodeString(path), &raw);
  if (rc != QVE_OK || !raw) {
    delete raw;
    return rc != QVE_OK ? rc : QVE_FAIL;
  }
  std::unique_ptr<IQvStream> stream(raw);
  if (stream->GetState() == QV_STATE_READY) {
    rc = stream->Open(QV_STATE_READ);
    if (rc != QV_STREAM_OK) return rc;
  }
  const QV_PAINT_TARGET target{QV_TARGET_BITMAP, bitmap};
  if (width == 0) return DrawImageStream(&target, dest, source, stream.get(), 1.0);
  return DrawImageToBitmap(&target, dest, source, width, height, stream.get(), 1.0);
}

// --- Structure records ---

int32_t QVEBook::GetChapterBlockGroups(int32_t chapter, QVE_BLOCK_GROUP** groups,
                                       int32_t* count) {
  if (!groups || !count) return QVE_NULL_OUTPUT;
  *groups = nullptr;
  *count = 0;
  QVEChapter* c = GetChapter(chapter);
  if (!c) return QVE_ERR_NO_CHAPTER;
  QVEHTMLParseDriver* s = c->GetStructure();
  if (!s || !s->structureDoc) return QVE_FAIL;
  // The structure records no position groups: a chapter has none.
  return QVE_OK;
}

void QVEBook::FreeChapterBlockGroups(QVE_BLOCK_GROUP* groups, int32_t count) {
  if (!groups) return;
  for (int32_t i = 0; i < count; ++i) {
    QVE_BLOCK_GROUP& g = groups[i];
    for (int32_t j = 0; g.subGroups && j < g.subGroupCount; ++j) {
      delete[] g.subGroups[j].positions;
      g.subGroups[j].positions = nullptr;
      g.subGroups[j].positionCount = 0;
    }
    delete[] g.subGroups;
    g.subGroups = nullptr;
    g.subGroupCount = 0;
    delete[] g.positions;
    g.positions = nullptr;
    g.positionCount = 0;
  }
  delete[] groups;
}

int32_t QVEBook::GetNodeInfoAtPosition(const QV_FLOWPOSITION* position, QVENodeInfo* info) {
  if (!position) return QVE_BAD_ARGUMENT;
  QVEChapter* c = GetChapter(position->chapter);
  if (!c) return QVE_ERR_NO_CHAPTER;
  if (!info) return QVE_FAIL;
  QVEHTMLParseDriver* s = c->GetStructure();
  if (!s || !s->structureDoc) return QVE_FAIL;
  const QVEHTMLStructureDoc* doc = s->structureDoc.get();
  if (*position < doc->GetChapterIndex() || doc->GetEndPosition() < *position) return QVE_FAIL;
  const QVEHTMLInputItem* input = doc->FindInputItem(*position);
  if (!input) return QVE_FAIL;
  InputNode node{*position, input, nullptr};
  InputFrag frag{doc, InputNode{*position, nullptr, nullptr}};
  return QVEUtil::FillNodeInfo(&frag, &node, info) ? QVE_OK : QVE_FAIL;
}

void QVEBook::FreeNodeInfo(QVENodeInfo* info) { QVEUtil::FreeNodeInfo(info); }
