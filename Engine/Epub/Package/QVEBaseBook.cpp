#include "Engine/Epub/Package/Header/QVEBaseBook.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Codecs/Factory/Header/Codec.h"
#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Base/Header/QVEResult.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Package/QVEFontObfuscation.h"
#include "Engine/Kernel/Stream/Header/SubStream.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

constexpr char kMimetype[] = "application/epub+zip";
constexpr uint32_t kFormatVersionDefault = 0x10000;

// A folder archive opens on any path; a book folder must exist.
bool ArchiveSourceExists(int32_t type, const UnicodeString& path) {
  if (type != QV_ARCHIVE_FOLDER) return true;
  UnicodeString copy(path);
  struct stat st;
  const char* p = copy.GetSysString();
  return p && stat(p, &st) == 0 && S_ISDIR(st.st_mode);
}

int32_t ArchiveTypeOfKind(int32_t kind) {
  if (kind == QVE_ARCHIVE_KIND_ZIP) return QV_ARCHIVE_ZIP;
  if (kind == QVE_ARCHIVE_KIND_FOLDER) return QV_ARCHIVE_FOLDER;
  return -1;
}

}  // namespace

QVEBaseBook::QVEBaseBook() = default;

QVEBaseBook::~QVEBaseBook() { Close(); }

void QVEBaseBook::Close() {
  archive_.reset();
  container_.reset();
  ncx_.reset();
  nav_.reset();
  navNotTried_ = true;
  extension_.reset();
  package_.reset();
  provider_.reset();
  if (bookInfo_) {
    QVEOPFPackage::FreeBookInfo(bookInfo_.get());
    bookInfo_.reset();
  }
  bookPath_.Clear();
  compressedPaths_.clear();
  obfuscated_.clear();
  obfuscationKeys_.clear();
  imageSizes_.Clear();
  opened_ = false;
  prepared_ = false;
}

int32_t QVEBaseBook::Open(const wchar_t* path, int32_t archiveKind, int32_t serialFlag) {
  if (!path || !*path) return QVE_BAD_ARGUMENT;
  Close();  // nothing of an earlier book may outlive a new opening
  bookPath_ = UnicodeString(path);
  archiveKind_ = archiveKind;
  serialFlag_ = serialFlag;
  return OpenPackage();
}

int32_t QVEBaseBook::OpenPackage() {
  if (bookPath_.GetLength() == 0) return QVE_ERR_ARCHIVE;
  const int32_t type = ArchiveTypeOfKind(archiveKind_);
  if (type < 0 || !ArchiveSourceExists(type, bookPath_)) return QVE_ERR_ARCHIVE;
  archive_.reset(CreateArchive(type, bookPath_));
  if (!archive_) return QVE_ERR_ARCHIVE;
  if (CheckMimetype() != QVE_OK) return QVE_ERR_MIMETYPE;

  container_ = std::make_unique<QVEOCFContainer>(archive_.get());
  int32_t rc = container_->Open();
  if (rc != QVE_OK) return rc;
  UnicodeString opfPath;
  rc = container_->GetRootFilePath(&opfPath);
  if (rc != QVE_OK) return QVE_NOT_READY;

  package_ = std::make_unique<QVEOPFPackage>(archive_.get(), opfPath);
  package_->SetImageSizeCache(&imageSizes_);
  rc = package_->Open();
  if (rc != QVE_OK) return rc;
  ReadEncryption();
  opened_ = true;
  return QVE_OK;
}

void QVEBaseBook::ReadEncryption() {
  constexpr char kName[] = "META-INF/encryption.xml";
  const int32_t index = archive_->FindEntry(kName, 0);
  if (index < 0 || archive_->GetEntrySize(index) > kMaxEncryptionBytes) return;
  uint8_t* raw = nullptr;
  int64_t length = 0;
  if (QVEArchiveUtil::ReadFile(archive_.get(), kName, &raw, &length) != 0 || !raw) return;
  std::unique_ptr<uint8_t, FreeDeleter> bytes(raw);
  // ReadAll pads with zero bytes, so the text is terminated.
  obfuscated_ = QVEFontObfuscation::ReadEncryption(
      QVEUtil::SkipUtf8Bom(reinterpret_cast<const char*>(bytes.get())));
}

