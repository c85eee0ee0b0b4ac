// The plain-text block processor: splits the text into paragraphs at line
// feeds, handles blank lines, paragraph spacing, the language of each text
// region and the vertical position, and has its paragraph processor fill the
// lines.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "Engine/LayoutForge/Simple/Header/SimpleBlockProcessor.h"
#include "Engine/LayoutForge/Simple/SimpleLayoutTypes.h"

class CInnerFontEngineDecorator;
class CSimpleBlockLayoutEnumerator;
class CSimpleParaProcessor;
class LanguageDetector;

class CSimpleBlockProcessor final : public ISimpleBlockProcessor {
 public:
  // Throws std::bad_alloc only; the factory turns that into null.
  CSimpleBlockProcessor();
  ~CSimpleBlockProcessor() override;
  CSimpleBlockProcessor(const CSimpleBlockProcessor&) = delete;
  CSimpleBlockProcessor& operator=(const CSimpleBlockProcessor&) = delete;

  CInnerFontEngineDecorator* GetDecorator() const { return decorator_.get(); }

  void SetBoundaryRect(const LG_BOX* box) override;
  ISimpleBlockLayoutEnumerator* GetEnumerator() override;
  void SetBlankLineMode(int32_t mode) override { blankMode_ = mode; }
  void SetHyphenationMode(int32_t mode) override;
  void SetPunctuationStyle(int32_t style) override;
  void SetWritingMode(int32_t mode) override;
  void SetTypesetFlags(uint32_t flags) override;
  void Reserved7(double) override {}
  void SetJustifyLimit(double limit) override;
  int32_t SetFontAlternate(int32_t index, const wchar_t* name, double size) override;
  int32_t SetFont(int32_t index, const wchar_t* name, double size) override;
  void SetFontSize(double size) override;
  void SetTabStop(double em) override;
  void SetFirstLineIndent(double em) override;
  void SetAlignment(int32_t alignment) override;
  void SetLineGap(double gap) override;
  void SetParaSpacing(double spacing) override { paraSpacing_ = spacing; }
  void SetStretchLimit(double limit) override { SetJustifyLimit(limit); }
  int32_t LayoutTextDefault(const wchar_t* text, int32_t flags) override;
  int32_t LayoutText(const wchar_t* text, const LG_TEXT_OPTIONS* options,
                     int32_t flags) override;
  double GetUsedHeight() const override { return vpos_ - layoutBox_.Y0; }
  int32_t MeasureText(const wchar_t* text, const LG_TEXT_OPTIONS* options, double* minWidth,
                      double* maxWidth) override;

 private:
  int32_t SetFontSlot(int32_t index, const wchar_t* name, double size, int32_t kind);
  void HandOver();
  void UpdateLanguage(size_t p, size_t paragraphEnd);
  int32_t LayoutParagraph(size_t p, size_t end, const LG_TEXT_OPTIONS* options, int32_t flags);
  void AddBlankRun(size_t p, size_t end, int32_t flags);

  LG_BOX boundary_{};
  int32_t writingMode_ = 0;
  LG_BOX layoutBox_{};
  double transform_[6] = {1, 0, 0, 1, 0, 0};
  double lineGap_ = -1.0;
  double paraSpacing_ = -1.0;
  LgFontSlot slots_[2];
  std::wstring text_;
  size_t paraPos_ = 0;
  double vpos_ = 0;
  int32_t blankMode_ = 0;
  int32_t blankCount_ = 0;
  const char* language_ = "zh";
  size_t languageEnd_ = 0;

  // Destroyed in reverse order: detector, enumerator, paragraph processor,
  // decorator.
  std::unique_ptr<CInnerFontEngineDecorator> decorator_;
  std::unique_ptr<CSimpleParaProcessor> para_;
  std::unique_ptr<CSimpleBlockLayoutEnumerator> enumerator_;
  std::unique_ptr<LanguageDetector> detector_;
};
