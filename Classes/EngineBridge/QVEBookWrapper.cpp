#include "Classes/EngineBridge/Header/QVEBookWrapper.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/EngineBridge/Header/QVTocPointWrapper.h"
#include "Classes/EngineBridge/QVEBookWrapperState.h"
#include "Engine/Epub/Html/Header/QVEHTMLTextContent.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace {

// The typesetting switches every EPUB book is laid out with.
constexpr QVE_TYPESET_OPTION kTypesetOption{1, 1, 0.6, -1.0, 1, 1};

// App object types the reading view draws itself: images of kind 4, audio,
// video, galleries and animated images.
constexpr uint64_t kViewDrawnTypes[] = {4, 5, 6, 7, 22};

// Layout kinds of the book's display options.
constexpr int32_t kFixedPageLayout = 1;
constexpr int32_t kFirstComicsLayout = 2;
constexpr int32_t kLastComicsLayout = 4;

Ref<NSString> string(const wchar_t* chars) { return DocUtil::convertWideCharArrayToNSString(chars); }
Ref<WCharTArrayHolder> wide(const Ref<NSString>& s) {
  return DocUtil::convertNSStringToWideCharArray(s);
}

// Whether a chapter index fits the engine's 32-bit chapters and the book.
bool inBook(IQVEBook* book, int64_t chapter) {
  return book && chapter >= 0 && chapter < book->GetChapterCount();
}


// An inline image in the text.
constexpr int32_t kInlineImage = 1;

// The stand-in for an image without alternative text; empty when the
// strings table has none.
std::u32string inlineImageStandIn() {
  auto key = "STRING_INLINE_IMAGE_ALTTEXT"_ns;
  auto text = NSBundle::mainBundle()->localizedStringForKey_value_table(key, nullptr, nullptr);
  if (!text || text->isEqualToString(key)) return {};
  return text->ucs4();
}

std::u32string wideText(const wchar_t* chars) {
  std::u32string out;
  if (!chars) return out;
  for (; *chars != 0; ++chars) out.push_back(static_cast<char32_t>(*chars));
  return out;
}

}  // namespace

QVEBookWrapper::QVEBookWrapper() : state_(std::make_unique<State>()) {}
QVEBookWrapper::~QVEBookWrapper() = default;

Ref<QVEBookWrapper> QVEBookWrapper::initWithHandle_isFictionBook(IQVEBook* book, bool fiction) {
  if (!book) return nullptr;
  adoptEngineHandle(QVBookEngine::kEpub, book);
  {
    QVEParseLock lock(state_->guard->mutex);
    state_->guard->book = book;
    state_->fiction = fiction;
    book->SetTypesetOption(&kTypesetOption);
  }
  setDeviceDPI(96);
  return self();
}

void QVEBookWrapper::setFictionChapters(const Ref<NSString>& folder, const Ref<NSArray>& chapterIDs,
                                        const Ref<NSArray>& paths) {
  QVEParseLock lock(state_->guard->mutex);
  state_->fictionFolder = folder;
  state_->fictionIDs = chapterIDs;
  state_->fictionPaths = paths;
  state_->detail = nullptr;
}

IQVEBook* QVEBookWrapper::lockedBook() const { return state_->guard->book; }

IQVEBook* QVEBookWrapper::bookHandle() const {
  QVEParseLock lock(state_->guard->mutex);
  return lockedBook();
}

bool QVEBookWrapper::isFictionBook() const {
  QVEParseLock lock(state_->guard->mutex);
  return state_->fiction;
}

CGRect QVEBookWrapper::pageBox() const {
  QVEParseLock lock(state_->guard->mutex);
  return state_->pageBox;
}

std::vector<Ref<QVEPageWrapper>> QVEBookWrapper::cachedPages() const {
  QVEParseLock lock(state_->guard->mutex);
  return {state_->pages.begin(), state_->pages.end()};
}

std::vector<int64_t> QVEBookWrapper::cachedChapters() const {
  QVEParseLock lock(state_->guard->mutex);
  return state_->chapters;
}

