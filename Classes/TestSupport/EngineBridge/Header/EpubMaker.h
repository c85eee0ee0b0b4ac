// EPUB books written by tests: stored ZIP archives with an OPF package, an
// NCX and chapters made from the caller's bodies, plus the entries a test adds
// (a product's extension file and revision patches, pictures, styles).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace epub_test {

inline uint32_t crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void put16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string* out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// A ZIP file of stored entries, in the order given.
inline std::string makeZip(const Entries& entries) {
  std::string out, central;
  for (const auto& entry : entries) {
    // Named references, not a structured binding: clang 14 cannot capture one.
    const std::string& name = entry.first;
    const std::string& bytes = entry.second;
    const uint32_t crc = crc32(bytes), offset = static_cast<uint32_t>(out.size());
    const auto header = [&](std::string* to, bool centralRecord) {
      put32(to, centralRecord ? 0x02014b50 : 0x04034b50);
      if (centralRecord) put16(to, 20);
      put16(to, 20);
      put16(to, 0x0800);
      put16(to, 0);
      put32(to, 0);
      put32(to, crc);
      put32(to, static_cast<uint32_t>(bytes.size()));
      put32(to, static_cast<uint32_t>(bytes.size()));
      put16(to, static_cast<uint32_t>(name.size()));
      put16(to, 0);
      if (centralRecord) {
        put16(to, 0);
        put16(to, 0);
        put16(to, 0);
        put32(to, 0);
        put32(to, offset);
      }
      *to += name;
    };
    header(&out, false);
    out += bytes;
    header(&central, true);
  }
  const uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  put32(&out, 0x06054b50);
  put16(&out, 0);
  put16(&out, 0);
  put16(&out, static_cast<uint32_t>(entries.size()));
  put16(&out, static_cast<uint32_t>(entries.size()));
  put32(&out, static_cast<uint32_t>(central.size()));
  put32(&out, centralOffset);
  put16(&out, 0);
  return out;
}

// A serial's chapter file as the service delivers it: "QVZA", the length,
// 8 reserved bytes and the content as raw deflate (stored blocks here).
inline std::string serialChapterFile(const std::string& content) {
  std::string out = "QVZA";
  put32(&out, static_cast<uint32_t>(content.size()));
  out += std::string(8, '\0');
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(content.size() - at, 65535);
    out.push_back(at + n == content.size() ? 1 : 0);
    put16(&out, static_cast<uint32_t>(n));
    put16(&out, static_cast<uint32_t>(~n & 0xFFFF));
    out.append(content, at, n);
    at += n;
  } while (at < content.size());
  return out;
}

struct Chapter {
  std::string body;              // inside <body>
  std::string properties = "";   // of the itemref
  std::string id = "";           // manifest id; c0, c1, ... when empty
  std::string title = "";        // its contents entry; none when empty
  std::string itemAttributes = "";  // more attributes of its manifest item
};

// What a book holds besides its chapters.
struct BookExtras {
  Entries files;             // more entries under OPS/
  Entries rootFiles;         // more entries from the archive's root
  std::string manifest;      // more manifest items
  std::string metadata;      // more metadata elements
  std::string packageTail;   // package children after the spine
  std::string css;           // OPS/style.css, linked from every chapter
  std::string identifierId = "id";  // "sorvel-book-id" makes a store book
  std::string identifier = "test-book";
  std::string title = "Test Book";
  std::string packageAttributes;  // more attributes of the package element
};

inline std::string chapterId(const std::vector<Chapter>& chapters, size_t i) {
  return chapters[i].id.empty() ? "c" + std::to_string(i) : chapters[i].id;
}

// An EPUB 3 book: chapters OPS/c<i>.xhtml with an NCX listing the titled ones.
inline std::string makeEpub(const std::vector<Chapter>& chapters, const BookExtras& extras = {}) {
  Entries entries = {{"mimetype", "application/epub+zip"},
                     {"META-INF/container.xml",
                      "<?xml version=\"1.0\"?><container version=\"1.0\" "
                      "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                      "<rootfile full-path=\"OPS/p.opf\" "
                      "media-type=\"application/oebps-package+xml\"/></rootfiles></container>"}};
  std::string manifest, spine, nav;
  int order = 1;
  for (size_t i = 0; i < chapters.size(); ++i) {
    const std::string id = chapterId(chapters, i), file = "c" + std::to_string(i) + ".xhtml";
    manifest += "<item id=\"" + id + "\" href=\"" + file + "\" media-type=\"application/xhtml+xml\" " +
                chapters[i].itemAttributes + "/>";
    spine += "<itemref idref=\"" + id + "\"" +
             (chapters[i].properties.empty() ? "" : " properties=\"" + chapters[i].properties + "\"") +
             "/>";
    entries.push_back({"OPS/" + file,
                       "<?xml version=\"1.0\" encoding=\"utf-8\"?><html "
                       "xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title>"
                       "<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/></head><body>" +
                           chapters[i].body + "</body></html>"});
    if (!chapters[i].title.empty()) {
      const std::string n = std::to_string(order++);
      nav += "<navPoint id=\"n" + n + "\" playOrder=\"" + n + "\"><navLabel><text>" +
             chapters[i].title + "</text></navLabel><content src=\"" + file + "\"/></navPoint>";
    }
  }
  entries.push_back({"OPS/style.css", extras.css});
  entries.push_back({"OPS/toc.ncx",
                     "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
                     "version=\"2005-1\"><head/><docTitle><text>T</text></docTitle><navMap>" +
                         nav + "</navMap></ncx>"});
  for (const auto& f : extras.files) entries.push_back({"OPS/" + f.first, f.second});
  for (const auto& f : extras.rootFiles) entries.push_back(f);
  entries.push_back(
      {"OPS/p.opf",
       "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" " +
           (extras.packageAttributes.empty() ? "" : extras.packageAttributes + " ") + "unique-identifier=\"" +
           extras.identifierId +
           "\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"" +
           extras.identifierId + "\">" + extras.identifier + "</dc:identifier><dc:title>" +
           extras.title + "</dc:title><dc:language>en</dc:language>" + extras.metadata +
           "</metadata><manifest><item id=\"ncx\" href=\"toc.ncx\" "
           "media-type=\"application/x-dtbncx+xml\"/><item id=\"css\" href=\"style.css\" "
           "media-type=\"text/css\"/>" +
           manifest + extras.manifest + "</manifest><spine toc=\"ncx\">" + spine + "</spine>" +
           extras.packageTail + "</package>"});
  return makeZip(entries);
}

// Paragraphs of plain words.
inline std::string paragraphs(int count, const std::string& word = "whale", int words = 40) {
  std::string out;
  for (int p = 0; p < count; ++p) {
    out += "<p>";
    for (int w = 0; w < words; ++w) out += (w ? " " : "") + word + std::to_string(w % 10);
    out += "</p>";
  }
  return out;
}

}  // namespace epub_test