int32_t QVEBaseBook::CheckMimetype() {
  const int32_t index = archive_->FindEntry("mimetype", 0);
  if (index < 0 || archive_->GetEntrySize(index) > kMaxMimetypeBytes) return QVE_FAIL;
  uint8_t* raw = nullptr;
  int64_t length = 0;
  if (QVEArchiveUtil::ReadFile(archive_.get(), "mimetype", &raw, &length) != 0 || !raw)
    return QVE_FAIL;
  std::unique_ptr<uint8_t, FreeDeleter> bytes(raw);
  // ReadAll pads with zero bytes, so the text is terminated.
  const char* text = QVEUtil::SkipUtf8Bom(reinterpret_cast<const char*>(bytes.get()));
  const size_t skipped = static_cast<size_t>(text - reinterpret_cast<const char*>(bytes.get()));
  const size_t n = sizeof kMimetype - 1;
  if (static_cast<size_t>(length) < skipped + n || std::memcmp(text, kMimetype, n) != 0)
    return QVE_FAIL;
  return QVE_OK;
}

int32_t QVEBaseBook::Prepare() {
  if (!opened_) return QVE_NOT_READY;
  prepared_ = true;
  if (!QVEArchiveUtil::HasFile(archive_.get(), QVEExtensionFile::kPath)) return QVE_OK;
  if (!extension_) extension_ = std::make_unique<QVEExtensionFile>(this);
  const int32_t rc = extension_->Read();
  if (rc == QVE_OK) return QVE_OK;
  // A half-read record promises nothing, so the book goes on without it;
  // only a product book, which depends on the file, reports the failure.
  extension_.reset();
  return package_ && package_->IsProductBook() ? rc : QVE_OK;
}

int32_t QVEBaseBook::OpenFiction(const wchar_t* path, int32_t archiveKind, int32_t serialFlag,
                                 const QVE_FICTION_TOCINFO* toc, const char* tocText,
                                 const QVE_FICTION_EXTINFO* ext) {
  if (!path || !*path) return QVE_BAD_ARGUMENT;
  Close();
  bookPath_ = UnicodeString(path);
  archiveKind_ = archiveKind;
  serialFlag_ = serialFlag;
  return BuildFictionPackage(toc, tocText, ext);
}

int32_t QVEBaseBook::BuildFictionPackage(const QVE_FICTION_TOCINFO* toc, const char* tocText,
                                         const QVE_FICTION_EXTINFO* ext) {
  const int32_t type = ArchiveTypeOfKind(archiveKind_);
  if (type < 0) return QVE_ERR_FICTION_ARCHIVE_KIND;
  if (ArchiveSourceExists(type, bookPath_)) archive_.reset(CreateArchive(type, bookPath_));
  if (!archive_) {
    Close();
    return QVE_ERR_ARCHIVE;
  }
  package_ = std::make_unique<QVEOPFPackage>();
  package_->SetImageSizeCache(&imageSizes_);
  const int32_t rc = package_->BuildFromFiction(toc);
  if (rc != QVE_OK) {
    Close();
    return rc;
  }
  for (const QVEOPFManifestItem& item : package_->GetManifest())
    if (item.href.GetLength() > 0) compressedPaths_.insert(item.href);
  // Both descriptions are optional: a book without them has no table of
  // contents and default options.
  ncx_ = std::make_unique<QVENCXDocument>(this, package_.get(), UnicodeString());
  if (tocText) ncx_->ParseNavMapText(tocText);
  extension_ = std::make_unique<QVEExtensionFile>(this);
  extension_->SetFromDescription(ext);
  opened_ = true;
  prepared_ = true;
  return QVE_OK;
}

int32_t QVEBaseBook::SetResourceProvider(IQVEResourceProviderFactory* factory) {
  if (!factory) return QVE_OK;
  IQVEResourceProvider* provider = factory->CreateProvider();
  if (!provider) return QVE_ERR_NO_PROVIDER;
  provider_.reset(provider);
  return QVE_OK;
}

int32_t QVEBaseBook::GetChapterCount() const {
  return opened_ && package_ ? package_->GetSpineCount() : 0;
}

const wchar_t* QVEBaseBook::GetChapterHref(int32_t index) const {
  if (!opened_ || !package_) return nullptr;
  const QVEOPFSpineItem* s = package_->GetSpineEntry(index);
  return s ? s->filePath.GetBuffer() : nullptr;
}

const wchar_t* QVEBaseBook::GetChapterID(int32_t index) const {
  if (!opened_ || !package_) return nullptr;
  const QVEOPFSpineItem* s = package_->GetSpineEntry(index);
  return s ? s->idref.GetBuffer() : nullptr;
}

