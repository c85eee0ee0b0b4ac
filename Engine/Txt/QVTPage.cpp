#include "Engine/Txt/QVTPage.h"

#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <memory>

#include "Engine/Fonts/SystemFonts/Header/QVSystemFonts.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Fonts/TextGlyph/Header/QVInstalledFaces.h"
#include "Engine/Kernel/Lang/Header/CharClass.h"
#include "Engine/Kernel/Lang/Header/CharsetDetect.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/KernelEncoding.h"
#include "Engine/Output/Header/IQVOutputObjects.h"
#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Txt/QVTFontEngine.h"
#include "Engine/Txt/QVTLayoutContext.h"
#include "Engine/Txt/QVTTextSource.h"

namespace {

// The ideograph blocks whose missing glyph the host offers a font for.
bool IsMissingGlyphIdeograph(uint32_t c) {
  return (c >= 0x4E00 && c <= 0x9FBB) || (c >= 0x3400 && c <= 0x4DB5) ||
         (c >= 0xF900 && c <= 0xFA2D) || (c >= 0xFA30 && c <= 0xFA6A) ||
         (c >= 0xFA70 && c <= 0xFAD9) || (c >= 0x20000 && c <= 0x2A6D6) ||
         (c >= 0x2F800 && c <= 0x2FA1D);
}

// The installed face of the character's script, as the engine of installed
// faces draws it; null when no face has it.
const wchar_t* InstalledFamilyFor(uint32_t c) {
  if (c <= 0x20) return nullptr;
  const wchar_t* path = QVSystemFonts::FontForChar(c, nullptr, QVSystemFonts::kRegular, false, false);
  return path ? QVInstalledFaces::FamilyOf(path) : nullptr;
}

}  // namespace

void QVTPage::SetUnderline(const QV_POS& from, const QV_POS& to, double width) {
  rule_ = true;
  ruleFrom_ = from;
  ruleTo_ = to;
  ruleWidth_ = width;
}

int32_t QVTPage::Render(const QV_RENDER_INFO* info, void* /*reserved*/) {
  if (info == nullptr || info->bitmap == nullptr) return 8;
  std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
  if (!out) return 8;
  out->SetGamma(info->gamma);
  double dpiX = 0, dpiY = 0;
  QvPaintContext ctx = out->BeginPaint(info->targetKind, info->bitmap, &dpiX, &dpiY);
  if (ctx == nullptr) return 8;
  const QVARGB color = context_->textColor;
  if (rule_) {
    std::unique_ptr<IQVOutputPen> pen(out->CreatePen());
    std::unique_ptr<IQVOutputPath> path(out->CreatePath(nullptr));
    if (pen && path) {
      pen->SetColor(&color);
      pen->SetWidth(ruleWidth_);
      path->MoveTo(ruleFrom_.x, ruleFrom_.y);
      path->LineTo(ruleTo_.x, ruleTo_.y);
      out->Save(ctx);
      out->StrokePath(ctx, pen.get(), path.get(), 1);
      out->Restore(ctx);
    }
  }
  IQVFontEngineLite* fonts = QVTFontEngine::Get();
  const bool toBig5 = QVTFontEngine::GBToBig5();
  bool missing = false;
  const double* m = transform_;
  for (const QVTPageChar& pc : chars_) {
    const LG_SIMPLE_CHAR& it = pc.item;
    if (!it.visible) continue;
    const double x = m[4] + m[0] * it.originX + m[2] * it.originY;
    const double y = m[5] + m[1] * it.originX + m[3] * it.originY;
    wchar_t code = static_cast<wchar_t>(it.code);
    if (toBig5 && IsCJKIdeograph(code)) SimplifiedToTraditional(code, &code);
    static constexpr QV_GLYPH_TRANSFORM kQuarterTurn{1.0f, 1.5707963f, 0.0f, 1.0f};
    const QV_GLYPH_TRANSFORM* turn = it.rotated == 1 ? &kQuarterTurn : nullptr;
    const int32_t size = static_cast<int32_t>(it.size);
    const wchar_t* families[5] = {
        context_->FontForCharset(GetWindowsCharset(it.fontSlot)),
        QVTFontEngine::GetDefaultFontName(134), QVTFontEngine::GetDefaultFontName(0),
        QVTFontEngine::GetBackupFontName(), nullptr};
    bool drawn = false;
    for (size_t f = 0; f < 5; ++f) {
      // Only when the book's fonts have failed: an installed face.
      IQVFontEngineLite* drawing = fonts;
      if (f == 4) {
        families[4] = InstalledFamilyFor(static_cast<uint32_t>(code));
        drawing = QVInstalledFaces::Engine();
      }
      const wchar_t* family = families[f];
      if (drawing == nullptr || family == nullptr) continue;
      QV_GLYPH_MASK mask{};
      double gx = 0, gy = 0;
      if (!drawing->RenderGlyph(static_cast<uint32_t>(code), family, size, 0, info->glyphMode,
                                &mask, &gx, &gy, true, turn)) {
        continue;
      }
      if (mask.coverage != nullptr && mask.width > 0 && mask.height > 0) {
        out->DrawGlyphMask(ctx, &mask, static_cast<int32_t>(std::floor(x + gx)),
                           static_cast<int32_t>(std::floor(y + gy)), &color);
      }
      drawing->FreeGlyph(&mask);
      drawn = true;
      break;
    }
    if (!drawn && IsMissingGlyphIdeograph(static_cast<uint32_t>(it.code))) missing = true;
  }
  out->EndPaint(ctx);
  missingGlyph_ = missing;
  return 0;
}

const wchar_t* QVTPage::GetText() {
  if (textRead_) return text_.data();
  IQvStream* s = source_->AcquireStream();
  if (s == nullptr) return nullptr;
  std::vector<uint8_t> bytes(static_cast<size_t>(byteLength_) + 12, 0);
  int64_t got = 0;
  const bool ok = s->Seek(beginOffset_, 0) == QV_STREAM_OK &&
                  s->Read(bytes.data(), byteLength_, &got) == QV_STREAM_OK && got == byteLength_;
  source_->ReleaseStream(s);
  if (!ok) return nullptr;
  std::vector<wchar_t> text(static_cast<size_t>(byteLength_) + 1, 0);
  size_t inCount = byteLength_, outCount = static_cast<size_t>(byteLength_) * sizeof(wchar_t);
  const int32_t enc = source_->GetEncoding() == KE_SYSTEM ? KE_UTF8 : source_->GetEncoding();
  ConvertEncodingRetry(enc, KE_UCS4LE, bytes.data(), &inCount, text.data(), &outCount);
  const size_t chars = std::min(outCount / sizeof(wchar_t), static_cast<size_t>(byteLength_));
  text.resize(chars + 1);
  text[chars] = 0;
  text_ = std::move(text);
  textRead_ = true;
  return text_.data();
}

wchar_t* QVTPage::GetTextInRange(uint32_t first, uint32_t end) {
  return source_->ReadText(first, end, nullptr);
}

void QVTPage::FreeText(wchar_t* text) { std::free(text); }
