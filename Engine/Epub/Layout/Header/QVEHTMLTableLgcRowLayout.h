#pragma once
// A logical row: consecutive rows that row spans tie together. It stacks
// them, settles the heights of spanning cells and records its box on the
// table element; the table keeps or moves it as one.
#include <cstdint>
#include <vector>

#include "Engine/Epub/Layout/Header/QVEHTMLTableRowLayout.h"

class QVEHTMLTableLgcRowLayout {
 public:
  QVEHTMLTableLgcRowLayout() = default;
  virtual ~QVEHTMLTableLgcRowLayout() = default;

  int32_t Layout();
  // The height the rows grew by.
  double ResolveRowSpans();

  QVEBoundary area;
  QV_FLOWPOSITION limit;
  uint8_t firstPageTop = 0;
  uint8_t startsAtPageTop = 0;
  double firstBaseline = 0;
  QV_FLOWPOSITION nextPosition;
  bool firstBaselineTaken = false;
  double horizontalSpacing = 0;
  double verticalSpacing = 0;
  double height = 0;
  QVETableEle* tableElement = nullptr;
  uint8_t elementFlags = 0;
  std::vector<QVEHTMLTableRowLayout*> rows;  // owned by the table layout
};