int32_t QVEBaseBook::GetChapterType(int32_t index) const {
  if (!opened_ || !package_) return 0;
  const QVEOPFSpineItem* s = package_->GetSpineEntry(index);
  return s ? s->pageKind : 0;
}

int32_t QVEBaseBook::GetChapterIndexByID(const UnicodeString& id) const {
  return opened_ && package_ ? package_->GetSpineIndexById(id) : -1;
}

int32_t QVEBaseBook::GetChapterIndexByHref(const UnicodeString& path) const {
  return opened_ && package_ ? package_->GetSpineIndexByHref(path) : -1;
}

int64_t QVEBaseBook::GetChapterSize(int32_t index, bool fromArchive) {
  const wchar_t* href = GetChapterHref(index);
  if (!href) return -1;
  if (fromArchive) {
    int64_t size = -1;
    return QVEArchiveUtil::GetFileSize(archive_.get(), UnicodeString(href), &size) == 0 ? size : -1;
  }
  IQvStream* raw = nullptr;
  if (OpenChapterStream(index, &raw) != QVE_OK || !raw) return -1;
  std::unique_ptr<IQvStream> stream(raw);
  if (stream->GetState() == QV_STATE_READY && stream->Open(QV_STATE_READ) != QV_STREAM_OK) return -1;
  return stream->GetSize();
}

int32_t QVEBaseBook::GetFirstShowChapterIndex() const {
  if (!opened_ || !package_) return 0;
  const wchar_t* id = package_->GetLinearFirstShow();
  if (!id) return 0;
  const int32_t index = package_->GetSpineIndexById(UnicodeString(id));
  return index < 0 ? 0 : index;
}

const std::vector<int32_t>* QVEBaseBook::GetChapterComicsFrames(int32_t index) const {
  return opened_ && package_ ? package_->GetChapterComicsFrames(index) : nullptr;
}

const std::vector<QVEOPFComicsFrame>* QVEBaseBook::GetComicsFrames() const {
  return opened_ && package_ ? package_->GetComicsFrames() : nullptr;
}

const wchar_t* QVEBaseBook::GetMediaOverlayHref(int32_t index) const {
  return opened_ && package_ ? package_->GetMediaOverlayHref(index) : nullptr;
}

int32_t QVEBaseBook::OpenResource(const UnicodeString& path, IQvStream** out) {
  if (!prepared_) return QVE_ERR_NOT_PREPARED;
  if (path.GetLength() == 0) return QVE_BAD_ARGUMENT;
  if (!out) return QVE_NULL_OUTPUT;
  *out = nullptr;
  IQvStream* stream = nullptr;
  const int32_t rc = OpenArchiveResource(path, &stream);
  if (rc != QVE_OK) return rc;
  if (IsCompressedChapterPath(path)) {
    const int32_t crc = OpenCompressedChapter(&stream);
    if (crc != QVE_OK) return crc;
  }
  if (!obfuscated_.empty()) {
    const auto it = obfuscated_.find(path);
    if (it != obfuscated_.end()) {
      const int32_t orc = RevealFont(it->second, &stream);
      if (orc != QVE_OK) return orc;
    }
  }
  *out = stream;
  return QVE_OK;
}

int32_t QVEBaseBook::RevealFont(int32_t method, IQvStream** io) {
  std::unique_ptr<IQvStream> source(*io);
  *io = nullptr;
  auto key = obfuscationKeys_.find(method);
  if (key == obfuscationKeys_.end()) {
    const wchar_t* id = package_ ? package_->GetUniqueIdentifierText() : nullptr;
    key = obfuscationKeys_.emplace(method, QVEFontObfuscation::MakeKey(method, id)).first;
  }
  if (source->GetState() == QV_STATE_READY && source->Open(QV_STATE_READ) != 0)
    return QVE_ERR_READ_FILE;
  const int64_t size = source->GetSize();
  if (size < 0 || size > kMaxFontBytes) return QVE_ERR_READ_FILE;
  uint8_t* raw = nullptr;
  int64_t length = 0;
  if (source->ReadAll(&raw, &length) != 0 || !raw) {
    std::free(raw);
    return QVE_ERR_READ_FILE;
  }
  std::unique_ptr<uint8_t, FreeDeleter> bytes(raw);
  QVEFontObfuscation::Apply(method, key->second, bytes.get(), static_cast<size_t>(length));
  std::unique_ptr<IQvStream> clear(CreateAutoMemStream());
  if (!clear || clear->Open(QV_STATE_WRITE) != 0 ||
      (length > 0 && clear->Write(bytes.get(), length) != 0) || clear->Close() != 0) {
    return QVE_ERR_READ_FILE;
  }
  *io = clear.release();
  return QVE_OK;
}

