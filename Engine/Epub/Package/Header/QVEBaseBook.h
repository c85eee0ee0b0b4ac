#pragma once
// The package level of one open EPUB book: archive, "mimetype", container
// and OPF, and every resource read of the book (archive entries, resources
// an online linear book fetches through its provider, and the compressed
// chapter files of serial-fiction folders).
#include <cstdint>
#include <memory>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Engine/Epub/Base/Header/QVEResourceOpener.h"
#include "Engine/Epub/Package/Header/IQVETocPoint.h"
#include "Engine/Epub/Package/Header/IQVEXHTMLNavDocument.h"
#include "Engine/Epub/Package/Header/QVEExtensionFile.h"
#include "Engine/Epub/Package/Header/QVENCXDocument.h"
#include "Engine/Epub/Package/Header/QVEOCFContainer.h"
#include "Engine/Epub/Package/Header/QVEOPFPackage.h"
#include "Engine/Epub/Package/Header/QVEPackageTypes.h"
#include "Engine/Kernel/Archive/Header/IQvArchive.h"
#include "Engine/Kernel/Stream/Header/IQvInputStream.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

// Fetches resources of online linear books that are not in the archive;
// implemented by the host and deleted by the book.
class IQVEResourceProvider {
 public:
  virtual ~IQVEResourceProvider() = default;
  virtual void Reserved() = 0;  // never called by the engine
  // The resource as an input stream for the caller; false on failure.
  virtual bool FetchResource(const wchar_t* path, const wchar_t* webLink,
                             const wchar_t* lowQualityLink, const wchar_t* linearMeta,
                             int32_t resourceClass, IQvInputStream** out, uint8_t* flag) = 0;
};

class IQVEResourceProviderFactory {
 public:
  virtual ~IQVEResourceProviderFactory() = default;
  // A new provider, owned by the book from then on.
  virtual IQVEResourceProvider* CreateProvider() = 0;
};

// Archive kinds of a book path.
enum QVEArchiveKind : int32_t { QVE_ARCHIVE_KIND_FOLDER = 0, QVE_ARCHIVE_KIND_ZIP = 1 };

class QVEBaseBook {
 public:
  // Header of a compressed chapter file: "QVZA", uint32 length, 8 reserved.
  static constexpr int64_t kCompressedHeaderBytes = 16;
  // "mimetype" entries larger than this are refused.
  static constexpr int64_t kMaxMimetypeBytes = 4096;
  // An encryption document of a book; a font stored obfuscated (read whole
  // to be revealed).
  static constexpr int64_t kMaxEncryptionBytes = 4 << 20;
  static constexpr int64_t kMaxFontBytes = 64 << 20;

  QVEBaseBook();
  virtual ~QVEBaseBook();
  QVEBaseBook(const QVEBaseBook&) = delete;
  QVEBaseBook& operator=(const QVEBaseBook&) = delete;

  void Close();

  // --- Opening ---
  // 5 for an empty path, else OpenPackage.
  int32_t Open(const wchar_t* path, int32_t archiveKind, int32_t serialFlag);
  // 2002 archive, 2011 mimetype, then the container's and package's codes.
  int32_t OpenPackage();
  // 4 when not opened; marks the book prepared.
  int32_t Prepare();
  int32_t OpenFiction(const wchar_t* path, int32_t archiveKind, int32_t serialFlag,
                      const QVE_FICTION_TOCINFO* toc, const char* tocText,
                      const QVE_FICTION_EXTINFO* ext);
  int32_t BuildFictionPackage(const QVE_FICTION_TOCINFO* toc, const char* tocText,
                              const QVE_FICTION_EXTINFO* ext);
  // 0 without a factory; 2041 when the factory gives no provider.
  int32_t SetResourceProvider(IQVEResourceProviderFactory* factory);

  bool IsOpened() const { return opened_; }
  bool IsPrepared() const { return prepared_; }
  IQvArchive* GetArchive() const { return archive_.get(); }
  const QVEOPFPackage* GetPackage() const { return package_.get(); }
  const UnicodeString& GetBookPath() const { return bookPath_; }
  int32_t GetArchiveKind() const { return archiveKind_; }

  // --- Chapters (spine) ---
  int32_t GetChapterCount() const;
  const wchar_t* GetChapterHref(int32_t index) const;
  const wchar_t* GetChapterID(int32_t index) const;
  int32_t GetChapterType(int32_t index) const;
  int32_t GetChapterIndexByID(const UnicodeString& id) const;
  int32_t GetChapterIndexByHref(const UnicodeString& path) const;
  int64_t GetChapterSize(int32_t index, bool fromArchive);
  int32_t GetFirstShowChapterIndex() const;
  const std::vector<int32_t>* GetChapterComicsFrames(int32_t index) const;
  const std::vector<QVEOPFComicsFrame>* GetComicsFrames() const;
  const wchar_t* GetMediaOverlayHref(int32_t index) const;

