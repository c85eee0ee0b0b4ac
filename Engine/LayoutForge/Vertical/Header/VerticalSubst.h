// Vertical writing helpers: the single substitutions of one GSUB feature
// (OpenType 1.9 "GSUB - The Glyph Substitution Table") and whether a
// character stands upright in a vertical line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct FT_FaceRec_;

// One single-substitution subtable. Format 1 keeps its delta and no
// substitutes; format 2 keeps the substitutes, covered glyph i becoming
// substitute i.
struct SingleSubstRecord {
  int32_t lookupType = 1;
  int32_t delta = 0;
  std::vector<uint32_t> covered;
  std::vector<uint32_t> substitutes;
};

class VerticalSubstTable {
 public:
  VerticalSubstTable() = default;
  ~VerticalSubstTable();
  VerticalSubstTable(const VerticalSubstTable&) = delete;
  VerticalSubstTable& operator=(const VerticalSubstTable&) = delete;

  void Clear();
  // Reads the face's GSUB table; the FreeType error code (0 on success).
  int32_t Load(FT_FaceRec_* face);
  // Takes a copy of table bytes that came from elsewhere (tests, fuzzing).
  bool LoadBytes(std::span<const uint8_t> bytes);
  // Collects every single substitution of the feature tag, whatever script
  // or language system refers to it. Always 0.
  int32_t Parse(const char* scriptTag, const char* languageTag, const char* featureTag);

  const std::vector<uint32_t>& LookupIndices() const { return lookupIndices_; }
  const std::vector<std::unique_ptr<SingleSubstRecord>>& Records() const { return records_; }

  void CollectFeatureLookups(size_t featureList, const char* featureTag);
  void ReadSingleSubst(size_t subtable);
  void ReadCoverage(size_t coverage, std::vector<uint32_t>* list);

 private:
  bool Read16(size_t offset, uint16_t* value) const;

  std::unique_ptr<uint8_t[]> bytes_;
  uint64_t length_ = 0;
  int32_t scriptList_ = 0;
  int32_t featureList_ = 0;
  int32_t lookupList_ = 0;
  std::vector<uint32_t> lookupIndices_;
  std::vector<std::unique_ptr<SingleSubstRecord>> records_;
  size_t collectedGlyphs_ = 0;  // glyph ids held by all records
};

// Whether the character is set upright (not turned sideways) in vertical
// text: CJK scripts, East Asian wide characters and the ambiguous-width
// ones from U+0400 on, except the corner brackets.
bool IsUprightInVerticalText(uint32_t codePoint);