int32_t QVEBaseBook::OpenArchiveResource(const UnicodeString& path, IQvStream** out) {
  if (!out) return QVE_NULL_OUTPUT;
  *out = nullptr;
  const int32_t rc = QVEArchiveUtil::OpenStream(archive_.get(), path, out);
  if (rc == QVE_OK) return rc;
  if (!opened_ || !package_ || !package_->IsOnlineLinearBook()) return rc;
  return FetchOnline(path, out);
}

int32_t QVEBaseBook::FetchOnline(const UnicodeString& path, IQvStream** out) {
  UnicodeString web, low, meta;
  if (!package_->FindResourceLinks(path, &web, &low, &meta)) return QVE_ERR_ONLINE_NO_ITEM;
  if (!provider_) return QVE_ERR_ONLINE_NO_PROVIDER;
  const int32_t resourceClass =
      QVEUtil::ResourceClassFromType(package_->GetMediaTypeByHref(path));
  IQvInputStream* input = nullptr;
  uint8_t flag = 0;
  if (!provider_->FetchResource(path.GetBuffer(), web.GetBuffer(), low.GetBuffer(),
                                meta.GetBuffer(), resourceClass, &input, &flag) ||
      !input) {
    delete input;
    return QVE_ERR_ONLINE_FETCH;
  }
  const int64_t size = input->GetSize();
  if (size < 1) {
    delete input;
    return QVE_ERR_ONLINE_EMPTY;
  }
  IQvStream* stream = CreateSubInputStream(input, 0, size);
  if (!stream) {
    delete input;
    return QVE_ERR_ONLINE_WRAP;
  }
  *out = stream;
  return QVE_OK;
}

bool QVEBaseBook::IsCompressedChapterPath(const UnicodeString& path) const {
  return serialFlag_ == 1 && archiveKind_ == QVE_ARCHIVE_KIND_FOLDER &&
         compressedPaths_.count(path) != 0;
}

int32_t QVEBaseBook::OpenCompressedChapter(IQvStream** io) {
  std::unique_ptr<IQvStream> file(*io);
  *io = nullptr;
  uint8_t head[kCompressedHeaderBytes] = {};
  if (file->GetState() != QV_STATE_READY || file->Open(QV_STATE_READ) != QV_STREAM_OK ||
      file->Read(head, sizeof head, nullptr) != QV_STREAM_OK || std::memcmp(head, "QVZA", 4) != 0)
    return QVE_FAIL;
  const uint32_t length = static_cast<uint32_t>(head[4]) | static_cast<uint32_t>(head[5]) << 8 |
                          static_cast<uint32_t>(head[6]) << 16 | static_cast<uint32_t>(head[7]) << 24;
  const int64_t size = file->GetSize();
  IQvStream* window = CreateSubStream(file.get(), kCompressedHeaderBytes,
                                      size - kCompressedHeaderBytes, 0);
  if (!window) return QVE_FAIL;
  file.release();
  // The decode stream bounds the claimed length by the deflate ratio of
  // the data it has, and fails a read that ends short of it.
  CodecParams params{};
  std::memcpy(params.bytes, &length, sizeof length);
  IQvStream* decoded = CreateDecodeStream(CODEC_ZIP_CHUNKED, window, &params, length);
  if (!decoded) return QVE_FAIL;
  *io = decoded;
  return QVE_OK;
}

int32_t QVEBaseBook::OpenChapterStream(int32_t index, IQvStream** out) {
  if (!prepared_) return QVE_ERR_NOT_PREPARED;
  if (!out) return QVE_NULL_OUTPUT;
  if (index < 0 || index >= GetChapterCount()) return QVE_BAD_ARGUMENT;
  const QVEOPFSpineItem* s = package_->GetSpineEntry(index);
  if (!s) return QVE_FAIL;
  return OpenResource(s->filePath, out);
}

