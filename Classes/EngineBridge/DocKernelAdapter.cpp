#include "Classes/EngineBridge/Header/DocKernelAdapter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Classes/EngineBridge/Header/QVEBookWrapper.h"
#include "Classes/EngineBridge/Header/QVTBookWrapper.h"
#include "Classes/EngineBridge/Header/QVPBookWrapper.h"
#include "Classes/EngineBridge/Header/QVPFlowBookWrapper.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Kernel/Lang/Header/WordSegment.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Txt/Header/QVTEngine.h"

namespace {

// Book formats by file extension.
enum BookFormat { kUnknownFormat = 0, kTextFormat = 1, kPdfFormat = 2, kEpubFormat = 3 };

// The newest format version the engines read.
constexpr NSInteger kMaxMajor = 2;
constexpr NSInteger kMaxMinor = 6;

constexpr int32_t kSimplifiedChinese = 134;
constexpr wchar_t kChineseSample[] = L"中文";

constexpr NSConstantString kPathKey{"path"};
constexpr NSConstantString kChineseKey{"chinese"};

struct AdapterState {
  // Guards the open PDF documents and the defaults given to new ones; the
  // default-font loop calls into every listed document under it.
  std::recursive_mutex listLock;
  std::vector<IQVPDoc*> openDocs;
  std::map<int32_t, Ref<NSString>> lastDefaults;

  // Font name -> {"path", "chinese"}; nil before the first registration.
  std::mutex fontLock;
  Ref<NSMutableDictionary> fonts;

  // Font registrations still running on a background queue.
  std::mutex pendingLock;
  std::condition_variable pendingDone;
  int pendingFonts = 0;

  std::mutex hookLock;
  std::function<QVEngineScreen()> screen;
  QVBookWrapperMakers makers;

  // Holds on the engines by work on other threads, and the stop that waits
  // for them; starts counts initialize calls not yet destroyed.
  std::mutex workLock;
  std::condition_variable workIdle;
  int works = 0;
  bool stopping = false;
  int starts = 0;

  // Every book opened and not yet closed, oldest first.
  std::mutex openLock;
  std::vector<Weak<QVBookWrapper>> openBooks;
};

AdapterState& state() {
  static AdapterState* s = new AdapterState;  // outlives every static user
  return *s;
}

const wchar_t* W(const Ref<WCharTArrayHolder>& h) { return h->str(); }
Ref<WCharTArrayHolder> wide(const Ref<NSString>& s) {
  return DocUtil::convertNSStringToWideCharArray(s);
}

QVEngineScreen currentScreen() {
  std::function<QVEngineScreen()> provider;
  {
    std::lock_guard<std::mutex> lock(state().hookLock);
    provider = state().screen;
  }
  return provider ? provider() : QVEngineScreen{};
}

QVBookWrapperMakers currentMakers() {
  std::lock_guard<std::mutex> lock(state().hookLock);
  return state().makers;
}

// The six values media queries and layout read: the screen's sides in
// pixels, short side first, and its resolution.
void tellMediaEnvironment() {
  const QVEngineScreen s = currentScreen();
  const double shortSide = std::min(s.width, s.height);
  const double longSide = std::max(s.width, s.height);
  const auto pixels = [&](double points) {
    const double p = points * s.scale;
    return p > 0 && p < 4294967295.0 ? static_cast<uint32_t>(p) : 0u;
  };
  QVE_SetMediaEnvironment(pixels(shortSide), pixels(longSide), 8, 0, 0,
                          DocKernelAdapter::screenDPI());
}

}  // namespace

uint32_t DocKernelAdapter::screenDPI() {
  const QVEngineScreen s = currentScreen();
  const double shortSide = std::min(s.width, s.height);
  const double longSide = std::max(s.width, s.height);
  // The 5.5-inch phones have a panel of their own.
  if (!s.pad && shortSide == 414 && longSide == 736) return 401;
  const float scaled = (s.pad ? 132.0f : 163.0f) * static_cast<float>(s.scale);
  return scaled > 0 && scaled < 4294967295.0f ? static_cast<uint32_t>(scaled) : 0u;
}

