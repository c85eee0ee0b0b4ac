#include "Engine/LayoutForge/FontEngines/Header/InnerFontEngineDecorator.h"

#include <cmath>
#include <limits>

#include "Engine/LayoutForge/Vertical/Header/VerticalSubst.h"

namespace {

// A font's ascent and descent together may not exceed this many font sizes
// in horizontal lines.
constexpr double kMaxLineExtent = 1.16;
// Advances closer than this to 0 mean the font has no glyph.
constexpr double kNoAdvance = 0.0001;

}  // namespace

CInnerFontEngineDecorator::~CInnerFontEngineDecorator() {
  if (ownsInner_) delete inner_;
}

void CInnerFontEngineDecorator::SetEngine(ILigareFontEngine* engine) {
  if (engine == inner_) return;
  if (ownsInner_) delete inner_;
  ownsInner_ = false;
  inner_ = engine;
}


bool CInnerFontEngineDecorator::IsUpright(uint32_t code) {
  if (code != uprightCode_) {
    uprightCode_ = code;
    uprightAnswer_ = IsUprightInVerticalText(code);
  }
  return uprightAnswer_;
}

void CInnerFontEngineDecorator::SetUprightCache(uint32_t code, bool upright) {
  uprightCode_ = code;
  uprightAnswer_ = upright;
}

double CInnerFontEngineDecorator::GetInnerAscentValue() { return inner_ ? inner_->GetAscent() : 0; }

double CInnerFontEngineDecorator::GetInnerDescentValue() {
  return inner_ ? inner_->GetDescent() : 0;
}

int32_t CInnerFontEngineDecorator::GetInnerAdvance(uint32_t code) {
  return ToFixed(inner_ ? inner_->GetCharWidth(code) : 0);
}

int32_t CInnerFontEngineDecorator::Start() {
  if (!inner_) {
    inner_ = LG_CreateFontEngineLite(LG_FONT_MODE_PIXEL, 0);
    if (!inner_) return 0;
    ownsInner_ = true;
  }
  return inner_->Start();
}

void CInnerFontEngineDecorator::Stop() {
  if (!ownsInner_) return;
  delete inner_;
  inner_ = nullptr;
  ownsInner_ = false;
}

int32_t CInnerFontEngineDecorator::SelectFontFamily(const wchar_t* family, int32_t slant,
                                                    int32_t weight, double size) {
  fontSize_ = size;
  return inner_ ? inner_->SelectFontFamily(family, slant, weight, size) : 0;
}

int32_t CInnerFontEngineDecorator::SelectFont(const wchar_t* path, int32_t slant, int32_t weight,
                                              double size) {
  fontSize_ = size;
  return inner_ ? inner_->SelectFont(path, slant, weight, size) : 0;
}

int32_t CInnerFontEngineDecorator::SelectFontData(const LG_FONT_DATA* data, int32_t slant,
                                                  int32_t weight, double size) {
  fontSize_ = size;
  return inner_ ? inner_->SelectFontData(data, slant, weight, size) : 0;
}

int32_t CInnerFontEngineDecorator::ReservedOptionA(int32_t value) {
  return inner_ ? inner_->ReservedOptionA(value) : 0;
}

int32_t CInnerFontEngineDecorator::ReservedOptionB(int32_t value) {
  return inner_ ? inner_->ReservedOptionB(value) : 0;
}

int32_t CInnerFontEngineDecorator::SetScriptHint(int32_t hint) {
  return inner_ ? inner_->SetScriptHint(hint) : 0;
}

int32_t CInnerFontEngineDecorator::SetFontSize(double size) {
  fontSize_ = size;
  return inner_ ? inner_->SetFontSize(size) : 0;
}

int32_t CInnerFontEngineDecorator::ReservedOptionC(int32_t value) {
  return inner_ ? inner_->ReservedOptionC(value) : 0;
}

int32_t CInnerFontEngineDecorator::ReservedOptionD(int32_t value) {
  return inner_ ? inner_->ReservedOptionD(value) : 0;
}

double CInnerFontEngineDecorator::HalfVerticalBox(uint32_t code) {
  if (!inner_) return 0;
  int32_t found = 0;
  const uint32_t glyph = inner_->GetVerticalForm(code, &found);
  LG_GLYPH_METRICS box{};
  inner_->GetGlyphBox(glyph, &box);
  return (IsUpright(code) ? box.width : box.height) / 2;
}