Ref<FictionDetailInfo> QVEBookWrapper::localDetailInfo() {
  QVEParseLock lock(state_->guard->mutex);
  if (!state_->detail && state_->fiction)
    state_->detail = FictionDetailInfo::alloc()->initWithFolder_chapterIDs_paths(
        state_->fictionFolder, state_->fictionIDs, state_->fictionPaths);
  return state_->detail;
}

void QVEBookWrapper::onClose() {
  // Waits for any call in progress; from here on the wrapper and every page
  // and contents entry it handed out answer as empty ones.
  QVEParseLock lock(state_->guard->mutex);
  forgetAllHandedPages();
  state_->guard->book = nullptr;
}

// ------------------------------------------------------------ typesetting

void QVEBookWrapper::setBodyFontSize(double size) {
  QVEParseLock lock(state_->guard->mutex);
  if (IQVEBook* b = lockedBook()) b->SetBodyFontSize(size);
}

bool QVEBookWrapper::setBodyFontFamily_charset(const Ref<NSString>& family, int32_t charset) {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!b) return false;
  // The engine answers nothing: a family it does not know falls back.
  b->SetBodyFontFamily(static_cast<uint32_t>(charset), wide(family)->str());
  return true;
}

void QVEBookWrapper::setLineGap(double factor) {
  QVEParseLock lock(state_->guard->mutex);
  if (IQVEBook* b = lockedBook()) {
    b->SetLineGap(factor);
    rememberLineGap(factor);
  }
}

void QVEBookWrapper::setParaSpacing(double factor) {
  QVEParseLock lock(state_->guard->mutex);
  if (IQVEBook* b = lockedBook()) b->SetParaSpacing(factor);
}

void QVEBookWrapper::setTabStop(double em) {
  QVEParseLock lock(state_->guard->mutex);
  if (IQVEBook* b = lockedBook()) b->SetTabStop(em);
}

void QVEBookWrapper::setFirstLineIndent(double em) {
  QVEParseLock lock(state_->guard->mutex);
  if (IQVEBook* b = lockedBook()) b->SetFirstLineIndent(em);
}

Ref<NSArray> QVEBookWrapper::resolveBookFontFamily() {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!b) return nullptr;
  auto names = NSMutableArray::array();
  wchar_t** families = nullptr;
  int32_t count = 0;
  if (b->GetBookFontFamilies(&families, &count) == 0 && families) {
    for (int32_t i = 0; i < count; ++i) {
      auto name = string(families[i]);
      if (name && name->length() > 0) names->addObject(name);
    }
    b->FreeBookFontFamilies(families, count);
  }
  return names;
}

// ----------------------------------------------------- chapters and pages

bool QVEBookWrapper::prepareParseContent() {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!b || b->PrepareParseContent(nullptr) != 0) return false;
  state_->chapters.clear();
  return true;
}

void QVEBookWrapper::setParseOption(const Ref<QVParseOption>& option) {
  if (!option) return;
  const CGRect area = option->pageBox();
  const UIEdgeInsets m = QVEBridgeServices::current().readingEdgeInsets();
  QVEParseLock lock(state_->guard->mutex);
  state_->pageBox = area;
  // Pages are laid out from the origin; the margins make the padding box.
  QVE_PARSER_OPTION o;
  o.pageBox = QV_BOX(0, 0, area.size.width, area.size.height);
  o.paddingBox = QV_BOX(m.left, m.top, area.size.width - m.right, area.size.height - m.bottom);
  o.typoMode = 0;
  o.pointWrap = 0;
  o.chapter = 0;
  state_->option = o;
  state_->optionFullScreen = o;
  state_->pages.clear();
  state_->chapters.clear();
  IQVEBook* b = lockedBook();
  if (!b) return;
  forgetAllHandedPages();
  b->FreeAllChapterPages();
  b->FreeAllComicFrames();
  const int32_t count = b->GetChapterCount();
  for (int32_t i = 0; i < count; ++i) b->ClearChapterData(i);
}

bool QVEBookWrapper::chapterIsCached(int64_t chapter) const {
  const auto& c = state_->chapters;
  return std::find(c.begin(), c.end(), chapter) != c.end();
}

