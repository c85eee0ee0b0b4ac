// Selector matching: every top-level selector group of the corpus style
// sheets against every element of a 5,000-element tree built from the tags,
// classes, ids and attributes of the corpus chapters. Reports MatchAny calls
// per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Css/Header/QVECSSColors.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSLexer.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"
#include "Engine/Epub/Css/Header/QVECSSSelector.h"
#include "Engine/Kernel/Archive/Header/IQvArchive.h"

namespace {

constexpr size_t kTreeElements = 5000;

struct Corpus {
  std::vector<std::string> sheets;
  std::vector<std::string> chapters;
};

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

Corpus ReadCorpus() {
  Corpus c;
  std::vector<std::string> books;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::string(SORVEL_CORPUS) + "/epub", ec)) {
    if (e.path().extension() == ".epub") books.push_back(e.path().string());
  }
  std::sort(books.begin(), books.end());
  for (const std::string& book : books) {
    std::unique_ptr<IQvArchive> zip(CreateArchiveFromPath(QV_ARCHIVE_ZIP, book.c_str()));
    if (!zip) continue;
    for (int32_t i = 0; i < zip->GetEntryCount(); ++i) {
      char* raw = zip->GetEntryName(i);
      if (!raw) continue;
      const std::string name = raw;
      std::free(raw);
      const bool sheet = EndsWith(name, ".css");
      const bool chapter = EndsWith(name, ".xhtml") || EndsWith(name, ".html") || EndsWith(name, ".htm");
      if (!sheet && !chapter) continue;
      uint8_t* data = zip->ReadEntry(i);
      if (!data) continue;
      std::string text(reinterpret_cast<char*>(data), static_cast<size_t>(zip->GetEntrySize(i)));
      std::free(data);
      (sheet ? c.sheets : c.chapters).push_back(std::move(text));
    }
  }
  return c;
}

// Every comma group of every top-level rule, one selector each, as a sheet
// files them.
std::vector<std::unique_ptr<QVECSSComplexSelector>> Selectors(const std::vector<std::string>& sheets) {
  std::vector<std::unique_ptr<QVECSSComplexSelector>> out;
  for (const std::string& text : sheets) {
    const char* p = QVECSSLexer::SkipBlanksAndComments(text.c_str() + (text.compare(0, 3, "\xEF\xBB\xBF") ? 0 : 3));
    while (p && *p) {
      if (*p == '@') {
        const char* semi = QVECSSLexer::SkipPast(p, ';');
        const char* brace = QVECSSLexer::SkipPast(p, '{');
        p = (semi && (!brace || semi < brace)) ? semi : QVECSSLexer::SkipBlock(p);
      } else if (*p == '}' || *p == ';') {
        ++p;
      } else {
        QVECSSComplexSelector s;
        const char* end = s.Parse(p);
        if (end && *end == '{') {
          for (const QVECSSSelectorGroup& g : s.GetGroups()) {
            auto one = std::make_unique<QVECSSComplexSelector>();
            if (s.CopyGroup(g, one.get())) out.push_back(std::move(one));
          }
        }
        p = QVECSSLexer::SkipBlock(p);
      }
      p = QVECSSLexer::SkipBlanksAndComments(p);
    }
  }
  return out;
}

class ChapterTree {
 public:
  void Build(const std::vector<std::string>& chapters) {
    while (nodes_.size() < kTreeElements) {
      const size_t before = nodes_.size();
      for (const std::string& c : chapters) {
        AddChapter(c);
        if (nodes_.size() >= kTreeElements) break;
      }
      if (nodes_.size() == before) break;
    }
  }
  const std::vector<std::unique_ptr<QVEHTMLMatchContext>>& Nodes() const { return nodes_; }

