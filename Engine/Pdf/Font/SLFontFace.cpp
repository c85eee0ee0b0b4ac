// Font programs and engine faces: embedded programs read once per document,
// the standard fonts' substitute programs, and system faces by name.
#include <cstring>
#include <new>
#include <string>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Fonts/GlyphEngine/Header/IQVFontEngine.h"
#include "Engine/Pdf/Font/PdfBase14Programs.h"
#include "Engine/Pdf/Font/SLFontUtil.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Header/SLFont.h"

SLFontFileCache::Entry* SLFontFileCache::Find(int32_t objectNumber) {
  auto it = entries_.find(objectNumber);
  return it == entries_.end() ? nullptr : &it->second;
}

SLFontFileCache::Entry* SLFontFileCache::Insert(int32_t objectNumber,
                                                std::unique_ptr<uint8_t[]> data, uint32_t length) {
  auto [it, inserted] = entries_.try_emplace(objectNumber);
  if (inserted) {
    it->second.data = std::move(data);
    it->second.length = it->second.data != nullptr ? length : 0;
  }
  return &it->second;
}

SLFaceRecord* SLFaceCache::Keep(std::unique_ptr<SLFaceRecord> record) {
  retired_.push_back(std::move(record));
  return retired_.back().get();
}

SLFaceRecord* SLFaceCache::Find(int64_t key) {
  auto it = records_.find(key);
  return it == records_.end() ? nullptr : it->second.get();
}

SLFaceRecord* SLFaceCache::Insert(int64_t key, std::unique_ptr<SLFaceRecord> record) {
  std::unique_ptr<SLFaceRecord>& slot = records_[key];
  if (slot != nullptr) retired_.push_back(std::move(slot));
  slot = std::move(record);
  return slot.get();
}

const uint8_t* GetBase14FontProgram(const char* name, uint32_t* size) {
  if (size != nullptr) *size = 0;
  if (name == nullptr || name[0] == 0) return nullptr;
  // Sorted by name: a bisection.
  int32_t low = 0;
  int32_t high = kPdfBase14ProgramCount - 1;
  while (low <= high) {
    int32_t mid = (low + high) / 2;
    int c = std::strcmp(name, kPdfBase14Programs[mid].name);
    if (c == 0) {
      if (size != nullptr) *size = kPdfBase14Programs[mid].size;
      return kPdfBase14Programs[mid].data;
    }
    if (c < 0) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  return nullptr;
}

std::unique_ptr<uint8_t[]> SLFont::ReadFontFile(uint32_t* length) {
  *length = 0;
  if (embeddedFile == nullptr || embeddedFile->GetType() != OL_REF) return nullptr;
  OLObject* stream = static_cast<OLRef*>(embeddedFile)->Resolve(document_);
  std::string bytes;
  // The decoders stop at their cap; a program never grows past it.
  const uint64_t cap = DecodedLimit();
  if (!slfont::ReadStream(stream, static_cast<size_t>(cap < 0xFFFFFFFFu ? cap : 0xFFFFFFFFu),
                          &bytes) ||
      bytes.empty())
    return nullptr;
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[bytes.size()]);
  if (data == nullptr) return nullptr;
  std::memcpy(data.get(), bytes.data(), bytes.size());
  *length = static_cast<uint32_t>(bytes.size());
  return data;
}

namespace {

int32_t EngineKind(int32_t subtype) {
  switch (subtype) {
    case SL_FONT_TYPE1:
      return 0;
    case SL_FONT_TYPE1C:
      return 3;
    case SL_FONT_TRUETYPE:
      return 1;
    case SL_FONT_CIDTYPE0:
    case SL_FONT_CIDTYPE0C:
    case SL_FONT_CIDTYPE2:
      return 2;
    default:
      return -1;
  }
}

// The font's record: the cached one of the same program, else a new one.
SLFaceRecord* FaceFor(SLFaceCache* cache, int64_t key, const uint8_t* data, uint32_t length,
                      const std::wstring& family) {
  if (cache == nullptr) return nullptr;
  SLFaceRecord* record = cache->Find(key);
  if (record != nullptr && record->programAddress == reinterpret_cast<int64_t>(data) &&
      record->programLength == length)
    return record;
  auto made = std::make_unique<SLFaceRecord>();
  made->programAddress = reinterpret_cast<int64_t>(data);
  made->programLength = length;
  // Without a family the record is the font's alone, kept but not found.
  if (family.empty()) return cache->Keep(std::move(made));
  made->family = family;
  return cache->Insert(key, std::move(made));
}

}  // namespace

bool SLFont::LoadFace(SLFontFileCache* fileCache, SLFaceCache* faceCache, uint32_t charmap) {
  IQVFontEngine* engine = GetFontEngine();
  uint32_t standardSize = 0;
  const uint8_t* standard = GetBase14FontProgram(baseName.c_str(), &standardSize);
  if (embeddedFile != nullptr) {
    const int32_t fileNumber = static_cast<OLRef*>(embeddedFile)->GetRefNum();
    SLFontFileCache::Entry* entry = fileCache != nullptr ? fileCache->Find(fileNumber) : nullptr;
    std::unique_ptr<uint8_t[]> uncached;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (entry == nullptr) {
      uint32_t read = 0;
      std::unique_ptr<uint8_t[]> bytes = ReadFontFile(&read);
      if (fileCache != nullptr) {
        entry = fileCache->Insert(fileNumber, std::move(bytes), read);
      } else {
        uncached = std::move(bytes);
        data = uncached.get();
        length = data != nullptr ? read : 0;
      }
    }
    if (entry != nullptr) {
      data = entry->data.get();
      length = entry->length;
    }
    programData = data;
    programLength = length;
    if (data == nullptr || length == 0) {
      programData = nullptr;
      programLength = 0;
      return false;
    }
    const int32_t kind = EngineKind(subtypeCode);
    bool registered = false;
    if (kind >= 0 && engine != nullptr) {
      registered =
          engine->AddEmbeddedFont(GetWideBaseName(), data, length, kind, fontKey.c_str(), document_,
                                  fileNumber, static_cast<int32_t>(charmap)) != 0;
    }
    if (caching != 0 && uncached == nullptr) {
      faceLength = programLength;
      faceRecord = FaceFor(faceCache, fileNumber, data, length, wideBaseName);
    } else {
      faceRecord = nullptr;
      programData = nullptr;
    }
    if (kind < 0) return false;
    return registered;
  }
  if (standard != nullptr) {
    bool registered = false;
    if (engine != nullptr && standardSize > 0) {
      registered =
          engine->AddEmbeddedFont(GetWideBaseName(), standard, standardSize, 3, baseName.c_str(),
                                  document_, -1, static_cast<int32_t>(kCharmapAdobeStandard)) != 0;
    }
    faceRecord = nullptr;
    programData = nullptr;
    if (registered) {
      substituteFace = 1;
      if (caching != 0) {
        programData = standard;
        programLength = standardSize;
        faceLength = standardSize;
        faceRecord = FaceFor(faceCache, reinterpret_cast<int64_t>(standard), standard, standardSize,
                             wideBaseName);
      }
    }
    return registered;
  }
  if (StripSubsetTag(&baseName)) SetWideBaseName();
  if (engine == nullptr) return false;
  const wchar_t* name = GetWideBaseName() != nullptr ? GetWideBaseName() : GetWideFontKey();
  int32_t styleOut = static_cast<int32_t>(style);
  // The engine takes no writing mode.
  return engine->LoadFamily(name, &styleOut, charset, nullptr, 1) != 0;
}
