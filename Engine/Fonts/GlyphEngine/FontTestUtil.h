// Helpers shared by the glyph engine tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Fonts/GlyphEngine/FontEngine.h"
#include "Engine/Fonts/GlyphEngine/Header/IQVFontEngine.h"
#include "Engine/Fonts/TestSupport/NullPath.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"

namespace fonttest {

inline std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

inline std::string BuildRoot() { return std::string(SORVEL_BINARY_DIR) + "/"; }
inline std::string Fixture(const char* name) {
  return std::string(SORVEL_TESTDATA) + "/pdffont/" + name;
}

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kCjkFonts[] = {"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
                                     "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"};
constexpr const char* kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

inline std::string FirstCjkFont() {
  for (const char* p : kCjkFonts) {
    if (FileExists(p)) return p;
  }
  return std::string();
}

inline QV_FONT_SPEC MakeSpec(const wchar_t* family, double size, int32_t style = 0) {
  QV_FONT_SPEC fontSpec = {};
  fontSpec.family = family;
  fontSpec.programKey = -1;
  fontSpec.charset = 0;
  fontSpec.style = style;
  fontSpec.matrix[0] = 1;
  fontSpec.matrix[3] = 1;
  fontSpec.sizeX = size;
  fontSpec.sizeY = size;
  return fontSpec;
}

inline QV_GLYPH_REQUEST MakeRequest(int32_t unicode, int32_t code = 0, int32_t hint = 0) {
  QV_GLYPH_REQUEST r = {};
  r.code = code;
  r.unicode = unicode;
  r.glyphHint = hint;
  return r;
}

// A registry rooted at the build folder (standard font substitutes) and an
// initialised engine bound to it.
class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_.reset(CreateFontManager());
    manager_->AddFontFolder(Wide(BuildRoot()).c_str(), 1);
    engine_.reset(static_cast<FontEngine*>(CreateFontEngine(manager_.get())));
    engine_->Initialize();
  }
  void TearDown() override {
    engine_.reset();
    manager_.reset();
  }
  // Registers a family for a file and makes it the default of the charset.
  bool SetDefault(const wchar_t* family, const std::string& path, int32_t charset) {
    if (!FileExists(path.c_str())) return false;
    manager_->SetFamilyFile(family, Wide(path).c_str());
    return engine_->SetDefaultFont(family, charset, 0) == 1;
  }
  bool HaveSubstitutes() { return FileExists((BuildRoot() + "Resource/Font/fzhvb.ttf").c_str()); }

  std::unique_ptr<IQVFontManager> manager_;
  std::unique_ptr<FontEngine> engine_;
};

// Records the path calls of an outline walk.
class RecordingPath : public NullPath {
 public:
  struct Call {
    char op;  // 'C' close, 'N' new contour, 'L' line, 'B' cubic
    std::vector<double> v;
  };
  std::vector<Call> calls;

  void Reset() override { calls.clear(); }
  void NewContour() override { calls.push_back({'N', {}}); }
  void Close() override { calls.push_back({'C', {}}); }
  void AddLine(double x0, double y0, double x1, double y1) override {
    calls.push_back({'L', {x0, y0, x1, y1}});
  }
  void AddCubic(double x0, double y0, double c1x, double c1y, double c2x, double c2y, double x1,
                double y1) override {
    calls.push_back({'B', {x0, y0, c1x, c1y, c2x, c2y, x1, y1}});
  }
};

}  // namespace fonttest
