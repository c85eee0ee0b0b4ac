// Fixtures for the archive tests: ZIP files built byte by byte, scratch
// folders, and helpers to run the system's unzip.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "Engine/Kernel/Archive/Header/IQvArchive.h"
#include "Engine/Kernel/TestSupport/ZlibBytes.h"

namespace qv_archive_test {

struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};
using MallocBytes = std::unique_ptr<uint8_t, FreeDeleter>;
using MallocText = std::unique_ptr<char, FreeDeleter>;
using ArchivePtr = std::unique_ptr<IQvArchive>;
using StreamPtr = std::unique_ptr<IQvStream>;

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvarchive-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string full = File(name);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full;
  }

 private:
  std::string path_;
};

// The sample book and every EPUB in the corpus folder, when there is one.
inline std::vector<std::string> SampleAndCorpusBooks() {
  std::vector<std::string> books = {std::string(SORVEL_TESTDATA) + "/zip/sample.epub"};
  std::error_code ec;
  for (const auto& e :
       std::filesystem::directory_iterator(std::string(SORVEL_CORPUS) + "/epub", ec)) {
    if (e.path().extension() == ".epub") books.push_back(e.path().string());
  }
  return books;
}

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Output and exit status of a shell command.
inline bool RunCommand(const std::string& command, std::string* output, int* status = nullptr) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  output->clear();
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output->append(buffer, n);
  const int rc = pclose(pipe);
  if (status != nullptr) *status = rc;
  return true;
}

inline std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

inline bool HaveCommand(const char* name) {
  std::string out;
  int status = 0;
  return RunCommand(std::string("command -v ") + name + " >/dev/null 2>&1", &out, &status) &&
         status == 0;
}

using sorvel_test::Crc32;
using sorvel_test::Put16;
using sorvel_test::Put32;

inline std::string RawDeflate(const std::string& data) {
  return sorvel_test::ZlibDeflate(data, -15, 9);
}

inline void Set32(std::string* bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void Set16(std::string* bytes, size_t at, uint32_t v) {
  (*bytes)[at] = static_cast<char>(v & 0xFF);
  (*bytes)[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

struct TestEntry {
  std::string name;
  std::string data;
  bool deflate = false;
  bool descriptor = false;  // flag bit 3: local header carries zeros
};

struct BuiltZip {
  std::string bytes;
  std::vector<size_t> localOffsets;
  std::vector<size_t> centralOffsets;
  size_t centralStart = 0;
  size_t endRecord = 0;
};

// A ZIP file of `entries` with an end record whose counts are `count` (-1:
// the number of entries, masked to 16 bits) and comment `comment`.
inline BuiltZip BuildZip(const std::vector<TestEntry>& entries, const std::string& comment = "",
                         int64_t count = -1) {
  BuiltZip zip;
  struct Meta {
    uint16_t flags, method;
    uint32_t crc, csize, usize;
  };
  std::vector<Meta> metas;
  for (const TestEntry& e : entries) {
    const std::string stored = e.deflate ? RawDeflate(e.data) : e.data;
    Meta m{static_cast<uint16_t>(e.descriptor ? 8 : 0), static_cast<uint16_t>(e.deflate ? 8 : 0),
           Crc32(e.data), static_cast<uint32_t>(stored.size()),
           static_cast<uint32_t>(e.data.size())};
    metas.push_back(m);
    zip.localOffsets.push_back(zip.bytes.size());
    std::string& b = zip.bytes;
    Put32(&b, 0x04034b50);
    Put16(&b, 20);
    Put16(&b, m.flags);
    Put16(&b, m.method);
    Put32(&b, 0x5A2B0000);  // a DOS time and date
    Put32(&b, e.descriptor ? 0 : m.crc);
    Put32(&b, e.descriptor ? 0 : m.csize);
    Put32(&b, e.descriptor ? 0 : m.usize);
    Put16(&b, static_cast<uint32_t>(e.name.size()));
    Put16(&b, 0);
    b += e.name;
    b += stored;
    if (e.descriptor) {
      Put32(&b, 0x08074b50);
      Put32(&b, m.crc);
      Put32(&b, m.csize);
      Put32(&b, m.usize);
    }
  }
  zip.centralStart = zip.bytes.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const Meta& m = metas[i];
    std::string& b = zip.bytes;
    zip.centralOffsets.push_back(b.size());
    Put32(&b, 0x02014b50);
    Put16(&b, 0x031E);
    Put16(&b, 20);
    Put16(&b, m.flags);
    Put16(&b, m.method);
    Put32(&b, 0x5A2B0000);
    Put32(&b, m.crc);
    Put32(&b, m.csize);
    Put32(&b, m.usize);
    Put16(&b, static_cast<uint32_t>(entries[i].name.size()));
    Put16(&b, 0);
    Put16(&b, 0);
    Put16(&b, 0);
    Put16(&b, 0);
    Put32(&b, 0x81A40000);
    Put32(&b, static_cast<uint32_t>(zip.localOffsets[i]));
    b += entries[i].name;
  }
  const size_t centralSize = zip.bytes.size() - zip.centralStart;
  zip.endRecord = zip.bytes.size();
  const uint32_t n = static_cast<uint32_t>((count < 0 ? entries.size() : count) & 0xFFFF);
  std::string& b = zip.bytes;
  Put32(&b, 0x06054b50);
  Put16(&b, 0);
  Put16(&b, 0);
  Put16(&b, n);
  Put16(&b, n);
  Put32(&b, static_cast<uint32_t>(centralSize));
  Put32(&b, static_cast<uint32_t>(zip.centralStart));
  Put16(&b, static_cast<uint32_t>(comment.size()));
  b += comment;
  return zip;
}

// Opens a ZIP archive over bytes that the caller keeps alive.
inline IQvArchive* OpenZipBytes(const std::string& bytes) {
  return CreateArchiveOnStream(QV_ARCHIVE_ZIP,
                               CreateMemoryStream(bytes.data(), static_cast<int64_t>(bytes.size()),
                                                  static_cast<int64_t>(bytes.size())));
}

// The entry read through OpenEntry, Open(3) and Read until the count is 0
// or Read fails; `ok` is false when a stream step failed early.
inline std::string ReadThroughStream(IQvArchive* archive, int32_t index, bool* ok) {
  *ok = false;
  StreamPtr stream(archive->OpenEntry(index));
  if (stream == nullptr || stream->Open(QV_STATE_READ) != 0) return {};
  std::string out;
  const int64_t size = stream->GetSize();
  std::vector<char> buffer(65536);
  while (static_cast<int64_t>(out.size()) < size) {
    int64_t got = 0;
    if (stream->Read(buffer.data(), static_cast<int64_t>(buffer.size()), &got) != 0) return out;
    if (got == 0) break;
    out.append(buffer.data(), static_cast<size_t>(got));
  }
  *ok = true;
  return out;
}

// The entry through ReadEntry, with its length from GetEntrySize.
inline bool ReadWhole(IQvArchive* archive, int32_t index, std::string* out) {
  MallocBytes data(archive->ReadEntry(index));
  if (data == nullptr) return false;
  const int64_t size = archive->GetEntrySize(index);
  out->assign(reinterpret_cast<const char*>(data.get()), static_cast<size_t>(size));
  return data.get()[size] == 0;
}

inline std::string EntryName(IQvArchive* archive, int32_t index) {
  MallocText name(archive->GetEntryName(index));
  return name == nullptr ? std::string() : std::string(name.get());
}

}  // namespace qv_archive_test
