#include "Engine/Txt/QVTLayoutContext.h"

#include <cmath>

#include "Engine/Kernel/Lang/Header/CharsetDetect.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Simple/Header/SimpleBlockProcessor.h"
#include "Engine/Txt/Header/QVTEngine.h"
#include "Engine/Txt/QVTFontEngine.h"

QVTLayoutContext::QVTLayoutContext()
    : textColor(QVT_GetDefaultTextColor()), bodyFontSize(QVT_GetDefaultFontSize()) {}

QVTLayoutContext::~QVTLayoutContext() {
  ResetFontEngines();
  std::lock_guard<std::mutex> lock(cacheMutex_);
  for (int i = 0; i < kCacheSize; ++i) {
    // Pages and layouts end before their book; anything left goes with it.
    if (processors_[i] != nullptr) LG_DestroySimpleBlockProcessor(processors_[i]);
    LG_DestroyFontEngineLite(orphans_[i]);
  }
}

void QVTLayoutContext::SetFontFamily(const wchar_t* family, int32_t charset) {
  if (family == nullptr) {
    families_.erase(charset);
  } else {
    families_[charset] = family;
  }
}

const wchar_t* QVTLayoutContext::FontForCharset(int32_t charset) const {
  auto it = families_.find(charset);
  if (it != families_.end()) return it->second.c_str();
  return QVTFontEngine::GetDefaultFontName(charset);
}

bool QVTLayoutContext::HasEngine(int i) const {
  std::lock_guard<std::mutex> lock(cacheMutex_);
  return engines_[i] != nullptr;
}

bool QVTLayoutContext::HasProcessor(int i) const {
  std::lock_guard<std::mutex> lock(cacheMutex_);
  return processors_[i] != nullptr;
}

void QVTLayoutContext::ResetFontEngines() {
  std::lock_guard<std::mutex> lock(cacheMutex_);
  ResetFontEnginesLocked();
}

void QVTLayoutContext::SetGeometry(const QV_BOX& box, int32_t fontMode, int64_t resolution) {
  std::lock_guard<std::mutex> lock(cacheMutex_);
  pageBox = box;
  if (fontMode == msType && resolution == dpi) return;
  msType = fontMode;
  dpi = resolution;
  ResetFontEnginesLocked();
}

void QVTLayoutContext::ResetFontEnginesLocked() {
  for (int i = 0; i < kCacheSize; ++i) {
    if (engines_[i] == nullptr) continue;
    if (processors_[i] != nullptr && orphans_[i] == nullptr) {
      orphans_[i] = engines_[i];
    } else {
      LG_DestroyFontEngineLite(engines_[i]);
    }
    engines_[i] = nullptr;
  }
}

ISimpleBlockProcessor* QVTLayoutContext::AcquireBlockProcessor() {
  std::lock_guard<std::mutex> lock(cacheMutex_);
  int slot = -1;
  ILigareFontEngine* engine = nullptr;
  for (int i = 0; i < kCacheSize; ++i) {
    if (engines_[i] == nullptr && processors_[i] == nullptr) {
      engines_[i] = LG_CreateFontEngineLite(ToLigareFontMode(msType), static_cast<int32_t>(dpi));
      engine = engines_[i];
      slot = engine != nullptr ? i : -1;
      break;
    }
    if (engines_[i] != nullptr && processors_[i] == nullptr) {
      engine = engines_[i];
      slot = i;
      break;
    }
    if (engines_[i] == nullptr) break;  // reset while its processor is out
  }
  ISimpleBlockProcessor* processor = LG_CreateSimpleBlockProcessor(engine);
  if (processor != nullptr && slot >= 0) processors_[slot] = processor;
  return processor;
}

void QVTLayoutContext::ReleaseBlockProcessor(ISimpleBlockProcessor* processor) {
  if (processor == nullptr) return;
  std::lock_guard<std::mutex> lock(cacheMutex_);
  int slot = -1;
  for (int i = 0; i < kCacheSize; ++i) {
    if (processors_[i] == processor) {
      processors_[i] = nullptr;
      slot = i;
    }
  }
  LG_DestroySimpleBlockProcessor(processor);
  if (slot >= 0 && orphans_[slot] != nullptr) {
    LG_DestroyFontEngineLite(orphans_[slot]);
    orphans_[slot] = nullptr;
  }
}

void QVTLayoutContext::ConfigureProcessor(ISimpleBlockProcessor* processor, const QV_BOX& box,
                                          bool title, double* lineGapSpace,
                                          double* paragraphSpace) const {
  if (processor == nullptr) return;
  const LG_BOX rect(0, 0, std::fabs(box.x1 - box.x0), std::fabs(box.y1 - box.y0));
  processor->SetBoundaryRect(&rect);
  processor->SetTextAlign(LG_ALIGN_JUSTIFY);
  for (int32_t kind = 1; kind >= 0; --kind) {
    const int32_t charset = kind == 1 ? 134 : 0;
    auto it = families_.find(charset);
    const wchar_t* family =
        it != families_.end() ? it->second.c_str() : QVTFontEngine::GetDefaultFontName(charset);
    processor->SetFontFile(kind, QVTFontEngine::FindFontFile(family), bodyFontSize);
  }
  const double size = title ? bodyFontSize * 1.5 : bodyFontSize;
  const double gapSpace = size * (lineGap - 1.0);
  const double paraSpace = std::max(size * paragraphSpacing, gapSpace);
  if (lineGapSpace != nullptr) *lineGapSpace = gapSpace;
  if (paragraphSpace != nullptr) *paragraphSpace = paraSpace;
  processor->SetFontSize(size);
  processor->SetWritingMode(writingMode);
  if (QVTFontEngine::UseBookStyle()) {
    processor->SetTabStop(2.0);
    processor->SetFirstLineIndent(-1.0);
    processor->SetLineGap(1.0);
    processor->SetParaSpacing(0.0);
    processor->SetParagraphMode(0);
  } else {
    processor->SetTabStop(tabStop);
    processor->SetFirstLineIndent(title ? 0.0 : firstLineIndent);
    processor->SetLineGap(lineGap);
    processor->SetParaSpacing(paragraphSpacing);
    processor->SetParagraphMode(title ? 2 : alignmentMode);
  }
  processor->SetHyphenationLanguage(2 * typesetOption.layoutSwitch);
  processor->SetSpacingRatio(typesetOption.ratio);
  processor->SetOptionLength(typesetOption.length);
  processor->SetLayoutFlags(typesetOption.flag1 == 0 ? 57u : typesetOption.flag2 == 0 ? 61u : 125u);
}
