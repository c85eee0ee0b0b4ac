// Declaration reading: every declaration of the twenty property groups in
// the corpus style sheets, read the way a rule set reads one: the property
// name and ':', a new declaration of the group, Parse.
// Reports the declarations' bytes (name to the end of the value) per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Css/Header/QVECSSColors.h"
#include "Engine/Epub/Css/Header/QVECSSDeclaration.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSLexer.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"
#include "Engine/Kernel/TestSupport/EpubCorpus.h"

namespace {

// Every group a declaration class reads.
bool OurGroup(int32_t group) {
  return group >= QVE_CSS_GROUP_TEXT && group <= QVE_CSS_GROUP_PAGE_BREAK && group != 14;
}

struct Declaration {
  const char* text;  // at the property name, inside its sheet
  size_t length;     // to the end of the value
};

// The declarations of every top-level rule block; at-rules are stepped over.
std::vector<Declaration> Declarations(const std::vector<std::string>& sheets) {
  std::vector<Declaration> out;
  for (const std::string& sheet : sheets) {
    const char* p = QVECSSLexer::SkipBlanksAndComments(sheet.c_str());
    while (p && *p) {
      if (*p == '@') {
        const char* semi = QVECSSLexer::SkipPast(p, ';');
        const char* brace = QVECSSLexer::SkipPast(p, '{');
        p = (semi && (!brace || semi < brace)) ? semi : QVECSSLexer::SkipBlock(p);
      } else {
        p = QVECSSLexer::SkipPast(p, '{');
        while (p && *p && *p != '}') {
          p = QVECSSLexer::SkipBlanksAndComments(p);
          if (*p == '}' || *p == '\0') break;
          const char* end = QVECSSLexer::SkipToDeclarationEnd(p);
          int32_t id = -1;
          if (QVECSSLexer::ReadPropertyName(p, &id) &&
              OurGroup(QVECSSPropertyNames::GetGroup(id))) {
            out.push_back({p, static_cast<size_t>(end - p)});
          }
          p = *end == ';' ? end + 1 : end;
        }
        if (p && *p == '}') ++p;
      }
      p = QVECSSLexer::SkipBlanksAndComments(p);
    }
  }
  return out;
}

void BM_ReadCorpusDeclarations(benchmark::State& state) {
  QVECSSColors::BuildTable();
  QVECSSPropertyNames::BuildTable();
  QVECSSKeywords::BuildTables();
  const std::vector<std::string> sheets = sorvel_corpus::EpubStyleSheets();
  const std::vector<Declaration> decls = Declarations(sheets);
  if (decls.empty()) {
    state.SkipWithError("corpus EPUBs missing");
    return;
  }
  int64_t bytes = 0;
  for (const Declaration& d : decls) bytes += static_cast<int64_t>(d.length);
  int64_t read = 0;
  QVECSSImportantList list;
  for (auto _ : state) {
    for (const Declaration& d : decls) {
      int32_t id = -1;
      const char* value = QVECSSDeclarationBase::ReadPropertyName(d.text, &id);
      std::unique_ptr<IQVECSSDeclaration> decl(
          QVECSSCreateDeclaration(QVECSSDeclarationBase::GetPropertyGroup(id), &list));
      read += decl->Parse(value, id) != nullptr;
    }
  }
  benchmark::DoNotOptimize(read);
  state.counters["declarations"] = static_cast<double>(decls.size());
  state.counters["accepted"] = static_cast<double>(read) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadCorpusDeclarations);

}  // namespace
