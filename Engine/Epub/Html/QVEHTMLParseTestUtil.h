#pragma once
// Test support: a chapter parsed the way the parse driver feeds it (whole
// file, chunks of at most 1,048,575 bytes), and the spine chapters of a
// corpus book.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"

namespace qve_html_test {

constexpr size_t kFeedChunk = 1048575;

// The bytes after a UTF-8 byte-order mark, as the book model hands them on.
inline std::string WithoutBom(std::string bytes) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  return bytes;
}

inline int32_t ParseChapter(const std::string& bytes, QVEHTMLStructureDoc* doc,
                            const wchar_t* path = L"chapter.xhtml") {
  QVEHTMLSaxParser parser;
  int32_t rc = parser.Begin(doc, QVEHTMLParseOptions(), UnicodeString(path));
  if (rc != 0) return rc;
  size_t at = 0;
  do {
    const size_t n = std::min(kFeedChunk, bytes.size() - at);
    rc = parser.Feed(bytes.data() + at, static_cast<int32_t>(n), at + n == bytes.size());
    if (rc != 0) return rc;
    at += n;
  } while (at < bytes.size());
  return 0;
}

struct CorpusChapter {
  std::string href;
  std::string bytes;  // without a byte-order mark
};

// Every spine chapter of one corpus book; empty when the book is absent.
inline std::vector<CorpusChapter> ReadCorpusBook(const char* file) {
  std::vector<CorpusChapter> out;
  const std::filesystem::path path = std::filesystem::path(SORVEL_CORPUS) / "epub" / file;
  if (!std::filesystem::is_regular_file(path)) return out;
  UnicodeString name;
  name.SetUtf8(path.string().c_str());
  QVEBaseBook book;
  if (book.Open(name.GetBuffer(), QVE_ARCHIVE_KIND_ZIP, 0) != 0 || book.Prepare() != 0) return out;
  for (int32_t i = 0; i < book.GetChapterCount(); ++i) {
    uint8_t* data = nullptr;
    int64_t length = 0;
    UnicodeString href(book.GetChapterHref(i));
    if (book.ReadResource(href, &data, &length) != 0 || !data) continue;
    out.push_back({href.GetUtf8(),
                   WithoutBom(std::string(reinterpret_cast<char*>(data),
                                          static_cast<size_t>(length)))});
    std::free(data);
  }
  return out;
}

}  // namespace qve_html_test
