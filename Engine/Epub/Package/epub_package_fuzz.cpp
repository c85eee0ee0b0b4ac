// Reads arbitrary container and package documents: the input is the
// container text, a NUL, then the package text, served from an in-memory
// archive together with a valid "mimetype". The first text is read as an
// encryption document too, and the package's identifier makes the font keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Epub/Package/Header/QVEOCFContainer.h"
#include "Engine/Epub/Package/Header/QVEOPFPackage.h"
#include "Engine/Epub/Package/QVEFontObfuscation.h"

namespace {

class MemoryArchive : public IQvArchive {
 public:
  void Add(std::string name, std::string bytes) { entries_.emplace_back(std::move(name), std::move(bytes)); }
  int32_t GetArchiveType() override { return QV_ARCHIVE_ZIP; }
  int32_t Refresh() override { return 0; }
  int32_t Reserved4() override { return 0; }
  void Reserved5(const char*) override {}
  int32_t GetEntryCount() override { return static_cast<int32_t>(entries_.size()); }
  char* GetEntryName(int32_t i) override { return Valid(i) ? strdup(entries_[i].first.c_str()) : nullptr; }
  int64_t GetEntrySize(int32_t i) override { return Valid(i) ? static_cast<int64_t>(entries_[i].second.size()) : -1; }
  IQvStream* OpenEntry(int32_t i) override {
    if (!Valid(i)) return nullptr;
    const std::string& b = entries_[i].second;
    return CreateMemoryStream(b.data(), static_cast<int64_t>(b.size()), static_cast<int64_t>(b.size()));
  }
  uint8_t* ReadEntry(int32_t) override { return nullptr; }
  bool IsFileEntry(int32_t i) override { return Valid(i); }
  int32_t FindEntry(const char* name, int32_t) override {
    for (size_t i = 0; i < entries_.size(); ++i)
      if (name && entries_[i].first == name) return static_cast<int32_t>(i);
    return -1;
  }
  int32_t SetEntryData(const void*, int32_t, int32_t) override { return QV_ARCHIVE_NOTSUPPORTED; }
  int32_t SaveAs(const char*) override { return QV_ARCHIVE_NOTSUPPORTED; }

 private:
  bool Valid(int32_t i) const { return i >= 0 && static_cast<size_t>(i) < entries_.size(); }
  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  MemoryArchive archive;
  archive.Add("mimetype", "application/epub+zip");
  archive.Add("META-INF/container.xml", input.substr(0, nul));
  archive.Add("OEBPS/content.opf", nul == std::string::npos ? std::string() : input.substr(nul + 1));

  QVEOCFContainer container(&archive);
  container.Open();
  UnicodeString opfPath;
  if (container.GetRootFilePath(&opfPath) != 0) opfPath = UnicodeString(L"OEBPS/content.opf");
  QVEImageSizeCache cache;
  QVEOPFPackage package(&archive, opfPath);
  package.SetImageSizeCache(&cache);
  package.Open();
  QVE_BOOKINFO info{};
  package.FillBookInfo(&info, true);
  QVEOPFPackage::FreeBookInfo(&info);
  package.GetCoverPath();
  int32_t mode = 0, direction = 0;
  package.GetPageProgression(&mode, &direction);
  for (int32_t i = 0; i < package.GetSpineCount(); ++i) {
    package.GetMediaOverlayHref(i);
    package.GetChapterComicsFrames(i);
  }
  QVEOPFTocSource toc;
  package.GetTocSource(0, &toc);
  package.GetTocSource(1, &toc);

  const std::string first = input.substr(0, nul);
  const auto listed = QVEFontObfuscation::ReadEncryption(first.c_str());
  std::vector<uint8_t> font(first.begin(), first.end());
  for (int32_t method : {QVEFontObfuscation::kIdpf, QVEFontObfuscation::kAdobe}) {
    const std::vector<uint8_t> key =
        QVEFontObfuscation::MakeKey(method, package.GetUniqueIdentifierText());
    QVEFontObfuscation::Apply(method, key, font.data(), font.size());
  }
  (void)listed;
  return 0;
}
