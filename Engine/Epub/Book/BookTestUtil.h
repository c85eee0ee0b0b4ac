#pragma once
// Test support: one chapter parsed from XHTML and CSS strings through the
// book adapter, with the name tables the parse needs.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLNameTables.h"
#include "Engine/Epub/Html/Header/QVEHTMLParseDriver.h"

namespace qve_book_test {

using qve_adapter_test::BuildTables;
using qve_adapter_test::ClearTables;

// The book stays with the parse, which may read from it.
struct ParsedChapter {
  std::unique_ptr<QVEHTMLBookAdapter> book;
  std::unique_ptr<QVEHTMLParseDriver> driver;
};

// extra: more entries of the book (path, bytes).
inline ParsedChapter ParseChapter(const std::string& body, const std::string& css = "",
                                  const std::string& extraPath = "",
                                  const std::string& extraBytes = "") {
  ParsedChapter out;
  out.book = std::make_unique<QVEHTMLBookAdapter>();
  if (!extraPath.empty()) out.book->AddEntry(extraPath, extraBytes);
  out.book->AddEntry("OPS/ch.xhtml", "<html><head><style>" + css + "</style></head><body>" +
                                         body + "</body></html>");
  out.book->AddSpineItem("OPS/ch.xhtml");
  if (out.book->ParseEntry(UnicodeString(L"OPS/ch.xhtml"), 0, true, &out.driver) != 0)
    out.driver.reset();
  return out;
}

// What a scratch book holds besides its chapters: more files (path under
// OPS/, bytes), manifest items, package children after the spine, and
// attributes of each chapter's manifest item.
struct FolderBookExtras {
  std::vector<std::pair<std::string, std::string>> files;
  std::string manifest;
  std::string packageTail;
  std::vector<std::string> itemAttributes;
};

// An unpacked book in a scratch folder; spine items are (file, properties)
// with the manifest ids c0, c1, ...
class FolderBook {
 public:
  explicit FolderBook(const std::vector<std::pair<std::string, std::string>>& chapters,
                      const std::vector<std::string>& bodies,
                      const FolderBookExtras& extras = FolderBookExtras()) {
    char pattern[] = "/tmp/qvepages-XXXXXX";
    if (mkdtemp(pattern)) dir_ = pattern;
    Write("mimetype", "application/epub+zip");
    Write("META-INF/container.xml",
          "<?xml version=\"1.0\"?><container version=\"1.0\" "
          "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
          "full-path=\"OPS/p.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
          "</container>");
    std::string manifest, spine;
    for (size_t i = 0; i < chapters.size(); ++i) {
      const std::string id = "c" + std::to_string(i);
      const std::string attributes =
          i < extras.itemAttributes.size() ? " " + extras.itemAttributes[i] : "";
      manifest += "<item id=\"" + id + "\" href=\"" + chapters[i].first +
                  "\" media-type=\"application/xhtml+xml\"" + attributes + "/>";
      spine += "<itemref idref=\"" + id + "\"" +
               (chapters[i].second.empty() ? "" : " properties=\"" + chapters[i].second + "\"") +
               "/>";
      if (i < bodies.size())
        Write("OPS/" + chapters[i].first,
              "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>" +
                  bodies[i] + "</body></html>");
    }
    for (const auto& f : extras.files) Write("OPS/" + f.first, f.second);
    Write("OPS/p.opf",
          "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
          "unique-identifier=\"id\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
          "<dc:identifier id=\"id\">x</dc:identifier><dc:title>T</dc:title>"
          "<dc:language>en</dc:language></metadata><manifest>" +
              manifest + extras.manifest + "</manifest><spine>" + spine + "</spine>" +
              extras.packageTail + "</package>");
  }
  ~FolderBook() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  FolderBook(const FolderBook&) = delete;
  FolderBook& operator=(const FolderBook&) = delete;
  std::wstring Path() const { return std::wstring(dir_.begin(), dir_.end()); }
  const std::string& Dir() const { return dir_; }

 private:
  void Write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path p = std::filesystem::path(dir_) / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string dir_;
};

}  // namespace qve_book_test