bool QVEBookWrapper::parseChapter(int64_t chapter) {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!inBook(b, chapter)) return false;
  if (chapterIsCached(chapter)) return true;
  const int32_t c = static_cast<int32_t>(chapter);
  QVE_PARSER_OPTION o =
      b->GetChapterType(c) == QVEPageWrapper::kFullScreenPage ? state_->optionFullScreen : state_->option;
  o.chapter = chapter;
  // A parse replaces the chapter's pages.
  forgetHandedPages(chapter);
  if (b->ParseChapter(&o) != 0) return false;
  setChapterParsed(chapter);
  return true;
}

void QVEBookWrapper::setChapterParsed(int64_t chapter) {
  QVEParseLock lock(state_->guard->mutex);
  clearCachedChaptersIfNecessary();
  state_->chapters.push_back(chapter);
}

void QVEBookWrapper::clearCachedChaptersIfNecessary() {
  QVEParseLock lock(state_->guard->mutex);
  if (state_->chapters.size() > kMaxCachedChapters) clearCachedChapters();
}

void QVEBookWrapper::clearCachedChapters() {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!b) return;
  const int64_t count = b->GetChapterCount();
  const int64_t current = cachedPageIndex().chapterIndex;
  // The reader's chapter and its neighbours stay, and so do the chapters of
  // listed pages.
  std::vector<int64_t> keep = {std::max<int64_t>(current - 1, 0), current,
                               std::min<int64_t>(count - 1, current + 1)};
  for (const auto& page : state_->pages)
    keep.push_back(page ? page->getBeginPosition().chapterIndex : 0);
  const std::vector<int64_t> parsed = std::move(state_->chapters);
  state_->chapters.clear();
  for (int64_t chapter : parsed) {
    if (std::find(keep.begin(), keep.end(), chapter) != keep.end()) {
      state_->chapters.push_back(chapter);
      continue;
    }
    forgetHandedPages(chapter);
    b->ClearChapterData(static_cast<int32_t>(chapter));
  }
}

void QVEBookWrapper::freeCaches() { clearCachedChapters(); }

int64_t QVEBookWrapper::breakBookIntoPages(int64_t chapter) {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!inBook(b, chapter)) return -1;
  const int32_t c = static_cast<int32_t>(chapter);
  QVE_PARSER_OPTION o =
      b->GetChapterType(c) == QVEPageWrapper::kFullScreenPage ? state_->optionFullScreen : state_->option;
  o.chapter = chapter;
  uint64_t count = 0;
  if (b->GetPageStartPositions(&o, &count, nullptr) != 0) return -1;
  return static_cast<int64_t>(count);
}

Ref<NSArray> QVEBookWrapper::startFlowPostionOfPage(int64_t chapter) {
  auto starts = NSMutableArray::array();
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!inBook(b, chapter)) return starts;
  const int32_t c = static_cast<int32_t>(chapter);
  QVE_PARSER_OPTION o =
      b->GetChapterType(c) == QVEPageWrapper::kFullScreenPage ? state_->optionFullScreen : state_->option;
  o.chapter = chapter;
  uint64_t count = 0;
  QV_FLOWPOSITION* positions = nullptr;
  if (b->GetPageStartPositions(&o, &count, &positions) == 0 && count > 0 && positions) {
    for (uint64_t i = 0; i < count; ++i)
      starts->addObject(NSValue_QVFlowPosition::valueWithFlowPosition(
          DocUtil::appFlowPosition(positions[i])));
  }
  b->FreePageStartPositions(positions);
  return starts;
}

Ref<QVEPageWrapper> QVEBookWrapper::getCachedPageWithFlowPosition(
    const QVFlowPosition& position) const {
  QVEParseLock lock(state_->guard->mutex);
  for (const auto& page : state_->pages)
    if (page && page->getBeginPosition() == position) return page;
  return nullptr;
}

