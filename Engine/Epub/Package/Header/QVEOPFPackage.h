#pragma once
// The OPF package document: metadata, manifest, spine, the product's metas
// and comics thread, or the same records built from a serial-fiction
// chapter list.
#include <cstdint>
#include <map>
#include <vector>

#include "Engine/Epub/Base/Header/QVEResourceOpener.h"
#include "Engine/Epub/Package/Header/QVEPackageTypes.h"
#include "Engine/Kernel/Archive/Header/IQvArchive.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

class XMLDomNode;

struct QVEOPFIdentifier {
  UnicodeString text;
  UnicodeString id;
  UnicodeString scheme;
};

struct QVEOPFMeta {
  UnicodeString name;
  UnicodeString content;
};

enum QVEItemProperties : int32_t {
  QVE_ITEM_PROP_NONE = 0,
  QVE_ITEM_PROP_COVER_IMAGE = 1,
  QVE_ITEM_PROP_NAV = 2,
};

struct QVEOPFManifestItem {
  UnicodeString id;
  int32_t mediaType = 0;
  int32_t properties = QVE_ITEM_PROP_NONE;
  UnicodeString href;  // resolved archive path
  UnicodeString mediaOverlay;
  UnicodeString webLink;
  UnicodeString lowQualityLink;
  UnicodeString linearMeta;
  UnicodeString fallback;  // manifest id of the item to use instead
};

// Page kinds of spine items.
enum QVEPageKind : int32_t {
  QVE_PAGE_UNKNOWN = 0,
  QVE_PAGE_REFLOW = 1,
  QVE_PAGE_FULLSCREEN = 2,
  QVE_PAGE_FITWINDOW = 3,
  QVE_PAGE_FULLSCREEN_INTERACTIVE = 4,
  QVE_PAGE_SPREAD_LEFT = 5,
  QVE_PAGE_SPREAD_RIGHT = 6,
  QVE_PAGE_VERTFLOW = 7,
};

// How a spine item is laid out: reflowed, or at its own viewport size and
// fitted to the page.
enum QVESpineLayout : int32_t {
  QVE_LAYOUT_REFLOWABLE = 0,
  QVE_LAYOUT_PRE_PAGINATED = 1,
};

// Which side of a two-page spread a page asks for.
enum QVESpreadSide : int32_t {
  QVE_SPREAD_SIDE_ANY = 0,
  QVE_SPREAD_SIDE_LEFT = 1,
  QVE_SPREAD_SIDE_RIGHT = 2,
  QVE_SPREAD_SIDE_CENTER = 3,
};

// The package's wish for two-page spreads.
enum QVESpreadMode : int32_t {
  QVE_SPREAD_AUTO = 0,
  QVE_SPREAD_NONE = 1,
  QVE_SPREAD_LANDSCAPE = 2,
  QVE_SPREAD_BOTH = 3,
};

struct QVEOPFSpineItem {
  bool linear = true;
  bool trial = false;
  int32_t pageKind = QVE_PAGE_REFLOW;
  UnicodeString idref;
  UnicodeString filePath;
  // Media type of the item at filePath: a content document, or an image or
  // SVG drawing that is a page of its own.
  int32_t mediaType = 4;
  int32_t layout = QVE_LAYOUT_REFLOWABLE;
  int32_t spreadSide = QVE_SPREAD_SIDE_ANY;
};

struct QVEOPFComicsFrame {
  int32_t spineIndex = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Where a table of contents comes from: kind 0 NCX, 1 EPUB 3 navigation.
struct QVEOPFTocSource {
  int32_t mediaType = 0;
  int32_t kind = 0;
  UnicodeString path;
};

// Metadata slots.
enum QVEOPFSlot : int32_t {
  QVE_SLOT_TITLE = 0,
  QVE_SLOT_LANGUAGE,
  QVE_SLOT_CREATOR,
  QVE_SLOT_SUBJECT,
  QVE_SLOT_PUBLISHER,
  QVE_SLOT_DESCRIPTION,
  QVE_SLOT_COVERAGE,
  QVE_SLOT_SOURCE,
  QVE_SLOT_DATE,
  QVE_SLOT_RIGHTS,
  QVE_SLOT_CONTRIBUTOR,
  QVE_SLOT_TYPE,
  QVE_SLOT_FORMAT,
  QVE_SLOT_RELATION,
  QVE_SLOT_BUILDER,
  QVE_SLOT_BUILDER_VERSION,
  QVE_SLOT_AUTHOR,
  QVE_SLOT_EDITOR,
  QVE_SLOT_TRANSLATOR,
  QVE_SLOT_COUNT,
};

class QVEOPFPackage {
 public:
  // Package documents larger than this are refused.
  static constexpr int64_t kMaxPackageBytes = 16 << 20;
  // Identifiers, metas, manifest items, spine items and comics frames read
  // per list; far above any real book, it bounds work on hostile packages.
  static constexpr size_t kMaxListEntries = 1 << 16;

