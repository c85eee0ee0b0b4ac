#pragma once
// One entry of a book's table of contents. The root stands for the whole
// table (depth 0); first-level entries have depth 1. Strings stay owned by
// the entry, children by their parent.
#include <cstdint>

#include "Engine/Kernel/Text/Header/QvFlowPosition.h"

class IQVETocPoint {
 public:
  virtual const wchar_t* GetTitle() = 0;
  // Path, and "#" with the anchor when there is one.
  virtual const wchar_t* GetDestHref() = 0;
  // 0 and (chapter index, 0, 0); 1 when the destination names no spine
  // item; 6 without out record.
  virtual int32_t GetDestPosition(QV_FLOWPOSITION* out) = 0;
  // The text after "#", or null (see the entry kinds).
  virtual const wchar_t* GetDestAnchor() = 0;
  virtual int32_t GetDepth() = 0;
  // True when the destination names a spine item (always for the root).
  virtual bool IsContentValid() = 0;
  virtual uint32_t GetChildCount() = 0;
  // Null when the index is out of range.
  virtual IQVETocPoint* GetChild(uint32_t index) = 0;
  virtual ~IQVETocPoint() = default;
};
