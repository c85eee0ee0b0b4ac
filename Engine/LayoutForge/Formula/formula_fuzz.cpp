// Arbitrary formula text (UTF-8) parsed, laid out at a size taken from the
// first byte, scaled and collected.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/LayoutForge/Formula/FakeFontEngine.h"
#include "Engine/LayoutForge/Formula/Header/Formula.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const double em = 1 + data[0] % 64;
  std::vector<wchar_t> text;
  text.reserve(size);
  // Bytes as Latin-1 keep the notation readable in the corpus files.
  for (size_t i = 1; i < size; ++i) text.push_back(static_cast<wchar_t>(data[i]));
  text.push_back(0);
  FakeFontEngine engine;
  static const wchar_t kPath[] = L"/nonexistent.ttf";
  LG_FONTLIST fonts{};
  fonts.entries[0] = {LG_FONTREF_PATH, kPath, nullptr, 0};
  fonts.count = 1;
  fonts.size = em;
  FormulaProcessor processor;
  if (processor.Parse(text.data()) != 0) {
    processor.Place(&engine, &fonts, em);
    processor.Measure();
    processor.Scale(0.5);
    std::vector<LG_LAYOUTCELL> items;
    processor.GetItems(&items);
  }
  return 0;
}