int32_t QVEBaseBook::ReadResource(const UnicodeString& path, uint8_t** data, int64_t* length) {
  if (!prepared_) return QVE_ERR_NOT_PREPARED;
  if (path.GetLength() == 0) return QVE_BAD_ARGUMENT;
  if (!data || !length) return QVE_NULL_OUTPUT;
  *data = nullptr;
  *length = 0;
  IQvStream* raw = nullptr;
  int32_t rc = OpenResource(path, &raw);
  if (rc != QVE_OK) return rc;
  std::unique_ptr<IQvStream> stream(raw);
  if (stream->GetState() == QV_STATE_READY) {
    rc = stream->Open(QV_STATE_READ);
    if (rc != QV_STREAM_OK) return rc;
  }
  return QVEUtil::ReadWholeStream(stream.get(), data, length);
}

bool QVEBaseBook::HasResource(const UnicodeString& path) const {
  if (!opened_ || !package_) return false;
  if (package_->IsOnlineLinearBook()) return package_->HasHref(path);
  return QVEArchiveUtil::HasFileByName(archive_.get(), path);
}

bool QVEBaseBook::GetImageSize(const UnicodeString& path, int32_t* width, int32_t* height) {
  return QVEResourceOpener::GetImageSize(path, GetResourceOpenFunction(), &imageSizes_, width,
                                         height);
}

QVEResourceOpenFunction QVEBaseBook::GetResourceOpenFunction() {
  return [this](const UnicodeString& path, IQvStream** out) { return OpenResource(path, out); };
}

std::function<bool(const UnicodeString&, int32_t*, int32_t*)> QVEBaseBook::GetImageSizeFunction() {
  return [this](const UnicodeString& path, int32_t* w, int32_t* h) { return GetImageSize(path, w, h); };
}

std::function<bool(const UnicodeString&)> QVEBaseBook::GetHasResourceFunction() {
  return [this](const UnicodeString& path) { return HasResource(path); };
}

void QVEBaseBook::GetManifestItemPaths(std::vector<UnicodeString>* out) const {
  if (opened_ && package_) package_->CollectManifestHrefs(out);
}

void QVEBaseBook::GetStyleSheetPaths(std::vector<UnicodeString>* out) const {
  if (prepared_ && package_) package_->CollectStyleSheetHrefs(out);
}

bool QVEBaseBook::GetResourceLinks(const UnicodeString& path, UnicodeString* webLink,
                                   UnicodeString* lowQualityLink, UnicodeString* linearMeta) const {
  if (!opened_ || !package_ || path.GetLength() == 0) return false;
  return package_->FindResourceLinks(path, webLink, lowQualityLink, linearMeta);
}

int32_t QVEBaseBook::RedirectItem(const wchar_t* id, const wchar_t* newPath) {
  if (!prepared_ || !package_) return QVE_NOT_READY;
  if (!id || !newPath) return QVE_BAD_ARGUMENT;
  const UnicodeString path(newPath);
  const int32_t rc = package_->RedirectItem(UnicodeString(id), path);
  if (rc != QVE_OK) return rc;
  if (serialFlag_ == 1) compressedPaths_.insert(path);
  if (!QVEArchiveUtil::HasFileByName(archive_.get(), path) && archive_) archive_->Refresh();
  return QVE_OK;
}

const QVE_BOOKINFO* QVEBaseBook::GetBookInfo() {
  if (!opened_ || !package_) return nullptr;
  if (!bookInfo_) {
    auto info = std::make_unique<QVE_BOOKINFO>();
    if (package_->FillBookInfo(info.get(), false) != QVE_OK) return nullptr;
    bookInfo_ = std::move(info);
  }
  return bookInfo_.get();
}

int32_t QVEBaseBook::ReadCover(QVE_COVERINFO* out) {
  if (!out) return QVE_NULL_OUTPUT;
  if (!prepared_ || !package_) return QVE_NOT_READY;
  const wchar_t* path = package_->GetCoverPath();
  if (!path || !*path) return QVE_FAIL;
  const UnicodeString coverPath(path);
  uint8_t* data = nullptr;
  int64_t length = 0;
  const int32_t rc = ReadResource(coverPath, &data, &length);
  if (rc != QVE_OK) return rc;
  if (length > INT32_MAX) {
    std::free(data);
    return QVE_FAIL;
  }
  GetFileExtUpper(coverPath, sizeof out->imageType / sizeof out->imageType[0], out->imageType);
  out->length = static_cast<int32_t>(length);
  out->data = data;
  return QVE_OK;
}

uint32_t QVEBaseBook::GetFormatVersion() const {
  if (!opened_ || !package_ || !package_->IsProductBook()) return 0;
  return extension_ ? extension_->GetFormatVersion() : kFormatVersionDefault;
}

