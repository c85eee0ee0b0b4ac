#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/OutputImage/Header/ImageSniff.h"

namespace {

bool EndsWithCss(const UnicodeString& path) {
  UnicodeString copy(path);
  const char* text = copy.GetUtf8();
  if (!text) return false;
  const std::string s(text);
  if (s.size() < 4) return false;
  std::string tail = s.substr(s.size() - 4);
  for (char& c : tail) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return tail == ".css";
}

}  // namespace

QVEHTMLBookAdapter::QVEHTMLBookAdapter() {
  sheetCache_.SetResolveHref(&QVEHTMLBookAdapter::ResolveHref);
  sheetCache_.SetOpenResource(
      [this](const UnicodeString& p, IQvStream** out) { return OpenEntry(p, out); });
}

QVEHTMLBookAdapter::~QVEHTMLBookAdapter() = default;

int32_t QVEHTMLBookAdapter::Open(const char* bookPath) {
  if (!bookPath || !*bookPath) return 5;
  std::error_code ec;
  archiveKind_ = std::filesystem::is_directory(bookPath, ec) ? QVE_ARCHIVE_KIND_FOLDER
                                                             : QVE_ARCHIVE_KIND_ZIP;
  UnicodeString wide;
  if (!wide.SetUtf8(bookPath)) return 5;
  book_ = std::make_unique<QVEBaseBook>();
  const int32_t rc = book_->Open(wide.GetBuffer(), archiveKind_, 0);
  if (rc != 0) {
    book_.reset();
    return rc;
  }
  // A product book whose extension file fails still reads its resources.
  book_->Prepare();
  std::vector<UnicodeString> sheets;
  book_->GetStyleSheetPaths(&sheets);
  sheetPaths_.insert(sheets.begin(), sheets.end());
  return 0;
}

void QVEHTMLBookAdapter::AddEntry(const std::string& entryPath, std::string bytes) {
  UnicodeString key;
  if (!key.SetUtf8(entryPath.c_str())) return;
  memoryEntries_[key] = std::move(bytes);
}

void QVEHTMLBookAdapter::AddSpineItem(const std::string& entryPath) {
  UnicodeString key;
  if (key.SetUtf8(entryPath.c_str())) memorySpine_.push_back(key);
}

int32_t QVEHTMLBookAdapter::GetSpineCount() const {
  return book_ ? book_->GetChapterCount() : static_cast<int32_t>(memorySpine_.size());
}

UnicodeString QVEHTMLBookAdapter::GetSpinePath(int32_t index) const {
  if (index < 0 || index >= GetSpineCount()) return UnicodeString();
  if (!book_) return memorySpine_[static_cast<size_t>(index)];
  const wchar_t* href = book_->GetChapterHref(index);
  return href ? UnicodeString(href) : UnicodeString();
}

int32_t QVEHTMLBookAdapter::OpenEntry(const UnicodeString& entryPath, IQvStream** out) {
  if (!out) return 6;
  *out = nullptr;
  if (entryPath.GetLength() == 0) return 5;
  if (book_) {
    const int32_t rc = book_->OpenResource(entryPath, out);
    return rc == 0 && *out ? 0 : (rc != 0 ? rc : 1);
  }
  auto it = memoryEntries_.find(entryPath);
  if (it == memoryEntries_.end()) return 1;
  // The map keeps the bytes for as long as the adapter lives.
  const std::string& bytes = it->second;
  *out = CreateMemoryStream(bytes.data(), static_cast<int64_t>(bytes.size()),
                            static_cast<int64_t>(bytes.size()));
  return *out ? 0 : 8;
}

int32_t QVEHTMLBookAdapter::ResolveHref(const UnicodeString& base, const UnicodeString& href,
                                        UnicodeString* out) {
  return QVEPathUtil::ResolveHref(base, href, out);
}

bool QVEHTMLBookAdapter::HasResource(const UnicodeString& entryPath) {
  if (book_) return book_->HasResource(entryPath);
  return memoryEntries_.count(entryPath) != 0;
}

