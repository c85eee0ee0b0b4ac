#pragma once
// Widths of the inline runs measured while one page is laid out. A table
// measures its cells before it lays them out, and each nested table does
// the same for its own cells, so a run deep in nested tables was measured
// again for every table around it: deeply nested tables took quadratic
// time. A result is reused only when every input of the measure is the
// same, so a page comes out as if each run had been measured afresh.
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>

#include "Engine/Epub/Layout/Header/QVEHTMLPieceProvider.h"
#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Kernel/Text/Header/QvFlowPosition.h"

struct QVEHTMLStructureNode;

// What a run's measure reads besides the document's pieces: the styling
// node, the range, the decoration (without its box and mode, which the
// measure sets itself), the scale and the page's boxes.
struct QVERunMeasureKey {
  const void* document = nullptr;
  const void* processor = nullptr;
  const void* options = nullptr;
  const QVEHTMLStructureNode* node = nullptr;
  QV_FLOWPOSITION start, end;
  LigarePieceDecoParam deco;
  double scale = 0;
  QV_BOX pageBox, contentBox;
  bool wantMax = false, wantMin = false;
};

struct QVERunMeasure {
  int32_t result = 0;
  double maxWidth = 0;
  double minWidth = 0;
};

class QVERunMeasureCache {
 public:
  // Null when no run was measured from these inputs.
  const QVERunMeasure* Find(const QVERunMeasureKey& key) const;
  void Store(const QVERunMeasureKey& key, const QVERunMeasure& measure);
  size_t Size() const { return runs_.size(); }
  size_t Hits() const { return hits_; }

 private:
  using Slot = std::tuple<const QVEHTMLStructureNode*, int32_t, int32_t, int32_t, int32_t, int32_t,
                          int32_t>;
  static Slot SlotOf(const QVERunMeasureKey& key);
  std::multimap<Slot, std::pair<QVERunMeasureKey, QVERunMeasure>> runs_;
  mutable size_t hits_ = 0;
};
