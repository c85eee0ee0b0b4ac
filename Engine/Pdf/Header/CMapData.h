// CMaps of composite PDF fonts: byte codes to CIDs, held as a byte trie,
// parsed from predefined resource files or a font's embedded CMap text.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class FontEncodingCache;

// Tokens of CMap text (PostScript-like): names, numbers, <hex>, (strings),
// [ and ]. Shared with the ToUnicode parser.
class CMapTokenizer {
 public:
  static constexpr int32_t kTokenBuffer = 256;  // longer tokens are cut
  using ReadByte = int (*)(void* arg);          // next byte, or -1 at the end

  CMapTokenizer(ReadByte read, void* arg) : read_(read), arg_(arg) {}
  CMapTokenizer(const char* text, size_t length) : text_(text), end_(text + length) {}

  // The next token into buffer (kTokenBuffer bytes, always terminated);
  // false with an empty token at the end of input.
  bool NextToken(char* buffer, int32_t* length);

 private:
  int Get() {
    if (pending_ >= 0) {
      int c = pending_;
      pending_ = -1;
      return c;
    }
    if (read_ != nullptr) return read_(arg_);
    return text_ < end_ ? static_cast<unsigned char>(*text_++) : -1;
  }

  ReadByte read_ = nullptr;
  void* arg_ = nullptr;
  const char* text_ = nullptr;
  const char* end_ = nullptr;
  int pending_ = -1;
};

struct CMapFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using CMapFile = std::unique_ptr<std::FILE, CMapFileCloser>;

// Longest CMap or collection name taken from a file or a font.
inline constexpr size_t kMaxCMapNameLength = 127;
// Printable ASCII without "/", "\" or "..", 1 to kMaxCMapNameLength bytes:
// the names that can stand for a resource file.
bool IsCMapResourceName(const char* name);
// <resource root>/Resource/CMap/<name> for reading; none for a name that
// fails IsCMapResourceName or a file that is absent.
CMapFile OpenCMapFile(const char* name);
// A resource file's bytes, at most maxBytes; false when absent or larger.
bool ReadCMapFile(std::FILE* file, size_t maxBytes, std::string* out);

class CMapData {
 public:
  // Caps on what one CMap may build, whatever its text says.
  static constexpr size_t kMaxFileBytes = 4 << 20;
  static constexpr int32_t kMaxPages = 8192;        // 2 KiB each
  static constexpr int32_t kMaxCodeBytes = 4;
  static constexpr int32_t kMaxUseCMapDepth = 8;
  static constexpr int64_t kMaxRangeWork = 1 << 24;  // codes set by ranges

  // Parses text (length bytes) when given, else the predefined file of
  // that name (the Identity names have a trie-less form without one).
  // usecmap goes through the cache when one is given. One reference for
  // the caller; null when nothing could be had.
  static CMapData* Load(FontEncodingCache* cache, const char* collection, const char* name,
                        const char* text, size_t length, int32_t depth = 0);

  CMapData(const CMapData&) = delete;
  CMapData& operator=(const CMapData&) = delete;

  // The CID of the code at bytes and the bytes it takes.
  int32_t Decode(const uint8_t* bytes, int32_t length, int32_t* count) const {
    if (pages_.empty()) {
      if (length < 2) {
        *count = length < 0 ? 0 : length;
        return 0;
      }
      *count = 2;
      return bytes[0] * 256 + bytes[1];
    }
    uint32_t page = 0;
    for (int32_t i = 0; i < length; ++i) {
      const Node& node = pages_[page][bytes[i]];
      if (node.child == 0) {
        *count = i + 1;
        return node.cid;
      }
      page = node.child;
    }
    *count = length < 0 ? 0 : length;
    return 0;
  }

  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release();
  int32_t RefCount() const { return refs_.load(std::memory_order_relaxed); }

  const std::string& Collection() const { return collection_; }
  const std::string& Name() const { return name_; }
  int32_t WritingMode() const { return writingMode_; }
  bool HasTrie() const { return !pages_.empty(); }
  // The codes are UTF-16 code units (the Uni... CMaps).
  bool UnicodeCodes() const { return unicodeCodes_ != 0; }
  int32_t PageCount() const { return static_cast<int32_t>(pages_.size()); }

  // Trie building, also used by the parser.
  void AddCodeSpaceRange(uint32_t low, uint32_t high, int32_t codeBytes);
  void AddCidRange(uint32_t low, uint32_t high, int32_t codeBytes, int32_t cid);
  // Copies source's trie into this one; source leaves overwrite leaves.
  void MergeTrie(const CMapData& source);

 private:
  struct Node {
    uint32_t child;  // page index; 0 (the root) means none
    int32_t cid;
  };
  using Page = std::array<Node, 256>;
  // Page 0 is the root; page 1 stands, unwritten, for every last-byte page
  // that no range has written yet, so wide code spaces cost no memory.
  static constexpr uint32_t kZeroPage = 1;

  CMapData(const char* collection, const char* name);
  ~CMapData() = default;
  bool Parse(CMapTokenizer* tokens, FontEncodingCache* cache, int32_t depth);
  void UseCMap(const char* name, FontEncodingCache* cache, int32_t depth);
  uint32_t NewPage();
  void AddCodeSpaceOn(uint32_t page, uint32_t low, uint32_t high, int32_t codeBytes);
  void MergeOn(uint32_t page, const CMapData& source, uint32_t sourcePage);
  uint32_t WritableChild(uint32_t page, uint32_t b);

  std::string collection_;
  std::string name_;
  int32_t writingMode_ = 0;
  std::vector<Page> pages_;
  uint8_t unicodeCodes_ = 0;
  std::atomic<int32_t> refs_{1};
  int64_t rangeWork_ = 0;
};

// Four CMaps, most recently used first; each slot holds one reference.
// Not locked itself: its owner serialises the calls.
class CMapCache {
 public:
  static constexpr int32_t kSlots = 4;
  CMapCache() = default;
  CMapCache(const CMapCache&) = delete;
  CMapCache& operator=(const CMapCache&) = delete;
  ~CMapCache() { Clear(); }

  // A hit moves to slot 0 and gains a reference for the caller.
  CMapData* Find(const char* collection, const char* name);
  // Takes over the caller's creation reference and adds one for the caller.
  void Insert(CMapData* cmap);
  void Clear();
  CMapData* Slot(int32_t index) const { return slots_[index]; }

 private:
  CMapData* slots_[kSlots] = {};
};
