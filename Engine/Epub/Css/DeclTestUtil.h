#pragma once
// A rule body read the way a rule set reads its declarations, for the
// declaration tests: name, group, Parse, "!important", then the fold into
// the rule's one declaration per group.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Css/CssTestUtil.h"
#include "Engine/Epub/Css/Header/QVECSSDeclaration.h"
#include "Engine/Epub/Css/Header/QVECSSLexer.h"
#include "Engine/Epub/Css/Header/QVECSSValues.h"

namespace qve_css_test {

// The tables every declaration reads, built before the first test runs
// (a test may run alone in its own process).
class TablesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { EnsureTables(); }
};
inline const bool kTablesEnvironment =
    (::testing::AddGlobalTestEnvironment(new TablesEnvironment), true);

class TestRule {
 public:
  // Reads "name: value; ... }" (the text after the rule's '{').
  void Read(const char* text) {
    const char* p = text;
    for (;;) {
      p = QVECSSLexer::SkipBlanksAndComments(p);
      while (*p == ';') p = QVECSSLexer::SkipBlanksAndComments(p + 1);
      if (*p == '}' || *p == '\0') return;
      const char* next = ReadOne(p);
      p = next ? next : QVECSSLexer::SkipToDeclarationEnd(p);
      if (*p == ';') ++p;
    }
  }

  IQVECSSDeclaration* Find(int32_t group) {
    for (auto& d : decls_) {
      if (d->GetGroup() == group) return d.get();
    }
    return nullptr;
  }

  QVECSSImportantList important;
  int32_t skipped = 0;

 private:
  // The position of the ';' or '}' after a declaration that was read, or
  // null when it is skipped.
  const char* ReadOne(const char* text) {
    int32_t id = -1;
    const char* p = QVECSSDeclarationBase::ReadPropertyName(text, &id);
    const int32_t group = QVECSSDeclarationBase::GetPropertyGroup(id);
    QVECSSImportantList temp;
    std::unique_ptr<IQVECSSDeclaration> decl(p && id >= 0 ? QVECSSCreateDeclaration(group, &temp)
                                                          : nullptr);
    if (!decl) return Skip();
    p = decl->Parse(p, id);
    if (!p) return Skip();
    p = QVECSSLexer::SkipBlanksAndComments(p);
    bool marked = false;
    if (*p == '!') {
      char name[QVECSSLexer::kNameBufferSize];
      const char* q = QVECSSLexer::ReadName(p + 1, name);
      if (!q || std::strcmp(name, "important") != 0) return Skip();
      marked = true;
      p = QVECSSLexer::SkipBlanksAndComments(q);
    }
    if (*p != ';' && *p != '}') return Skip();
    if (marked) temp.Add(id);
    if (IQVECSSDeclaration* existing = Find(group)) {
      existing->Merge(decl.get());
    } else {
      decls_.emplace_back(decl->Clone(&important));
    }
    important.AddAll(&temp);
    return p;
  }

  const char* Skip() {
    ++skipped;
    return nullptr;
  }

  std::vector<std::unique_ptr<IQVECSSDeclaration>> decls_;
};

// Parse of one value on a fresh declaration of the property's group; the
// text goes on to a closing '}' as a rule's would.
struct Parsed {
  QVECSSImportantList list;
  std::unique_ptr<IQVECSSDeclaration> decl;
  const char* end = nullptr;
  std::string text;
};

inline std::unique_ptr<Parsed> ParseValue(const char* property, const std::string& value) {
  EnsureTables();
  auto out = std::make_unique<Parsed>();
  out->text = value;
  const int32_t id = QVECSSPropertyNames::Find(property);
  out->decl.reset(QVECSSCreateDeclaration(QVECSSPropertyNames::GetGroup(id), &out->list));
  if (out->decl) out->end = out->decl->Parse(out->text.c_str(), id);
  return out;
}

// What a rule set's reader would take: Parse succeeded and the value is
// followed by "!important", ';' or '}'.
inline bool Accepted(const Parsed& p) {
  if (!p.end) return false;
  const char* q = QVECSSLexer::SkipBlanksAndComments(p.end);
  return *q == '!' || *q == ';' || *q == '}';
}

// One value and what its record must hold when it is accepted.
template <typename Values>
struct Case {
  const char* property;
  const char* value;
  bool ok;
  std::function<void(const Values&)> check;
};

template <typename Values>
void RunCase(const Case<Values>& c, Values* (IQVECSSDeclaration::*get)()) {
  SCOPED_TRACE(std::string(c.property) + ": " + c.value);
  auto p = ParseValue(c.property, c.value);
  ASSERT_NE(p->decl, nullptr);
  EXPECT_EQ(Accepted(*p), c.ok);
  if (c.ok && c.check) c.check(*((p->decl.get())->*get)());
}

// Checks of the value records' common fields.
inline void ExpectLength(const QVECSSLength& l, double value, int32_t unit) {
  EXPECT_DOUBLE_EQ(l.value, value);
  EXPECT_EQ(l.unit, unit);
}

inline void ExpectLength(const QVECSSLengthValue& v, int32_t kind, double value, int32_t unit) {
  EXPECT_EQ(v.kind, kind);
  ExpectLength(v.length, value, unit);
}

// A url value's text as UTF-8.
inline std::string Url(const QVECSSUrlValue& v) {
  UnicodeString u = v.url;
  return u.GetUtf8();
}

}  // namespace qve_css_test