 private:
  // A start tag's attribute value, or empty.
  static std::string Attribute(const std::string& tag, const char* name) {
    const std::string key = std::string(" ") + name + "=";
    const size_t at = tag.find(key);
    if (at == std::string::npos) return "";
    const size_t q = at + key.size();
    if (q >= tag.size() || (tag[q] != '"' && tag[q] != '\'')) return "";
    const size_t end = tag.find(tag[q], q + 1);
    return end == std::string::npos ? "" : tag.substr(q + 1, end - q - 1);
  }

  const char* Keep(const std::string& s) {
    texts_.push_back(s);
    return texts_.back().c_str();
  }

  void AddChapter(const std::string& html) {
    std::vector<QVEHTMLMatchContext*> open;
    size_t at = 0;
    while (nodes_.size() < kTreeElements && (at = html.find('<', at)) != std::string::npos) {
      const size_t end = html.find('>', at);
      if (end == std::string::npos) break;
      const std::string tag = html.substr(at + 1, end - at - 1);
      at = end + 1;
      if (tag.empty() || tag[0] == '!' || tag[0] == '?') continue;
      if (tag[0] == '/') {
        if (!open.empty()) open.pop_back();
        continue;
      }
      size_t n = 0;
      while (n < tag.size() && !std::isspace(static_cast<unsigned char>(tag[n])) && tag[n] != '/') ++n;
      const std::string name = tag.substr(0, n);
      auto* node = new QVEHTMLMatchContext();
      nodes_.emplace_back(node);
      QVEHTMLMatchContext* parent = open.empty() ? nullptr : open.back();
      node->parentContext = parent;
      if (parent) {
        node->previousSiblingContext = parent->childContexts.empty() ? nullptr : parent->childContexts.back();
        parent->childContexts.push_back(node);
      }
      node->nameKey = QVEUtil::HashName(name.c_str(), true);
      const std::string classes = Attribute(tag, "class");
      size_t c = 0;
      while (c < classes.size()) {
        size_t e = classes.find(' ', c);
        if (e == std::string::npos) e = classes.size();
        if (e > c) {
          const char* t = Keep(classes.substr(c, e - c));
          node->classKeys.push_back(QVEUtil::HashName(t, true));
          node->attributes.push_back({t, QVEUtil::HashName("class", true), node->classKeys.back()});
        }
        c = e + 1;
      }
      for (const char* attr : {"id", "lang", "epub:type", "href", "title", "alt"}) {
        const std::string v = Attribute(tag, attr);
        if (v.empty()) continue;
        const char* t = Keep(v);
        node->attributes.push_back({t, QVEUtil::HashName(attr, true), QVEUtil::HashName(t, true)});
        if (std::strcmp(attr, "id") == 0) node->idKey = QVEUtil::HashName(t, true);
      }
      if (tag.back() != '/') open.push_back(node);
    }
  }

  std::vector<std::unique_ptr<QVEHTMLMatchContext>> nodes_;
  std::deque<std::string> texts_;
};

void BM_MatchAnyCorpus(benchmark::State& state) {
  QVECSSColors::BuildTable();
  QVECSSPropertyNames::BuildTable();
  QVECSSKeywords::BuildTables();
  const Corpus corpus = ReadCorpus();
  if (corpus.sheets.empty() || corpus.chapters.empty()) {
    state.SkipWithError("corpus EPUBs missing");
    return;
  }
  const auto selectors = Selectors(corpus.sheets);
  ChapterTree tree;
  tree.Build(corpus.chapters);
  int64_t matched = 0;
  for (auto _ : state) {
    for (const auto& node : tree.Nodes()) {
      for (const auto& s : selectors) matched += s->MatchAny(node.get());
    }
  }
  benchmark::DoNotOptimize(matched);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tree.Nodes().size() * selectors.size()));
  state.counters["selectors"] = static_cast<double>(selectors.size());
  state.counters["elements"] = static_cast<double>(tree.Nodes().size());
  state.counters["matches/iter"] =
      benchmark::Counter(static_cast<double>(matched), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MatchAnyCorpus)->Unit(benchmark::kMillisecond);

}  // namespace
