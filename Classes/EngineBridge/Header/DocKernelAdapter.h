// The app's one door to the three format engines for everything that is
// not a call on an open book: start and stop, the screen they lay out for,
// the platform word segmenter, the process-wide font registry, the
// engine-wide switches, format versions, and opening and closing books.
#pragma once

#include <cstdint>
#include <functional>

#include "Classes/EngineBridge/Header/QVBookWrapper.h"
#include "Platform/Foundation/Header/Foundation.h"

class IQVEBook;
class IQVPDoc;
class IQVTBook;

// The main screen as the engines see it: bounds in points (either
// orientation), scale, and whether the device is a tablet.
struct QVEngineScreen {
  double width = 768;
  double height = 1024;
  double scale = 1;
  bool pad = true;
};

// Each format's wrapper class, made on a freshly opened engine book. A
// maker answers a wrapper that adopted the book, or nil (the adapter then
// closes the book itself). Without an EPUB maker, EPUB books and serials
// get a QVEBookWrapper; without a text maker, text books a QVTBookWrapper.
struct QVBookWrapperMakers {
  std::function<Ref<QVBookWrapper>(IQVTBook* book)> text;
  std::function<Ref<QVBookWrapper>(IQVPDoc* doc, const Ref<NSString>& password, bool reflow)> pdf;
  std::function<Ref<QVBookWrapper>(IQVEBook* book, bool fiction)> epub;
};

// A hold on the engines for work off the main thread: destroy waits until
// no hold is left, and once it has begun no hold is given (the object is
// false) until the next initialize. Take one around each piece of engine
// work a queue runs, never across a wait for the main thread.
class QVEngineWork {
 public:
  QVEngineWork();
  ~QVEngineWork();
  QVEngineWork(const QVEngineWork&) = delete;
  QVEngineWork& operator=(const QVEngineWork&) = delete;
  explicit operator bool() const { return held_; }

 private:
  bool held_ = false;
};

class DocKernelAdapter : public NSObject {
  NS_CLASS(DocKernelAdapter, NSObject)
 public:
  // ---- start and stop
  // Starts the EPUB, plain-text and PDF engines with the resource folder,
  // tells them the screen and installs the word segmenter; NO at the first
  // engine that fails (those started stay started).
  static bool initialize(const Ref<NSString>& resourceDirectory);
  // Stops the three engines; NO at the first that fails. First it stops
  // the work on other threads: no QVEngineWork is given from then on, and it
  // waits for those held; then it closes every book still open (their
  // wrappers answer as closed ones). The engines forget their fonts, and so
  // does the registry.
  static bool destroy();
  static Ref<NSString> getKernelVersion();
  // Whether the engines read a book of that format version ("2.6" and
  // below; an empty text is supported).
  static bool supportFileFormatVersion(const Ref<NSString>& version);

  // ---- books
  static Ref<QVBookWrapper> openBook_andWorkingDir(const Ref<NSString>& path,
                                                   const Ref<NSString>& workingDir);
  static Ref<QVBookWrapper> openBook_withPassword_andWorkingDir(const Ref<NSString>& path,
                                                                const Ref<NSString>& password,
                                                                const Ref<NSString>& workingDir);
  // Opens by the file's extension (txt, pdf, epub, any case), links
  // resolved; nil when the engine cannot open it or the format has no
  // wrapper, and from destroy to the next initialize. The password and
  // reflow flag serve PDF books only.
  static Ref<QVBookWrapper> openBook_withPassword_andWorkingDir_reflow(
      const Ref<NSString>& path, const Ref<NSString>& password, const Ref<NSString>& workingDir,
      bool reflow);
  // A serial fiction from its chapter list: "toc" (the contents document),
  // "chapters" (ids) and "paths" (files inside the folder), the last two of
  // equal length. nil for a malformed list or a path leaving the folder.
  static Ref<QVBookWrapper> openFictionBook_bookId_tocInfo_andWorkingDir(
      const Ref<NSString>& folder, const Ref<NSString>& bookID, const Ref<NSDictionary>& tocInfo,
      const Ref<NSString>& workingDir);
  // onClose, then the engine's close function; a closed wrapper holds no
  // book any more, so a second close does nothing. nil is ignored.
  static void closeBook(const Ref<QVBookWrapper>& book);
  // The books opened and not yet closed.
  static size_t openBookCount();
  // Drops the document from the list of open PDF documents.
  static void removePDFDocHandle(IQVPDoc* doc);

  // ---- fonts (character sets: 0 Latin, 128 Japanese, 130 Korean, 134
  // simplified and 136 traditional Chinese)
  // YES when newly registered with all three engines.
  static bool registerFont_withPath(const Ref<NSString>& name, const Ref<NSString>& path);
  // styles: "Plain", "Bold", "Italic", "Bold-Italic" (any case) to files.
  // NO for an empty request or a known family; YES once processed, also
  // when no plain face was accepted and nothing was registered.
  static bool registerFontFamily_withPathes(const Ref<NSString>& family,
                                            const Ref<NSDictionary>& styles);
  // The plain-text engine's answer.
  static bool unregisterFont(const Ref<NSString>& name);
  static bool isRegisteredFont(const Ref<NSString>& name);
  // nil before the first registration.
  static Ref<NSArray> allRegisteredFontNames();
  static Ref<NSString> fontPathByName(const Ref<NSString>& name);
  // Whether the font has glyphs for Chinese text.
  static bool isChineseFont(const Ref<NSString>& name);
  // Codes other than 0, 128, 130 and 136 mean 134. Sets every engine and
  // every open PDF document; the plain-text engine's answer.
  static bool setDefaultFont_withCharset(const Ref<NSString>& name, int32_t charset);
  // YES when the EPUB and the plain-text engine both took it.
  static bool setBackupFont(const Ref<NSString>& name);
  // Runs font registrations on a background queue: a large face (a CJK
  // collection) costs a launch a tenth of a second in each engine. Every
  // book opening, and destroy, waits until they are done, so no page is
  // laid out without them.
  static void registerFontsInBackground(std::function<void()> work);
  static void waitForFontRegistrations();

  // ---- switches
  static void setGBToBig5(bool on);
  static bool getGBToBig5();
  static void setUseBookStyle(bool on);

  // ---- what the adapter is given
  // The screen initialize reads; until set, a 768 x 1024 tablet at scale 1,
  // whose values are the engines' own.
  static void setScreenProvider(std::function<QVEngineScreen()> provider);
  // The resolution the engines lay out at for that screen: the 5.5-inch
  // phones' panel, else the phone or tablet class times the scale.
  static uint32_t screenDPI();
  static void setBookWrapperMakers(QVBookWrapperMakers makers);
};

// The engines' word segmenter: word ends of the UTF-8 text in characters,
// by ICU's word break iterator in the user's locale. Every entry but the
// last ends a word; the last is the text's length; at most capacity entries.
extern "C" int32_t PlatformWordSegmentCallback(const char* utf8, int32_t* ends, int32_t capacity,
                                               int32_t* count);