Ref<QVPageWrapper> QVEBookWrapper::getPage_ofChapter(int64_t page, int64_t chapter) {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!inBook(b, chapter)) return nullptr;
  parseChapter(chapter);
  if (page < 0 || page >= b->GetPageCountOfChapter(chapter)) return nullptr;
  IQVEPage* enginePage = b->GetPage(chapter, page);
  if (!enginePage) return nullptr;
  const QVFlowPosition begin = DocUtil::appFlowPosition(enginePage->GetBeginPosition());
  if (auto cached = getCachedPageWithFlowPosition(begin)) return cached;
  auto wrapper = QVEPageWrapper::alloc()->initWithBox_andHandle_bookHandle_dpi_chapterType(
      state_->pageBox, enginePage, b, static_cast<int32_t>(deviceDPI()),
      b->GetChapterType(static_cast<int32_t>(chapter)));
  wrapper->setBookGuard(state_->guard);
  for (uint64_t type : kViewDrawnTypes) wrapper->setInvisibleObjectType(type);
  auto& handed = state_->handed[chapter];
  std::erase_if(handed, [](const Weak<QVEPageWrapper>& w) { return w.expired(); });
  handed.push_back(wrapper);
  cachePage(wrapper);
  return wrapper;
}

void QVEBookWrapper::cachePage(const Ref<QVEPageWrapper>& page) {
  if (!page) return;
  QVEParseLock lock(state_->guard->mutex);
  auto& pages = state_->pages;
  if (pages.size() < kMaxCachedPages) {
    pages.push_front(page);
    return;
  }
  // The page on screen never leaves the list: when it is the oldest, the
  // next-oldest goes instead.
  bool oldestIsCurrent = false;
  if (IQVEBook* b = lockedBook()) {
    const ReadingIndex current = cachedPageIndex();
    if (IQVEPage* shown = b->GetPage(current.chapterIndex, current.pageNum))
      oldestIsCurrent = pages.back() &&
                        pages.back()->getBeginPosition() ==
                            DocUtil::appFlowPosition(shown->GetBeginPosition());
  }
  if (oldestIsCurrent)
    pages.erase(pages.end() - 2);
  else
    pages.pop_back();
  pages.push_front(page);
}

void QVEBookWrapper::forgetHandedPages(int64_t chapter) {
  QVEParseLock lock(state_->guard->mutex);
  auto it = state_->handed.find(chapter);
  if (it == state_->handed.end()) return;
  for (const auto& weak : it->second)
    if (auto page = weak.lock()) page->detachEngineObjects();
  state_->handed.erase(it);
}

void QVEBookWrapper::forgetAllHandedPages() {
  QVEParseLock lock(state_->guard->mutex);
  for (const auto& [chapter, pages] : state_->handed)
    for (const auto& weak : pages)
      if (auto page = weak.lock()) page->detachEngineObjects();
  state_->handed.clear();
}

void QVEBookWrapper::freePageCache_ofChapter(int64_t page, int64_t chapter) {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!inBook(b, chapter) || !chapterIsCached(chapter)) return;
  if (page < 0 || page >= b->GetPageCountOfChapter(chapter)) return;
  const ReadingIndex current = cachedPageIndex();
  if (chapter == current.chapterIndex && (page < current.pageNum - 1 || page > current.pageNum + 1)) {
    if (IQVEPage* enginePage = b->GetPage(chapter, page)) {
      const QVFlowPosition begin = DocUtil::appFlowPosition(enginePage->GetBeginPosition());
      auto& pages = state_->pages;
      auto listed = std::find_if(pages.begin(), pages.end(), [&](const Ref<QVEPageWrapper>& w) {
        return w && w->getBeginPosition() == begin;
      });
      if (listed != pages.end()) pages.erase(listed);
      // Wrappers still held over the page hear of it first.
      bool told = false;
      if (auto handed = state_->handed.find(chapter); handed != state_->handed.end()) {
        for (const auto& weak : handed->second) {
          auto w = weak.lock();
          if (!w || w->pageHandle() != enginePage) continue;
          w->freeEngineElements();
          told = true;
        }
      }
      if (!told) enginePage->FreeElements();
    }
  }
  clearCachedChaptersIfNecessary();
}

