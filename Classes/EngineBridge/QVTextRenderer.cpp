#include "Classes/EngineBridge/Header/QVTextRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVPageBuffer.h"
#include "Classes/EngineBridge/Header/QVProperty.h"
#include "Engine/Txt/Header/IQVTRender.h"
#include "Engine/Txt/Header/QVTEngine.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

// Every renderer shares the one engine renderer, which takes one call at a
// time. Recursive so that a delegate may measure from inside its callback.
std::recursive_mutex& rendererLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Made on first use and kept for the process: its font engines are costly.
IQVTRender* sharedRender() {
  static IQVTRender* render = nullptr;
  if (!render) render = QVT_CreateRender();
  return render;
}

// The engine's ceiling when no height is asked for.
constexpr double kUnlimitedHeight = 1000000.0;
constexpr int32_t kRenderDpi = 96;

double mainScreenScale() {
  const double scale = UIGraphicsGetMainScreenScale();
  return scale > 0 ? scale : 1.0;
}

// The engines draw into premultiplied pixels: a fill that is not
// premultiplied (white at alpha 0) would leave light fringes round the text.
uint32_t premultipliedWord(const QVARGB& c) {
  const auto part = [&](int32_t v) {
    return static_cast<uint32_t>((std::clamp(v, 0, 255) * std::clamp(c.alpha, 0, 255) + 127) / 255);
  };
  return static_cast<uint32_t>(std::clamp(c.alpha, 0, 255)) << 24 | part(c.red) << 16 |
         part(c.green) << 8 | part(c.blue);
}

QVARGB textColorOf(const Ref<UIColor>& color) {
  CGFloat r = 0, g = 0, b = 0, a = 1;
  if (!color || !color->getRed_green_blue_alpha(&r, &g, &b, &a)) return QVARGB{255, 0, 0, 0};
  QVARGB argb{};
  DocUtil::convertUIColor_toQVARGB(color, &argb);
  return argb;
}

wchar_t* str(const Ref<WCharTArrayHolder>& h) { return h ? h->str() : nullptr; }

}  // namespace

void QVTextRenderer::setFontFilenameLatin(const Ref<NSString>& v) { fontLatin_ = QVCopyString(v); }
void QVTextRenderer::setFontFilenameAsian(const Ref<NSString>& v) { fontAsian_ = QVCopyString(v); }

CGSize QVTextRenderer::measureText(const Ref<NSString>& text) {
  CGSize size = CGSizeZero;
  drawText_fitToSize_scale_measureSize(text, false, mainScreenScale(), &size);
  return size;
}

Ref<UIImage> QVTextRenderer::drawText_fitToSize(const Ref<NSString>& text, bool fit) {
  return drawText_fitToSize_scale_measureSize(text, fit, 1.0, nullptr);
}

Ref<UIImage> QVTextRenderer::drawText_fitToSize_scale(const Ref<NSString>& text, bool fit,
                                                      double scale) {
  return drawText_fitToSize_scale_measureSize(text, fit, scale, nullptr);
}