bool QVEHTMLBookAdapter::GetImageSize(const UnicodeString& entryPath, unsigned* width,
                                      unsigned* height) {
  if (!width || !height) return false;
  IQvStream* raw = nullptr;
  if (OpenEntry(entryPath, &raw) != 0 || !raw) return false;
  std::unique_ptr<IQvStream> stream(raw);
  if (stream->Open(QV_STATE_READ) != QV_STREAM_OK) return false;
  int32_t w = 0, h = 0;
  if (GetImageTypeAndSize(stream.get(), &w, &h) <= 0 || w <= 0 || h <= 0) return false;
  *width = static_cast<unsigned>(w);
  *height = static_cast<unsigned>(h);
  return true;
}

bool QVEHTMLBookAdapter::IsStyleSheet(const UnicodeString& entryPath) const {
  return sheetPaths_.count(entryPath) != 0 || EndsWithCss(entryPath);
}

IQVFontEngineLite* QVEHTMLBookAdapter::GetFontEngine() {
  if (!fontEngine_) fontEngine_.reset(CreateFontEngineLite(nullptr));
  return fontEngine_.get();
}

QVEHTMLParseOptions QVEHTMLBookAdapter::ChapterOptions(int32_t chapterIndex) const {
  QVEHTMLParseOptions o;
  o.chapterIndex = chapterIndex;
  o.pageKind = 1;
  o.inputEncoding = 7;
  o.fragmentMode = 0;
  o.productBook = book_ && book_->GetPackage() && book_->GetPackage()->IsProductBook() ? 1 : 0;
  o.archiveKind = archiveKind_;
  QVEUtil::FillMediaEnvironment(QV_BOX(0, 0, kPageWidth, kPageHeight), &o.media, kFontSize);
  return o;
}

std::unique_ptr<QVEHTMLParseDriver> QVEHTMLBookAdapter::CreateDriver(const UnicodeString& entryPath,
                                                                     bool withSheets,
                                                                     int32_t* rc) {
  int32_t ignored = 0;
  if (!rc) rc = &ignored;
  IQvStream* stream = nullptr;
  *rc = OpenEntry(entryPath, &stream);
  if (*rc != 0) return nullptr;
  auto driver = std::make_unique<QVEHTMLParseDriver>(stream, entryPath, 0, 0x7FFFFFFF);
  driver->resolveHref = &QVEHTMLBookAdapter::ResolveHref;
  if (withSheets) {
    driver->openResource = [this](const UnicodeString& p, IQvStream** out) {
      return OpenEntry(p, out);
    };
    driver->styleSheetCache = &sheetCache_;
    driver->fontEngine = GetFontEngine();
  } else {
    driver->openResource = [this](const UnicodeString& p, IQvStream** out) -> int32_t {
      if (out) *out = nullptr;
      if (IsStyleSheet(p)) return 1;
      return OpenEntry(p, out);
    };
  }
  driver->hasResource = [this](const UnicodeString& p) { return HasResource(p); };
  driver->getImageSize = [this](const UnicodeString& p, unsigned* w, unsigned* h) {
    return GetImageSize(p, w, h);
  };
  if (book_) {
    driver->productBook = ChapterOptions(0).productBook;
    driver->formatVersion = static_cast<int32_t>(book_->GetFormatVersion());
  }
  return driver;
}

int32_t QVEHTMLBookAdapter::ParseEntry(const UnicodeString& entryPath, int32_t chapterIndex,
                                       bool withSheets, std::unique_ptr<QVEHTMLParseDriver>* out) {
  int32_t rc = 0;
  std::unique_ptr<QVEHTMLParseDriver> driver = CreateDriver(entryPath, withSheets, &rc);
  if (!driver) return rc;
  rc = driver->Parse(ChapterOptions(chapterIndex));
  if (out) *out = std::move(driver);
  return rc;
}
