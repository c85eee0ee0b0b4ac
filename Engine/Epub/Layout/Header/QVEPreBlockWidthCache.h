#pragma once
// Natural widths of interactive code blocks, kept per book so a block is
// measured once across pages and repaginations. Shared between the
// pagination queue and the display thread.
#include <cstdint>
#include <map>

#include "Engine/Kernel/Text/Header/QvFlowPosition.h"
#include "Engine/Kernel/Text/Header/RWLock.h"

class QVEPreBlockWidthCache {
 public:
  QVEPreBlockWidthCache() = default;
  ~QVEPreBlockWidthCache() = default;
  QVEPreBlockWidthCache(const QVEPreBlockWidthCache&) = delete;
  QVEPreBlockWidthCache& operator=(const QVEPreBlockWidthCache&) = delete;

  // A negative width is not stored.
  void SetWidth(const QV_FLOWPOSITION& position, double width);
  // -1 when the position has no entry.
  double GetWidth(const QV_FLOWPOSITION& position);
  void RemoveChapter(int32_t chapter);

 private:
  std::map<QV_FLOWPOSITION, double> widths_;
  RWLock lock_;
};