namespace {

Ref<NSString> resolveLinks(const Ref<NSString>& path) {
  if (char* real = realpath(path->fileSystemRepresentation(), nullptr)) {
    auto resolved = NSString::stringWithUTF8String(real);
    std::free(real);
    if (resolved) return resolved;
  }
  return path;
}

BookFormat formatOfPath(const Ref<NSString>& path) {
  auto ext = path->pathExtension()->lowercaseString();
  if (ext->isEqualToString("txt"_ns)) return kTextFormat;
  if (ext->isEqualToString("pdf"_ns)) return kPdfFormat;
  if (ext->isEqualToString("epub"_ns)) return kEpubFormat;
  return kUnknownFormat;
}

int32_t mappedCharset(int32_t charset) {
  switch (charset) {
    case 0:
    case 128:
    case 130:
    case 136:
      return charset;
    default:
      return kSimplifiedChinese;
  }
}

// A wrapper made by a format's maker is kept only when it owns the book.
bool owns(const Ref<QVBookWrapper>& w, void* handle) { return w && w->getHandle() == handle; }

Ref<QVBookWrapper> openText(const Ref<NSString>& path, const Ref<NSString>& workingDir) {
  IQVTBook* book = QVT_OpenBook(W(wide(path)), W(wide(workingDir)));
  if (!book) return nullptr;
  auto makers = currentMakers();
  Ref<QVBookWrapper> w = makers.text ? makers.text(book) : QVTBookWrapper::alloc()->initWithHandle(book);
  if (!owns(w, book)) {
    QVT_CloseBook(book);
    return nullptr;
  }
  return w;
}

Ref<QVBookWrapper> defaultPdfWrapper(IQVPDoc* doc, const Ref<NSString>& password, bool reflow) {
  if (reflow) return QVPFlowBookWrapper::alloc()->initWithHandle_andPassword(doc, password);
  return QVPBookWrapper::alloc()->initWithHandle_andPassword(doc, password);
}

Ref<QVBookWrapper> openPdf(const Ref<NSString>& password, bool reflow) {
  IQVPDoc* doc = nullptr;
  if (QVP_OpenDoc(&doc) != 0 || !doc) return nullptr;
  {
    AdapterState& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.listLock);
    s.openDocs.push_back(doc);
    // A new document takes the defaults the others have.
    for (const auto& [charset, name] : s.lastDefaults) doc->SetFont(W(wide(name)), charset);
  }
  auto makers = currentMakers();
  // PDF books get the bridge's own wrappers unless a maker says otherwise.
  Ref<QVBookWrapper> w = makers.pdf ? makers.pdf(doc, password, reflow) : defaultPdfWrapper(doc, password, reflow);
  if (!owns(w, doc)) {
    DocKernelAdapter::removePDFDocHandle(doc);
    QVP_CloseDoc(&doc);
    return nullptr;
  }
  return w;
}

Ref<QVBookWrapper> openEpub(IQVEBook* book, bool fiction) {
  if (!book) return nullptr;
  auto makers = currentMakers();
  // EPUB books get the bridge's own wrapper unless a maker says otherwise.
  Ref<QVBookWrapper> w = makers.epub ? makers.epub(book, fiction)
                                     : QVEBookWrapper::alloc()->initWithHandle_isFictionBook(book, fiction);
  if (!owns(w, book)) {
    QVE_CloseBook(book);
    return nullptr;
  }
  return w;
}

Ref<NSDictionary> fontEntry(const Ref<NSString>& path, bool chinese) {
  return NSDictionary::of({{kPathKey, path}, {kChineseKey, box(chinese)}});
}

void remember(const Ref<QVBookWrapper>& book) {
  if (!book) return;
  AdapterState& s = state();
  std::lock_guard<std::mutex> lock(s.openLock);
  std::erase_if(s.openBooks, [](const Weak<QVBookWrapper>& w) { return w.expired(); });
  s.openBooks.push_back(book);
}

void forget(const QVBookWrapper* book) {
  AdapterState& s = state();
  std::lock_guard<std::mutex> lock(s.openLock);
  std::erase_if(s.openBooks, [book](const Weak<QVBookWrapper>& w) {
    auto held = w.lock();
    return !held || held.get() == book;
  });
}

// Lets the font registrations under way land, refuses new holds and waits
// for the ones held, then closes the books still open, newest first, so no
// engine call is under way or can begin.
void stopEngineWork() {
  AdapterState& s = state();
  DocKernelAdapter::waitForFontRegistrations();
  {
    std::unique_lock<std::mutex> lock(s.workLock);
    s.stopping = true;
    s.workIdle.wait(lock, [&s] { return s.works == 0; });
  }
  std::vector<Ref<QVBookWrapper>> open;
  {
    std::lock_guard<std::mutex> lock(s.openLock);
    for (const auto& w : s.openBooks)
      if (auto book = w.lock()) open.push_back(book);
    s.openBooks.clear();
  }
  for (auto it = open.rbegin(); it != open.rend(); ++it) DocKernelAdapter::closeBook(*it);
}

}  // namespace

