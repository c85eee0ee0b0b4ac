// Helpers of the font-table tests: a resource directory of the test's own
// and the process-wide cache made and freed around a test.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/FontEncodingCache.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"

namespace fonttest {

inline void SetResourceRoot(const std::string& dir) {
  UnicodeString text;
  text.SetUtf8(dir.c_str());
  SetPdfResourceDir(text);
}

// A fresh resource root under the temp directory with Resource/CMap/ and
// Resource/CIDToUnicode/; removed at the end.
class TempResources {
 public:
  explicit TempResources(const char* tag) {
    root_ = std::filesystem::temp_directory_path() /
            (std::string("sorvel_") + tag + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "Resource" / "CMap");
    std::filesystem::create_directories(root_ / "Resource" / "CIDToUnicode");
    SetResourceRoot(root_.string());
  }
  ~TempResources() {
    QVP_ReleaseEncodingCaches(PdfEncodingMutex());
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  void Write(const std::string& relative, const std::string& text) const {
    std::ofstream(root_ / relative, std::ios::binary) << text;
  }
  void CMap(const std::string& name, const std::string& text) const {
    Write("Resource/CMap/" + name, text);
  }
  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// The build's shipped resources as root; the cache freed afterwards.
class ShippedResources {
 public:
  ShippedResources() { SetResourceRoot(SORVEL_BINARY_DIR); }
  ~ShippedResources() { QVP_ReleaseEncodingCaches(PdfEncodingMutex()); }
  static bool Present() {
    return std::filesystem::is_directory(std::string(SORVEL_BINARY_DIR) + "/Resource/CMap");
  }
};

}  // namespace fonttest
