#pragma once
// Test support: the tables engine start builds, built once for a test
// program and emptied at its end.
#include <gtest/gtest.h>

#include "Engine/Epub/Css/Header/QVECSSColors.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"

namespace qve_html_test {

inline void BuildHtmlTables() {
  QVEHTMLTags::BuildTable();
  QVEHTMLAttributes::BuildTable();
  QVEHTMLInputTypes::BuildTable();
  QVEHTMLTags::BuildBlockClassTable();
  QVEHTMLTags::BuildObjectClassTable();
}

inline void ClearHtmlTables() {
  QVEHTMLTags::ClearTables();
  QVEHTMLAttributes::ClearTable();
  QVEHTMLInputTypes::ClearTable();
}

class TablesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    QVECSSColors::BuildTable();
    BuildHtmlTables();
    QVECSSPropertyNames::BuildTable();
    QVECSSAtRules::BuildTable();
    QVECSSMediaFeatures::BuildTable();
    QVECSSKeywords::BuildTables();
  }
  void TearDown() override {
    QVECSSKeywords::ClearTables();
    QVECSSAtRules::ClearTable();
    QVECSSPropertyNames::ClearTable();
    ClearHtmlTables();
    QVECSSColors::ClearTable();
  }
};

}  // namespace qve_html_test
