#include "Engine/LayoutForge/Simple/SimpleBlockProcessor.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <new>

#include "Engine/LayoutForge/FontEngines/Header/InnerFontEngineDecorator.h"
#include "Engine/LayoutForge/Simple/Header/LanguageDetector.h"
#include "Engine/LayoutForge/Simple/SimpleBlockLayoutEnumerator.h"
#include "Engine/LayoutForge/Simple/SimpleParaProcessor.h"

namespace {

// Longer texts are refused: counts and indices are 32-bit.
constexpr size_t kMaxTextLength = size_t{1} << 28;

bool IsBlankParagraph(const std::wstring& text, size_t p, size_t end) {
  if (end == p || text[end - 1] != L'\n') return false;
  for (size_t k = p; k + 1 < end; ++k) {
    const wchar_t c = text[k];
    if (c != L' ' && c != 0x3000 && c != L'\t' && c != L'\r') return false;
  }
  return true;
}

}  // namespace

CSimpleBlockProcessor::CSimpleBlockProcessor()
    : decorator_(new CInnerFontEngineDecorator()),
      para_(new CSimpleParaProcessor()),
      enumerator_(new CSimpleBlockLayoutEnumerator()),
      detector_(new LanguageDetector()) {}

CSimpleBlockProcessor::~CSimpleBlockProcessor() = default;

void CSimpleBlockProcessor::SetBoundaryRect(const LG_BOX* box) {
  if (box == nullptr) return;
  boundary_ = LG_BOX(0, 0, std::fabs(box->X1 - box->X0), std::fabs(box->Y1 - box->Y0));
}

ISimpleBlockLayoutEnumerator* CSimpleBlockProcessor::GetEnumerator() { return enumerator_.get(); }

void CSimpleBlockProcessor::SetHyphenationMode(int32_t mode) { para_->SetHyphenationMode(mode); }

void CSimpleBlockProcessor::SetPunctuationStyle(int32_t style) {
  para_->SetPunctuationStyle(style);
}

void CSimpleBlockProcessor::SetWritingMode(int32_t mode) {
  writingMode_ = mode;
  para_->SetWritingMode(mode);
  decorator_->SetVertical(mode == 1);
}

void CSimpleBlockProcessor::SetTypesetFlags(uint32_t flags) { para_->SetTypesetFlags(flags); }

void CSimpleBlockProcessor::SetJustifyLimit(double limit) { para_->SetJustifyLimit(limit); }

int32_t CSimpleBlockProcessor::SetFontSlot(int32_t index, const wchar_t* name, double size,
                                           int32_t kind) {
  if (!(size > 0) || !std::isfinite(size) || name == nullptr) return 0;
  para_->SetFontSize(size);
  if (index != 0 && index != 1) return 0;
  const int32_t ok = kind == 1 ? decorator_->SelectFont(name, 1, 1, size)
                               : decorator_->SelectFontFamily(name, 1, 1, size);
  if (!ok) return 0;
  slots_[index].name = name;
  slots_[index].kind = kind;
  slots_[index].size = size;
  LgFontSlot& other = slots_[1 - index];
  if (!(other.size > 0)) other = slots_[index];
  return 1;
}

int32_t CSimpleBlockProcessor::SetFontAlternate(int32_t index, const wchar_t* name, double size) {
  return SetFontSlot(index, name, size, 0);
}

int32_t CSimpleBlockProcessor::SetFont(int32_t index, const wchar_t* name, double size) {
  if (index == 1 && name != nullptr) decorator_->SetFontFile(name);
  return SetFontSlot(index, name, size, 1);
}

void CSimpleBlockProcessor::SetFontSize(double size) {
  if (size < 0 || !std::isfinite(size)) return;
  slots_[0].size = slots_[1].size = size;
  para_->SetFontSize(size);
  decorator_->SetFontSize(size);
}

void CSimpleBlockProcessor::SetTabStop(double em) { para_->SetTabWidth(em); }

void CSimpleBlockProcessor::SetFirstLineIndent(double em) { para_->SetFirstLineIndent(em); }

