// Every indirect object of the sample PDFs, rewritten by qpdf in QDF form
// (uncompressed, no object streams, decrypted), read by the object reader
// and compared with qpdf's own JSON of the same file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"
#include "Engine/Pdf/Objects/PdfQpdfUtil.h"
#include "Engine/Pdf/Objects/PdfTestUtil.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using namespace pdfqpdf;

// The user passwords of the encrypted samples (the others open with none).
std::string PasswordOf(const std::string& stem) {
  if (stem == "qpdf-c-r2") return "user1";
  if (stem == "qpdf-c-r3" || stem == "qpdf-c-r4") return "user2";
  if (stem == "qpdf-c-r5-in") return "user3";
  if (stem == "qpdf-c-r6-in") return "user4";
  if (stem.find("U=view") != std::string::npos) return "view";
  return "";
}

// Reads indirect objects at the offsets of their "n g obj" lines.
class OffsetParser : public PDFParser {
 public:
  OffsetParser(pdftest::Bytes* file, std::map<std::pair<int, int>, int64_t> offsets)
      : file_(file), offsets_(std::move(offsets)) {}
  ~OffsetParser() override {
    for (auto& entry : cache_) SafeReleaseObject(entry.second);
  }
  OLObject* GetObject(int32_t number, int32_t generation) override {
    auto key = std::make_pair(number, generation);
    auto hit = cache_.find(key);
    if (hit != cache_.end()) return hit->second;
    auto at = offsets_.find(key);
    if (at == offsets_.end()) return nullptr;
    cache_[key] = nullptr;  // a reference back to itself finds nothing
    std::unique_ptr<CommonStream> file(file_->Source());
    ICommonStream* window = file->CreateSubStream(at->second, -1, nullptr, false);
    OLObject* object = nullptr;
    {
      PDFObjectReader reader(new PDFLexer(window, GetNameTable(), true), this);
      OLObject* n = reader.ReadObject(false, false, -1, -1);
      OLObject* g = reader.ReadObject(false, false, -1, -1);
      OLObject* obj = reader.ReadObject(false, false, -1, -1);
      if (n->GetType() == OL_INTEGER && g->GetType() == OL_INTEGER &&
          obj == OLSeparator::Get(SEP_OBJ))
        object = reader.ReadObject(false, true, number, generation);
      SafeReleaseObject(n);
      SafeReleaseObject(g);
    }
    // The stream object's window outlives this file node: keep the node.
    files_.push_back(std::move(file));
    cache_[key] = object;
    return object;
  }

 private:
  pdftest::Bytes* file_;
  std::map<std::pair<int, int>, int64_t> offsets_;
  std::map<std::pair<int, int>, OLObject*> cache_;
  std::vector<std::unique_ptr<CommonStream>> files_;
};

// The offsets of the "n g obj" lines (QDF starts each object on a line).
void ScanObjectHeaders(const std::string& data, std::map<std::pair<int, int>, int64_t>* out) {
  size_t at = 0;
  while (at < data.size()) {
    int n = 0, g = 0, used = 0;
    if (std::isdigit(static_cast<unsigned char>(data[at])) &&
        std::sscanf(data.c_str() + at, "%d %d obj%n", &n, &g, &used) == 2 && used > 0)
      out->emplace(std::make_pair(n, g), static_cast<int64_t>(at));
    size_t eol = data.find('\n', at);
    if (eol == std::string::npos) break;
    at = eol + 1;
  }
}

}  // namespace

TEST(PdfCorpus, EveryObjectEqualsQpdfJson) {
  fs::path corpus = fs::path(SORVEL_CORPUS) / "pdf";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no sample PDFs at " << corpus;
  if (RunProgram({"qpdf", "--version"}, "") != 0) GTEST_SKIP() << "qpdf is not installed";
  UnicodeString dir;
  dir.SetUtf8(SORVEL_BINARY_DIR);
  SetPdfResourceDir(dir);
  fs::path work = fs::temp_directory_path() / ("pdf_corpus_" + std::to_string(getpid()));
  fs::create_directories(work);
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(corpus))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  int compared = 0;
  int total = 0;
  for (const fs::path& file : files) {
    std::string stem = file.stem().string();
    fs::path qdf = work / (stem + ".qdf");
    fs::path js = work / (stem + ".json");
    std::vector<std::string> args = {"qpdf", "--qdf", "--object-streams=disable"};
    std::string password = PasswordOf(stem);
    if (!password.empty()) args.push_back("--password=" + password);
    args.push_back(file.string());
    args.push_back(qdf.string());
    int rc = RunProgram(args, "");
    if (rc != 0 && rc != 3) {
      // encrypted-attachment.pdf: its password is not known, and qpdf
      // refuses it without one.
      std::printf("skipped %s: qpdf cannot rewrite it without its password (status %d)\n",
                  stem.c_str(), rc);
      continue;
    }
    ASSERT_EQ(RunProgram({"qpdf", "--json=2", qdf.string()}, js.string()) % 3, 0) << stem;
    json j = json::parse(ReadFile(js), nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << stem;
    const json& objects = j["qpdf"][1];

    pdftest::Bytes bytes(ReadFile(qdf));
    std::map<std::pair<int, int>, int64_t> offsets;
    ScanObjectHeaders(bytes.data, &offsets);
    OffsetParser parser(&bytes, offsets);
    Comparer cmp;
    int count = 0;
    static const std::regex key("^obj:(\\d+) (\\d+) R$");
    for (const auto& [name, entry] : objects.items()) {
      std::smatch m;
      if (!std::regex_match(name, m, key)) continue;
      int n = std::stoi(m[1]), g = std::stoi(m[2]);
      std::string path = stem + " " + std::to_string(n) + " " + std::to_string(g);
      OLObject* o = parser.GetObject(n, g);
      ++count;
      if (entry.contains("stream")) {
        if (o == nullptr || o->GetType() != OL_STREAM) {
          cmp.Fail(path, "not a stream");
          continue;
        }
        auto* stream = static_cast<OLStream*>(o);
        cmp.CompareDict(stream->GetDict(), entry["stream"]["dict"], path);
        OLObject* length = stream->GetDict()->Get(pdfname::Length);
        if (length == nullptr || length->GetType() != OL_INTEGER ||
            static_cast<uint32_t>(static_cast<OLInteger*>(length)->GetValue()) !=
                stream->GetDataLength())
          cmp.Fail(path, "data length differs from /Length");
      } else {
        cmp.Compare(o, entry["value"], path);
      }
    }
    EXPECT_GT(count, 0) << stem;
    total += count;
    for (const auto& p : cmp.problems) ADD_FAILURE() << p;
    ++compared;
  }
  fs::remove_all(work);
  std::printf("%d files, %d objects compared\n", compared, total);
  EXPECT_GT(compared, 0);
}
