// The MATH table of an OpenType math face: the constants by which display
// operators are sized. Font files are outside input: every offset is
// checked against the bytes read, and the file and table are capped.
#include <cstring>
#include <map>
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
// Laid-out glyphs name their face by its path's characters: every face
// once chosen stays, so no such name is left pointing at nothing.
std::vector<std::shared_ptr<const FormulaMathFace>>& KeptFaces() {
  static auto* const kept = new std::vector<std::shared_ptr<const FormulaMathFace>>;  // immortal
  return *kept;
}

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

// The glyph of a code point by a cmap subtable of format 4 or 12; 0 when
// it has none.
uint32_t GlyphOf(const uint8_t* table, size_t length, uint32_t code) {
  if (length < 4) return 0;
  const size_t count = U16(table + 2);
  if (4 + count * 8 > length) return 0;
  // Windows Unicode: the full repertoire (12) before the basic plane (4).
  for (const int wanted : {12, 4}) {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* r = table + 4 + i * 8;
      const uint16_t platform = U16(r), encoding = U16(r + 2);
      const size_t offset = U32(r + 4);
      if (platform != 3 || (encoding != 1 && encoding != 10) || offset + 8 > length) continue;
      const uint8_t* sub = table + offset;
      const size_t room = length - offset;
      if (U16(sub) != wanted) continue;
      if (wanted == 12) {
        if (room < 16) continue;
        const size_t groups = U32(sub + 12);
        if (groups > (room - 16) / 12) continue;
        for (size_t g = 0; g < groups; ++g) {
          const uint8_t* e = sub + 16 + g * 12;
          const uint32_t first = U32(e), last = U32(e + 4);
          if (code >= first && code <= last) return U32(e + 8) + (code - first);
        }
        return 0;
      }
      if (code > 0xFFFF || room < 14) continue;
      const size_t segments = U16(sub + 6) / 2;
      if (14 + segments * 8 + 2 > room) continue;
      const uint8_t* ends = sub + 14;
      const uint8_t* starts = ends + segments * 2 + 2;
      const uint8_t* deltas = starts + segments * 2;
      const uint8_t* ranges = deltas + segments * 2;
      for (size_t k = 0; k < segments; ++k) {
        if (code > U16(ends + k * 2)) continue;
        const uint16_t start = U16(starts + k * 2);
        if (code < start) return 0;
        const uint16_t delta = U16(deltas + k * 2), range = U16(ranges + k * 2);
        if (range == 0) return static_cast<uint16_t>(code + delta);
        const size_t at = static_cast<size_t>(ranges + k * 2 - sub) + range + (code - start) * 2;
        if (at + 2 > room) return 0;
        const uint16_t glyph = U16(sub + at);
        return glyph == 0 ? 0 : static_cast<uint16_t>(glyph + delta);
      }
      return 0;
    }
  }
  return 0;
}

// The index of a glyph in a coverage table, or -1.
long CoverageIndex(const uint8_t* math, size_t length, size_t offset, uint32_t glyph) {
  if (offset == 0 || offset + 4 > length) return -1;
  const uint8_t* c = math + offset;
  const size_t n = U16(c + 2);
  if (U16(c) == 1) {
    if (offset + 4 + n * 2 > length) return -1;
    for (size_t i = 0; i < n; ++i)
      if (U16(c + 4 + i * 2) == glyph) return static_cast<long>(i);
  } else if (U16(c) == 2) {
    if (offset + 4 + n * 6 > length) return -1;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* r = c + 4 + i * 6;
      if (glyph >= U16(r) && glyph <= U16(r + 2)) return static_cast<long>(U16(r + 4) + glyph - U16(r));
    }
  }
  return -1;
}

// Code points whose vertical variants the layout asks for.
constexpr uint32_t kBigOperators[] = {0x2211, 0x220F, 0x2210, 0x222B, 0x222C, 0x222D,
                                      0x222E, 0x222F, 0x2230, 0x22C0, 0x22C1, 0x22C2,
                                      0x22C3, 0x2A00, 0x2A01, 0x2A02, 0x2A04, 0x2A06};

}  // namespace

double FormulaMathFace::DisplayHeight(uint32_t code) const {
  const auto it = verticalVariants.find(code);
  if (it != verticalVariants.end()) {
    for (double h : it->second)
      if (h >= displayOperatorMinHeight) return h;
    if (!it->second.empty()) return it->second.back();
  }
  return displayOperatorMinHeight;
}

void ReadFormulaMathVariants(const uint8_t* cmap, size_t cmapLength, const uint8_t* math,
                             size_t mathLength, double upem, FormulaMathFace* out) {
  if (cmap == nullptr || math == nullptr || out == nullptr || mathLength < 10 || !(upem > 0)) return;
  const size_t variants = U16(math + 8);
  if (variants == 0 || variants + 10 > mathLength) return;
  const uint8_t* v = math + variants;
  const size_t coverage = variants + U16(v + 2);
  const size_t count = U16(v + 6);
  if (variants + 10 + count * 2 > mathLength) return;
  for (uint32_t code : kBigOperators) {
    const uint32_t glyph = GlyphOf(cmap, cmapLength, code);
    if (glyph == 0) continue;
    const long index = CoverageIndex(math, mathLength, U16(v + 2) ? coverage : 0, glyph);
    if (index < 0 || static_cast<size_t>(index) >= count) continue;
    const size_t construction = variants + U16(v + 10 + index * 2);
    if (construction + 4 > mathLength) continue;
    const size_t n = U16(math + construction + 2);
    if (construction + 4 + n * 4 > mathLength) continue;
    std::vector<double> heights;
    for (size_t i = 0; i < n; ++i) heights.push_back(U16(math + construction + 4 + i * 4 + 2) / upem);
    out->verticalVariants[code] = std::move(heights);
  }
}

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
  std::vector<uint8_t> head, math, cmap;
  for (size_t i = 0; i < tables; ++i) {
    const uint8_t* r = directory.data() + i * 16;
    const uint32_t name = U32(r), offset = U32(r + 8), length = U32(r + 12);
    if (length > kMaxMathTableBytes) continue;
    if (name == 0x68656164u && !readAt(offset, length, &head)) return false;  // "head"
    if (name == 0x4D415448u && !readAt(offset, length, &math)) return false;  // "MATH"
    if (name == 0x636D6170u && !readAt(offset, length, &cmap)) return false;  // "cmap"
  }
  if (!ReadFormulaMathTables(head.data(), head.size(), math.data(), math.size(), out)) return false;
  ReadFormulaMathVariants(cmap.data(), cmap.size(), math.data(), math.size(), U16(head.data() + 18),
                          out);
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
  if (face) KeptFaces().push_back(face);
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
        KeptFaces().push_back(face);
        g_face = std::move(face);
        break;
      }
    }
  }
  return g_face;
}