Ref<UIImage> QVTextRenderer::drawText_fitToSize_scale_measureSize(const Ref<NSString>& text,
                                                                  bool fit, double s,
                                                                  CGSize* measureSize) {
  std::lock_guard<std::recursive_mutex> hold(rendererLock());
  IQVTRender* render = sharedRender();
  if (!render) {
    if (measureSize) *measureSize = CGSizeZero;
    return nullptr;
  }
  const Ref<WCharTArrayHolder> latin = DocUtil::convertNSStringToWideCharArray(fontLatin_);
  const Ref<WCharTArrayHolder> asian = DocUtil::convertNSStringToWideCharArray(fontAsian_);
  const Ref<WCharTArrayHolder> wide = DocUtil::convertNSStringToWideCharArray(text);

  const QVT_TEXT_STYLE style{fontSize_ * s, lineGap_, paraSpacing_, tabStop_, firstLineIndent_,
                             3, 0, 1};
  const double width = std::fabs(pageWidth_ - margins_.right - margins_.left) * s;

  QVT_LAYOUT_CHAR* chars = nullptr;
  QVT_LAYOUT_LINE* lines = nullptr;
  int32_t charCount = 0, lineCount = 0;
  uint8_t truncated = 0;
  int32_t rc;
  if (maxLineCount_ > 0) {
    const auto maxLines = static_cast<uint32_t>(
        std::min<uint64_t>(maxLineCount_, std::numeric_limits<uint32_t>::max()));
    rc = render->LayoutTextLines(str(wide), &style, str(asian), str(latin), maxLines, true,
                                 &truncated, width, &chars, &charCount, &lines, &lineCount);
  } else {
    const double h = maxPageHeight_ > 0 ? maxPageHeight_ : kUnlimitedHeight;
    const double height = std::fabs((h - margins_.bottom) * s - margins_.top * s);
    rc = render->LayoutText(str(wide), &style, str(asian), str(latin), true, &truncated, &chars,
                            width, height, &charCount, &lines, &lineCount);
  }
  struct LayoutFree {
    IQVTRender* render;
    QVT_LAYOUT_CHAR* chars;
    QVT_LAYOUT_LINE* lines;
    ~LayoutFree() { render->FreeLayout(chars, lines); }
  } freeLayout{render, chars, lines};
  if (rc != 0 || lineCount <= 0 || !lines) return nullptr;

  const double screenScale = mainScreenScale();
  const Ref<NSMutableArray> infos = NSMutableArray::array();
  for (int32_t i = 0; i < charCount && chars; ++i) {
    const QVT_LAYOUT_CHAR& c = chars[i];
    const Ref<CharacterInfo> info = CharacterInfo::new_();
    info->setHyphen(c.synthetic != 0);
    info->setIndex(i);
    info->setBaseLine(c.baselineY / screenScale);
    info->setCharacterBounds(CGRectMake(c.x0 / screenScale, c.y0 / screenScale,
                                        std::fabs(c.x1 - c.x0) / screenScale,
                                        std::fabs(c.y1 - c.y0) / screenScale));
    infos->addObject(info);
  }

  double right = (pageWidth_ - margins_.right) * s;
  if (fit && lineCount == 1) right = std::ceil(std::min(lines[0].x1, right));
  const double w = std::ceil(right + margins_.right * s);
  const double h =
      std::ceil(std::ceil(lines[lineCount - 1].y1) + margins_.top * s + margins_.bottom * s);
  if (measureSize) {
    *measureSize = CGSizeMake(w / s, h / s);
    return nullptr;
  }
  if (!(w > 0) || !(h > 0) || w > static_cast<double>(QVPageBuffer::kMaxPixels) ||
      h > static_cast<double>(QVPageBuffer::kMaxPixels))
    return nullptr;
  std::unique_ptr<QVPageBuffer> buffer =
      QVPageBuffer::make(static_cast<int64_t>(w), static_cast<int64_t>(h));
  if (!buffer) return nullptr;

  QVARGB background{};
  DocUtil::convertUIColor_toQVARGB(backgroundColor_, &background);
  const uint32_t fill = premultipliedWord(background);
  if (fill != 0) {
    auto* words = reinterpret_cast<uint32_t*>(buffer->bytes());
    std::fill(words, words + buffer->width() * buffer->height(), fill);
  }
  QV_BITMAP bitmap = buffer->bitmap(kRenderDpi);
  const QV_RENDER_INFO info{1, &bitmap, nullptr, 0, 1.0, 0};
  render->DrawText(&info, 0, textColorOf(textColor_), str(asian), str(latin), chars,
                   chars + charCount, margins_.left * s, margins_.top * s, fontSize_ * s);
  if (const std::shared_ptr<QVTextRendererDelegate> d = delegate_.lock()) {
    d->textRenderer_didDrawText_charactersInfo_width_height(
        self(), buffer->bytes(), infos, static_cast<uint64_t>(buffer->width()),
        static_cast<uint64_t>(buffer->height()));
  }
  return QVPageBuffer::imageFrom(std::move(buffer), true);
}