void CSimpleBlockProcessor::SetAlignment(int32_t alignment) { para_->SetAlignment(alignment); }

void CSimpleBlockProcessor::SetLineGap(double gap) {
  lineGap_ = gap;
  para_->SetLineGap(gap);
}

int32_t CSimpleBlockProcessor::LayoutTextDefault(const wchar_t* text, int32_t flags) {
  const LG_TEXT_OPTIONS options{0, 1, 1};
  return LayoutText(text, &options, flags);
}

void CSimpleBlockProcessor::HandOver() {
  // The script hint: 1 ASCII only, 2 no ASCII, 3 both.
  bool ascii = false, other = false;
  for (size_t k = 0; k < text_.size() && !(ascii && other); ++k) {
    if (static_cast<uint32_t>(text_[k]) < 0x80) {
      ascii = true;
    } else {
      other = true;
    }
  }
  decorator_->SetScriptHint(ascii && other ? 3 : (ascii ? 1 : 2));
  para_->SetEnumerator(enumerator_.get());
  para_->SetEngine(decorator_.get());
  para_->SetFonts(slots_[0], slots_[1]);
}

void CSimpleBlockProcessor::UpdateLanguage(size_t p, size_t paragraphEnd) {
  (void)paragraphEnd;
  if (p < languageEnd_) return;
  size_t end = text_.size();
  const size_t from = p + LanguageDetector::kMinSample;
  if (from < text_.size()) {
    const size_t lf = text_.find(L'\n', from);
    if (lf != std::wstring::npos) end = lf + 1;
  }
  languageEnd_ = end;
  language_ = detector_->Detect(text_.data() + p, end - p);
}

void CSimpleBlockProcessor::AddBlankRun(size_t p, size_t end, int32_t flags) {
  const int32_t n = static_cast<int32_t>(end - p);
  if (!(flags & LG_LAYOUT_COUNT_ONLY)) {
    double baseline = 0;
    if (blankMode_ == 1) {
      const double ascent = decorator_->GetAscent();
      baseline = vpos_ + ascent;
      LG_SIMPLE_LINE line{};
      line.firstChar = enumerator_->GetCount();
      line.firstRecord = enumerator_->GetRecordCount();
      line.recordCount = line.charCount = n;
      line.baseline = baseline;
      line.ascent = ascent;
      line.descent = decorator_->GetDescent();
      enumerator_->AddLine(line);
    } else {
      baseline = para_->GetLastBaseline();
      if (LG_SIMPLE_LINE* last = enumerator_->GetLastLine()) {
        last->recordCount += n;
        last->charCount += n;
      }
    }
    for (size_t k = p; k < end; ++k) {
      LG_SIMPLE_CHAR ch{};
      ch.code = static_cast<int32_t>(text_[k]);
      ch.originY = baseline;
      enumerator_->AddRecord(ch);
    }
  }
  enumerator_->AddCount(n);
}

int32_t CSimpleBlockProcessor::LayoutParagraph(size_t p, size_t end,
                                               const LG_TEXT_OPTIONS* options, int32_t flags) {
  bool indent = true;
  if (p == 0) {
    para_->SetFirstLineMayOverflow(true);
    vpos_ = layoutBox_.Y0;
    indent = options->indentFirstLine != 0;
  } else {
    para_->SetFirstLineMayOverflow(false);
    bool spacing = true;
    switch (blankMode_) {
      case 0:
        break;
      case 1:
        if (IsBlankParagraph(text_, p, end)) {
          if (++blankCount_ >= 2) {
            AddBlankRun(p, end, flags);
            return LG_LAYOUT_DONE;
          }
        } else {
          blankCount_ = 0;
        }
        break;
      case 2:
        if (IsBlankParagraph(text_, p, end)) {
          AddBlankRun(p, end, flags);
          return LG_LAYOUT_DONE;
        }
        break;
      default:
        spacing = false;
        break;
    }
    if (spacing) {
      paraSpacing_ = std::max(paraSpacing_, lineGap_ - 1.0);
      if (text_[p - 1] == L'\n') vpos_ += paraSpacing_ * para_->GetLineHeight();
    }
  }
  UpdateLanguage(p, end);
  if (!(vpos_ < layoutBox_.Y1)) return LG_LAYOUT_BOX_FULL;
  para_->SetBox(LG_BOX(layoutBox_.X0, vpos_, layoutBox_.X1, layoutBox_.Y1));
  const int32_t result = para_->LayoutParagraph(text_.data() + p, end - p, language_, indent,
                                                (flags & LG_LAYOUT_COUNT_ONLY) != 0);
  if (para_->GetLinesPlaced() > 0) vpos_ = para_->GetBottom();
  return result;
}

