// Every operator of every page of the sample PDFs is found in the display
// pass's table with its operands accepted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <map>
#include <string>

#include "Engine/Pdf/Graphics/SLPageWalk.h"
#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/PDFLexer.h"
#include "Engine/Pdf/Header/SLContentStream.h"
#include "Engine/Pdf/Objects/PdfCorpusUtil.h"
#include "Engine/Pdf/Objects/PdfParserTestUtil.h"

namespace fs = std::filesystem;
using pdfcorpus::PasswordOf;

namespace {

// Runs every row with a handler that only counts, and keeps what was
// refused: unknown operators and operands that fail their row.
class Checker : public SLContentStream {
 public:
  Checker() {
    int32_t size = 0;
    const SLOperatorEntry* table = GetOperatorTable(SL_PASS_DISPLAY, &size);
    table_.assign(table, table + size);
    for (auto& row : table_) row.handler = static_cast<SLOperatorHandler>(&Checker::Count);
    UseOperatorTable(table_.data(), size);
  }
  void Count(OLObject**, int32_t) {
    ++accepted;
    // As the inline-image operator does: the dictionary and data are read.
    if (std::strcmp(currentEntry_->name, "BI") == 0) {
      OLDict* dict = nullptr;
      if (ICommonStream* data = ReadInlineImage(&dict)) data->Release();
      delete dict;
    }
  }
  void OnUnknownOperator(const char* name, int32_t) override { ++problems[std::string("?") + name]; }
  void OnRejectedOperands(const SLOperatorEntry& entry, OLObject** operands,
                          int32_t count) override {
    std::string key = std::string(entry.name) + " with";
    for (int32_t i = 0; i < count; ++i) key += " " + std::to_string(operands[i]->GetType());
    ++problems[key];
  }
  int64_t accepted = 0;
  std::map<std::string, int32_t> problems;

 private:
  std::vector<SLOperatorEntry> table_;
};

TEST(SLContentCorpus, EveryOperatorIsKnownWithItsOperands) {
  const fs::path corpus = fs::path(SORVEL_CORPUS) / "pdf";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no sample PDFs at " << corpus;
  int64_t pages = 0, operators = 0;
  std::map<std::string, int64_t> perFile;
  for (const fs::path& file : pdfcorpus::PdfFiles(corpus)) {
    pdfparsertest::OpenFile open(file.string(), PasswordOf(file.stem().string()));
    if (!open.parser.IsValid() || open.auth != 0) continue;
    auto walked = slwalk::WalkPages(open.parser);
    for (size_t i = 0; i < walked.size(); ++i) {
      slwalk::Page page(&open.parser, walked[i], static_cast<int32_t>(i));
      Checker checker;
      checker.ParsePage(&page, SL_PASS_DISPLAY);
      ++pages;
      operators += checker.accepted;
      perFile[file.filename().string()] += checker.accepted;
      for (const auto& [what, n] : checker.problems) {
        ADD_FAILURE() << file.filename().string() << " page " << i + 1 << ": " << what
                      << " (" << n << "x)";
      }
    }
  }
  std::printf("%lld pages, %lld operators accepted\n", static_cast<long long>(pages),
              static_cast<long long>(operators));
  for (const auto& [name, n] : perFile) std::printf("  %s: %lld\n", name.c_str(), static_cast<long long>(n));
  EXPECT_GT(pages, 0);
}

// With SORVEL_DUMP_CONTENTS set to a folder, writes each sample page's
// decoded contents there (seeds for the content fuzzer).
TEST(SLContentCorpus, DumpDecodedContents) {
  const char* out = std::getenv("SORVEL_DUMP_CONTENTS");
  const fs::path corpus = fs::path(SORVEL_CORPUS) / "pdf";
  if (out == nullptr || !fs::is_directory(corpus)) GTEST_SKIP() << "set SORVEL_DUMP_CONTENTS";
  for (const fs::path& file : pdfcorpus::PdfFiles(corpus)) {
    pdfparsertest::OpenFile open(file.string(), PasswordOf(file.stem().string()));
    if (!open.parser.IsValid() || open.auth != 0) continue;
    auto walked = slwalk::WalkPages(open.parser);
    for (size_t i = 0; i < walked.size(); ++i) {
      PDFLexer lexer(walked[i].contents != nullptr && walked[i].contents->GetType() == OL_REF
                         ? static_cast<OLRef*>(walked[i].contents)->Resolve(&open.parser)
                         : walked[i].contents,
                     open.parser.GetNameTable());
      std::string bytes;
      for (int32_t c; (c = lexer.ReadByte()) >= 0;) bytes += static_cast<char>(c);
      std::ofstream(fs::path(out) / (file.stem().string() + "-p" + std::to_string(i + 1)),
                    std::ios::binary)
          << bytes;
    }
  }
}

}  // namespace
