// Short texts laid out and drawn with the reading engine's typography, for
// views that must look like book text outside a page: notes, footnote
// pop-ups, cells, share images, mixed-font labels. All renderers share one
// engine renderer, made on first use, and take turns on one process-wide
// lock; any thread may measure or draw.
#pragma once

#include <cstdint>
#include <memory>

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIImage.h"

// One laid-out character, in points at the main screen's scale.
class CharacterInfo : public NSObject {
  NS_CLASS(CharacterInfo, NSObject)
 public:
  // A hyphen was added after the character.
  bool hyphen() const { return hyphen_; }
  void setHyphen(bool v) { hyphen_ = v; }
  // Its place in the layout.
  int64_t index() const { return index_; }
  void setIndex(int64_t v) { index_ = v; }
  double baseLine() const { return baseLine_; }
  void setBaseLine(double v) { baseLine_ = v; }
  CGRect characterBounds() const { return bounds_; }
  void setCharacterBounds(CGRect v) { bounds_ = v; }

 private:
  bool hyphen_ = false;
  int64_t index_ = 0;
  double baseLine_ = 0;
  CGRect bounds_ = CGRectZero;
};

class QVTextRenderer;

class QVTextRendererDelegate {
 public:
  virtual ~QVTextRendererDelegate() = default;
  // The pixels just drawn (width x height BGRA words, premultiplied), on the
  // drawing thread and inside the renderers' lock; the buffer is only
  // valid during the call.
  virtual void textRenderer_didDrawText_charactersInfo_width_height(
      const Ref<QVTextRenderer>& renderer, const uint8_t* pixels, const Ref<NSArray>& characters,
      uint64_t width, uint64_t height) = 0;
};

class QVTextRenderer : public NSObject {
  NS_CLASS(QVTextRenderer, NSObject)
 public:
  Ref<QVTextRenderer> init() { return self(); }

  // The text's size in points at the main screen's scale; zero when nothing
  // can be laid out.
  CGSize measureText(const Ref<NSString>& text);
  // At scale 1.
  Ref<UIImage> drawText_fitToSize(const Ref<NSString>& text, bool fit);
  Ref<UIImage> drawText_fitToSize_scale(const Ref<NSString>& text, bool fit, double scale);
  // With a size given, only measures: the size in points goes there (left
  // as it was when nothing is laid out) and the answer is nil. Otherwise the
  // image, or nil when nothing can be laid out. With fit, a one-line text's
  // image is as wide as the line, not the box.
  Ref<UIImage> drawText_fitToSize_scale_measureSize(const Ref<NSString>& text, bool fit,
                                                    double scale, CGSize* measureSize);

  std::shared_ptr<QVTextRendererDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<QVTextRendererDelegate>& d) { delegate_ = d; }
  const Ref<NSString>& fontFilenameLatin() const { return fontLatin_; }
  void setFontFilenameLatin(const Ref<NSString>& v);
  const Ref<NSString>& fontFilenameAsian() const { return fontAsian_; }
  void setFontFilenameAsian(const Ref<NSString>& v);
  double fontSize() const { return fontSize_; }
  void setFontSize(double v) { fontSize_ = v; }
  double lineGap() const { return lineGap_; }
  void setLineGap(double v) { lineGap_ = v; }
  double paraSpacing() const { return paraSpacing_; }
  void setParaSpacing(double v) { paraSpacing_ = v; }
  double tabStop() const { return tabStop_; }
  void setTabStop(double v) { tabStop_ = v; }
  double firstLineIndent() const { return firstLineIndent_; }
  void setFirstLineIndent(double v) { firstLineIndent_ = v; }
  const Ref<UIColor>& textColor() const { return textColor_; }
  void setTextColor(const Ref<UIColor>& v) { textColor_ = v; }
  const Ref<UIColor>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const Ref<UIColor>& v) { backgroundColor_ = v; }
  // The box's width in points, margins included.
  double pageWidth() const { return pageWidth_; }
  void setPageWidth(double v) { pageWidth_ = v; }
  // The height limit in points, margins included; 0 or less: none.
  double maxPageHeight() const { return maxPageHeight_; }
  void setMaxPageHeight(double v) { maxPageHeight_ = v; }
  // Above 0 the line count limits the layout and the height limit is unused.
  uint64_t maxLineCount() const { return maxLineCount_; }
  void setMaxLineCount(uint64_t v) { maxLineCount_ = v; }
  UIEdgeInsets margins() const { return margins_; }
  void setMargins(UIEdgeInsets v) { margins_ = v; }

 private:
  std::weak_ptr<QVTextRendererDelegate> delegate_;
  Ref<NSString> fontLatin_;
  Ref<NSString> fontAsian_;
  double fontSize_ = 17.0;
  double lineGap_ = 1.0;
  double paraSpacing_ = 0;
  double tabStop_ = 0;
  double firstLineIndent_ = 0;
  Ref<UIColor> textColor_ = UIColor::blackColor();
  Ref<UIColor> backgroundColor_ = UIColor::colorWithWhite_alpha(1, 0);
  double pageWidth_ = 0;
  double maxPageHeight_ = 0;
  uint64_t maxLineCount_ = 0;
  UIEdgeInsets margins_ = UIEdgeInsetsZero;
};