int64_t QVEBookWrapper::getPageCountOfChapter(int64_t chapter) {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!b || !parseChapter(chapter)) return 0;
  return b->GetPageCountOfChapter(chapter);
}

QVFlowPosition QVEBookWrapper::getPositionByPageNumber_ofChapter(int64_t page, int64_t chapter) {
  QVEParseLock lock(state_->guard->mutex);
  auto wrapper = getPage_ofChapter(std::max<int64_t>(page, 0), chapter);
  return wrapper ? wrapper->getBeginPosition() : QVFlowPositionNone();
}

int64_t QVEBookWrapper::getPageNumberByPosition(const QVFlowPosition& position) {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!inBook(b, position.chapterIndex)) return 0;
  // The chapter's first page, known without parsing.
  if (position.paraIndex <= 0 && position.atomIndex <= 0) return 0;
  if (state_->fiction) {
    auto detail = localDetailInfo();
    if (!detail || !detail->chapterFileExist(detail->chapterIDForIndex(position.chapterIndex)))
      return 0;
  }
  if (!parseChapter(position.chapterIndex)) return 0;
  const QV_FLOWPOSITION p = DocUtil::engineFlowPosition(position);
  return b->GetPageIndexByPosition(&p);
}

bool QVEBookWrapper::redirectChapter_withPath(const Ref<NSString>& chapterID,
                                              const Ref<NSString>& path) {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  return b && b->RedirectChapter(wide(chapterID)->str(), wide(path)->str(), 1) == 0;
}

void QVEBookWrapper::clearChapterData(const Ref<NSString>& chapterID) {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!b) return;
  const int32_t chapter = b->GetChapterIndexByID(wide(chapterID)->str());
  std::erase_if(state_->pages, [chapter](const Ref<QVEPageWrapper>& w) {
    return w && w->getBeginPosition().chapterIndex == chapter;
  });
  if (chapter < 0 || !chapterIsCached(chapter)) return;
  std::erase(state_->chapters, chapter);
  forgetHandedPages(chapter);
  b->ClearChapterData(chapter);
}

// ------------------------------------------------------- book information

int64_t QVEBookWrapper::getChapterCount() {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  return b ? b->GetChapterCount() : 0;
}

Ref<QVEBookMetaData> QVEBookWrapper::getBookInfo() {
  auto meta = QVEBookMetaData::new_();
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  const QVE_BOOKINFO* info = b ? b->GetBookInfo() : nullptr;
  if (!info) return meta;
  meta->setTitle(normalizedBookTitle(string(info->title)));
  meta->setAuthor(string(info->author));
  meta->setCreator(string(info->creator));
  meta->setEditor(string(info->editor));
  meta->setPublisher(string(info->publisher));
  meta->setBookDescription(string(info->description));
  return meta;
}

Ref<NSString> QVEBookWrapper::getBookID() {
  Ref<NSString> id;
  {
    QVEParseLock lock(state_->guard->mutex);
    IQVEBook* b = lockedBook();
    id = b ? string(b->GetBookID()) : nullptr;
  }
  return id ? QVEBridgeServices::current().normalizeUUID(id) : nullptr;
}

bool QVEBookWrapper::isSorvelBook() {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  return b && b->GetBookID();
}

Ref<NSString> QVEBookWrapper::getResourceID() {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  return b && b->GetBookID() ? string(b->GetResourceID()) : nullptr;
}

Ref<NSString> QVEBookWrapper::getBookRevision() {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  return b && b->GetBookID() ? string(b->GetBookRevision()) : nullptr;
}

Ref<NSString> QVEBookWrapper::getFormatVersion() {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!b) return nullptr;
  int32_t major = 0, minor = 0;
  b->GetFormatVersion(&major, &minor);
  return NSString::stringWithFormat("%d.%d", major, minor);
}

int64_t QVEBookWrapper::getWritingMode() {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  return b && b->GetWritingMode() == 1 ? 1 : 0;
}

int64_t QVEBookWrapper::getPageProgressionDirection() {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  return b && b->GetPageProgressionDirection() == 1 ? 1 : 0;
}

