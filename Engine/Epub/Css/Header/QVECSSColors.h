#pragma once
// The colour-name table: 143 names to red, green, blue, looked up without
// letter case. Built at engine start, emptied at engine stop; read without a
// lock in between.
#include <cstddef>
#include <cstdint>

namespace QVECSSColors {

struct Rgb {
  int32_t red;
  int32_t green;
  int32_t blue;
};

// Builds the table unless it is built, then sets the built flag.
void BuildTable();
// Empties the table and clears the flag.
void ClearTable();
bool IsBuilt();
int32_t GetCount();
// ASCII case is ignored; false for a null name or one the table lacks.
bool Find(const char* name, Rgb* out);
// The same over the first length bytes of name.
bool Find(const char* name, size_t length, Rgb* out);

}  // namespace QVECSSColors