double CInnerFontEngineDecorator::GetAdvance(uint32_t code) {
  if (vertical_) return HalfVerticalBox(code);
  return inner_ ? inner_->GetAdvance(code) : 0;
}

double CInnerFontEngineDecorator::GetVerticalAdvance(uint32_t code) {
  if (vertical_) return -HalfVerticalBox(code);
  return inner_ ? inner_->GetVerticalAdvance(code) : 0;
}

double CInnerFontEngineDecorator::GetAscent() {
  if (vertical_) return GetLineHeight() / 2;
  const double a = GetInnerAscentValue();
  const double d = GetInnerDescentValue();
  const double limit = fontSize_ * kMaxLineExtent;
  return limit < a - d ? a * limit / (a - d) : a;
}

double CInnerFontEngineDecorator::GetDescent() {
  if (vertical_) return -GetLineHeight() / 2;
  const double a = GetInnerAscentValue();
  const double d = GetInnerDescentValue();
  const double limit = fontSize_ * kMaxLineExtent;
  return limit < a - d ? d * limit / (a - d) : d;
}

double CInnerFontEngineDecorator::GetLineHeight() {
  if (!inner_) return 0;
  const double height = inner_->GetLineHeight();
  if (vertical_ && inner_->HasVerticalMetrics()) {
    const double em = inner_->GetMaxAdvance();
    return em > height ? em : height;
  }
  return height;
}

double CInnerFontEngineDecorator::GetMaxAdvance() { return inner_ ? inner_->GetMaxAdvance() : 0; }

double CInnerFontEngineDecorator::GetCharWidth(uint32_t code) {
  if (!inner_) return 0;
  if (vertical_ && IsUpright(code)) {
    if (std::fabs(inner_->GetCharWidth(code)) <= kNoAdvance) return 0;
    return inner_->GetMaxAdvance();
  }
  return inner_->GetCharWidth(code);
}

int32_t CInnerFontEngineDecorator::HasKerning() {
  if (!inner_) return 0;
  if (vertical_ && inner_->HasVerticalMetrics()) return 0;
  return inner_->HasKerning();
}

int32_t CInnerFontEngineDecorator::GetKerning(uint32_t left, uint32_t right, double* dx,
                                              double* dy) {
  return inner_ ? inner_->GetKerning(left, right, dx, dy) : 0;
}

int32_t CInnerFontEngineDecorator::HasVerticalMetrics() {
  return inner_ ? inner_->HasVerticalMetrics() : 0;
}

int32_t CInnerFontEngineDecorator::GetGlyphMetrics(uint32_t code, LG_GLYPH_METRICS* metrics) {
  return inner_ ? inner_->GetGlyphMetrics(code, metrics) : 0;
}

int32_t CInnerFontEngineDecorator::GetGlyphBox(uint32_t glyphIndex, LG_GLYPH_METRICS* metrics) {
  return inner_ ? inner_->GetGlyphBox(glyphIndex, metrics) : 0;
}

uint32_t CInnerFontEngineDecorator::GetVerticalForm(uint32_t code, int32_t* found) {
  if (!inner_) {
    if (found) *found = 0;
    return 0;
  }
  return inner_->GetVerticalForm(code, found);
}

int32_t CInnerFontEngineDecorator::SetFontFile(const wchar_t* path) {
  return inner_ ? inner_->SetFontFile(path) : 0;
}

int32_t CInnerFontEngineDecorator::RenderGlyph(uint32_t code, const double* transform,
                                               LG_GLYPH_BITMAP* bitmap, int32_t* left,
                                               int32_t* top) {
  return inner_ ? inner_->RenderGlyph(code, transform, bitmap, left, top) : 0;
}

int32_t CInnerFontEngineDecorator::HasGlyph(uint32_t code) {
  return inner_ ? inner_->HasGlyph(code) : 0;
}

int32_t CInnerFontEngineDecorator::ShapeRun(const uint32_t* text, size_t length, size_t start,
                                            size_t count, bool rtl, uint32_t script,
                                            const char* language,
                                            std::vector<LG_SHAPED_GLYPH>* out) {
  if (out) out->clear();
  if (!inner_ || vertical_) return 0;
  return inner_->ShapeRun(text, length, start, count, rtl, script, language, out);
}
