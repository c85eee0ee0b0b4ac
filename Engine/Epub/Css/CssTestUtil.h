#pragma once
// Table start-up shared by the CSS tests, as engine start would run it, and
// the text font engine the @font-face tests register fonts with.
#include <memory>

#include "Engine/Epub/Css/Header/QVECSSColors.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"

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

struct EngineDeleter {
  void operator()(IQVFontEngineLite* e) const {
    e->Shutdown();
    delete e;
  }
};
using Engine = std::unique_ptr<IQVFontEngineLite, EngineDeleter>;

// A started engine of its own, shut down when dropped.
inline Engine NewEngine() {
  Engine e(CreateFontEngineLite(nullptr));
  e->Initialize();
  return e;
}

}  // namespace qve_css_test
