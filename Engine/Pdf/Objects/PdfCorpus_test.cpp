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
#include "Engine/Pdf/Objects/PdfTestUtil.h"

extern char** environ;

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Exit status of a program run without a shell, stdout to a file (or
// discarded); -1 when it cannot run.
int RunProgram(const std::vector<std::string>& args, const std::string& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.empty() ? "/dev/null" : out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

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

// A name as qpdf writes it: "/" and the bytes, with "#xx" for "#", the
// delimiters and bytes outside 33-126.
std::string QpdfName(const char* name) {
  std::string out = "/";
  for (const char* p = name; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c == '#' || c < 33 || c > 126 || std::strchr("/()<>[]{}%", c) != nullptr) {
      char hex[4];
      std::snprintf(hex, sizeof(hex), "#%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string HexOf(const uint8_t* bytes, int32_t length) {
  std::string out;
  char hex[3];
  for (int32_t i = 0; i < length; ++i) {
    std::snprintf(hex, sizeof(hex), "%02x", bytes[i]);
    out += hex;
  }
  return out;
}

struct Comparer {
  std::vector<std::string> problems;

  void Fail(const std::string& path, const std::string& what) {
    if (problems.size() < 20) problems.push_back(path + ": " + what);
  }

  void Compare(OLObject* o, const json& j, const std::string& path) {
    if (o == nullptr) return Fail(path, "missing, qpdf has " + j.dump());
    int32_t type = o->GetType();
    if (j.is_null()) {
      if (type != OL_NULL) Fail(path, "not null");
    } else if (j.is_boolean()) {
      if (type != OL_BOOLEAN || static_cast<OLBoolean*>(o)->GetValue() != j.get<bool>())
        Fail(path, "boolean differs");
    } else if (j.is_number_integer()) {
      if (type != OL_INTEGER || static_cast<OLInteger*>(o)->GetValue() != j.get<int64_t>())
        Fail(path, "integer differs from " + j.dump());
    } else if (j.is_number_float()) {
      if (type != OL_DOUBLE ||
          std::fabs(static_cast<OLDouble*>(o)->GetValue() - j.get<double>()) > 1e-6)
        Fail(path, "real differs from " + j.dump());
    } else if (j.is_string()) {
      CompareString(o, j.get<std::string>(), path);
    } else if (j.is_array()) {
      if (type != OL_ARRAY) return Fail(path, "not an array");
      auto* a = static_cast<OLArray*>(o);
      if (static_cast<size_t>(a->GetCount()) != j.size())
        return Fail(path, "array size " + std::to_string(a->GetCount()));
      for (size_t i = 0; i < j.size(); ++i)
        Compare(a->GetRaw(static_cast<int32_t>(i)), j[i], path + "[" + std::to_string(i) + "]");
    } else if (j.is_object()) {
      if (type != OL_DICT) return Fail(path, "not a dictionary");
      CompareDict(static_cast<OLDict*>(o), j, path);
    }
  }

  void CompareDict(OLDict* d, const json& j, const std::string& path) {
    if (static_cast<size_t>(d->GetCount()) != j.size())
      Fail(path, "dictionary size " + std::to_string(d->GetCount()) + " vs " +
                     std::to_string(j.size()));
    for (const auto& [key, value] : d->Entries()) {
      std::string name = QpdfName(key);
      auto it = j.find(name);
      if (it == j.end()) {
        Fail(path, "extra key " + name);
        continue;
      }
      Compare(value, *it, path + name);
    }
  }

  void CompareString(OLObject* o, const std::string& s, const std::string& path) {
    int32_t type = o->GetType();
    int refNum = 0, refGen = 0, used = 0;
    if (std::sscanf(s.c_str(), "%d %d R%n", &refNum, &refGen, &used) == 2 &&
        static_cast<size_t>(used) == s.size()) {
      if (type != OL_REF || static_cast<OLRef*>(o)->GetRefNum() != refNum ||
          static_cast<OLRef*>(o)->GetRefGen() != refGen)
        Fail(path, "reference differs from " + s);
    } else if (!s.empty() && s[0] == '/') {
      if (type != OL_NAME || QpdfName(static_cast<OLName*>(o)->GetName()) != s)
        Fail(path, "name differs from " + s);
    } else if (s.rfind("u:", 0) == 0) {
      const char* text = type == OL_STRING ? static_cast<OLString*>(o)->GetText() : nullptr;
      if (text == nullptr || s.substr(2) != text)
        Fail(path, "text differs from " + s + " (" + (text ? text : "null") + ")");
    } else if (s.rfind("b:", 0) == 0) {
      auto* str = static_cast<OLString*>(o);
      if (type != OL_STRING || HexOf(str->GetBytes(), str->GetLength()) != s.substr(2))
        Fail(path, "bytes differ from " + s);
    } else {
      Fail(path, "unknown qpdf form " + s);
    }
  }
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

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