  QVEOPFPackage(IQvArchive* archive, const UnicodeString& opfPath);
  // A serial-fiction package, built with BuildFromFiction.
  QVEOPFPackage();
  virtual ~QVEOPFPackage() = default;
  QVEOPFPackage(const QVEOPFPackage&) = delete;
  QVEOPFPackage& operator=(const QVEOPFPackage&) = delete;

  // Sizes declared on image items go into this cache (not owned).
  void SetImageSizeCache(QVEImageSizeCache* cache) { imageSizes_ = cache; }

  // 4 without archive or path, else Parse.
  int32_t Open();
  // 2013 unreadable, 2014 not XML, 2015 no root, 2016 root not "package",
  // 2017/2018 metadata, 2019/2020 manifest, 1 no spine, 2022 empty spine.
  int32_t Parse();
  // 5 for an incomplete description.
  int32_t BuildFromFiction(const QVE_FICTION_TOCINFO* toc);
  // Points a spine item's manifest entry at another file: 5 unknown id, 1
  // not in the spine.
  int32_t RedirectItem(const UnicodeString& id, const UnicodeString& newPath);

  // --- Spine ---
  int32_t GetSpineCount() const { return static_cast<int32_t>(spine_.size()); }
  const QVEOPFSpineItem* GetSpineEntry(int32_t index) const;
  int32_t GetSpineIndexById(const UnicodeString& idref) const;
  int32_t GetSpineIndexByHref(const UnicodeString& href) const;

  // --- Manifest ---
  const std::vector<QVEOPFManifestItem>& GetManifest() const { return manifest_; }
  const QVEOPFManifestItem* FindItemById(const UnicodeString& id) const;
  const QVEOPFManifestItem* FindItemByHref(const UnicodeString& href) const;
  int32_t GetMediaTypeByHref(const UnicodeString& href) const;
  bool HasHref(const UnicodeString& href) const;
  bool FindResourceLinks(const UnicodeString& href, UnicodeString* webLink,
                         UnicodeString* lowQualityLink, UnicodeString* linearMeta) const;
  const wchar_t* GetMediaOverlayHref(int32_t spineIndex) const;
  void CollectManifestHrefs(std::vector<UnicodeString>* out) const;
  void CollectStyleSheetHrefs(std::vector<UnicodeString>* out) const;

  // --- Table of contents, cover, information ---
  // 6 null out; 1 when the kind has no source.
  int32_t GetTocSource(int32_t kind, QVEOPFTocSource* out) const;
  const wchar_t* GetCoverPath() const;
  // 6 for a null record; with convert every string is turned traditional.
  int32_t FillBookInfo(QVE_BOOKINFO* info, bool convert) const;
  static void FreeBookInfo(QVE_BOOKINFO* info);

  // --- Metadata ---
  int32_t GetVersion() const { return version_; }
  const UnicodeString& GetSlot(int32_t slot) const;
  const std::vector<QVEOPFIdentifier>& GetIdentifiers() const { return identifiers_; }
  const std::vector<QVEOPFMeta>& GetMetas() const { return metas_; }
  const UnicodeString& GetUniqueIdentifier() const { return uniqueIdentifier_; }
  // Title, creator and language elements as written, in document order.
  const std::vector<UnicodeString>& GetTitles() const { return titles_; }
  const std::vector<UnicodeString>& GetCreators() const { return creators_; }
  const std::vector<UnicodeString>& GetLanguages() const { return languages_; }
  // The text of the identifier the unique-identifier names, or null.
  const wchar_t* GetUniqueIdentifierText() const;
  // Writing mode and direction of the page progression: "rtl" gives
  // vertical right-to-left only for Japanese, Chinese or Korean (or no
  // language); other right-to-left books stay horizontal with direction 1.
  void GetPageProgression(int32_t* writingMode, int32_t* direction) const;
  // The package element's dir: 0 left to right, 1 right to left, -1 none.
  int32_t GetTextDirection() const { return textDirection_; }

