// The EPUB book wrapper's text, search, chapter offsets, revisions, media
// overlays and packed resources.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVEBookWrapper.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/EngineBridge/Header/QVStreamWrapper.h"
#include "Classes/EngineBridge/QVEBookWrapperState.h"
#include "Engine/Epub/Html/Header/QVEHTMLTextContent.h"
#include "Platform/Graphics/Header/UIColor.h"

namespace {

// A snippet is a line or two of the search list.
constexpr int64_t kMaxSnippetLength = 1 << 16;
// The engine makes a snippet of this length for a shorter one.
constexpr int32_t kEngineSnippetFloor = 5;
// Quoted texts shorter than these are not looked for again in a new
// revision: too likely to be found in the wrong place.
constexpr NSUInteger kMinChineseQuote = 11;
constexpr NSUInteger kMinQuote = 40;
// UpdateOffsetWithRevision: no patch chain joins the two revisions.
constexpr int32_t kNoPatchChain = 2029;

Ref<NSString> string(const wchar_t* chars) { return DocUtil::convertWideCharArrayToNSString(chars); }
Ref<WCharTArrayHolder> wide(const Ref<NSString>& s) {
  return DocUtil::convertNSStringToWideCharArray(s);
}
QV_FLOWPOSITION toEngine(const QVFlowPosition& p) { return DocUtil::engineFlowPosition(p); }
QVFlowPosition toApp(const QV_FLOWPOSITION& p) { return DocUtil::appFlowPosition(p); }

int32_t engineCount(int64_t count) {
  if (count < 0) return -1;  // no limit
  return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
}

// One hit per (start, end) pair, in the engine's order, up to the first
// that starts beyond lastChapter.
Ref<NSMutableArray> hitsOf(const QV_FLOWPOSITION* pairs, int32_t count, int64_t lastChapter) {
  auto hits = NSMutableArray::array();
  for (int32_t i = 0; i < count; ++i) {
    const QVFlowPosition start = toApp(pairs[2 * i]);
    if (start.chapterIndex > lastChapter) break;
    hits->addObject(
        QVEFindTextResult::findTextResultWithFlowPos_withEndPos(start, toApp(pairs[2 * i + 1])));
  }
  return hits;
}

QVFlowPosition endOfLast(const Ref<NSArray>& hits) {
  if (!hits || hits->count() == 0) return QVFlowPositionMake(0, 0, 0);
  return as<QVEFindTextResult>(hits->objectAtIndex(hits->count() - 1))->endPos();
}

// A book id is a folder name only when it is one plain component.
bool isPlainComponent(const Ref<NSString>& name) {
  if (!name || name->length() == 0) return false;
  for (char16_t c : name->utf16())
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z'))) return false;
  return true;
}

}  // namespace

Ref<NSString> QVEBookWrapper::getTextFromPosition_toPosition(const QVFlowPosition& start,
                                                             const QVFlowPosition& end) {
  auto text = NSMutableString::string();
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!b || start.chapterIndex < 0 || end.chapterIndex < start.chapterIndex) return text;
  const int64_t last = std::min<int64_t>(end.chapterIndex, b->GetChapterCount() - 1);
  for (int64_t c = start.chapterIndex; c <= last; ++c) {
    // Whole chapters between the two ends: from (c, 0, 0) to (c, -1, -1).
    const QVFlowPosition from = c == start.chapterIndex ? start : QVFlowPositionMake(c, 0, 0);
    const QVFlowPosition to = c == end.chapterIndex ? end : QVFlowPositionMake(c, -1, -1);
    parseChapter(c);
    const QV_FLOWPOSITION s0 = toEngine(from), e0 = toEngine(to);
    QVETextContentInfo info{};
    if (b->GetTextContentInfo(&s0, &e0, &info) != 0) continue;
    if (auto part = mergeTextWithQVETextContentInfo(&info)) text->appendString(part);
    b->FreeTextContentInfo(&info);
  }
  return text;
}

Ref<NSArray> QVEBookWrapper::findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
    const Ref<NSString>& keyword, const QVFlowPosition& start, int64_t maxCount, int64_t maxChapter,
    QVFlowPosition* next) {
  auto word = wide(keyword);
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!b) return nullptr;
  const QV_FLOWPOSITION s0 = toEngine(start);
  QV_FLOWPOSITION* pairs = nullptr;
  int32_t count = 0;
  const int32_t rc = b->FindTextInBook(&s0, word->str(), engineCount(maxCount), &pairs, &count);
  if (rc != 0 || count <= 0 || !pairs) {
    if (pairs) b->FreeFindResults(pairs);
    return nullptr;
  }
  auto hits = hitsOf(pairs, count, maxChapter);
  b->FreeFindResults(pairs);
  if (next) *next = endOfLast(hits);
  return hits;
}

