#pragma once
// Image fixtures for the decoding and drawing tests: the files under
// testdata/images/ and memory streams that own their bytes. Header-only.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace sorvel_test {

// The bytes of testdata/images/<name>; empty when it cannot be read.
inline std::vector<uint8_t> ReadImageFixture(const std::string& name) {
  std::ifstream in(std::string(SORVEL_TESTDATA) + "/images/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

// A memory stream over its own copy of the bytes.
struct OwnedStream {
  std::vector<uint8_t> bytes;
  std::unique_ptr<IQvStream> stream;
  IQvStream* get() const { return stream.get(); }
  IQvStream* operator->() const { return stream.get(); }
};

// The stream over bytes, opened in mode unless mode is 0.
inline OwnedStream OpenOwnedStream(std::vector<uint8_t> bytes, int32_t mode = QV_STATE_READ) {
  OwnedStream o{std::move(bytes), nullptr};
  o.stream.reset(CreateMemoryStream(o.bytes.data(), static_cast<int64_t>(o.bytes.size()),
                                    static_cast<int64_t>(o.bytes.size())));
  if (o.stream && mode != 0) {
    EXPECT_EQ(o.stream->Open(mode), QV_STREAM_OK);
  }
  return o;
}

}  // namespace sorvel_test