  // --- Product values ---
  bool IsProductBook() const;
  const wchar_t* GetBookId() const;
  const wchar_t* GetResourceId() const;
  const wchar_t* GetBookRevision() const { return NonEmpty(bookRevision_); }
  const wchar_t* GetStudioVersion() const { return NonEmpty(studioVersion_); }
  const wchar_t* GetBodyFont() const { return NonEmpty(bodyFont_); }
  const wchar_t* GetLinearFirstShow() const { return NonEmpty(linearFirstShow_); }
  int32_t GetResourceQuality() const { return resourceQuality_; }
  int32_t GetContentType() const { return contentType_; }
  bool IsOnlineLinearBook() const { return linearized_ && hasWebLinks_; }
  bool HasMediaOverlay() const { return hasMediaOverlay_; }
  bool GetMediaActiveClass(UnicodeString* out) const;

  // --- Fixed layout ---
  int32_t GetDefaultLayout() const { return defaultLayout_; }
  int32_t GetSpreadMode() const { return spreadMode_; }

  // --- Comics ---
  const std::vector<QVEOPFComicsFrame>* GetComicsFrames() const;
  const std::vector<int32_t>* GetChapterComicsFrames(int32_t spineIndex) const;

  // Page kind of a spine "properties" value (null: absent).
  static int32_t ParseFullscreenMeta(const char* value);

 private:
  static const wchar_t* NonEmpty(const UnicodeString* s);
  void ReadMetadata(const XMLDomNode& metadata);
  void ReadManifest(const XMLDomNode& manifest);
  void ReadSpine(const XMLDomNode& spine);
  void ReadRenditionMetas(const XMLDomNode& metadata);
  // The item a spine entry stands for: itself when it is a content
  // document or a core picture (GIF, JPEG, PNG, WebP, SVG), else the first
  // content document of its fallback chain, else itself when it is a
  // picture; null when none of these.
  const QVEOPFManifestItem* ResolveSpineItem(const QVEOPFManifestItem* item) const;
  void ReadComicsThread(const XMLDomNode& package);
  void ResolveMetas();
  void BuildComicsIndex();
  void AppendValue(int32_t slot, const UnicodeString& text);

  UnicodeString opfPath_;
  IQvArchive* archive_ = nullptr;  // not owned
  int32_t version_ = 0;
  std::vector<QVEOPFIdentifier> identifiers_;
  UnicodeString slots_[QVE_SLOT_COUNT];
  std::vector<UnicodeString> titles_, creators_, languages_;
  std::vector<QVEOPFMeta> metas_;
  std::vector<QVEOPFManifestItem> manifest_;
  std::map<UnicodeString, size_t> idMap_;
  std::map<UnicodeString, UnicodeString> hrefMap_;  // href -> id
  std::vector<QVEOPFSpineItem> spine_;
  std::map<UnicodeString, int32_t> spineMap_;
  QVEOPFTocSource ncx_;
  bool hasNcx_ = false;
  QVEOPFTocSource nav_;
  bool hasNav_ = false;
  int32_t progressionMode_ = 0;
  int32_t progressionDirection_ = 0;
  int32_t textDirection_ = -1;
  int32_t defaultLayout_ = QVE_LAYOUT_REFLOWABLE;
  int32_t spreadMode_ = QVE_SPREAD_AUTO;
  UnicodeString uniqueIdentifier_;
  QVEImageSizeCache* imageSizes_ = nullptr;  // not owned
  const UnicodeString* coverMetaHref_ = nullptr;
  const UnicodeString* coverImageHref_ = nullptr;
  std::vector<QVEOPFComicsFrame> frames_;
  std::map<int32_t, std::vector<int32_t>> comicsIndex_;
  const QVEOPFIdentifier* bookId_ = nullptr;
  const QVEOPFIdentifier* resourceId_ = nullptr;
  const UnicodeString* bookRevision_ = nullptr;
  const UnicodeString* studioVersion_ = nullptr;
  const UnicodeString* bodyFont_ = nullptr;
  const UnicodeString* linearFirstShow_ = nullptr;
  const UnicodeString* mediaActiveClass_ = nullptr;
  int32_t resourceQuality_ = 0;
  int32_t contentType_ = 0;
  bool linearized_ = false;
  bool hasWebLinks_ = false;
  bool hasMediaOverlay_ = false;
};
