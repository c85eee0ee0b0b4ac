// One dictionary in the dictd format: a word index ("name.index": word,
// offset and length in dictd's base64 digits, one line each) and the
// entries ("name.dict", or "name.dict.dz" compressed with dictzip in
// chunks). Sizes are capped and every offset is checked against the data
// before it is read; a file that breaks either is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Dictd {

// Caps: the index is read whole, entries and chunks one at a time.
inline constexpr size_t kMaxIndexBytes = 64u << 20;
inline constexpr size_t kMaxEntries = 2'000'000;
inline constexpr size_t kMaxWordBytes = 1024;
inline constexpr uint64_t kMaxDictBytes = 4ull << 30;
inline constexpr uint32_t kMaxEntryBytes = 1u << 20;
inline constexpr uint32_t kMaxChunks = 1u << 20;

enum class Error { none, missing, tooLarge, badIndex, badDict };

// Random access to the entries' bytes.
class Source {
 public:
  virtual ~Source() = default;
  virtual uint64_t size() const = 0;
  // Exactly n bytes at off, or false.
  virtual bool read(uint64_t off, size_t n, uint8_t* out) const = 0;
};
std::unique_ptr<Source> fileSource(const std::string& path);
std::unique_ptr<Source> memorySource(std::vector<uint8_t> bytes);

class File {
 public:
  // index: the whole index file; dict: the entries; compressed: dictzip.
  static std::unique_ptr<File> open(const std::string& index, std::unique_ptr<Source> dict, bool compressed,
                                    Error* error);
  // "path/name": name.index with name.dict.dz, else name.dict.
  static std::unique_ptr<File> openPath(const std::string& base, Error* error);

  // The dictionary's own short name ("00-database-short"), else empty.
  const std::string& shortName() const { return shortName_; }
  size_t wordCount() const { return entries_.size(); }

  // The entries of a word: exact first; when none, the case-folded match.
  // An entry whose bytes cannot be read is left out.
  std::vector<std::string> lookup(const std::string& utf8Word) const;

 private:
  struct Entry {
    std::string word;
    uint64_t offset;
    uint32_t length;
  };
  bool parseIndex(const std::string& index);
  bool readEntry(const Entry& e, std::string* out) const;
  bool readPlain(uint64_t off, uint32_t len, std::string* out) const;
  bool readChunked(uint64_t off, uint32_t len, std::string* out) const;
  bool parseDictzipHeader();

  std::vector<Entry> entries_;
  std::unordered_multimap<std::string, size_t> exact_, folded_;
  std::string shortName_;
  std::unique_ptr<Source> dict_;
  bool compressed_ = false;
  // dictzip: chunk length, each chunk's compressed size and start.
  uint32_t chunkLength_ = 0;
  std::vector<uint32_t> chunkSizes_;
  std::vector<uint64_t> chunkStarts_;
};

// Case folding for lookups (ICU's full folding).
std::string fold(const std::string& utf8);

}  // namespace Dictd
