// Fixtures for the package tests: books written as unpacked folders or as
// stored ZIP files from a list of entries, and compressed chapter files.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Kernel/TestSupport/ZlibBytes.h"

namespace qve_package_test {

class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/qvepackage-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

using Entries = std::vector<std::pair<std::string, std::string>>;

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline void WriteFolder(const std::string& dir, const Entries& entries) {
  for (const auto& [name, bytes] : entries) WriteFile(dir + "/" + name, bytes);
}

using sorvel_test::Put16;
using sorvel_test::Put32;

// A ZIP file of stored entries, in the order given.
inline std::string MakeZip(const Entries& entries) {
  std::string out, central;
  for (const auto& [name, bytes] : entries) {
    const uint32_t crc = sorvel_test::Crc32(bytes);
    const uint32_t offset = static_cast<uint32_t>(out.size());
    Put32(&out, 0x04034b50);
    Put16(&out, 20);
    Put16(&out, 0x0800);  // UTF-8 names
    Put16(&out, 0);
    Put32(&out, 0);
    Put32(&out, crc);
    Put32(&out, static_cast<uint32_t>(bytes.size()));
    Put32(&out, static_cast<uint32_t>(bytes.size()));
    Put16(&out, static_cast<uint32_t>(name.size()));
    Put16(&out, 0);
    out += name;
    out += bytes;
    Put32(&central, 0x02014b50);
    Put16(&central, 20);
    Put16(&central, 20);
    Put16(&central, 0x0800);
    Put16(&central, 0);
    Put32(&central, 0);
    Put32(&central, crc);
    Put32(&central, static_cast<uint32_t>(bytes.size()));
    Put32(&central, static_cast<uint32_t>(bytes.size()));
    Put16(&central, static_cast<uint32_t>(name.size()));
    Put16(&central, 0);
    Put16(&central, 0);
    Put16(&central, 0);
    Put16(&central, 0);
    Put32(&central, 0);
    Put32(&central, offset);
    central += name;
  }
  const uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  Put32(&out, 0x06054b50);
  Put16(&out, 0);
  Put16(&out, 0);
  Put16(&out, static_cast<uint32_t>(entries.size()));
  Put16(&out, static_cast<uint32_t>(entries.size()));
  Put32(&out, static_cast<uint32_t>(central.size()));
  Put32(&out, centralOffset);
  Put16(&out, 0);
  return out;
}

inline std::string RawDeflate(const std::string& bytes) {
  return sorvel_test::ZlibDeflate(bytes, -15, 9);
}

// A compressed chapter file: "QVZA", the claimed length, 8 reserved bytes
// and the raw deflate of the content.
inline std::string MakeQvza(const std::string& content, uint32_t claimed, bool magic = true) {
  std::string out = magic ? "QVZA" : "QVZB";
  Put32(&out, claimed);
  out += std::string(8, '\0');
  out += RawDeflate(content);
  return out;
}

inline std::string Container(const std::string& opfPath) {
  return "<?xml version=\"1.0\"?><container version=\"1.0\" "
         "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
         "<rootfile full-path=\"" + opfPath + "\" media-type=\"application/oebps-package+xml\"/>"
         "</rootfiles></container>";
}

}  // namespace qve_package_test
