// The simple block processor's enumerator: the character and line records of
// the last layout, walked by the caller, and the glyph of the current record.
#pragma once

#include <string>
#include <vector>

#include "Engine/LayoutForge/Simple/Header/SimpleBlockProcessor.h"

class CSimpleBlockLayoutEnumerator final : public ISimpleBlockLayoutEnumerator {
 public:
  CSimpleBlockLayoutEnumerator() = default;

  void Reset() override;
  void Clear() override;
  void GetTransform(double matrix[6]) const override;
  int32_t GetCount() const override { return count_; }
  int32_t MoveNext() override;
  void GetCurrent(LG_SIMPLE_CHAR* record) const override;
  int32_t RenderCurrent(LG_GLYPH_BITMAP* bitmap, int32_t* left, int32_t* top) override;
  int32_t MoveToNextLine() override;
  void FindByPosition(LG_SIMPLE_LINE* line) const override;

  void SetTransform(const double matrix[6]);
  // What RenderCurrent selects fonts with; empty names disable it.
  void SetRenderFonts(ILigareFontEngine* engine, double westernSize, const std::wstring& western,
                      const std::wstring& eastAsian);
  void AddRecord(const LG_SIMPLE_CHAR& record) { records_.push_back(record); }
  void AddLine(const LG_SIMPLE_LINE& line) { lines_.push_back(line); }
  void AddCount(int32_t n) { count_ += n; }
  int32_t GetRecordCount() const { return static_cast<int32_t>(records_.size()); }
  int32_t GetLineCount() const { return static_cast<int32_t>(lines_.size()); }
  LG_SIMPLE_LINE* GetLastLine() { return lines_.empty() ? nullptr : &lines_.back(); }
  const std::vector<LG_SIMPLE_CHAR>& Records() const { return records_; }
  const std::vector<LG_SIMPLE_LINE>& Lines() const { return lines_; }

 private:
  std::vector<LG_SIMPLE_CHAR> records_;
  std::vector<LG_SIMPLE_LINE> lines_;
  bool started_ = false;
  size_t cursor_ = 0;
  int32_t charIndex_ = 0;
  int32_t count_ = 0;
  double transform_[6] = {1, 0, 0, 1, 0, 0};
  ILigareFontEngine* engine_ = nullptr;
  double westernSize_ = 0;
  std::wstring names_[2];
};