int64_t
QVEBookWrapper::findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
    const Ref<NSString>& keyword, const QVFlowPosition& start, int64_t maxCount,
    QVFlowPosition* next, const FoundBlock& success, const ErrorBlock& error) {
  auto word = wide(keyword);
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!b || !parseChapter(start.chapterIndex)) return -1;
  const QV_FLOWPOSITION s0 = toEngine(start);
  QV_FLOWPOSITION* pairs = nullptr;
  int32_t count = 0;
  const int32_t rc = b->FindTextInChapter(&s0, word->str(), engineCount(maxCount), &pairs, &count);
  if (rc != 0) {
    if (pairs) b->FreeFindResults(pairs);
    if (error) error(rc);
    return -1;
  }
  Ref<NSMutableArray> hits;
  if (count > 0 && pairs) hits = hitsOf(pairs, count, INT64_MAX);
  if (pairs) b->FreeFindResults(pairs);
  if (hits && hits->count() > 0) {
    if (next) *next = endOfLast(hits);
  } else {
    hits = nullptr;
  }
  if (success) success(hits);
  return hits ? static_cast<int64_t>(hits->count()) : 0;
}

Ref<QVETextSnippet> QVEBookWrapper::getFoundTextSnippetAt_withText_andEllipsis_andSnippetLength(
    const QVFlowPosition& hit, const Ref<NSString>& keyword, const Ref<NSString>& ellipsis,
    int64_t length) {
  auto word = wide(keyword);
  auto dots = wide(ellipsis);
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!b || !parseChapter(hit.chapterIndex)) return nullptr;
  const int32_t asked = static_cast<int32_t>(std::clamp<int64_t>(length, INT32_MIN, kMaxSnippetLength));
  // The engine writes a snippet of its own floor length for a shorter ask.
  const size_t dotsLength = dots->str() ? std::wcslen(dots->str()) : 0;
  const size_t units =
      static_cast<size_t>(std::max(asked, kEngineSnippetFloor)) + 2 * dotsLength + 1;
  std::vector<wchar_t> buffer(units, 0);
  const QV_FLOWPOSITION p = toEngine(hit);
  int32_t first = 0, last = 0;
  b->GetFoundTextSnippet(&p, word->str(), dots->str(), asked, buffer.data(), &first, &last);
  buffer.back() = 0;
  // Offsets into the engine's characters, answered in the string's units.
  return QVETextSnippet::textSnippetWithText_startPos_endPos(
      string(buffer.data()), DocUtil::utf16OffsetOfCharacterOffset(buffer.data(), first),
      DocUtil::utf16OffsetOfCharacterOffset(buffer.data(), last));
}

// ------------------------------------------------------- chapter offsets

Ref<QVChapterOffset> QVEBookWrapper::getChapterOffsetByFlowPosition(const QVFlowPosition& position) {
  auto result = QVChapterOffset::new_();
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!b || position.chapterIndex < 0 || position.chapterIndex >= b->GetChapterCount())
    return result;
  const QV_FLOWPOSITION p = toEngine(position);
  int32_t chapter = 0, otherChapter = 0;
  int64_t offset = 0, otherOffset = 0;
  bool found = b->FlowPositionToChapterOffset(&p, &chapter, &offset) == 0;
  // A place the engine cannot convert (an empty paragraph) is taken from
  // the range to the next paragraph, else from the previous one.
  if (!found) {
    QV_FLOWPOSITION after = p;
    after.paragraph += 1;
    found = b->FlowRangeToChapterOffsets(&p, &after, &chapter, &offset, &otherChapter,
                                         &otherOffset) == 0;
  }
  if (!found) {
    QV_FLOWPOSITION before = p;
    before.paragraph -= 1;
    found = b->FlowRangeToChapterOffsets(&before, &p, &otherChapter, &otherOffset, &chapter,
                                         &offset) == 0;
  }
  if (!found) return result;
  result->setChapterID(string(b->GetChapterID(chapter)));
  result->setOffset(offset);
  return result;
}