QVEngineWork::QVEngineWork() {
  AdapterState& s = state();
  std::lock_guard<std::mutex> lock(s.workLock);
  if (s.stopping) return;
  ++s.works;
  held_ = true;
}

QVEngineWork::~QVEngineWork() {
  if (!held_) return;
  AdapterState& s = state();
  {
    std::lock_guard<std::mutex> lock(s.workLock);
    --s.works;
  }
  s.workIdle.notify_all();
}

// ------------------------------------------------------------ start, stop

bool DocKernelAdapter::initialize(const Ref<NSString>& resourceDirectory) {
  AdapterState& s = state();  // the list lock exists from here on
  {
    std::lock_guard<std::mutex> lock(s.workLock);
    s.stopping = false;
    ++s.starts;
  }
  auto dir = wide(resourceDirectory ? NSString::stringWithString(resourceDirectory) : nullptr);
  if (QVE_Initialize(W(dir)) == 0) return false;
  if (QVT_Initialize(W(dir)) == 0) return false;
  if (QVP_Initialize(W(dir)) != 0) return false;
  tellMediaEnvironment();
  SetWordSegmentCallback(&PlatformWordSegmentCallback);
  QVE_SetPreBlockSwitch(true);
  return true;
}

bool DocKernelAdapter::destroy() {
  AdapterState& s = state();
  bool last = true;
  {
    std::lock_guard<std::mutex> lock(s.workLock);
    // A stop with no start left (the app ending before its launch ran, or
    // a second stop) must not take the engines' own counts below zero: the
    // next start would then make them anew over the old ones.
    if (s.starts == 0) return true;
    --s.starts;
    last = s.starts == 0;
  }
  // The engines go only at the last stop; a nested start keeps them.
  if (last)
    stopEngineWork();
  else
    waitForFontRegistrations();
  if (QVE_Destroy() == 0) return false;
  if (QVT_Destroy() == 0) return false;
  if (QVP_Destroy() != 0) return false;
  // The engines forgot every font; a registry that still named them would
  // refuse to register them again after the next start.
  {
    std::lock_guard<std::mutex> lock(s.fontLock);
    s.fonts = nullptr;
  }
  std::lock_guard<std::recursive_mutex> lock(s.listLock);
  s.lastDefaults.clear();
  return true;
}

Ref<NSString> DocKernelAdapter::getKernelVersion() {
  const char* version = GetKernelVersion();
  return version ? NSString::stringWithUTF8String(version) : nullptr;
}

bool DocKernelAdapter::supportFileFormatVersion(const Ref<NSString>& version) {
  if (!version || version->length() == 0) return true;
  auto parts = version->componentsSeparatedByString("."_ns);
  const NSUInteger n = parts ? parts->count() : 0;
  if (n == 0) return true;
  const auto part = [&](NSUInteger i) -> NSInteger {
    auto s = i < n ? as<NSString>(parts->objectAtIndex(i)) : nullptr;
    return s ? s->integerValue() : 0;
  };
  const NSInteger major = part(0), minor = part(1), patch = part(2);
  if (major > kMaxMajor) return false;
  if (major == kMaxMajor && minor > kMaxMinor) return false;
  if (major == kMaxMajor && minor == kMaxMinor && patch >= 1) return false;
  return true;
}

// ------------------------------------------------------------------ books

Ref<QVBookWrapper> DocKernelAdapter::openBook_andWorkingDir(const Ref<NSString>& path,
                                                            const Ref<NSString>& workingDir) {
  return openBook_withPassword_andWorkingDir_reflow(path, nullptr, workingDir, false);
}

Ref<QVBookWrapper> DocKernelAdapter::openBook_withPassword_andWorkingDir(
    const Ref<NSString>& path, const Ref<NSString>& password, const Ref<NSString>& workingDir) {
  return openBook_withPassword_andWorkingDir_reflow(path, password, workingDir, false);
}

