#include "Engine/Epub/Css/Header/QVECSSSelector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Css/CssTestUtil.h"
#include "Engine/Epub/Css/CssTreeUtil.h"

namespace {

using qve_css_test::Tree;

std::unique_ptr<QVECSSComplexSelector> Parse(const char* text, const char** end = nullptr) {
  auto s = std::make_unique<QVECSSComplexSelector>();
  const char* p = s->Parse(text);
  if (end) *end = p;
  if (!p) return nullptr;
  return s;
}

// The selector's one-group copy, as the sheet files it.
std::unique_ptr<QVECSSComplexSelector> Group(const QVECSSComplexSelector& s, size_t i) {
  auto copy = std::make_unique<QVECSSComplexSelector>();
  if (i >= s.GetGroups().size() || !s.CopyGroup(s.GetGroups()[i], copy.get())) return nullptr;
  return copy;
}

bool Matches(const char* selector, const QVEHTMLMatchContext* node) {
  auto s = Parse(selector);
  EXPECT_NE(s, nullptr) << selector;
  return s && s->MatchAny(node);
}

TEST(CssSelector, Grammar) {
  struct Case {
    const char* text;
    long end;            // offset where Parse stops, -1 for null
    const char* printed;  // ToString after a parse
    size_t groups;
  };
  const Case cases[] = {
      {"div>p {", 6, "div>p", 1},
      {"ul > li{", 7, "ul>li", 1},
      {"a > b , c {", 10, "a>b,c", 2},
      {"h1,h2{", 5, "h1,h2", 2},
      {"p.note {", 7, "p.note", 1},
      {"p .note {", 8, "p .note", 1},
      {"p /* c */ > /* d */ q {", 22, "p>q", 1},
      {"p/**/q {", 7, "p q", 1},
      {"a ~ b + c {", 10, "a~b+c", 1},
      {"*{", 1, "*", 1},
      {"#a.b.c {", 7, "#a.b.c", 1},
      {"DIV.Note {", 9, "DIV.Note", 1},
      {"[lang|=en] {", 11, "[lang|=\"en\"]", 1},
      {"[title='x y'] {", 14, "[title=\"x y\"]", 1},
      {"[ title ~= \"a\" /**/ ] {", 22, "[title~=\"a\"]", 1},
      {"[alt] {", 6, "[alt]", 1},
      {"[alt=] {", 7, "[alt]", 1},
      {"a[href].x {", 10, "a[href].x", 1},
      {"p", -1, nullptr, 0},
      {"p {", 2, "p", 1},
      {"a, {", -1, nullptr, 0},
      {"a ,", -1, nullptr, 0},
      {"> p {", -1, nullptr, 0},
      {"-x {", -1, nullptr, 0},
      {"1p {", -1, nullptr, 0},
      {"[a~b] {", -1, nullptr, 0},
      {"[a|b] {", -1, nullptr, 0},
      {"[a", -1, nullptr, 0},
      {"[a='x] {", -1, nullptr, 0},
      {"[a='x\ny'] {", -1, nullptr, 0},
      {"[=x] {", -1, nullptr, 0},
      {"p#{", -1, nullptr, 0},
      {"", -1, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* end = nullptr;
    auto s = Parse(c.text, &end);
    ASSERT_EQ(end ? static_cast<long>(end - c.text) : -1L, c.end);
    if (!s) continue;
    std::string out;
    EXPECT_TRUE(s->ToString(&out));
    EXPECT_EQ(out, c.printed);
    EXPECT_EQ(s->GetGroups().size(), c.groups);
    EXPECT_EQ(s->GetSpecificity(), 0);
    // Printing, parsing and printing again gives the same text.
    const std::string again = out + " {";
    auto re = Parse(again.c_str());
    ASSERT_NE(re, nullptr);
    std::string out2;
    re->ToString(&out2);
    EXPECT_EQ(out2, out);
  }
}

TEST(CssSelector, UnsupportedSyntaxStopsTheSelector) {
  // The parse ends at the character it does not know, so the rule reader
  // finds no '{' there and drops the rule.
  for (const char* text : {"p:first-child {", "a::before {", "svg|rect {", "header + p:first-line {",
                           ".about h2:before {", "p\\.x {", "p\xc3\xa9 {", "@page {"}) {
    const char* end = nullptr;
    Parse(text, &end);
    EXPECT_TRUE(end == nullptr || *end != '{') << text;
  }
}

TEST(CssSelector, Specificity) {
  struct Case {
    const char* text;
    int32_t specificity;
  };
  const Case cases[] = {{"#a.b.c {", 120}, {"* {", 0}, {"p.note#intro {", 111}, {"a[href].x {", 21},
                        {".a.b.c.d.e.f.g.h.i.j.k {", 110}, {"ul li > a {", 3}, {"[x] {", 10}};
  for (const Case& c : cases) {
    auto s = Parse(c.text);
    ASSERT_NE(s, nullptr) << c.text;
    auto g = Group(*s, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetSpecificity(), c.specificity) << c.text;
  }
  auto s = Parse("h1, h2.x {");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetGroups().size(), 2u);
  auto g0 = Group(*s, 0), g1 = Group(*s, 1);
  ASSERT_TRUE(g0 && g1);
  EXPECT_EQ(g0->GetSpecificity(), 1);
  EXPECT_EQ(g1->GetSpecificity(), 11);
  std::string out;
  g1->ToString(&out);
  EXPECT_EQ(out, "h2.x");
  EXPECT_EQ(g1->GetGroups().size(), 1u);
  // Bad groups and destinations.
  QVECSSComplexSelector dest;
  EXPECT_FALSE(s->CopyGroup(s->GetGroups()[0], nullptr));
  EXPECT_FALSE(s->CopyGroup(QVECSSSelectorGroup{}, &dest));
  EXPECT_FALSE(s->CopyGroup(QVECSSSelectorGroup{1, 5, 1, 4}, &dest));
  EXPECT_FALSE(s->CopyGroup(QVECSSSelectorGroup{0, 2, 0, 0}, &dest));
}

TEST(CssSelector, IndexQueries) {
  auto note = Parse("p.note {");
  EXPECT_TRUE(note->HasElementSubject());
  EXPECT_TRUE(note->HasClassSubject());
  EXPECT_FALSE(note->IsLoneElement());
  EXPECT_EQ(note->GetSubjectClassHash(), QVEUtil::HashName("note", true));
  EXPECT_EQ(note->GetSubjectTagHash(), QVEUtil::HashName("p", true));
  auto desc = Parse("div p.x {");
  EXPECT_TRUE(desc->HasElementSubject());
  EXPECT_FALSE(desc->HasClassSubject());
  EXPECT_FALSE(desc->IsLoneElement());
  auto lone = Parse("P {");
  EXPECT_TRUE(lone->IsLoneElement());
  EXPECT_TRUE(lone->IsSingleTag());
  auto star = Parse("* {");
  EXPECT_TRUE(star->IsLoneUniversal());
  EXPECT_FALSE(star->HasElementSubject());
  auto id = Parse("div#Main {");
  EXPECT_TRUE(id->HasIDSubject());
  EXPECT_EQ(id->GetSubjectIDHash(), QVEUtil::HashName("main", true));
  auto two = Parse("h1, h2 {");
  EXPECT_FALSE(two->HasElementSubject());
  EXPECT_FALSE(two->IsLoneElement());
  EXPECT_EQ(two->GetSubjectTagHash(), 0u);
  QVECSSComplexSelector empty;
  EXPECT_FALSE(empty.HasElementSubject());
  EXPECT_FALSE(empty.MatchAny(nullptr));
  std::string out = "x";
  EXPECT_FALSE(empty.ToString(&out));
}

TEST(CssSelector, Compounds) {
  QVECSSCompoundSelector c;
  const char* t = "p.note#intro{";
  EXPECT_EQ(c.Parse(t), t + 12);
  EXPECT_EQ(c.GetAtoms().size(), 3u);
  EXPECT_EQ(c.GetWeight(), 111);
  EXPECT_TRUE(c.StartsWithElement());
  EXPECT_TRUE(c.EndsWithID());
  EXPECT_FALSE(c.EndsWithClass());
  std::unique_ptr<QVECSSCompoundSelector> copy(c.Clone());
  ASSERT_NE(copy, nullptr);
  std::string out;
  EXPECT_TRUE(copy->ToString(&out));
  EXPECT_EQ(out, "p.note#intro");
  EXPECT_EQ(copy->GetWeight(), 111);
  for (const char* bad : {"-x{", "1p{", "p", ":x{", ""}) {
    QVECSSCompoundSelector b;
    EXPECT_EQ(b.Parse(bad), nullptr) << bad;
  }
  QVECSSCompoundSelector empty;
  Tree tree;
  EXPECT_FALSE(empty.Match(tree.Add(nullptr, "p")));
  EXPECT_FALSE(empty.StartsWithElement());
  EXPECT_EQ(empty.GetLastClassHash(), 0u);
  EXPECT_FALSE(empty.ToString(&out));
  EXPECT_EQ(QVECSSCompoundSelector::CreateAtomSelector("{"), nullptr);
  EXPECT_EQ(QVECSSCompoundSelector::CreateAtomSelector(nullptr), nullptr);
  // A compound of more atoms than the cap fails.
  std::string many;
  for (int i = 0; i < QVECSSCompoundSelector::kMaxAtoms + 1; ++i) many += ".a";
  many += "{";
  QVECSSCompoundSelector big;
  EXPECT_EQ(big.Parse(many.c_str()), nullptr);
}

TEST(CssSelector, AtomsMatch) {
  Tree tree;
  auto* root = tree.Add(nullptr, "html");
  auto* div = tree.Add(root, "div", "Note wide", "Main",
                       {{"lang", "en-US"}, {"title", "xabx"}, {"alt", ""}, {"dir", ""}, {"dir", "rtl"}});
  auto* p1 = tree.Add(div, "p", "", "", {{"lang", "english"}});
  auto* p2 = tree.Add(div, "p", "", "", {{"lang", "EN-us"}});
  struct Case {
    const char* selector;
    const QVEHTMLMatchContext* node;
    bool match;
  };
  const Case cases[] = {
      {"DIV.Note {", div, true},      {"div.note {", div, true},     {"div.NOTE.wide {", div, true},
      {"div.other {", div, false},    {"p.note {", div, false},      {"#main {", div, true},
      {"div#MAIN.wide {", div, true}, {"#other {", div, false},      {"[lang|=en] {", div, true},
      {"[lang|=en] {", p1, true},     {"[lang|=en] {", p2, false},   {"[LANG=en-us] {", div, true},
      {"[lang=en] {", div, false},    {"[title~=ab] {", div, true},  {"[title~=AB] {", div, false},
      {"[title=xabx] {", div, true},  {"[alt] {", div, true},        {"[alt=x] {", div, false},
      {"[alt=''] {", div, false},     {"[dir=rtl] {", div, true},    {"[missing] {", div, false},
      {"* {", div, true},             {"p {", p1, true},             {"html {", p1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Matches(c.selector, c.node), c.match) << c.selector;
  }
}

TEST(CssSelector, KeysThatCollideDoNotMatchClasses) {
  ASSERT_EQ(QVEUtil::HashName("an", true), QVEUtil::HashName("c0", true));
  Tree tree;
  auto* p = tree.Add(nullptr, "p", "c0");
  EXPECT_TRUE(Matches(".c0 {", p));
  EXPECT_TRUE(Matches(".C0 {", p));
  EXPECT_FALSE(Matches(".an {", p));
}

TEST(CssSelector, Combinators) {
  Tree tree;
  auto* html = tree.Add(nullptr, "html");
  auto* body = tree.Add(html, "body");
  auto* outer = tree.Add(body, "div", "outer");
  auto* inner = tree.Add(outer, "div", "inner");
  auto* h2 = tree.Add(inner, "h2");
  auto* h3a = tree.Add(inner, "h3");
  auto* h4 = tree.Add(inner, "h4");
  auto* h3b = tree.Add(inner, "h3");
  auto* p = tree.Add(inner, "p");
  (void)h2, (void)h3a, (void)h4, (void)h3b;
  struct Case {
    const char* selector;
    const QVEHTMLMatchContext* node;
    bool match;
  };
  const Case cases[] = {
      {"div p {", p, true},
      {"body > div p {", p, true},  // the nearer div fails, the farther one holds
      {"html > div p {", p, false},
      {"div > p {", p, true},
      {"body > p {", p, false},
      {"h3 + p {", p, true},
      {"h4 + p {", p, false},
      {"h2 ~ p {", p, true},
      {"h2 + h3 ~ p {", p, false},  // only the nearest h3 before p is tried
      {"h4 + h3 ~ p {", p, true},
      {"div.outer > div.inner > h3 + p {", p, true},
      {"html body div div p {", p, true},
      {"html body div div div p {", p, false},
      {"span, h3 + p {", p, true},
      {"span, em {", p, false},
      {"p p {", p, false},
      {"* > * > * > * > p {", p, true},
      {"h2 + p {", html, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Matches(c.selector, c.node), c.match) << c.selector;
  }
}

TEST(CssSelector, DeepChainsStayLinear) {
  // Without remembering failed pairs this would try every way to place four
  // a's among 300 ancestors.
  Tree tree;
  QVEHTMLMatchContext* n = tree.Add(nullptr, "root");
  for (int i = 0; i < 300; ++i) n = tree.Add(n, "a");
  QVEHTMLMatchContext* b = tree.Add(n, "b");
  auto miss = Parse("x a a a a b {");
  ASSERT_NE(miss, nullptr);
  EXPECT_FALSE(miss->MatchAny(b));
  auto hit = Parse("root a a a a b {");
  EXPECT_TRUE(hit->MatchAny(b));
  auto many = Parse("x a a a a a a a a a a a a a a a a a a a a b {");
  EXPECT_FALSE(many->MatchAny(b));
  EXPECT_EQ(miss->GetHitCount(), 0);
  EXPECT_EQ(hit->GetHitCount(), 1);
}

// The matching rule as written, without remembering anything: the answers
// the memoised walk must keep.
bool NaiveRest(const QVECSSComplexSelector& s, int32_t first, int32_t index, const QVEHTMLMatchContext* node) {
  const auto& comps = s.GetCompounds();
  const auto& combs = s.GetCombinators();
  while (index > first) {
    const QVECSSCompoundSelector* left = comps[index - 1];
    const char c = combs[index - 1];
    if (c == '>' || c == '+') {
      node = c == '>' ? node->parentContext : node->previousSiblingContext;
      if (!node || !left->Match(node)) return false;
    } else if (c == '~') {
      node = node->previousSiblingContext;
      while (node && !left->Match(node)) node = node->previousSiblingContext;
      if (!node) return false;
    } else {
      for (auto* a = node->parentContext; a; a = a->parentContext) {
        if (left->Match(a) && NaiveRest(s, first, index - 1, a)) return true;
      }
      return false;
    }
    --index;
  }
  return true;
}

bool NaiveMatch(const QVECSSComplexSelector& s, const QVEHTMLMatchContext* node) {
  for (const QVECSSSelectorGroup& g : s.GetGroups()) {
    if (s.GetCompounds()[g.endCompound - 1]->Match(node) && NaiveRest(s, g.firstCompound, g.endCompound - 1, node))
      return true;
  }
  return false;
}

TEST(CssSelector, MemoisedMatchingKeepsTheAnswers) {
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const char* tags[] = {"a", "b", "c"};
  const char* compounds[] = {"a", "b", "c", "*", ".x", "a.y", "b.x.y"};
  const char* combinators[] = {" ", " > ", " + ", " ~ ", " ", ", "};
  for (int round = 0; round < 20; ++round) {
    Tree tree;
    tree.Add(nullptr, "a");
    for (int i = 1; i < 40; ++i) {
      const char* classes[] = {"", "x", "y", "x y"};
      tree.Add(tree.At(next(static_cast<uint32_t>(tree.Size()))), tags[next(3)], classes[next(4)]);
    }
    for (int k = 0; k < 30; ++k) {
      std::string text = compounds[next(7)];
      const int n = 1 + static_cast<int>(next(6));
      for (int i = 1; i < n; ++i) {
        text += combinators[next(6)];
        text += compounds[next(7)];
      }
      text += " {";
      auto s = Parse(text.c_str());
      ASSERT_NE(s, nullptr) << text;
      for (size_t i = 0; i < tree.Size(); ++i) {
        ASSERT_EQ(s->MatchAny(tree.At(i)), NaiveMatch(*s, tree.At(i))) << text << " at node " << i;
      }
    }
  }
}

TEST(CssSelector, LongSelectorsAreCapped) {
  std::string chain;
  for (int i = 0; i < QVECSSComplexSelector::kMaxGroupCompounds + 1; ++i) chain += "a ";
  chain += "{";
  EXPECT_EQ(Parse(chain.c_str()), nullptr);
  std::string groups;
  for (int i = 0; i < 200; ++i) groups += "a b, ";
  groups += "c {";
  EXPECT_NE(Parse(groups.c_str()), nullptr);
}

TEST(CssSelector, HitCountFromThreads) {
  Tree tree;
  auto* p = tree.Add(tree.Add(nullptr, "div"), "p");
  auto s = Parse("div p {");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) s->MatchAny(p);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(s->GetHitCount(), 20000);
}

TEST(CssSelector, AtomClonesKeepTheirFields) {
  auto s = Parse("div#i.c[lang|='en'] > * {");
  ASSERT_NE(s, nullptr);
  auto g = Group(*s, 0);
  ASSERT_NE(g, nullptr);
  s.reset();  // the copy owns everything it needs
  std::string out;
  g->ToString(&out);
  EXPECT_EQ(out, "div#i.c[lang|=\"en\"]>*");
  Tree tree;
  auto* div = tree.Add(nullptr, "div", "c", "i", {{"lang", "en-GB"}});
  EXPECT_TRUE(g->MatchAny(tree.Add(div, "span")));
}

}  // namespace
