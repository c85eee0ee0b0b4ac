#pragma once
// Test support: a block processor that lays nothing out, answers a chosen
// code and counts the layout calls made of it.
#include "Engine/LayoutForge/Complex/Header/HTMLBlockProcessor.h"

namespace qve_layout_test {

// A processor that lays nothing out and counts the calls that would.
class CountingProcessor : public IHTMLBlockProcessor {
 public:
  int32_t answer = 1;
  int calls = 0;
  void SetBoundaryRect(const LG_BOX&) override {}
  IHTMLBlockLayoutEnumerator* GetEnumerator() override { return nullptr; }
  void SetHyphenationMode(int32_t) override {}
  void SetPunctuationStyle(int32_t) override {}
  void SetWritingMode(int32_t) override {}
  void SetTypesetFlags(int32_t) override {}
  void SetCompressionRatio(double) override {}
  void SetJustificationLimit(double) override {}
  void SetBoundary(const ILayoutBoundary*) override {}
  int32_t LayoutBlockDefault() override { return ++calls, answer; }
  int32_t LayoutBlock(const uint8_t*, uint8_t) override { return ++calls, answer; }
  int32_t MeasureBlock(const uint8_t*, uint8_t, double*, double*) override {
    return ++calls, answer;
  }
  void SetContentProvider(void*, LG_ContentReadFunc) override {}
  double GetUsedHeight() const override { return 0; }
  double GetLastFontSize() const override { return 0; }
  double GetLastLineHeightRatio() const override { return 0; }
  void SetForceFirstItem(uint8_t) override {}
  void SetBottomTolerance(double) override {}
  void SetFirstLineOfBlock(uint8_t) override {}
  int32_t FitInitialLetterSize(const LG_FONTLIST&, int32_t, const LG_FONTLIST&, const wchar_t*,
                               double*, double) override {
    return 0;
  }
  int32_t LayoutRepeated(const LG_BOX&, const LG_CONTENTPIECE&, double*, int32_t*,
                         LG_HTMLITEM**) override {
    return 0;
  }
};

}  // namespace qve_layout_test
