// The free-standing text renderer behind IQVTRender: its own typesetting
// font engine and plain-paragraph processor for layout, and its own glyph
// font engine and output system for drawing, each made on first use.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "Engine/Txt/Header/IQVTRender.h"

class ILigareFontEngine;
class ISimpleBlockProcessor;
class IQVFontEngineLite;
class IQVOutputSystem;

class QVTRender final : public IQVTRender {
 public:
  QVTRender() = default;
  ~QVTRender() override;
  QVTRender(const QVTRender&) = delete;
  QVTRender& operator=(const QVTRender&) = delete;

  int32_t LayoutText(const wchar_t* text, const QVT_TEXT_STYLE* style, const wchar_t* asianFontFile,
                     const wchar_t* latinFontFile, bool ellipsis, uint8_t* truncated,
                     QVT_LAYOUT_CHAR** chars, double width, double height, int32_t* charCount,
                     QVT_LAYOUT_LINE** lines, int32_t* lineCount) override;
  int32_t LayoutTextLines(const wchar_t* text, const QVT_TEXT_STYLE* style,
                          const wchar_t* asianFontFile, const wchar_t* latinFontFile,
                          uint32_t maxLines, bool ellipsis, uint8_t* truncated, double width,
                          QVT_LAYOUT_CHAR** chars, int32_t* charCount, QVT_LAYOUT_LINE** lines,
                          int32_t* lineCount) override;
  int32_t DrawText(const QV_RENDER_INFO* info, int32_t toTraditional, QVARGB color,
                   const wchar_t* asianFontFile, const wchar_t* latinFontFile,
                   const QVT_LAYOUT_CHAR* first, const QVT_LAYOUT_CHAR* end, double x, double y,
                   double fontSize) override;
  void FreeLayout(QVT_LAYOUT_CHAR* chars, QVT_LAYOUT_LINE* lines) override;

  // The text ends with this character, this many times, when it is cut.
  static constexpr wchar_t kEllipsisChar = L'.';
  static constexpr int32_t kEllipsisCount = 3;

 private:
  struct Result;
  // The shared layout in a box of width x height: 0, 1, 5 or 8.
  int32_t Layout(const wchar_t* text, const QVT_TEXT_STYLE* style, const wchar_t* asianFontFile,
                 const wchar_t* latinFontFile, double width, double height, Result* result);
  // The advance of the ellipsis character in the Latin font.
  double EllipsisAdvance(const wchar_t* asianFontFile, const wchar_t* latinFontFile,
                         double fontSize);

  std::mutex mutex_;
  ILigareFontEngine* typesetEngine_ = nullptr;
  ISimpleBlockProcessor* processor_ = nullptr;
  IQVFontEngineLite* glyphEngine_ = nullptr;
  IQVOutputSystem* output_ = nullptr;
  std::vector<QVT_LAYOUT_CHAR> scratch_;
};
