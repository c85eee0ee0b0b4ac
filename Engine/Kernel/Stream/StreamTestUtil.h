// Scratch files for the stream tests: each fixture gets its own folder.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace qv_stream_test {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvstream-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr) {
      path_ = buffer.data();
    }
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) {
      std::filesystem::remove_all(path_, ignored);
    }
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }

  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string full = path_ + "/" + name;
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full;
  }

 private:
  std::string path_;
};

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using StreamPtr = std::unique_ptr<IQvStream>;

// One row of an error-code table: a fresh stream, one call on it and the
// code that call must return.
struct ErrorCase {
  const char* what;
  std::function<IQvStream*()> make;
  std::function<int32_t(IQvStream*)> op;
  int32_t expected;
};

struct FreeDeleter {
  void operator()(uint8_t* p) const { free(p); }
};
using MallocBuffer = std::unique_ptr<uint8_t, FreeDeleter>;

}  // namespace qv_stream_test
