#pragma once
// A value case run the whole way a rule set takes it: Parse on a fresh
// declaration, then the record's check on the parsed object, on its Clone,
// and on a fresh declaration that merged it, once with no marks and once
// with the property marked important on both sides.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Engine/Epub/Css/DeclTestUtil.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"

namespace qve_css_test {

template <typename Values>
void RunFullCase(const Case<Values>& c, Values* (IQVECSSDeclaration::*get)()) {
  SCOPED_TRACE(std::string(c.property) + ": " + c.value);
  auto p = ParseValue(c.property, c.value);
  ASSERT_NE(p->decl, nullptr);
  EXPECT_EQ(Accepted(*p), c.ok);
  if (!c.ok || !c.check) return;
  IQVECSSDeclaration* parsed = p->decl.get();
  c.check(*(parsed->*get)());

  QVECSSImportantList cloneList;
  std::unique_ptr<IQVECSSDeclaration> clone(parsed->Clone(&cloneList));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetImportantList(), &cloneList);
  c.check(*(clone.get()->*get)());

  const int32_t id = QVECSSPropertyNames::Find(c.property);
  for (int marked = 0; marked < 2; ++marked) {
    SCOPED_TRACE(marked ? "merged, marked" : "merged");
    QVECSSImportantList into;
    QVECSSImportantList from;
    if (marked) {
      into.Add(id);
      from.Add(id);
    }
    std::unique_ptr<IQVECSSDeclaration> target(QVECSSCreateDeclaration(parsed->GetGroup(), &into));
    std::unique_ptr<IQVECSSDeclaration> source(parsed->Clone(&from));
    target->Merge(source.get());
    c.check(*(target.get()->*get)());
  }
}

}  // namespace qve_css_test