int64_t QVEBookWrapper::getTextDirection() {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  return b ? b->GetTextDirection() : -1;
}

int64_t QVEBookWrapper::getDisplayMode() {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!b) return 0;
  const int32_t layout = b->GetDisplayOptions().layout;
  if (layout == kFixedPageLayout) return 1;
  if (layout >= kFirstComicsLayout && layout <= kLastComicsLayout) return 2;
  return 0;
}

Ref<UIImage> QVEBookWrapper::getBookCover() {
  Ref<NSData> bytes;
  {
    QVEParseLock lock(state_->guard->mutex);
    IQVEBook* b = lockedBook();
    const QVE_COVERINFO* cover = b ? b->GetCoverImage() : nullptr;
    if (!cover || !cover->data || cover->length <= 0) return nullptr;
    // The bytes stay the engine's.
    bytes = NSData::dataWithBytes_length(cover->data, static_cast<NSUInteger>(cover->length));
  }
  return UIImage::imageWithData(bytes);
}

Ref<NSString> QVEBookWrapper::getBookMainFont() {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  return b ? string(b->GetBodyFontName()) : nullptr;
}

Ref<QVTocPointWrapper> QVEBookWrapper::getTocRoot() {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!b) return nullptr;
  IQVETocPoint* root = b->GetTocRoot();
  if (state_->fiction) {
    auto fictionRoot = QVEFictionTocPointWrapper::alloc()->initWithHandle(root);
    fictionRoot->setBookGuard(state_->guard);
    return fictionRoot;
  }
  auto tocRoot = QVETocPointWrapper::alloc()->initWithHandle(root);
  tocRoot->setBookGuard(state_->guard);
  return tocRoot;
}

Ref<NSString> QVEBookWrapper::getChapterIDByIndex(int64_t index) {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  return inBook(b, index) ? string(b->GetChapterID(static_cast<int32_t>(index))) : nullptr;
}

int64_t QVEBookWrapper::getChapterIndexById(const Ref<NSString>& chapterID) {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  return b ? b->GetChapterIndexByID(wide(chapterID)->str()) : -1;
}

int64_t QVEBookWrapper::getChapterTypeByIndex(int64_t index) {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  if (!inBook(b, index)) return 0;
  const int32_t type = b->GetChapterType(static_cast<int32_t>(index));
  return type >= 1 && type <= 6 ? type : 0;
}

int64_t QVEBookWrapper::getComicFrameCount() {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  return b ? b->GetComicFrameCount() : 0;
}

bool QVEBookWrapper::isComicChapter(int64_t chapter) {
  QVEParseLock lock(state_->guard->mutex);
  IQVEBook* b = lockedBook();
  return inBook(b, chapter) && b->IsComicChapter(static_cast<int32_t>(chapter));
}

// ------------------------------------------------------------ conversions

Ref<NSString> QVEBookWrapper::mergeTextWithQVETextContentInfo(const QVETextContentInfo* info) {
  if (!info) return nullptr;
  // Worked on in engine characters, where the entries' offsets count, and
  // converted once at the end.
  std::u32string text = wideText(info->text);
  if (info->entries) {
    std::u32string standIn;
    bool standInRead = false;
    int64_t inserted = 0;
    for (uint32_t i = 0; i < info->entryCount; ++i) {
      const QVETextContentEntry& e = info->entries[i];
      if (e.kind != kInlineImage) continue;
      std::u32string alt = wideText(e.altText);
      if (alt.empty()) {
        if (!standInRead) {
          standIn = inlineImageStandIn();
          standInRead = true;
        }
        alt = standIn;
      }
      const int64_t at = std::clamp<int64_t>(static_cast<int64_t>(e.textIndex) + inserted, 0,
                                             static_cast<int64_t>(text.size()));
      text.insert(static_cast<size_t>(at), alt);
      inserted += static_cast<int64_t>(alt.size());
    }
  }
  return DocUtil::convertWideChars_length(reinterpret_cast<const wchar_t*>(text.data()),
                                          text.size());
}
