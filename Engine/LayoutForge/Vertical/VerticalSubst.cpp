#include "Engine/LayoutForge/Vertical/Header/VerticalSubst.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <cstring>
#include <new>

namespace {

// A GSUB table larger than this is not a font's: CJK fonts carry a few
// hundred kilobytes.
constexpr FT_ULong kMaxGsubBytes = 16u << 20;
// Subtables may share offsets, so a small table can name the same coverage
// many times; this bounds the glyph ids (covered and substitutes) that all
// records together may hold.
constexpr size_t kMaxCollectedGlyphs = 1u << 20;
// Lookups and subtables may share offsets too: 65536 lookup indices naming
// one lookup of 65535 subtables would make billions of records. Real "vert"
// features have a handful.
constexpr size_t kMaxRecords = 1u << 16;

}  // namespace

VerticalSubstTable::~VerticalSubstTable() { Clear(); }

void VerticalSubstTable::Clear() {
  bytes_.reset();
  length_ = 0;
  scriptList_ = featureList_ = lookupList_ = 0;
  lookupIndices_.clear();
  records_.clear();
  collectedGlyphs_ = 0;
}

int32_t VerticalSubstTable::Load(FT_FaceRec_* face) {
  Clear();
  if (!face) return FT_Err_Invalid_Face_Handle;
  FT_ULong length = 0;
  FT_Error error = FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, nullptr, &length);
  if (error) return error;
  if (length == 0 || length > kMaxGsubBytes) return FT_Err_Invalid_Table;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[length]);
  if (!buffer) return FT_Err_Out_Of_Memory;
  error = FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, buffer.get(), &length);
  if (error) return error;
  bytes_ = std::move(buffer);
  length_ = length;
  return 0;
}

bool VerticalSubstTable::LoadBytes(std::span<const uint8_t> bytes) {
  Clear();
  if (bytes.empty() || bytes.size() > kMaxGsubBytes) return false;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bytes.size()]);
  if (!buffer) return false;
  std::memcpy(buffer.get(), bytes.data(), bytes.size());
  bytes_ = std::move(buffer);
  length_ = bytes.size();
  return true;
}

bool VerticalSubstTable::Read16(size_t offset, uint16_t* value) const {
  if (!bytes_ || offset > length_ || length_ - offset < 2) return false;
  *value = static_cast<uint16_t>((bytes_[offset] << 8) | bytes_[offset + 1]);
  return true;
}

int32_t VerticalSubstTable::Parse(const char* /*scriptTag*/, const char* /*languageTag*/,
                                  const char* featureTag) {
  if (!bytes_ || length_ < 10 || !featureTag || std::strlen(featureTag) < 4) return 0;
  static const uint8_t kVersion10[4] = {0, 1, 0, 0};
  if (std::memcmp(bytes_.get(), kVersion10, 4) != 0) return 0;
  uint16_t scripts = 0, features = 0, lookups = 0;
  Read16(4, &scripts);
  Read16(6, &features);
  Read16(8, &lookups);
  scriptList_ = scripts;
  featureList_ = features;
  lookupList_ = lookups;
  lookupIndices_.clear();
  records_.clear();
  collectedGlyphs_ = 0;

  CollectFeatureLookups(featureList_, featureTag);
  for (uint32_t index : lookupIndices_) {
    if (records_.size() >= kMaxRecords) break;
    uint16_t lookupOffset = 0;
    if (!Read16(static_cast<size_t>(lookupList_) + 2 + 2 * static_cast<size_t>(index),
                &lookupOffset)) {
      continue;
    }
    size_t lookup = static_cast<size_t>(lookupList_) + lookupOffset;
    uint16_t type = 0, subtableCount = 0;
    if (!Read16(lookup, &type) || !Read16(lookup + 4, &subtableCount)) continue;
    if (type != 1) continue;  // extension lookups (type 7) are not followed
    for (size_t i = 0; i < subtableCount && records_.size() < kMaxRecords; ++i) {
      uint16_t subtableOffset = 0;
      if (!Read16(lookup + 6 + 2 * i, &subtableOffset)) break;
      ReadSingleSubst(lookup + subtableOffset);
    }
  }
  return 0;
}

void VerticalSubstTable::CollectFeatureLookups(size_t featureList, const char* featureTag) {
  uint16_t count = 0;
  if (!featureTag || !Read16(featureList, &count)) return;
  std::vector<bool> seen(65536, false);
  for (uint32_t index : lookupIndices_) seen[index & 0xFFFF] = true;
  for (size_t i = 0; i < count; ++i) {
    size_t record = featureList + 2 + 6 * i;
    if (record > length_ || length_ - record < 6) break;
    if (std::memcmp(bytes_.get() + record, featureTag, 4) != 0) continue;
    uint16_t offset = 0, indexCount = 0;
    Read16(record + 4, &offset);
    size_t feature = featureList + offset;
    if (!Read16(feature + 2, &indexCount)) continue;
    for (size_t k = 0; k < indexCount; ++k) {
      uint16_t index = 0;
      if (!Read16(feature + 4 + 2 * k, &index)) break;
      if (seen[index]) continue;
      seen[index] = true;
      lookupIndices_.push_back(index);
    }
  }
}

void VerticalSubstTable::ReadSingleSubst(size_t subtable) {
  uint16_t format = 0, coverageOffset = 0;
  if (!Read16(subtable, &format) || !Read16(subtable + 2, &coverageOffset)) return;
  if ((format != 1 && format != 2) || records_.size() >= kMaxRecords) return;
  auto record = std::make_unique<SingleSubstRecord>();
  record->lookupType = 1;
  ReadCoverage(subtable + coverageOffset, &record->covered);
  if (format == 1) {
    uint16_t delta = 0;
    Read16(subtable + 4, &delta);
    record->delta = static_cast<int16_t>(delta);
  } else {
    uint16_t glyphCount = 0;
    Read16(subtable + 4, &glyphCount);
    const size_t held = collectedGlyphs_ + record->covered.size();
    for (size_t i = 0; i < glyphCount && held + i < kMaxCollectedGlyphs; ++i) {
      uint16_t glyph = 0;
      if (!Read16(subtable + 6 + 2 * i, &glyph)) break;
      record->substitutes.push_back(glyph);
    }
  }
  collectedGlyphs_ += record->covered.size() + record->substitutes.size();
  records_.push_back(std::move(record));
}

void VerticalSubstTable::ReadCoverage(size_t coverage, std::vector<uint32_t>* list) {
  auto room = [&]() { return collectedGlyphs_ + list->size() < kMaxCollectedGlyphs; };
  uint16_t format = 0, count = 0;
  if (!list || !Read16(coverage, &format) || !Read16(coverage + 2, &count)) return;
  if (format == 1) {
    for (size_t i = 0; i < count && room(); ++i) {
      uint16_t glyph = 0;
      if (!Read16(coverage + 4 + 2 * i, &glyph)) break;
      list->push_back(glyph);
    }
  } else if (format == 2) {
    for (size_t i = 0; i < count; ++i) {
      uint16_t start = 0, end = 0;
      if (!Read16(coverage + 4 + 6 * i, &start) || !Read16(coverage + 6 + 6 * i, &end)) break;
      for (uint32_t g = start; g <= end && room(); ++g) list->push_back(g);
      if (!room()) break;
    }
  }
}
