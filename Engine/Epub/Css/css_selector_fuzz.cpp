// Fuzz harness for selectors: parse an arbitrary text, print it, parse the
// print again (it must print the same), copy every group out and match each
// copy and the whole selector against every element of a fixed tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Engine/Epub/Css/CssTreeUtil.h"
#include "Engine/Epub/Css/Header/QVECSSSelector.h"

namespace {

qve_css_test::Tree* FixedTree() {
  static qve_css_test::Tree* tree = [] {
    auto* t = new qve_css_test::Tree();
    auto* html = t->Add(nullptr, "html", "", "", {{"lang", "en-US"}});
    auto* body = t->Add(html, "body", "main c0");
    auto* div = t->Add(body, "div", "note a", "top", {{"title", "xabx"}, {"alt", ""}});
    auto* p = div;
    for (int i = 0; i < 12; ++i) p = t->Add(p, i % 2 ? "a" : "div", i % 3 ? "a" : "b");
    t->Add(div, "h1", "title");
    t->Add(div, "h2");
    t->Add(div, "p", "first", "", {{"lang", "fr"}});
    t->Add(div, "p", "a b c", "p2");
    t->Add(t->Add(body, "section", "x"), "span", "", "", {{"epub:type", "pagebreak"}});
    return t;
  }();
  return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> text(new char[size + 1]);
  std::memcpy(text.get(), data, size);
  text[size] = '\0';
  const char* end = text.get() + std::strlen(text.get());
  QVECSSComplexSelector s;
  const char* p = s.Parse(text.get());
  if (!p) return 0;
  if (p < text.get() || p > end) std::abort();
  std::string printed;
  if (!s.ToString(&printed)) std::abort();
  // A bare attribute value holding a quote prints in a form that cannot be
  // read back (strings have no escapes); everything else must round-trip.
  bool readable = printed.find('\'') == std::string::npos;
  for (size_t at = printed.find("=\""); readable && at != std::string::npos; at = printed.find("=\"", at + 1)) {
    const size_t close = printed.find('"', at + 2);
    readable = close != std::string::npos && close + 1 < printed.size() && printed[close + 1] == ']';
  }
  if (readable) {
    QVECSSComplexSelector again;
    const std::string reparse = printed + " {";
    if (!again.Parse(reparse.c_str())) std::abort();
    std::string printed2;
    again.ToString(&printed2);
    if (printed2 != printed) std::abort();
  }
  qve_css_test::Tree* tree = FixedTree();
  for (const QVECSSSelectorGroup& g : s.GetGroups()) {
    QVECSSComplexSelector one;
    if (!s.CopyGroup(g, &one)) std::abort();
    // The index queries the style sheet files rules by, on a one-group
    // selector; weighing it again gives the weight its copy got.
    const int32_t weight = one.GetSpecificity();
    if (!one.WeighSingleGroup() || one.GetSpecificity() != weight) std::abort();
    if (one.IsLoneElement() && !one.HasElementSubject()) std::abort();
    (void)one.GetSubjectTagHash();
    if (one.HasClassSubject()) (void)one.GetSubjectClassHash();
    if (one.HasIDSubject()) (void)one.GetSubjectIDHash();
    (void)one.IsLoneUniversal();
    for (size_t i = 0; i < tree->Size(); ++i) {
      if (one.MatchAny(tree->At(i)) && !s.MatchAny(tree->At(i))) std::abort();
    }
  }
  for (size_t i = 0; i < tree->Size(); ++i) s.MatchAny(tree->At(i));
  // More than one group: the queries answer false or 0.
  if (s.GetGroups().size() > 1 && (s.HasElementSubject() || s.GetSubjectTagHash() != 0 || s.WeighSingleGroup()))
    std::abort();
  return 0;
}
