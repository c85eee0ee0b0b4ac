#pragma once
// The name tables the engine start builds (and libxml2 started), for the
// tests, fuzzers and benches that parse chapters below the engine entry
// points.
#include "Engine/Epub/Css/Header/QVECSSColors.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"

namespace qve_adapter_test {

inline void BuildTables() {
  InitXmlLibrary();
  QVECSSColors::BuildTable();
  QVEHTMLTags::BuildTable();
  QVEHTMLAttributes::BuildTable();
  QVEHTMLInputTypes::BuildTable();
  QVEHTMLTags::BuildBlockClassTable();
  QVEHTMLTags::BuildObjectClassTable();
  QVECSSPropertyNames::BuildTable();
  QVECSSAtRules::BuildTable();
  QVECSSMediaFeatures::BuildTable();
  QVECSSKeywords::BuildTables();
}

inline void ClearTables() {
  QVECSSKeywords::ClearTables();
  QVECSSAtRules::ClearTable();
  QVECSSPropertyNames::ClearTable();
  QVEHTMLTags::ClearTables();
  QVEHTMLAttributes::ClearTable();
  QVEHTMLInputTypes::ClearTable();
  QVECSSColors::ClearTable();
  CleanupXmlLibrary();
}

}  // namespace qve_adapter_test