Ref<QVBookWrapper> DocKernelAdapter::openBook_withPassword_andWorkingDir_reflow(
    const Ref<NSString>& path, const Ref<NSString>& password, const Ref<NSString>& workingDir,
    bool reflow) {
  if (!path || path->length() == 0) return nullptr;
  QVEngineWork work;
  if (!work) return nullptr;
  waitForFontRegistrations();
  auto resolved = resolveLinks(path);
  Ref<QVBookWrapper> w;
  switch (formatOfPath(resolved)) {
    case kTextFormat:
      w = openText(resolved, workingDir);
      break;
    case kPdfFormat:
      w = openPdf(password, reflow);
      break;
    case kEpubFormat:
      w = openEpub(QVE_OpenBook(W(wide(resolved)), 1, W(wide(workingDir))), false);
      break;
    case kUnknownFormat:
      break;
  }
  if (w) w->setFilePathAndUpdateSize(resolved);
  remember(w);
  return w;
}

namespace {
// A plain name that is no symbolic link stays in the folder without a walk
// of the path (a serial lists hundreds of chapters); anything else takes
// the full check.
bool insideFolder(const Ref<NSString>& folder, const Ref<NSString>& name) {
  const std::u16string& n = name->utf16();
  bool plain = !n.empty() && n != u"." && n != u"..";
  for (char16_t c : n) plain = plain && c != u'/' && c != u'\\' && c != 0;
  if (plain) {
    struct stat st {};
    auto path = folder->stringByAppendingPathComponent(name);
    if (::lstat(path->UTF8String(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
  }
  return Sandbox::confinedPath(folder, name) != nullptr;
}
}  // namespace

Ref<QVBookWrapper> DocKernelAdapter::openFictionBook_bookId_tocInfo_andWorkingDir(
    const Ref<NSString>& folder, const Ref<NSString>& bookID, const Ref<NSDictionary>& tocInfo,
    const Ref<NSString>&) {
  if (!folder || folder->length() == 0 || !tocInfo) return nullptr;
  QVEngineWork work;
  if (!work) return nullptr;
  waitForFontRegistrations();
  auto toc = tocInfo->objectForKey("toc"_ns);
  auto tocText = as<NSString>(toc);
  auto chapters = as<NSArray>(tocInfo->objectForKey("chapters"_ns));
  auto paths = as<NSArray>(tocInfo->objectForKey("paths"_ns));
  if ((toc && !tocText) || !chapters || !paths || chapters->count() != paths->count())
    return nullptr;

  std::vector<Ref<WCharTArrayHolder>> keep;
  std::vector<QVE_FICTION_CHAPTERFILE> files;
  std::vector<const wchar_t*> order;
  const NSUInteger n = chapters->count();
  keep.reserve(2 * n + 2);
  files.reserve(n);
  order.reserve(n);
  for (NSUInteger i = 0; i < n; ++i) {
    auto chapterID = as<NSString>(chapters->objectAtIndex(i));
    auto file = as<NSString>(paths->objectAtIndex(i));
    // Chapter files are read from the serial's folder and nowhere else.
    if (!chapterID || !file || !insideFolder(folder, file)) return nullptr;
    keep.push_back(wide(chapterID));
    keep.push_back(wide(file));
    files.push_back({W(keep[keep.size() - 2]), W(keep.back())});
    order.push_back(W(keep[keep.size() - 2]));
  }
  auto wideBookID = wide(bookID);
  QVE_FICTION_TOCINFO tocDescription{W(wideBookID), files.data(), static_cast<int32_t>(n),
                                     order.data(), static_cast<int32_t>(n)};
  // Horizontal, left to right, reflowed, no orientation lock, first page on
  // the right.
  QVE_FICTION_EXTINFO ext{L"", 0, 0, 0, 0, 0, 1, 0, 0};
  IQVEBook* book = QVE_OpenFictionBook(W(wide(folder)), 0, nullptr, 1, &tocDescription,
                                       tocText ? tocText->UTF8String() : nullptr, &ext);
  auto w = openEpub(book, true);
  if (w) w->setFilePathAndUpdateSize(folder);
  if (auto serial = as<QVEBookWrapper>(w)) serial->setFictionChapters(folder, chapters, paths);
  remember(w);
  return w;
}

void DocKernelAdapter::closeBook(const Ref<QVBookWrapper>& book) {
  if (!book) return;
  forget(book.get());
  book->onClose();
  QVBookEngine engine = QVBookEngine::kNone;
  void* handle = book->takeEngineHandle(&engine);
  if (!handle) return;
  switch (engine) {
    case QVBookEngine::kEpub:
      QVE_CloseBook(static_cast<IQVEBook*>(handle));
      break;
    case QVBookEngine::kText:
      QVT_CloseBook(static_cast<IQVTBook*>(handle));
      break;
    case QVBookEngine::kPdf: {
      auto* doc = static_cast<IQVPDoc*>(handle);
      removePDFDocHandle(doc);
      QVP_CloseDoc(&doc);
      break;
    }
    case QVBookEngine::kNone:
      break;
  }
}

size_t DocKernelAdapter::openBookCount() {
  AdapterState& s = state();
  std::lock_guard<std::mutex> lock(s.openLock);
  return static_cast<size_t>(std::count_if(s.openBooks.begin(), s.openBooks.end(),
                                           [](const Weak<QVBookWrapper>& w) { return !w.expired(); }));
}

void DocKernelAdapter::removePDFDocHandle(IQVPDoc* doc) {
  if (!doc) return;
  AdapterState& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.listLock);
  auto it = std::find(s.openDocs.begin(), s.openDocs.end(), doc);
  if (it != s.openDocs.end()) s.openDocs.erase(it);
}

// ------------------------------------------------------------------ fonts

bool DocKernelAdapter::registerFont_withPath(const Ref<NSString>& name, const Ref<NSString>& path) {
  AdapterState& s = state();
  {
    std::lock_guard<std::mutex> lock(s.fontLock);
    if (name && s.fonts && s.fonts->objectForKey(name)) return false;
  }
  // The engines lock for themselves; the registry is not held while they
  // read the file, so a background registration never stalls its readers.
  auto wName = wide(name);
  auto wPath = wide(path);
  if (QVE_RegisterFont(W(wName), W(wPath)) == 0) return false;
  if (QVT_RegisterFont(W(wName), W(wPath)) == 0) return false;
  if (QVP_RegisterFont(W(wName), W(wPath)) != 0) return false;
  const bool chinese = QVE_FontCoversText(W(wName), kChineseSample);
  std::lock_guard<std::mutex> lock(s.fontLock);
  if (!s.fonts) s.fonts = NSMutableDictionary::dictionary();
  s.fonts->setObject_forKey(fontEntry(path, chinese), QVCopyString(name));
  return true;
}

void DocKernelAdapter::registerFontsInBackground(std::function<void()> work) {
  if (!work) return;
  AdapterState& s = state();
  {
    std::lock_guard<std::mutex> lock(s.pendingLock);
    ++s.pendingFonts;
  }
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0), [work = std::move(work)] {
    // Refused once the engines are stopping: they would forget the font.
    if (QVEngineWork hold; hold) work();
    AdapterState& st = state();
    {
      std::lock_guard<std::mutex> lock(st.pendingLock);
      --st.pendingFonts;
    }
    st.pendingDone.notify_all();
  });
}

