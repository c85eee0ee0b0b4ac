#pragma once
// A book for chapter parses: the entries of an EPUB (zip file or unpacked
// folder) or of an in-memory map, resolved only to entries inside the book,
// and drivers set up the way the book model sets them up, on a 600x800 page
// at 16 px.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/Epub/Css/Header/QVECSSStyleSheetCache.h"
#include "Engine/Epub/Html/Header/QVEHTMLParseDriver.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

class QVEHTMLBookAdapter {
 public:
  static constexpr int32_t kPageWidth = 600;
  static constexpr int32_t kPageHeight = 800;
  static constexpr double kFontSize = 16.0;

  QVEHTMLBookAdapter();
  ~QVEHTMLBookAdapter();
  QVEHTMLBookAdapter(const QVEHTMLBookAdapter&) = delete;
  QVEHTMLBookAdapter& operator=(const QVEHTMLBookAdapter&) = delete;

  // An EPUB, a folder or a zip file by what the path is: 0, 5 for an empty
  // path, else the package's opening code.
  int32_t Open(const char* bookPath);
  // An entry of the in-memory book (which then has no package); the spine
  // lists what AddSpineItem adds.
  void AddEntry(const std::string& entryPath, std::string bytes);
  void AddSpineItem(const std::string& entryPath);

  // The spine as `info` lists it: entry names inside the book.
  int32_t GetSpineCount() const;
  UnicodeString GetSpinePath(int32_t index) const;
  // 0 with a new stream in state 2; 1 missing, 5 empty path, 6 no out.
  int32_t OpenEntry(const UnicodeString& entryPath, IQvStream** out);
  // QVEPathUtil::ResolveHref, which never leaves the book's root.
  static int32_t ResolveHref(const UnicodeString& base, const UnicodeString& href,
                             UnicodeString* out);
  bool HasResource(const UnicodeString& entryPath);
  // The pixel size from the image's header; false when unknown.
  bool GetImageSize(const UnicodeString& entryPath, unsigned* width, unsigned* height);
  // Whether the entry is a style sheet (by the manifest, else by its name).
  bool IsStyleSheet(const UnicodeString& entryPath) const;

  // A driver over the entry with the callbacks, the book's font engine and,
  // with sheets, the book's style-sheet cache; without sheets no linked or
  // imported sheet is opened (style elements and attributes still apply).
  // Null when the entry cannot be opened (its code in *rc).
  std::unique_ptr<QVEHTMLParseDriver> CreateDriver(const UnicodeString& entryPath, bool withSheets,
                                                   int32_t* rc);
  // The options a chapter of this book is parsed with.
  QVEHTMLParseOptions ChapterOptions(int32_t chapterIndex) const;
  // CreateDriver, then Parse: Parse's code (the driver handed out all the
  // same), or the opening code without a driver.
  int32_t ParseEntry(const UnicodeString& entryPath, int32_t chapterIndex, bool withSheets,
                     std::unique_ptr<QVEHTMLParseDriver>* out);

  QVECSSStyleSheetCache* GetStyleSheetCache() { return &sheetCache_; }
  IQVFontEngineLite* GetFontEngine();
  QVEBaseBook* GetBaseBook() const { return book_.get(); }
  int32_t GetArchiveKind() const { return archiveKind_; }

 private:
  std::unique_ptr<QVEBaseBook> book_;
  int32_t archiveKind_ = QVE_ARCHIVE_KIND_ZIP;
  std::map<UnicodeString, std::string> memoryEntries_;
  std::vector<UnicodeString> memorySpine_;
  std::set<UnicodeString> sheetPaths_;
  QVECSSStyleSheetCache sheetCache_;
  std::unique_ptr<IQVFontEngineLite> fontEngine_;
};
