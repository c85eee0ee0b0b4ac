// Unicode text of character codes or CIDs: from a font's /ToUnicode CMap,
// from 256 values a simple font derives, or from a collection's
// CID-to-Unicode table.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CMapTokenizer;

class ToUnicodeMap {
 public:
  static constexpr int32_t kMaxUnits = 8;            // units of one entry
  static constexpr int32_t kMaxEntries = 1 << 18;    // multi-unit codes
  static constexpr int32_t kMaxCollectionCodes = 1 << 16;
  static constexpr size_t kMaxFileBytes = 4 << 20;
  static constexpr int32_t kMaxUseCMapDepth = 8;

  struct Entry {
    int32_t code;
    int32_t units[kMaxUnits];
    int32_t unitCount;
  };

  // Null when memory runs out.
  static ToUnicodeMap* CreateFromTable(const int32_t values[256]);
  // Parses /ToUnicode CMap text; codeBits does not change the parse.
  static ToUnicodeMap* CreateFromStream(const char* text, size_t length, int32_t codeBits);
  // From <root>/Resource/CIDToUnicode/<collection>.cidToUnicode; null when
  // the name is not a resource name or the file is absent.
  static ToUnicodeMap* LoadCIDToUnicodeFile(const char* collection);

  ToUnicodeMap(const ToUnicodeMap&) = delete;
  ToUnicodeMap& operator=(const ToUnicodeMap&) = delete;

  // Units written to buffer (at most capacity); 0 when the code has none.
  int32_t Lookup(int32_t code, int32_t* buffer, int32_t capacity) const {
    if (code < 0 || static_cast<uint32_t>(code) >= values_.size()) return 0;
    int32_t value = values_[static_cast<uint32_t>(code)];
    if (value != 0) {
      if (capacity <= 0) return 0;
      buffer[0] = value;
      return 1;
    }
    return LookupEntry(code, buffer, capacity);
  }

  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release();
  int32_t RefCount() const { return refs_.load(std::memory_order_relaxed); }

  const std::string& Name() const { return name_; }
  uint32_t ValueCapacity() const { return static_cast<uint32_t>(values_.size()); }
  int32_t EntryCount() const { return static_cast<int32_t>(entries_.size()); }
  bool Ready() const { return ready_ != 0; }

 private:
  ToUnicodeMap() = default;
  ~ToUnicodeMap() = default;

  int32_t LookupEntry(int32_t code, int32_t* buffer, int32_t capacity) const;
  void Parse(CMapTokenizer* tokens, int32_t depth);
  void ParseBfChar(CMapTokenizer* tokens);
  void ParseBfRange(CMapTokenizer* tokens);
  bool Cover(int32_t code);
  void SetValue(int32_t code, int32_t value);
  bool SetEntry(int32_t code, const int32_t* units, int32_t count);
  bool SetDestination(int32_t code, const char* token, int32_t length, int32_t offset);

  std::string name_;
  std::vector<int32_t> values_;
  std::vector<Entry> entries_;
  std::vector<int32_t> firstEntry_;  // per code, -1 for none; empty without entries
  std::atomic<int32_t> refs_{1};
  uint8_t ready_ = 0;
};

// Four collection maps, most recently used first; each slot holds one
// reference. Not locked itself: its owner serialises the calls.
class CIDToUnicodeCache {
 public:
  static constexpr int32_t kSlots = 4;
  CIDToUnicodeCache() = default;
  CIDToUnicodeCache(const CIDToUnicodeCache&) = delete;
  CIDToUnicodeCache& operator=(const CIDToUnicodeCache&) = delete;
  ~CIDToUnicodeCache() { Clear(); }

  ToUnicodeMap* Find(const char* collection);
  void Insert(ToUnicodeMap* map);
  void Clear();
  ToUnicodeMap* Slot(int32_t index) const { return slots_[index]; }

 private:
  ToUnicodeMap* slots_[kSlots] = {};
};
