#include "Engine/Kernel/Archive/ZipFormat.h"

#include <cstdlib>
#include <cstring>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Codecs/Factory/Header/Codec.h"

bool ZipParseLocalFixed(const uint8_t* p, ZipEntryInfo* e, ZipVarLengths* lengths) {
  if (ZipGet32(p) != kZipLocalSignature) return false;
  e->versionMadeBy = 0;
  e->versionNeeded = ZipGet16(p + 4);
  e->flags = ZipGet16(p + 6);
  e->method = ZipGet16(p + 8);
  e->dosTimeDate = ZipGet32(p + 10);
  e->crc32 = ZipGet32(p + 14);
  e->compressedSize = ZipGet32(p + 18);
  e->uncompressedSize = ZipGet32(p + 22);
  lengths->name = ZipGet16(p + 26);
  lengths->extra = ZipGet16(p + 28);
  lengths->comment = 0;
  e->diskNumberStart = 0;
  e->internalAttributes = 0;
  e->externalAttributes = 0;
  e->localHeaderOffset = 0;
  return true;
}

bool ZipParseCentralFixed(const uint8_t* p, ZipEntryInfo* e, ZipVarLengths* lengths) {
  if (ZipGet32(p) != kZipCentralSignature) return false;
  e->versionMadeBy = ZipGet16(p + 4);
  e->versionNeeded = ZipGet16(p + 6);
  e->flags = ZipGet16(p + 8);
  e->method = ZipGet16(p + 10);
  e->dosTimeDate = ZipGet32(p + 12);
  e->crc32 = ZipGet32(p + 16);
  e->compressedSize = ZipGet32(p + 20);
  e->uncompressedSize = ZipGet32(p + 24);
  lengths->name = ZipGet16(p + 28);
  lengths->extra = ZipGet16(p + 30);
  lengths->comment = ZipGet16(p + 32);
  e->diskNumberStart = ZipGet16(p + 34);
  e->internalAttributes = ZipGet16(p + 36);
  e->externalAttributes = ZipGet32(p + 38);
  e->localHeaderOffset = ZipGet32(p + 42);
  return true;
}

void ZipBuildLocalFixed(const ZipEntryInfo& e, uint8_t* out) {
  ZipPut32(out, kZipLocalSignature);
  ZipPut16(out + 4, e.versionNeeded);
  ZipPut16(out + 6, e.flags);
  ZipPut16(out + 8, e.method);
  ZipPut32(out + 10, e.dosTimeDate);
  ZipPut32(out + 14, e.crc32);
  ZipPut32(out + 18, e.compressedSize);
  ZipPut32(out + 22, e.uncompressedSize);
  ZipPut16(out + 26, static_cast<uint16_t>(e.name.size()));
  ZipPut16(out + 28, static_cast<uint16_t>(e.extra.size()));
}

void ZipBuildCentralFixed(const ZipEntryInfo& e, uint8_t* out) {
  ZipPut32(out, kZipCentralSignature);
  ZipPut16(out + 4, e.versionMadeBy);
  ZipPut16(out + 6, e.versionNeeded);
  ZipPut16(out + 8, e.flags);
  ZipPut16(out + 10, e.method);
  ZipPut32(out + 12, e.dosTimeDate);
  ZipPut32(out + 16, e.crc32);
  ZipPut32(out + 20, e.compressedSize);
  ZipPut32(out + 24, e.uncompressedSize);
  ZipPut16(out + 28, static_cast<uint16_t>(e.name.size()));
  ZipPut16(out + 30, static_cast<uint16_t>(e.extra.size()));
  ZipPut16(out + 32, static_cast<uint16_t>(e.comment.size()));
  ZipPut16(out + 34, e.diskNumberStart);
  ZipPut16(out + 36, e.internalAttributes);
  ZipPut32(out + 38, e.externalAttributes);
  ZipPut32(out + 42, e.localHeaderOffset);
}

bool ZipIsFileEntry(const ZipEntryInfo& e) {
  return e.uncompressedSize != 0 || e.name.empty() || e.name.back() != '/';
}

IQvStream* ZipDecodeEntry(const ZipEntryInfo& e, IQvStream* window) {
  if (window == nullptr) return nullptr;
  if (e.method == kZipMethodStored) {
    if (e.compressedSize != e.uncompressedSize) {
      delete window;
      return nullptr;
    }
    return window;
  }
  const uint64_t inflated = e.uncompressedSize;
  // One ratio's worth of slack covers streams too short to reach the ratio.
  if (inflated > kZipMaxInflatedSize ||
      inflated > (static_cast<uint64_t>(e.compressedSize) + 1) * kZipMaxInflateRatio) {
    delete window;
    return nullptr;
  }
  CodecParams params;
  std::memset(&params, 0, sizeof(params));
  // The factory destroys the window when it cannot make the stream.
  return CreateDecodeStream(CODEC_ZIP_CHUNKED, window, &params, e.uncompressedSize);
}

uint8_t* ZipReadWhole(IQvStream* stream, uint32_t expectedSize) {
  if (stream == nullptr) return nullptr;
  uint8_t* data = nullptr;
  int64_t length = 0;
  const int32_t rc = stream->ReadAll(&data, &length);
  delete stream;
  if (rc != 0 || length != static_cast<int64_t>(expectedSize)) {
    std::free(data);
    return nullptr;
  }
  if (data == nullptr) {
    // An empty entry still answers a terminated buffer.
    data = static_cast<uint8_t*>(std::calloc(1, 1));
  }
  return data;
}
