// Reads an arbitrary extension file and revision patches, then moves
// offsets along random revision chains. Input: the extension text, a NUL,
// patch texts separated by NULs, a NUL, then bytes that drive the updates.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Epub/Package/Header/QVEExtensionFile.h"

namespace {

std::vector<std::string> Split(const std::string& input, size_t parts) {
  std::vector<std::string> out;
  size_t at = 0;
  while (out.size() + 1 < parts) {
    const size_t nul = input.find('\0', at);
    if (nul == std::string::npos) break;
    out.push_back(input.substr(at, nul - at));
    at = nul + 1;
  }
  out.push_back(input.substr(at));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = Split(std::string(reinterpret_cast<const char*>(data), size), 5);
  const std::string& extension = parts[0];
  const std::vector<std::string> patches(parts.begin() + 1, parts.end() - (parts.size() > 1 ? 1 : 0));
  const std::string driver = parts.size() > 1 ? parts.back() : std::string();

  QVEExtensionFile ext([&](const UnicodeString& path, uint8_t** out, int64_t* length) -> int32_t {
    UnicodeString copy(path);
    const char* name = copy.GetUtf8();
    const std::string* text = nullptr;
    if (name && std::strcmp(name, QVEExtensionFile::kPath) == 0) {
      text = &extension;
    } else if (!patches.empty()) {
      text = &patches[std::strlen(name ? name : "") % patches.size()];
    }
    if (!text) return 1;
    *out = static_cast<uint8_t*>(std::calloc(text->size() + 1, 1));
    std::memcpy(*out, text->data(), text->size());
    *length = static_cast<int64_t>(text->size());
    return 0;
  });
  if (ext.Read() != 0) return 0;

  std::vector<UnicodeString> revisions = {UnicodeString(L"")};
  for (const QVEPatchEntry& e : ext.GetPatchEntries()) {
    revisions.push_back(e.srcRevision);
    revisions.push_back(e.destRevision);
  }
  const wchar_t* chapters[] = {L"C", L"c1", L"a", L""};
  for (size_t at = 0; at + 6 <= driver.size(); at += 6) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(driver[at + i]); };
    if (byte(0) == 0xFF) {
      ext.ReleasePatches();
      continue;
    }
    const UnicodeString& src = revisions[byte(0) % revisions.size()];
    const UnicodeString& dest = revisions[byte(1) % revisions.size()];
    const int64_t offset = static_cast<int64_t>(byte(3) | byte(4) << 8 | byte(5) << 16) - 1000;
    int64_t moved = 0;
    bool deleted = false;
    const int32_t rc = ext.UpdateOffset(src.GetBuffer(), dest.GetBuffer(), chapters[byte(2) % 4], offset,
                                        &moved, &deleted);
    if (rc == 0 && moved < 0) __builtin_trap();
  }
  return 0;
}
