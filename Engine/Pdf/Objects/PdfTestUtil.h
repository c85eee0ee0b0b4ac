// Test doubles of the PDF objects' seams: a parser that hands out objects
// from a table, a security handler with fixed keys, and byte sources over
// test-owned bytes.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Header/IQVPDrmDecrypt.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFLexer.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFObjectReader.h"
#include "Engine/Pdf/Header/PDFParser.h"

namespace pdftest {

// Objects by (number, generation), owned by the parser.
class FakeParser : public PDFParser {
 public:
  FakeParser() = default;
  ~FakeParser() override {
    for (auto& entry : objects_) SafeReleaseObject(entry.second);
  }
  OLObject* GetObject(int32_t number, int32_t generation) override {
    ++lookups_;
    auto it = objects_.find({number, generation});
    return it == objects_.end() ? nullptr : it->second;
  }
  void Put(int32_t number, int32_t generation, OLObject* object) {
    auto& slot = objects_[{number, generation}];
    SafeReleaseObject(slot);
    slot = object;
  }
  int32_t Lookups() const { return lookups_; }

 private:
  std::map<std::pair<int32_t, int32_t>, OLObject*> objects_;
  int32_t lookups_ = 0;
};

// Answers the same key for every object and records what was asked.
class FakeDecrypt : public IQVPDrmDecrypt {
 public:
  explicit FakeDecrypt(std::vector<uint8_t> key) : key_(std::move(key)) {}
  int32_t Reset() override { return 0; }
  int32_t SetOwnerPassword(const uint8_t*, int32_t) override { return 0; }
  int32_t SetUserPassword(const uint8_t*, int32_t) override { return 0; }
  int32_t AuthenticateOwner() override { return 0; }
  int32_t AuthenticateUser() override { return 0; }
  int32_t GetObjectKey(int32_t cipher, int32_t number, int32_t generation, uint8_t* key,
                       int32_t* keyLength) override {
    lastCipher = cipher;
    lastNumber = number;
    lastGeneration = generation;
    if (fail || key == nullptr || keyLength == nullptr) return 5;
    std::memcpy(key, key_.data(), key_.size());
    *keyLength = static_cast<int32_t>(key_.size());
    return 0;
  }
  int32_t lastCipher = -1, lastNumber = -1, lastGeneration = -1;
  bool fail = false;

 private:
  std::vector<uint8_t> key_;
};

// A byte source over a copy of `bytes`; the copy lives as long as the
// holder, so the source must not outlive it.
struct Bytes {
  explicit Bytes(std::string text) : data(std::move(text)) {}
  // A new byte source (owned by the caller) over the bytes.
  CommonStream* Source(OLObject* attached = nullptr, bool owns = false) {
    IQvStream* memory = CreateMemoryStream(data.data(), static_cast<int64_t>(data.size()),
                                           static_cast<int64_t>(data.size()));
    return new CommonStream(memory, attached, owns, 0);
  }
  std::string data;
};

// A lexer that owns a byte source over the bytes.
inline PDFLexer* MakeLexer(Bytes& bytes, PDFNameTable* names) {
  return new PDFLexer(bytes.Source(), names, true);
}

// A stream object holding `text` as its decoded data.
inline OLStream* MemoryStreamObject(Bytes& bytes) {
  return new OLStream(nullptr, 0, -1, -1, bytes.Source(new OLDict, true));
}

}  // namespace pdftest