void DocKernelAdapter::waitForFontRegistrations() {
  AdapterState& s = state();
  std::unique_lock<std::mutex> lock(s.pendingLock);
  s.pendingDone.wait(lock, [&s] { return s.pendingFonts == 0; });
}

bool DocKernelAdapter::registerFontFamily_withPathes(const Ref<NSString>& family,
                                                     const Ref<NSDictionary>& styles) {
  if (!family || family->length() == 0 || !styles || styles->count() == 0) return false;
  AdapterState& s = state();
  std::lock_guard<std::mutex> lock(s.fontLock);
  if (s.fonts && s.fonts->objectForKey(family)) return false;

  auto wFamily = wide(family);
  std::vector<Ref<WCharTArrayHolder>> keep;
  std::vector<QV_FONT_LIST_RECORD> records;
  Ref<NSString> plainPath;
  auto keys = styles->allKeys();
  for (const id& key : *keys) {
    auto style = as<NSString>(key);
    auto path = as<NSString>(styles->objectForKey(key));
    if (!style || !path) continue;
    auto lower = style->lowercaseString();
    const bool bold = lower->isEqualToString("bold"_ns) || lower->isEqualToString("bold-italic"_ns);
    const bool italic =
        lower->isEqualToString("italic"_ns) || lower->isEqualToString("bold-italic"_ns);
    keep.push_back(wide(path));
    records.push_back({W(wFamily), W(keep.back()), italic ? 1 : 0, bold ? 1 : 0});
    if (!bold && !italic && QVT_RegisterFont(W(wFamily), W(keep.back())) != 0) plainPath = path;
  }
  // Without a plain face the plain-text engine took, the family is not
  // told to the EPUB engine at all.
  if (!plainPath) return true;
  if (QVE_RegisterFontFamily(records.data(), static_cast<int32_t>(records.size())) == 0)
    return true;
  if (!s.fonts) s.fonts = NSMutableDictionary::dictionary();
  // Asked once the EPUB engine knows the family: before, it covers nothing.
  const bool chinese = QVE_FontCoversText(W(wFamily), kChineseSample);
  s.fonts->setObject_forKey(fontEntry(plainPath, chinese), QVCopyString(family));
  return true;
}

