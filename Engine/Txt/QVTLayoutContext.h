// A text book's typesetting settings, the geometry of the last page request
// and a cache of five typesetting font engines from which the plain-paragraph
// processors of each layout are made.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/Output/Header/QvOutputTypes.h"

class ILigareFontEngine;
class ISimpleBlockProcessor;

class QVTLayoutContext {
 public:
  static constexpr int kCacheSize = 5;

  QVTLayoutContext();
  ~QVTLayoutContext();
  QVTLayoutContext(const QVTLayoutContext&) = delete;
  QVTLayoutContext& operator=(const QVTLayoutContext&) = delete;

  // Null removes the book's family for the charset.
  void SetFontFamily(const wchar_t* family, int32_t charset);
  // The book's family for the charset, else the engine default (or null).
  const wchar_t* FontForCharset(int32_t charset) const;

  // Drops the cached engines; one still used by a processor goes when that
  // processor is released.
  void ResetFontEngines();
  // A page request's geometry: the page box, and the font mode and
  // resolution, whose change drops the cached engines. Under the cache
  // mutex, as the render path and a paginator request pages of one book at
  // the same time.
  void SetGeometry(const QV_BOX& box, int32_t fontMode, int64_t resolution);
  ISimpleBlockProcessor* AcquireBlockProcessor();
  void ReleaseBlockProcessor(ISimpleBlockProcessor* processor);
  // Sets every layout parameter of the processor from the settings.
  void ConfigureProcessor(ISimpleBlockProcessor* processor, const QV_BOX& box, bool title,
                          double* lineGapSpace, double* paragraphSpace) const;

  int64_t dpi = 96;
  QV_BOX pageBox;
  int32_t msType = 0;
  double lineGap = -1.0;
  double paragraphSpacing = -1.0;
  double tabStop = -1.0;
  double firstLineIndent = -1.0;
  int32_t writingMode = 0;
  QVARGB textColor;
  QVE_TYPESET_OPTION typesetOption{1, 0, 0.6, -1.0, 1, 1};
  double bodyFontSize;
  int32_t alignmentMode = 0;

  // For tests: whether position i holds an engine / a processor.
  bool HasEngine(int i) const;
  bool HasProcessor(int i) const;

 private:
  void ResetFontEnginesLocked();

  std::map<int32_t, std::wstring> families_;
  ILigareFontEngine* engines_[kCacheSize] = {};
  ISimpleBlockProcessor* processors_[kCacheSize] = {};
  // Engines dropped by a reset while their processor was out.
  ILigareFontEngine* orphans_[kCacheSize] = {};
  mutable std::mutex cacheMutex_;
};