QVFlowPosition QVEBookWrapper::getFlowPositionByChapterOffset(const Ref<QVChapterOffset>& offset) {
  if (!offset || !offset->chapterID() || offset->chapterID()->length() == 0)
    return QVFlowPositionNone();
  auto id = wide(offset->chapterID());
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!b) return QVFlowPositionNone();
  const int32_t chapter = b->GetChapterIndexByID(id->str());
  QV_FLOWPOSITION s0, e0;
  if (b->ChapterOffsetsToFlowRange(chapter, offset->offset(), chapter, offset->offset() + 1, &s0,
                                   &e0) != 0)
    return QVFlowPositionNone();
  return toApp(s0);
}

QVFlowPosition QVEBookWrapper::getFlowPositionByChapterIndex_anchorName(int64_t chapter,
                                                                        const Ref<NSString>& anchor) {
  auto id = wide(anchor);
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!b || chapter < 0 || chapter >= b->GetChapterCount()) return QVFlowPositionNone();
  const QVFlowPosition start = QVFlowPositionMake(chapter, 0, 0);
  if (!id->str()) return start;
  QV_FLOWPOSITION p;
  return b->GetAnchorPosition(static_cast<int32_t>(chapter), id->str(), &p) == 0 ? toApp(p) : start;
}

QVFlowPosition QVEBookWrapper::getFlowPositionByLink(const Ref<QVELinkInfo>& link) {
  if (!link) return QVFlowPositionNone();
  auto target = wide(link->linkTarget());
  auto anchor = wide(link->linkAnchor());
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!b) return QVFlowPositionNone();
  const int32_t chapter = b->GetChapterIndexByHref(target->str());
  if (chapter < 0) return QVFlowPositionNone();
  QV_FLOWPOSITION p;
  if (anchor->str() && b->GetAnchorPosition(chapter, anchor->str(), &p) == 0) return toApp(p);
  return QVFlowPositionMake(chapter, 0, 0);
}

// -------------------------------------------------------------- revisions

bool QVEBookWrapper::updateOffsetWithSrcRevision_destRevision_chapterOffset_deleted_missingPatch(
    const Ref<NSString>& src, const Ref<NSString>& dest, const Ref<QVChapterOffset>& offset,
    bool* deleted, bool* missingPatch) {
  auto from = wide(src);
  auto to = wide(dest);
  auto id = wide(offset ? offset->chapterID() : nullptr);
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!offset || !b) {
    if (missingPatch) *missingPatch = true;
    return false;
  }
  int64_t moved = 0;
  bool gone = false;
  const int32_t rc =
      b->UpdateOffsetWithRevision(from->str(), to->str(), id->str(), offset->offset(), &moved, &gone);
  if (rc != 0) {
    if (missingPatch) *missingPatch = rc == kNoPatchChain;
    return false;
  }
  offset->setOffset(moved);
  if (deleted) *deleted = gone;
  return true;
}

bool QVEBookWrapper::
    updateRefContentWithChapterID_srcText_findStartPos_resultStartPos_resultEndPos_resultStartOffset_resultEndOffset_deleted_found(
        const Ref<NSString>& chapterID, const Ref<NSString>& text, const QVFlowPosition& searchStart,
        QVFlowPosition* startPos, QVFlowPosition* endPos, const Ref<QVChapterOffset>& startOffset,
        const Ref<QVChapterOffset>& endOffset, bool* deleted, bool* found) {
  if (!deleted || !found || !text || !chapterID) return false;
  const bool longEnough = QVEBridgeServices::current().stringContainsChinese(text)
                              ? text->length() >= kMinChineseQuote
                              : text->length() >= kMinQuote;
  auto id = wide(chapterID);
  auto quote = wide(text);
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!b) return false;
  *deleted = false;
  *found = false;
  if (!longEnough) {
    *deleted = b->GetChapterIndexByID(id->str()) < 0;
    return true;
  }
  const QV_FLOWPOSITION from = toEngine(searchStart);
  QV_FLOWPOSITION s0, e0;
  int64_t so = 0, eo = 0;
  bool gone = false, hit = false;
  if (b->UpdateRefContent(id->str(), quote->str(), &from, &s0, &e0, &so, &eo, &gone, &hit) != 0)
    return false;
  if (startPos) *startPos = toApp(s0);
  if (endPos) *endPos = toApp(e0);
  if (startOffset) {
    startOffset->setChapterID(chapterID);
    startOffset->setOffset(so);
  }
  if (endOffset) {
    endOffset->setChapterID(chapterID);
    endOffset->setOffset(eo);
  }
  *deleted = gone;
  *found = hit;
  return true;
}