bool DocKernelAdapter::unregisterFont(const Ref<NSString>& name) {
  AdapterState& s = state();
  std::lock_guard<std::mutex> lock(s.fontLock);
  auto wName = wide(name);
  QVE_UnregisterFont(W(wName));
  const int32_t answer = QVT_UnregisterFont(W(wName));
  if (name && s.fonts) s.fonts->removeObjectForKey(name);
  return answer != 0;
}

bool DocKernelAdapter::isRegisteredFont(const Ref<NSString>& name) {
  AdapterState& s = state();
  std::lock_guard<std::mutex> lock(s.fontLock);
  return name && s.fonts && s.fonts->objectForKey(name) != nullptr;
}

Ref<NSArray> DocKernelAdapter::allRegisteredFontNames() {
  AdapterState& s = state();
  std::lock_guard<std::mutex> lock(s.fontLock);
  return s.fonts ? s.fonts->allKeys() : nullptr;
}

Ref<NSString> DocKernelAdapter::fontPathByName(const Ref<NSString>& name) {
  AdapterState& s = state();
  std::lock_guard<std::mutex> lock(s.fontLock);
  if (!name || !s.fonts) return nullptr;
  auto entry = as<NSDictionary>(s.fonts->objectForKey(name));
  return entry ? as<NSString>(entry->objectForKey(kPathKey)) : nullptr;
}

bool DocKernelAdapter::isChineseFont(const Ref<NSString>& name) {
  AdapterState& s = state();
  std::lock_guard<std::mutex> lock(s.fontLock);
  if (!name || !s.fonts) return false;
  auto entry = as<NSDictionary>(s.fonts->objectForKey(name));
  auto flag = entry ? as<NSNumber>(entry->objectForKey(kChineseKey)) : nullptr;
  return flag && flag->boolValue();
}

bool DocKernelAdapter::setDefaultFont_withCharset(const Ref<NSString>& name, int32_t charset) {
  const int32_t code = mappedCharset(charset);
  auto wName = wide(name);
  QVE_SetDefaultFont(W(wName), static_cast<uint32_t>(code));
  const int32_t answer = QVT_SetDefaultFont(W(wName), code);
  AdapterState& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.listLock);
  for (IQVPDoc* doc : s.openDocs) doc->SetFont(W(wName), code);
  if (W(wName)) s.lastDefaults[code] = QVCopyString(name);
  return answer != 0;
}

bool DocKernelAdapter::setBackupFont(const Ref<NSString>& name) {
  auto wName = wide(name);
  const bool epub = QVE_SetBackupFont(W(wName)) != 0;
  const bool text = QVT_SetBackupFont(W(wName)) != 0;
  return epub && text;
}

// --------------------------------------------------------------- switches

void DocKernelAdapter::setGBToBig5(bool on) {
  QVE_SetGBToBig5(on);
  QVT_SetGBToBig5(on ? 1 : 0);
  QVP_SetGBToBig5(on ? 1 : 0);  // the PDF engine converts nothing
}

bool DocKernelAdapter::getGBToBig5() {
  uint8_t on = 0;
  QVE_GetGBToBig5(&on);
  return on != 0;
}

void DocKernelAdapter::setUseBookStyle(bool on) {
  QVE_SetUseBookStyle(on);
  QVT_SetUseBookStyle(on ? 1 : 0);
}

void DocKernelAdapter::setScreenProvider(std::function<QVEngineScreen()> provider) {
  std::lock_guard<std::mutex> lock(state().hookLock);
  state().screen = std::move(provider);
}

void DocKernelAdapter::setBookWrapperMakers(QVBookWrapperMakers makers) {
  std::lock_guard<std::mutex> lock(state().hookLock);
  state().makers = std::move(makers);
}