void QVEBaseBook::GetWritingMode(int32_t* writingMode, int32_t* direction) const {
  int32_t mode = 0, dir = 0;
  if (extension_) {
    mode = extension_->GetWritingMode();
    dir = extension_->GetDirection();
  } else if (package_) {
    package_->GetPageProgression(&mode, &dir);
  }
  if (writingMode) *writingMode = mode;
  if (direction) *direction = dir;
}

int32_t QVEBaseBook::GetTextDirection() const { return package_ ? package_->GetTextDirection() : -1; }

QVE_DISPLAY_OPTIONS QVEBaseBook::GetDisplayOptions() const {
  return extension_ ? extension_->GetDisplayOptions() : QVE_DISPLAY_OPTIONS{};
}

IQVEXHTMLNavDocument* QVEBaseBook::GetNavDocument() {
  if (nav_) return nav_.get();
  if (!prepared_ || !package_ || !navFactory_) return nullptr;
  QVEOPFTocSource source;
  if (package_->GetTocSource(1, &source) != QVE_OK) return nullptr;
  nav_ = navFactory_(this, package_.get(), source.path);
  return nav_.get();
}

IQVETocPoint* QVEBaseBook::GetTocRoot(QVECSSStyleSheetCache* sheets,
                                      IQVFontEngineLite* fontEngine) {
  if (!prepared_ || !package_) return nullptr;
  if (navNotTried_) {
    if (IQVEXHTMLNavDocument* nav = GetNavDocument()) {
      if (!nav->IsParsed()) nav->SetParseContext(sheets, fontEngine);
      if (nav->GetRoot() || nav->BuildToc() == QVE_OK) return nav->GetRoot();
    }
    navNotTried_ = false;
  }
  if (ncx_) return ncx_->GetNavMap();
  QVEOPFTocSource source;
  if (package_->GetTocSource(0, &source) != QVE_OK) return nullptr;
  auto ncx = std::make_unique<QVENCXDocument>(this, package_.get(), source.path);
  if (ncx->Parse() != QVE_OK) return nullptr;
  ncx_ = std::move(ncx);
  return ncx_->GetNavMap();
}

bool QVEBaseBook::IsNavTocChapter(int32_t index) {
  IQVEXHTMLNavDocument* nav = GetNavDocument();
  // Outside the spine the file's index is the spine length: no chapter.
  return nav && index >= 0 && index < GetChapterCount() && index == nav->GetChapterIndex();
}

QVEHTMLStructureDoc* QVEBaseBook::GetNavTocStructure(QVECSSStyleSheetCache* sheets,
                                                     IQVFontEngineLite* fontEngine) {
  IQVEXHTMLNavDocument* nav = GetNavDocument();
  if (!nav) return nullptr;
  if (!nav->IsParsed()) {
    nav->SetParseContext(sheets, fontEngine);
    nav->Parse();
  }
  return nav->GetStructure();
}

int32_t QVEBaseBook::UpdateOffset(const wchar_t* srcRevision, const wchar_t* destRevision,
                                  const wchar_t* chapterId, int64_t offset, int64_t* newOffset,
                                  bool* deleted) {
  if (!extension_) return QVE_ERR_NOT_PREPARED;
  return extension_->UpdateOffset(srcRevision, destRevision, chapterId, offset, newOffset, deleted);
}

void QVEBaseBook::ReleasePatches() {
  if (extension_) extension_->ReleasePatches();
}

int32_t QVEBaseBook::ReadEntry(const UnicodeString& path, int64_t maxBytes, uint8_t** data,
                               int64_t* length) {
  if (!data || !length) return QVE_NULL_OUTPUT;
  *data = nullptr;
  *length = 0;
  // Archive entries are measured before they are read.
  int64_t size = 0;
  if (QVEArchiveUtil::GetFileSize(archive_.get(), path, &size) == 0 && size > maxBytes &&
      !IsCompressedChapterPath(path))
    return QVE_ERR_READ_FILE;
  const int32_t rc = ReadResource(path, data, length);
  if (rc != QVE_OK) return rc;
  if (*length > maxBytes) {
    std::free(*data);
    *data = nullptr;
    *length = 0;
    return QVE_ERR_READ_FILE;
  }
  return QVE_OK;
}

QVEEntryReader QVEBaseBook::GetEntryReader(int64_t maxBytes) {
  return [this, maxBytes](const UnicodeString& path, uint8_t** data, int64_t* length) {
    return ReadEntry(path, maxBytes, data, length);
  };
}