void QVEBookWrapper::releasePathches() {
  QVEParseLock lock(state_->guard->mutex);
  if (IQVEBook* b = lockedBook()) b->ReleasePatches();
}

// ----------------------------------------------------------- media overlays

bool QVEBookWrapper::hasMediaOverlay() {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  return b && b->HasMediaOverlay();
}

Ref<NSArray> QVEBookWrapper::getChapterMediaOverlayParInfo(int64_t chapter) {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!b || chapter < 0 || chapter >= b->GetChapterCount()) return nullptr;
  const int32_t c = static_cast<int32_t>(chapter);
  QVE_MEDIAOVERLAY_PAR* pars = nullptr;
  const int32_t count = b->GetMediaOverlayPars(c, &pars);
  if (count <= 0 || !pars) return nullptr;
  parseChapter(chapter);
  auto list = NSMutableArray::array();
  for (int32_t i = 0; i < count; ++i) {
    QV_FLOWPOSITION s0, e0;
    // Entries whose text is not in the chapter are left out.
    if (!pars[i].textFragment || b->GetAnchorRange(c, pars[i].textFragment, &s0, &e0) != 0)
      continue;
    auto par = QVESmilParInfo::new_();
    par->setClipBegin(pars[i].clipBegin);
    par->setClipEnd(pars[i].clipEnd);
    par->setTextStartPos(toApp(s0));
    par->setTextEndPos(toApp(e0));
    par->setAudioURL(string(pars[i].audioPath));
    list->addObject(par);
  }
  b->FreeMediaOverlayPars(pars, count);
  return list;
}

Ref<QVStreamWrapper> QVEBookWrapper::getChapterMedia_withUrl(int64_t chapter,
                                                             const Ref<NSString>& url) {
  auto path = wide(url);
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!b || chapter < 0 || chapter >= b->GetChapterCount()) return nullptr;
  QVEMediaResource* media = nullptr;
  if (!b->OpenMediaResource(static_cast<int32_t>(chapter), path->str(), &media) || !media)
    return nullptr;
  // The wrapper reads its own copy of the stream.
  auto stream = QVStreamWrapper::new_()->initWithStream_andMimeType(media->stream, nullptr);
  b->CloseMediaResource(&media);
  return stream;
}

Ref<UIColor> QVEBookWrapper::getMediaOverlayActiveColor() {
  QVARGB color{255, 0, 0, 0};
  {
    QVEParseLock lock(state_->guard->mutex);
    IQVEBook* b = lockedBook();
    if (!b || !b->GetMediaOverlayActiveColor(&color)) return nullptr;
  }
  return DocUtil::qvUIColorFromQVARGB(&color);
}

// -------------------------------------------------------- packed resources

Ref<NSString> QVEBookWrapper::extractFilesWithUrl_to_unzip(const Ref<NSString>& url,
                                                           const Ref<NSString>& file, bool unzip) {
  if (!file) return nullptr;
  bool saved = false;
  {
    auto path = wide(url);
    QVEParseLock lock(state_->guard->mutex);
    IQVEBook* b = lockedBook();
    if (!b) return nullptr;
    IQvStream* raw = nullptr;
    if (b->OpenResourceStream(path->str(), &raw) != 0 || !raw) return nullptr;
    std::unique_ptr<IQvStream> stream(raw);
    auto wrapper = QVStreamWrapper::new_()->initWithStream_andMimeType(stream.get(), "zip"_ns);
    saved = wrapper && wrapper->saveToFile(file);
  }
  if (!unzip || !saved) return nullptr;
  // The folder is named after the book: its store id when that is one plain
  // name, else its local id; never the temporary directory itself or a
  // path a crafted id could climb out of.
  Ref<NSString> name = getBookID();
  if (!isPlainComponent(name)) name = getLocalBookID();
  if (!isPlainComponent(name)) return nullptr;
  auto folder = NSTemporaryDirectory()->stringByAppendingPathComponent(name);
  auto fm = NSFileManager::defaultManager();
  if (!fm->fileExistsAtPath(folder) &&
      !fm->createDirectoryAtPath_withIntermediateDirectories_attributes_error(folder, true, nullptr,
                                                                             nullptr))
    return nullptr;
  // A page that did not unpack is not there to open.
  if (!QVEBridgeServices::current().unpackPack(file, folder)) return nullptr;
  return folder->stringByAppendingPathComponent("index.html"_ns);
}
