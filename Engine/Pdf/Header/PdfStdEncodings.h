// The fixed tables of simple PDF fonts: the named encodings as glyph names,
// the 14 standard fonts with their metrics and glyph widths, and the hash
// table that maps glyph names to values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Built-in encodings, 256 glyph names each (null where a code has none).
enum PdfBuiltinEncoding : int32_t {
  kMacRomanEncoding = 0,
  kMacExpertEncoding = 1,
  kWinAnsiEncoding = 2,
  kStandardEncoding = 3,
  kType1ExpertEncoding = 4,
  kSymbolEncoding = 5,
  kZapfDingbatsEncoding = 6,
};

// An index outside 0-6 gives MacRomanEncoding.
const char* const* GetBuiltinEncoding(int32_t index);

// The hash of glyph names: h = h * 17 + byte, unsigned 32-bit.
uint32_t GlyphNameHash(const char* name);

struct GlyphWidthItem {
  const char* name;
  uint16_t width;  // 1/1000 em
  GlyphWidthItem* next;
};

// Chained hash of one standard font's widths, as many buckets as items.
struct GlyphWidthTable {
  std::vector<GlyphWidthItem> items;
  std::vector<GlyphWidthItem*> buckets;
};

bool LookupGlyphWidth(const GlyphWidthTable* table, const char* name, uint16_t* width);

struct Base14FontInfo {
  const char* name;
  int32_t encoding;  // a PdfBuiltinEncoding
  int16_t ascent;
  int16_t descent;
  int16_t bbox[4];  // x0 y0 x1 y1, 1/1000 em
  // Set while the process-wide FontEncodingCache exists, else null.
  GlyphWidthTable* widths;
};

inline constexpr int32_t kBase14FontCount = 14;
inline constexpr int32_t kSubstituteFontCount = 12;

// Courier, Courier-Bold, ..., ZapfDingbats in name order.
Base14FontInfo* GetBase14FontTable();
// Indexed by family * 4 + bold * 2 + italic; families Courier, Helvetica,
// Times.
Base14FontInfo* const* GetSubstituteFontTable();

// Open addressing with linear probing; grows to 2n + 1 slots before an
// insertion when half the slots are used. Names are copied.
class GlyphNameTable {
 public:
  static constexpr int32_t kInitialSlots = 31;

  // False when memory runs out.
  bool Create(int32_t slots = kInitialSlots);
  // A name already present takes the new value.
  bool Insert(const char* name, int32_t value);
  // The value, or false when the name is absent.
  bool Find(const char* name, int32_t* value) const;
  int32_t SlotCount() const { return static_cast<int32_t>(slots_.size()); }
  int32_t Count() const { return count_; }

 private:
  struct Slot {
    std::string name;
    int32_t value = 0;
    bool used = false;
  };
  int32_t Probe(const std::vector<Slot>& slots, const char* name, bool* found) const;

  std::vector<Slot> slots_;
  int32_t count_ = 0;
};
