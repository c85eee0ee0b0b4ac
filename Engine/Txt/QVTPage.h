// One laid-out page of a text book: its place in the file, its characters
// with their byte offsets, and the rule under a chapter title.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/LayoutForge/Simple/Header/SimpleBlockProcessor.h"
#include "Engine/Output/Header/QvOutputTypes.h"
#include "Engine/Txt/Header/IQVTPage.h"

class QVTTextSource;
class QVTLayoutContext;

// A laid-out item in page coordinates and the byte offset of its character.
struct QVTPageChar {
  uint32_t offset;
  LG_SIMPLE_CHAR item;
};

class QVTPage final : public IQVTPage {
 public:
  QVTPage(QVTTextSource* source, const QVTLayoutContext* context)
      : source_(source), context_(context) {}

  double GetContentHeight() override { return contentHeight_; }
  int32_t Render(const QV_RENDER_INFO* info, void* reserved) override;
  bool HasMissingGlyphs() override { return missingGlyph_; }
  uint32_t GetByteLength() override { return byteLength_; }
  uint32_t GetCharCount() override { return charCount_; }
  uint32_t GetBeginOffset() override { return beginOffset_; }
  uint32_t GetBeginCharIndex() override { return beginChar_; }
  const wchar_t* GetText() override;
  wchar_t* GetTextInRange(uint32_t first, uint32_t end) override;
  void FreeText(wchar_t* text) override;

  int32_t GetTextRects(uint32_t first, uint32_t end, QV_BOX** rects, int32_t* count) override;
  int32_t HitTestChar(const QV_POS* point, uint32_t* start, uint32_t* end) override;
  int32_t HitTestText(const QV_POS* point, int32_t mode, uint32_t* start, uint32_t* end) override;
  int32_t GetRangeBetweenPoints(const QV_POS* a, const QV_POS* b, uint32_t* start,
                                uint32_t* end) override;
  int32_t GetRangeBetweenPointsEx(const QV_POS* a, const QV_POS* b, int32_t mode, uint32_t* start,
                                  uint32_t* end) override;
  IQVTTextIterator* CreateTextIterator() override;
  void DestroyTextIterator(IQVTTextIterator* iterator) override;
  // The word of the segmenter around hit within the run [runStart, runEnd):
  // 0; 1 when none is found; 6 for a hit outside the run or a null output.
  int32_t ExpandToWord(uint32_t hit, uint32_t runStart, uint32_t runEnd, uint32_t* start,
                       uint32_t* end);
  void ExpandRangeToWords(uint32_t* start, uint32_t* end);

  void SetUnderline(const QV_POS& from, const QV_POS& to, double width);

  // Filled by the page cut.
  double contentHeight_ = 0;
  uint32_t beginOffset_ = 0;
  uint32_t beginChar_ = 0;
  uint32_t byteLength_ = 0;
  uint32_t charCount_ = 0;
  std::vector<QVTPageChar> chars_;  // reading order, then the end marker
  double transform_[6] = {1, 0, 0, 1, 0, 0};

  // The layout's items are turned onto the page by transform_ (vertical
  // writing); callers' points and boxes are page coordinates.
  bool Turned() const;
  QV_POS ToLayout(const QV_POS& point) const;
  QV_BOX ToPage(const QV_BOX& box) const;

  bool HasUnderline() const { return rule_; }
  QV_POS RuleFrom() const { return ruleFrom_; }
  QV_POS RuleTo() const { return ruleTo_; }

 private:
  // Index of the first character whose box holds the point, or -1.
  int32_t HitTest(const QV_POS& point) const;
  // The run around character i: [first, end) character indices.
  void RunAround(int32_t i, int32_t* first, int32_t* end) const;
  int32_t FindRunAtOffset(uint32_t offset) const;
  int32_t Select(const QV_POS& a, const QV_POS& b, int32_t type, uint32_t* start, uint32_t* end) const;

  QVTTextSource* source_;
  const QVTLayoutContext* context_;
  std::vector<wchar_t> text_;
  bool textRead_ = false;
  bool rule_ = false;
  QV_POS ruleFrom_{0, 0};
  QV_POS ruleTo_{0, 0};
  double ruleWidth_ = 0;
  bool missingGlyph_ = false;
};
