// The top-level selectors of the sample books' style sheets: every one parses
// or is dropped by the grammar's rules, and an accepted one prints back to a
// text that parses to the same print.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Css/CssTestUtil.h"
#include "Engine/Epub/Css/Header/QVECSSLexer.h"
#include "Engine/Epub/Css/Header/QVECSSSelector.h"
#include "Engine/Kernel/TestSupport/EpubCorpus.h"

namespace {

struct Sheet {
  std::string name;  // book: entry
  std::string text;
};

std::vector<Sheet> CorpusSheets() {
  std::vector<Sheet> sheets;
  for (sorvel_corpus::Entry& e : sorvel_corpus::EpubEntries({".css"})) {
    sheets.push_back({e.book + ": " + e.name, std::move(e.text)});
  }
  return sheets;
}

struct Rule {
  std::string selector;  // the text in front of '{'
  bool accepted;
  std::string printed;
};

// Splits a sheet into its top-level rules the way a sheet reader steps over
// them: at-rules are skipped whole, every other rule is a selector and a block.
std::vector<Rule> TopLevelRules(const std::string& text) {
  std::vector<Rule> rules;
  const char* p = text.c_str();
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) p += 3;  // a byte-order mark
  p = QVECSSLexer::SkipBlanksAndComments(p);
  while (p && *p) {
    if (*p == '@') {
      const char* semi = QVECSSLexer::SkipPast(p, ';');
      const char* brace = QVECSSLexer::SkipPast(p, '{');
      p = (semi && (!brace || semi < brace)) ? semi : QVECSSLexer::SkipBlock(p);
    } else if (*p == '}' || *p == ';') {
      ++p;  // stray closers
    } else {
      const char* start = p;
      QVECSSComplexSelector s;
      const char* end = s.Parse(start);
      Rule rule;
      const char* brace = QVECSSLexer::SkipPast(start, '{');
      rule.selector.assign(start, brace ? static_cast<size_t>(brace - 1 - start) : std::strlen(start));
      while (!rule.selector.empty() && std::isspace(static_cast<unsigned char>(rule.selector.back()))) {
        rule.selector.pop_back();
      }
      rule.accepted = end && *end == '{';
      if (rule.accepted) s.ToString(&rule.printed);
      rules.push_back(rule);
      p = QVECSSLexer::SkipBlock(start);
    }
    p = QVECSSLexer::SkipBlanksAndComments(p);
  }
  return rules;
}

TEST(CssCorpus, TopLevelSelectors) {
  qve_css_test::EnsureTables();
  const std::vector<Sheet> sheets = CorpusSheets();
  if (sheets.empty()) GTEST_SKIP() << "no EPUB corpus at " << SORVEL_CORPUS;
  EXPECT_EQ(sheets.size(), 33u);
  size_t accepted = 0, dropped = 0;
  bool sawFirstLine = false, sawBefore = false;
  for (const Sheet& sheet : sheets) {
    SCOPED_TRACE(sheet.name);
    for (const Rule& r : TopLevelRules(sheet.text)) {
      SCOPED_TRACE(r.selector);
      // Pseudo-classes, pseudo-elements, namespaces, escapes and names that
      // start with '-' (vendor classes) are outside the grammar: their rules,
      // and only theirs, are dropped.
      const bool outside = r.selector.find_first_of(":|\\") != std::string::npos ||
                           r.selector.find(".-") != std::string::npos || r.selector.find("#-") != std::string::npos;
      EXPECT_EQ(r.accepted, !outside);
      if (r.selector == "header + p:first-line") sawFirstLine = !r.accepted;
      if (r.selector == ".about h2:before") sawBefore = !r.accepted;
      if (!r.accepted) {
        ++dropped;
        continue;
      }
      ++accepted;
      QVECSSComplexSelector again;
      const std::string text = r.printed + " {";
      ASSERT_NE(again.Parse(text.c_str()), nullptr);
      std::string printed;
      again.ToString(&printed);
      EXPECT_EQ(printed, r.printed);
      // Every group copies out on its own.
      for (const QVECSSSelectorGroup& g : again.GetGroups()) {
        QVECSSComplexSelector one;
        EXPECT_TRUE(again.CopyGroup(g, &one));
      }
    }
  }
  EXPECT_TRUE(sawFirstLine);
  EXPECT_TRUE(sawBefore);
  EXPECT_GT(accepted, 300u);
  EXPECT_GT(dropped, 30u);
  std::printf("corpus selectors: %zu accepted, %zu dropped\n", accepted, dropped);
}

}  // namespace
