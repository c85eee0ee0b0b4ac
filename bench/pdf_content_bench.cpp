// The display pass of the content-stream interpreter over the 14 pages of
// tracemonkey.pdf, the document open and every page's contents decoded
// beforehand (the pass reads them from memory), on one core. Bytes are the
// decoded contents. The target is 50 MB/s.
#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFLexer.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFObjectReader.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Header/SLContentStream.h"
#include "Engine/Pdf/Header/SLDisplayList.h"

namespace {

struct BenchPage : public ISLContentPage {
  PDFParser* parser = nullptr;
  OLObject* contents = nullptr;
  OLObject* resources = nullptr;
  int32_t index = 0;
  std::unique_ptr<SLDisplayList> list;

  int32_t GetPageIndex() override { return index; }
  PDFParser* GetParser() override { return parser; }
  OLObject* GetContents() override { return contents; }
  OLObject* GetResources() override { return resources; }
  int32_t GetRotation() override { return 0; }
  QV_BOX GetCropBox() override { return QV_BOX(0, 0, 612, 792); }
  SLDisplayList* GetDisplayList() override {
    if (list == nullptr) list.reset(new SLDisplayList(index));
    return list.get();
  }
};

struct Document {
  std::unique_ptr<CommonStream> source;
  PDFParser parser;
  std::vector<OLObject*> contents, resources;
  int64_t decodedBytes = 0;
};

int64_t DecodedSize(OLObject* stream) {
  ICommonStream* data = static_cast<OLStream*>(stream)->GetDecodedStream(1.0);
  return data != nullptr ? data->GetSize() : 0;
}

// Opens the sample and walks /Root /Pages /Kids; null when it is missing.
Document* Open() {
  static Document* doc = [] {
    auto* d = new Document;
    const std::string path = std::string(SORVEL_CORPUS) + "/pdf/tracemonkey.pdf";
    IQvStream* file = CreateFileStream(path.c_str());
    if (file == nullptr) return static_cast<Document*>(nullptr);
    d->source.reset(new CommonStream(file, nullptr, false, 0));
    d->parser.Open(d->source.get(), nullptr, 0);
    if (!d->parser.IsValid()) return static_cast<Document*>(nullptr);
    auto* trailer = static_cast<OLDict*>(d->parser.GetTrailer());
    auto* root = static_cast<OLDict*>(trailer->Get(pdfname::Root));
    std::vector<std::pair<OLObject*, OLObject*>> stack{{root->Get(pdfname::Pages), nullptr}};
    std::set<OLObject*> seen;
    while (!stack.empty()) {
      auto [node, inherited] = stack.back();
      stack.pop_back();
      if (node == nullptr || node->GetType() != OL_DICT || !seen.insert(node).second) continue;
      auto* dict = static_cast<OLDict*>(node);
      OLObject* res = dict->Get(pdfname::Resources);
      if (res == nullptr) res = inherited;
      OLObject* kids = dict->Get(pdfname::Kids);
      if (kids != nullptr && kids->GetType() == OL_ARRAY) {
        auto* a = static_cast<OLArray*>(kids);
        for (int32_t i = a->GetCount() - 1; i >= 0; --i) stack.push_back({a->Get(i), res});
        continue;
      }
      OLObject* contents = dict->Get(pdfname::Contents);
      if (contents == nullptr) continue;
      if (contents->GetType() == OL_STREAM) {
        d->decodedBytes += DecodedSize(contents);
      } else if (contents->GetType() == OL_ARRAY) {
        auto* a = static_cast<OLArray*>(contents);
        for (int32_t i = 0; i < a->GetCount(); ++i)
          if (OLObject* s = a->Get(i); s != nullptr && s->GetType() == OL_STREAM)
            d->decodedBytes += DecodedSize(s);
      }
      d->contents.push_back(contents);
      d->resources.push_back(res);
    }
    return d;
  }();
  return doc;
}

void BM_DisplayPass(benchmark::State& state) {
  Document* doc = Open();
  if (doc == nullptr || doc->contents.empty()) {
    state.SkipWithError("tracemonkey.pdf is missing");
    return;
  }
  int64_t operators = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < doc->contents.size(); ++i) {
      BenchPage page;
      page.parser = &doc->parser;
      page.contents = doc->contents[i];
      page.resources = doc->resources[i];
      page.index = static_cast<int32_t>(i);
      SLContentStream stream;
      stream.ParsePage(&page, SL_PASS_DISPLAY);
      operators += stream.GetOperatorsRun();
      benchmark::DoNotOptimize(page.list.get());
    }
  }
  state.SetBytesProcessed(state.iterations() * doc->decodedBytes);
  state.counters["pages"] = static_cast<double>(doc->contents.size());
  state.counters["decoded_KB"] = static_cast<double>(doc->decodedBytes) / 1024.0;
  state.counters["operators"] =
      benchmark::Counter(static_cast<double>(operators), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DisplayPass)->Unit(benchmark::kMillisecond);

// The floor under the pass: the same contents only tokenised by the lexer.
void BM_LexOnly(benchmark::State& state) {
  Document* doc = Open();
  if (doc == nullptr || doc->contents.empty()) {
    state.SkipWithError("tracemonkey.pdf is missing");
    return;
  }
  for (auto _ : state) {
    for (OLObject* contents : doc->contents) {
      PDFLexer lexer(contents, doc->parser.GetNameTable());
      for (;;) {
        OLObject* token = lexer.NextToken();
        const bool end = token->GetType() == OL_EOF;
        SafeReleaseObject(&token);
        if (end) break;
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * doc->decodedBytes);
}
BENCHMARK(BM_LexOnly)->Unit(benchmark::kMillisecond);

// The lexer and the object reader, as the pass reads.
void BM_ReadOnly(benchmark::State& state) {
  Document* doc = Open();
  if (doc == nullptr || doc->contents.empty()) {
    state.SkipWithError("tracemonkey.pdf is missing");
    return;
  }
  for (auto _ : state) {
    for (OLObject* contents : doc->contents) {
      PDFObjectReader reader(new PDFLexer(contents, doc->parser.GetNameTable()), &doc->parser);
      for (;;) {
        OLObject* object = reader.ReadObject(false, false, 0, 0);
        const bool end = object == nullptr || object->GetType() == OL_EOF;
        SafeReleaseObject(&object);
        if (end) break;
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * doc->decodedBytes);
}
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond);

}  // namespace
