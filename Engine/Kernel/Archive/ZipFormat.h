// ZIP records as the two ZIP archives read and write them (PKWARE APPNOTE
// 4.3.7, 4.3.12, 4.3.16; no ZIP64: sizes and offsets are 32-bit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"

inline constexpr uint32_t kZipLocalSignature = 0x04034b50;       // "PK\3\4"
inline constexpr uint32_t kZipCentralSignature = 0x02014b50;     // "PK\1\2"
inline constexpr uint32_t kZipEndSignature = 0x06054b50;         // "PK\5\6"
inline constexpr uint32_t kZipDescriptorSignature = 0x08074b50;  // "PK\7\8"
inline constexpr size_t kZipLocalHeaderSize = 30;
inline constexpr size_t kZipCentralHeaderSize = 46;
inline constexpr size_t kZipEndRecordSize = 22;
inline constexpr size_t kZipDescriptorSize = 16;  // signature, CRC-32, two sizes
// The end record plus the longest comment its 16-bit length can announce.
inline constexpr int64_t kZipMaxTail = kZipEndRecordSize + 65535;
// General-purpose flag bit 3: CRC and sizes follow the data.
inline constexpr uint16_t kZipFlagDataDescriptor = 0x0008;
inline constexpr uint16_t kZipMethodStored = 0;
// Offsets and sizes are 32-bit without ZIP64 records.
inline constexpr int64_t kZipMaxOffset = 0xFFFFFFFFll;
// No deflate stream inflates beyond about 1032:1 (a 258-byte match coded in
// two bits); a header that claims more is lying about the size.
inline constexpr uint64_t kZipMaxInflateRatio = 1032;
// The chunked entry stream counts positions in signed 32-bit integers.
inline constexpr uint64_t kZipMaxInflatedSize = 0x7FFFFFFF;

// One header in memory. A local header leaves the central-only fields 0.
struct ZipEntryInfo {
  uint16_t versionMadeBy = 0;  // central only
  uint16_t versionNeeded = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t dosTimeDate = 0;  // time in the low half, date in the high half
  uint32_t crc32 = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  std::vector<uint8_t> name;
  std::vector<uint8_t> extra;
  std::vector<uint8_t> comment;  // central only
  uint16_t diskNumberStart = 0;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  uint32_t localHeaderOffset = 0;
  // Borrowed from the caller of SetEntryData until SaveAs is done.
  const uint8_t* replacement = nullptr;
  uint32_t replacementLength = 0;
  uint32_t newLocalHeaderOffset = 0;  // in the file SaveAs writes
};

inline uint16_t ZipGet16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ZipGet32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void ZipPut16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void ZipPut32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Variable-part lengths announced by a fixed header.
struct ZipVarLengths {
  uint16_t name = 0;
  uint16_t extra = 0;
  uint16_t comment = 0;
};

// Fill `e` from the 30 fixed bytes of a local header; false on a wrong
// signature.
bool ZipParseLocalFixed(const uint8_t* p, ZipEntryInfo* e, ZipVarLengths* lengths);
// Fill `e` from the 46 fixed bytes of a central header; false on a wrong
// signature.
bool ZipParseCentralFixed(const uint8_t* p, ZipEntryInfo* e, ZipVarLengths* lengths);
void ZipBuildLocalFixed(const ZipEntryInfo& e, uint8_t* out);
void ZipBuildCentralFixed(const ZipEntryInfo& e, uint8_t* out);

// Index-valid entries: a file unless it is empty and its name ends in '/'.
bool ZipIsFileEntry(const ZipEntryInfo& e);

// The stream that decodes an entry's stored bytes: the window itself for a
// stored entry, a raw-deflate entry stream over it for any other method.
// Takes the window over in every case; null when the header's sizes cannot
// be true (a stored entry whose two sizes differ, an inflated size beyond
// what deflate can produce from the stored bytes) or the decoder fails.
IQvStream* ZipDecodeEntry(const ZipEntryInfo& e, IQvStream* window);

// ReadEntry of both ZIP archives: the entry stream read whole, its length
// checked against the entry size; null on any failure. Destroys the stream.
uint8_t* ZipReadWhole(IQvStream* stream, uint32_t expectedSize);
