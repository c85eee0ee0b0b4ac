// What every block processor's result enumerator shares: an object owning
// the laid-out records of the last layout run, walked by the caller.
#pragma once

#include <cstdint>

// The base of the kit's processors; it carries nothing of its own.
class ILigarePart {
 protected:
  ILigarePart() = default;
  ~ILigarePart() = default;
};

class ILayoutEnumerator {
 public:
  // Rewinds to the place before the first record.
  virtual void Reset() = 0;
  // Empties the results (capacity kept).
  virtual void Clear() = 0;
  // The block's 2x3 transform (a, b, c, d, e, f): a layout point (x, y) maps
  // to (a x + c y + e, b x + d y + f).
  virtual void GetTransform(double matrix[6]) const = 0;
  virtual ~ILayoutEnumerator() = default;
  // The number of text characters laid out since the last Clear.
  virtual int32_t GetCount() const = 0;
};
