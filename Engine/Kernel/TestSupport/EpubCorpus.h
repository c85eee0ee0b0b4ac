#pragma once
// The sample EPUBs of the corpus folder, for the tests and benchmarks that
// walk them. Header-only, through the archive module's public interface;
// SORVEL_CORPUS is the corpus folder.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Archive/Header/IQvArchive.h"

namespace sorvel_corpus {

// The paths of the corpus folder's EPUBs, sorted; none when it is absent.
inline std::vector<std::string> EpubBooks() {
  std::vector<std::string> books;
  std::error_code ec;
  for (const auto& e :
       std::filesystem::directory_iterator(std::filesystem::path(SORVEL_CORPUS) / "epub", ec)) {
    if (e.path().extension() == ".epub") books.push_back(e.path().string());
  }
  std::sort(books.begin(), books.end());
  return books;
}

inline bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

struct Entry {
  std::string book;  // the EPUB's file name
  std::string name;  // the entry's name in the archive
  std::string text;  // its bytes
};

// The entries whose names end in one of tails, book by book and in archive
// order; a book or entry that cannot be read is passed over.
inline std::vector<Entry> EpubEntries(std::initializer_list<const char*> tails) {
  std::vector<Entry> entries;
  for (const std::string& book : EpubBooks()) {
    std::unique_ptr<IQvArchive> zip(CreateArchiveFromPath(QV_ARCHIVE_ZIP, book.c_str()));
    if (!zip) continue;
    for (int32_t i = 0; i < zip->GetEntryCount(); ++i) {
      char* raw = zip->GetEntryName(i);
      if (!raw) continue;
      std::string name = raw;
      std::free(raw);
      if (std::none_of(tails.begin(), tails.end(),
                       [&](const char* tail) { return EndsWith(name, tail); })) {
        continue;
      }
      uint8_t* data = zip->ReadEntry(i);
      if (!data) continue;
      entries.push_back(
          {std::filesystem::path(book).filename().string(), std::move(name),
           std::string(reinterpret_cast<char*>(data), static_cast<size_t>(zip->GetEntrySize(i)))});
      std::free(data);
    }
  }
  return entries;
}

// The texts of every style sheet of the corpus books.
inline std::vector<std::string> EpubStyleSheets() {
  std::vector<std::string> sheets;
  for (Entry& e : EpubEntries({".css"})) sheets.push_back(std::move(e.text));
  return sheets;
}

}  // namespace sorvel_corpus
