// The MATH table of an OpenType math face: the constants by which display
// operators are sized. Font files are outside input: every offset is
// checked against the bytes read, and the file and table are capped.
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/LayoutForge/Formula/Header/Formula.h"

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Debian's TeX Gyre math faces (fonts-texgyre-math), the sans one first to
// go with the default body faces.
const wchar_t* const kDefaultFaces[] = {
    L"/usr/share/texmf/fonts/opentype/public/tex-gyre-math/texgyredejavu-math.otf",
    L"/usr/share/texmf/fonts/opentype/public/tex-gyre-math/texgyretermes-math.otf",
    L"/usr/share/texmf/fonts/opentype/public/tex-gyre-math/texgyrepagella-math.otf",
};

std::mutex g_faceLock;
std::shared_ptr<const FormulaMathFace> g_face;
bool g_faceChosen = false;

std::string Narrow(const std::wstring& w) {
  std::string out;
  for (wchar_t c : w) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

bool ReadFormulaMathTables(const uint8_t* head, size_t headLength, const uint8_t* math,
                           size_t mathLength, FormulaMathFace* out) {
  if (head == nullptr || math == nullptr || out == nullptr) return false;
  // head: unitsPerEm at 18; MATH: version, then the constants' offset.
  if (headLength < 20 || mathLength < 10) return false;
  const double upem = U16(head + 18);
  if (upem < 16 || upem > 16384) return false;
  if (U16(math) != 1) return false;
  const size_t constants = U16(math + 4);
  // Up to axisHeight: two percentages, two heights, two value records.
  if (constants == 0 || constants + 16 > mathLength) return false;
  const uint8_t* c = math + constants;
  out->delimitedSubFormulaMinHeight = U16(c + 4) / upem;
  out->displayOperatorMinHeight = U16(c + 6) / upem;
  out->axisHeight = S16(c + 12) / upem;
  return out->displayOperatorMinHeight > 0;
}

bool ReadFormulaMathFace(const std::wstring& path, FormulaMathFace* out) {
  if (out == nullptr || path.empty()) return false;
  std::ifstream file(Narrow(path), std::ios::binary);
  if (!file) return false;
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size < 12 || size > static_cast<std::streamoff>(kMaxMathFaceBytes)) return false;
  auto readAt = [&](uint64_t offset, size_t length, std::vector<uint8_t>* bytes) {
    if (offset + length > static_cast<uint64_t>(size)) return false;
    bytes->resize(length);
    file.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(file.read(reinterpret_cast<char*>(bytes->data()),
                                       static_cast<std::streamsize>(length)));
  };
  std::vector<uint8_t> header;
  if (!readAt(0, 12, &header)) return false;
  const uint32_t tag = U32(header.data());
  if (tag != 0x4F54544Fu && tag != 0x00010000u) return false;  // "OTTO" or TrueType
  const size_t tables = U16(header.data() + 4);
  if (tables == 0 || tables > 512) return false;
  std::vector<uint8_t> directory;
  if (!readAt(12, tables * 16, &directory)) return false;
  std::vector<uint8_t> head, math;
  for (size_t i = 0; i < tables; ++i) {
    const uint8_t* r = directory.data() + i * 16;
    const uint32_t name = U32(r), offset = U32(r + 8), length = U32(r + 12);
    if (length > kMaxMathTableBytes) continue;
    if (name == 0x68656164u && !readAt(offset, length, &head)) return false;  // "head"
    if (name == 0x4D415448u && !readAt(offset, length, &math)) return false;  // "MATH"
  }
  if (!ReadFormulaMathTables(head.data(), head.size(), math.data(), math.size(), out)) return false;
  out->path = path;
  return true;
}

void LG_SetFormulaMathFace(const wchar_t* path) {
  std::shared_ptr<FormulaMathFace> face;
  if (path != nullptr && *path) {
    face = std::make_shared<FormulaMathFace>();
    if (!ReadFormulaMathFace(path, face.get())) face.reset();
  }
  std::lock_guard<std::mutex> hold(g_faceLock);
  g_face = std::move(face);
  g_faceChosen = true;
}

std::shared_ptr<const FormulaMathFace> LG_FormulaMathFace() {
  std::lock_guard<std::mutex> hold(g_faceLock);
  if (!g_faceChosen) {
    g_faceChosen = true;
    for (const wchar_t* candidate : kDefaultFaces) {
      auto face = std::make_shared<FormulaMathFace>();
      if (ReadFormulaMathFace(candidate, face.get())) {
        g_face = std::move(face);
        break;
      }
    }
  }
  return g_face;
}