int32_t CSimpleBlockProcessor::LayoutText(const wchar_t* text, const LG_TEXT_OPTIONS* options,
                                          int32_t flags) {
  paraPos_ = 0;
  vpos_ = boundary_.Y0;
  blankCount_ = 0;
  language_ = "zh";
  languageEnd_ = 0;
  if (writingMode_ == 1) {
    layoutBox_ = LG_BOX(0, 0, boundary_.Y1 - boundary_.Y0, boundary_.X1 - boundary_.X0);
    const double turned[6] = {0, 1, -1, 0, boundary_.X1 - boundary_.X0, 0};
    std::copy(turned, turned + 6, transform_);
  } else {
    layoutBox_ = boundary_;
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    std::copy(identity, identity + 6, transform_);
  }
  enumerator_->SetTransform(transform_);
  if (slots_[0].size < 0 || slots_[1].size < 0 || text == nullptr || text[0] == 0 ||
      options == nullptr || !(layoutBox_.X1 - layoutBox_.X0 > 0) ||
      !(layoutBox_.Y1 - layoutBox_.Y0 > 0)) {
    return LG_LAYOUT_BAD_ARGS;
  }
  const size_t length = std::wcslen(text);
  if (length > kMaxTextLength) return LG_LAYOUT_BAD_ARGS;
  text_.assign(text, length);
  HandOver();
  enumerator_->Clear();
  const bool bothFiles = slots_[0].kind == 1 && slots_[1].kind == 1;
  static const std::wstring kNone;
  enumerator_->SetRenderFonts(decorator_.get(), slots_[0].size, bothFiles ? slots_[0].name : kNone,
                              bothFiles ? slots_[1].name : kNone);
  while (paraPos_ < text_.size()) {
    const size_t lf = text_.find(L'\n', paraPos_);
    const size_t end = lf == std::wstring::npos ? text_.size() : lf + 1;
    const int32_t result = LayoutParagraph(paraPos_, end, options, flags);
    paraPos_ = end;
    if (result != LG_LAYOUT_DONE) return result;
  }
  return LG_LAYOUT_DONE;
}

int32_t CSimpleBlockProcessor::MeasureText(const wchar_t* text, const LG_TEXT_OPTIONS* options,
                                           double* minWidth, double* maxWidth) {
  if (slots_[0].size < 0 || slots_[1].size < 0 || text == nullptr || text[0] == 0 ||
      options == nullptr) {
    return 0;
  }
  if (minWidth) *minWidth = 0;
  if (maxWidth) *maxWidth = 0;
  const size_t length = std::wcslen(text);
  if (length > kMaxTextLength) return 0;
  text_.assign(text, length);
  language_ = "zh";
  languageEnd_ = 0;
  HandOver();
  size_t p = 0;
  while (p < text_.size()) {
    const size_t lf = text_.find(L'\n', p);
    const size_t end = lf == std::wstring::npos ? text_.size() : lf + 1;
    UpdateLanguage(p, end);
    double lo = 0, hi = 0;
    if (!para_->MeasureParagraph(text_.data() + p, end - p, language_,
                                 options->indentFirstLine != 0 || p > 0, &lo, &hi)) {
      return 0;
    }
    if (minWidth) *minWidth = std::max(*minWidth, lo);
    if (maxWidth) *maxWidth = std::max(*maxWidth, hi);
    p = end;
  }
  return 1;
}