  // --- Resources ---
  // 2027 not prepared, 5 empty path, 6 null out; else the archive's code,
  // 4001-4005 for online linear books, 1 for a broken compressed chapter.
  int32_t OpenResource(const UnicodeString& path, IQvStream** out);
  int32_t OpenChapterStream(int32_t index, IQvStream** out);
  int32_t OpenArchiveResource(const UnicodeString& path, IQvStream** out);
  int32_t ReadResource(const UnicodeString& path, uint8_t** data, int64_t* length);
  bool HasResource(const UnicodeString& path) const;
  // A whole resource as ReadResource reads it, refused with 2013 when it is
  // larger than maxBytes.
  int32_t ReadEntry(const UnicodeString& path, int64_t maxBytes, uint8_t** data, int64_t* length);
  // ReadEntry with that cap, for the readers of the book's own files.
  QVEEntryReader GetEntryReader(int64_t maxBytes);
  bool GetImageSize(const UnicodeString& path, int32_t* width, int32_t* height);
  QVEResourceOpenFunction GetResourceOpenFunction();
  std::function<bool(const UnicodeString&, int32_t*, int32_t*)> GetImageSizeFunction();
  std::function<bool(const UnicodeString&)> GetHasResourceFunction();
  void GetManifestItemPaths(std::vector<UnicodeString>* out) const;
  void GetStyleSheetPaths(std::vector<UnicodeString>* out) const;
  bool GetResourceLinks(const UnicodeString& path, UnicodeString* webLink,
                        UnicodeString* lowQualityLink, UnicodeString* linearMeta) const;
  // 4 not prepared, 5 null argument, else the package's code.
  int32_t RedirectItem(const wchar_t* id, const wchar_t* newPath);
  QVEImageSizeCache* GetImageSizeCache() { return &imageSizes_; }

  // --- Package information ---
  const QVE_BOOKINFO* GetBookInfo();
  // 6 null out, 4 not prepared, 1 no cover; the record's bytes are the
  // caller's (malloc'd).
  int32_t ReadCover(QVE_COVERINFO* out);
  uint32_t GetFormatVersion() const;
  void GetWritingMode(int32_t* writingMode, int32_t* direction) const;
  // The package's text direction: 0 left to right, 1 right to left, -1 none.
  int32_t GetTextDirection() const;
  QVE_DISPLAY_OPTIONS GetDisplayOptions() const;
  // The root of the table of contents, built on the first call and owned
  // by the book; null when not prepared or the book has none. An EPUB 3
  // book's navigation document comes first when a factory for it is set
  // (it is parsed with these sheets and font engine); when it fails to
  // load it is not tried again until the book closes, and the NCX serves.
  IQVETocPoint* GetTocRoot(QVECSSStyleSheetCache* sheets = nullptr,
                           IQVFontEngineLite* fontEngine = nullptr);
  // Whether the spine index is the navigation document's; false when not
  // prepared or the book has none.
  bool IsNavTocChapter(int32_t index);
  // The navigation document's parsed file, parsed on first use; null when
  // not prepared, without a navigation document or when the parse fails.
  QVEHTMLStructureDoc* GetNavTocStructure(QVECSSStyleSheetCache* sheets,
                                          IQVFontEngineLite* fontEngine);
  // Who makes the navigation document's reader; kept across Close.
  void SetNavDocumentFactory(QVEXHTMLNavDocumentFactory factory) {
    navFactory_ = std::move(factory);
  }
  // The extension record, or null.
  QVEExtensionFile* GetExtensionFile() const { return extension_.get(); }

  // --- Revisions ---
  // QVEExtensionFile::UpdateOffset; 2027 without extension record.
  int32_t UpdateOffset(const wchar_t* srcRevision, const wchar_t* destRevision,
                       const wchar_t* chapterId, int64_t offset, int64_t* newOffset, bool* deleted);
  void ReleasePatches();

 private:
  int32_t CheckMimetype();
  int32_t OpenCompressedChapter(IQvStream** stream);
  bool IsCompressedChapterPath(const UnicodeString& path) const;
  int32_t FetchOnline(const UnicodeString& path, IQvStream** out);
  // The navigation document, created once; null without one.
  IQVEXHTMLNavDocument* GetNavDocument();

  std::unique_ptr<IQvArchive> archive_;
  UnicodeString bookPath_;
  int32_t archiveKind_ = QVE_ARCHIVE_KIND_ZIP;
  int32_t serialFlag_ = 0;
  std::unique_ptr<IQVEResourceProvider> provider_;
  std::unique_ptr<QVEOCFContainer> container_;
  std::unique_ptr<QVEOPFPackage> package_;
  std::unique_ptr<QVE_BOOKINFO> bookInfo_;
  std::unique_ptr<QVEExtensionFile> extension_;
  std::unique_ptr<QVENCXDocument> ncx_;
  QVEXHTMLNavDocumentFactory navFactory_;
  std::unique_ptr<IQVEXHTMLNavDocument> nav_;
  // Cleared for good once the navigation document failed as the table.
  bool navNotTried_ = true;
  // File paths of serial-fiction chapters: they hold compressed data.
  std::set<UnicodeString> compressedPaths_;
  // Fonts stored obfuscated, by path, with their method; and the key of
  // each method, made when first needed.
  std::map<UnicodeString, int32_t> obfuscated_;
  std::map<int32_t, std::vector<uint8_t>> obfuscationKeys_;
  void ReadEncryption();
  int32_t RevealFont(int32_t method, IQvStream** io);
  QVEImageSizeCache imageSizes_;
  bool opened_ = false;
  bool prepared_ = false;
};
