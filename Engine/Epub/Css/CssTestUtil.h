#pragma once
// Table start-up shared by the CSS tests, as engine start would run it.
#include "Engine/Epub/Css/Header/QVECSSColors.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"

namespace qve_css_test {

inline void BuildAllTables() {
  QVECSSColors::BuildTable();
  QVECSSPropertyNames::BuildTable();
  QVECSSAtRules::BuildTable();
  QVECSSMediaFeatures::BuildTable();
  QVECSSKeywords::BuildTables();
}

inline void ClearAllTables() {
  QVECSSColors::ClearTable();
  QVECSSPropertyNames::ClearTable();
  QVECSSAtRules::ClearTable();
  QVECSSKeywords::ClearTables();
}

// Builds the tables once for a test program.
inline void EnsureTables() {
  static bool built = false;
  if (!built) BuildAllTables();
  built = true;
}

}  // namespace qve_css_test
