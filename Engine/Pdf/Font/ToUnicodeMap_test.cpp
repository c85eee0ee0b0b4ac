#include "Engine/Pdf/Header/ToUnicodeMap.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Pdf/Font/FontTablesTestUtil.h"
#include "Engine/Pdf/Header/FontEncodingCache.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"
#include "Engine/Pdf/Objects/PdfParserTestUtil.h"

namespace {

namespace fs = std::filesystem;

struct MapRef {
  ToUnicodeMap* map;
  explicit MapRef(ToUnicodeMap* m) : map(m) {}
  ~MapRef() {
    if (map != nullptr) map->Release();
  }
  ToUnicodeMap* operator->() const { return map; }
};

ToUnicodeMap* Parse(const std::string& text) {
  return ToUnicodeMap::CreateFromStream(text.data(), text.size(), 16);
}

std::vector<int32_t> Units(const ToUnicodeMap* map, int32_t code, int32_t capacity = 8) {
  int32_t buffer[8] = {};
  int32_t n = map->Lookup(code, buffer, capacity);
  return std::vector<int32_t>(buffer, buffer + n);
}

using U = std::vector<int32_t>;

TEST(PdfToUnicode, StreamForms) {
  struct Case {
    const char* text;
    int32_t code;
    U units;
  } cases[] = {
      {"1 beginbfchar <20> <0020> endbfchar", 0x20, {0x20}},
      {"1 beginbfchar <0041> <00660066> endbfchar", 0x41, {0x66, 0x66}},
      {"1 beginbfrange <0000> <0002> <0041> endbfrange", 0, {0x41}},
      {"1 beginbfrange <0000> <0002> <0041> endbfrange", 2, {0x43}},
      {"1 beginbfrange <0010> <0011> <D840DC00> endbfrange", 0x10, {0xD840, 0xDC00}},
      {"1 beginbfrange <0010> <0011> <D840DC00> endbfrange", 0x11, {0xD840, 0xDC01}},
      {"1 beginbfrange <01> <03> [<0041> <0042>] endbfrange", 1, {0x41}},
      {"1 beginbfrange <01> <03> [<0041> <0042>] endbfrange", 2, {0x42}},
      {"1 beginbfrange <01> <03> [<0041> <0042>] endbfrange", 3, {}},
      {"1 beginbfchar <010203> <0041> endbfchar", 0x010203, {}},
      {"1 beginbfchar <010203> <0041> endbfchar", 0x0102, {}},
      {"1 beginbfchar <41> <41> endbfchar", 0x41, {0x41}},
      {"1 beginbfchar <41> <0041004200430044004500460047004800490050> endbfchar", 0x41,
       {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48}},
      {"2 beginbfchar <41> <0061> <41> <0062> endbfchar", 0x41, {0x62}},
      {"2 beginbfchar <41> <00610061> <41> <00620062> endbfchar", 0x41, {0x61, 0x61}},
      {"1 beginbfchar <41> <00G1> endbfchar", 0x41, {}},
      {"1 beginbfchar <41> 0041 endbfchar", 0x41, {}},
      // An array longer than its range drops the rest up to "]".
      {"2 beginbfrange <01> <02> [<0041> <0042> <0043>] <05> <05> <0045> endbfrange", 5, {0x45}},
      {"1 beginbfrange <05> <01> <0041> endbfrange", 3, {}},
      {"1 beginbfchar <41> <0041>", 0x41, {0x41}},
      {"/x usecmap 1 beginbfchar <41> <0041> endbfchar", 0x41, {0x41}},
  };
  for (const Case& c : cases) {
    MapRef map(Parse(c.text));
    ASSERT_NE(map.map, nullptr) << c.text;
    EXPECT_EQ(Units(map.map, c.code), c.units) << c.text << " code " << c.code;
  }
}

TEST(PdfToUnicode, ValuesGrowInPagesOf256) {
  MapRef small(Parse("1 beginbfchar <20> <0020> endbfchar"));
  EXPECT_EQ(small->ValueCapacity(), 256u);
  MapRef grown(Parse("1 beginbfchar <1234> <4E00> endbfchar"));
  EXPECT_EQ(grown->ValueCapacity(), 0x1300u);
  EXPECT_EQ(Units(grown.map, 0x1234), U{0x4E00});
  EXPECT_EQ(Units(grown.map, 0x12FF), U{});
  EXPECT_EQ(Units(grown.map, 0x1300), U{});
  EXPECT_EQ(Units(grown.map, -1), U{});
  MapRef full(Parse("1 beginbfrange <0000> <FFFF> <0000> endbfrange"));
  EXPECT_EQ(full->ValueCapacity(), 0x10000u);
  EXPECT_EQ(Units(full.map, 0xFFFF), U{0xFFFF});
}

TEST(PdfToUnicode, CapacityLimitsTheUnitsWritten) {
  MapRef map(Parse("1 beginbfchar <41> <00660069> endbfchar"));
  int32_t buffer[2] = {-1, -1};
  EXPECT_EQ(map->Lookup(0x41, buffer, 1), 1);
  EXPECT_EQ(buffer[0], 0x66);
  EXPECT_EQ(buffer[1], -1);
  EXPECT_EQ(map->Lookup(0x41, buffer, 0), 0);
  EXPECT_EQ(map->EntryCount(), 1);
}

TEST(PdfToUnicode, EntriesStopAtTheirCap) {
  // Four ranges of 65536 multi-unit codes each: past the entry cap.
  std::string text = "4 beginbfrange";
  for (int i = 0; i < 5; ++i) text += " <0000> <FFFF> <00410042>";
  text += " endbfrange 1 beginbfchar <20> <0020> endbfchar";
  MapRef map(Parse(text));
  ASSERT_NE(map.map, nullptr);
  EXPECT_EQ(map->EntryCount(), ToUnicodeMap::kMaxEntries);
  EXPECT_EQ(Units(map.map, 0x20), U{0x20});  // parsing goes on after the section
  EXPECT_EQ(Units(map.map, 5), (U{0x41, 0x42 + 5}));
}

TEST(PdfToUnicode, FromTable) {
  int32_t values[256] = {};
  values[0x41] = 0x391;
  MapRef map(ToUnicodeMap::CreateFromTable(values));
  ASSERT_NE(map.map, nullptr);
  EXPECT_TRUE(map->Ready());
  EXPECT_EQ(map->ValueCapacity(), 256u);
  EXPECT_EQ(Units(map.map, 0x41), U{0x391});
  EXPECT_EQ(Units(map.map, 0x42), U{});
  EXPECT_EQ(map->RefCount(), 1);
}

TEST(PdfToUnicode, UseCMapReadsResourceFilesOnly) {
  fonttest::TempResources resources("tounicode_use");
  resources.CMap("Base-UCS", "1 beginbfchar <0042> <0062> endbfchar\n");
  resources.CMap("Self", "/Self usecmap 1 beginbfchar <0043> <0063> endbfchar\n");
  resources.Write("Resource/Outside", "1 beginbfchar <0044> <0064> endbfchar\n");
  MapRef map(Parse("/Base-UCS usecmap /Self usecmap /../Outside usecmap "
                   "1 beginbfchar <0041> <0061> endbfchar"));
  EXPECT_EQ(Units(map.map, 0x41), U{0x61});
  EXPECT_EQ(Units(map.map, 0x42), U{0x62});
  EXPECT_EQ(Units(map.map, 0x43), U{0x63});
  EXPECT_EQ(Units(map.map, 0x44), U{});
}

TEST(PdfToUnicode, CollectionFiles) {
  fonttest::TempResources resources("tounicode_collection");
  std::string text = "0000\n0041\r0042\r\n4e00 x\nzz\n\n";
  text += std::string(62, '0') + "61\n";  // a line of 64: two lines
  text += "10FFFF";
  resources.Write("Resource/CIDToUnicode/Test-Coll.cidToUnicode", text);
  MapRef map(ToUnicodeMap::LoadCIDToUnicodeFile("Test-Coll"));
  ASSERT_NE(map.map, nullptr);
  EXPECT_EQ(map->Name(), "Test-Coll");
  U expected[] = {{}, {0x41}, {0x42}, {0x4E00}, {}, {}, {}, {0x61}, {0x10FFFF}};
  ASSERT_EQ(map->ValueCapacity(), 9u);
  for (int32_t cid = 0; cid < 9; ++cid) EXPECT_EQ(Units(map.map, cid), expected[cid]) << cid;
  EXPECT_EQ(ToUnicodeMap::LoadCIDToUnicodeFile("Missing"), nullptr);
  resources.Write("Resource/Loose.cidToUnicode", "0041\n");
  EXPECT_EQ(ToUnicodeMap::LoadCIDToUnicodeFile("../Loose"), nullptr);
}

TEST(PdfToUnicode, CollectionCacheKeepsFourByName) {
  fonttest::TempResources resources("tounicode_cache");
  const char* names[5] = {"A-0", "A-1", "A-2", "A-3", "A-4"};
  for (const char* n : names)
    resources.Write(std::string("Resource/CIDToUnicode/") + n + ".cidToUnicode", "0041\n");
  FontEncodingCache* cache = FontEncodingCache::Instance(PdfEncodingMutex());
  ToUnicodeMap* first = cache->GetCIDToUnicode("A-0");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->RefCount(), 2);
  ToUnicodeMap* again = cache->GetCIDToUnicode("A-0");
  EXPECT_EQ(again, first);
  again->Release();
  for (int i = 1; i < 5; ++i) {
    ToUnicodeMap* map = cache->GetCIDToUnicode(names[i]);
    ASSERT_NE(map, nullptr);
    map->Release();
  }
  EXPECT_EQ(first->RefCount(), 1);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(cache->CollectionMaps().Slot(k)->Name(), names[4 - k]);
  first->Release();
  EXPECT_EQ(cache->GetCIDToUnicode(""), nullptr);
  EXPECT_EQ(cache->GetCIDToUnicode(nullptr), nullptr);
  EXPECT_EQ(cache->GetCIDToUnicode("Missing"), nullptr);
}

TEST(PdfToUnicode, ShippedCollectionTables) {
  if (!fonttest::ShippedResources::Present()) GTEST_SKIP() << "no tables were generated";
  fonttest::ShippedResources resources;
  FontEncodingCache* cache = FontEncodingCache::Instance(PdfEncodingMutex());
  for (const char* collection : {"Adobe-GB1", "Adobe-CNS1", "Adobe-Japan1", "Adobe-Korea1"}) {
    MapRef map(cache->GetCIDToUnicode(collection));
    ASSERT_NE(map.map, nullptr) << collection;
    EXPECT_GT(map->ValueCapacity(), 18000u) << collection;
    EXPECT_EQ(Units(map.map, 1).size(), 1u) << collection;  // the space
  }
}

// --- the corpus' /ToUnicode streams, decoded by qpdf ---

int RunTool(const std::vector<std::string>& args, const std::string& out) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::FILE* f = std::freopen(out.c_str(), "w", stdout);
    std::FILE* e = std::freopen("/dev/null", "w", stderr);
    (void)f;
    (void)e;
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string Base64(const std::string& text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else continue;
    bits = bits << 6 | static_cast<uint32_t>(v);
    if ((count += 6) >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

void CollectRefs(const nlohmann::json& value, std::vector<std::string>* refs) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it.key() == "/ToUnicode" && it.value().is_string()) refs->push_back(it.value());
      CollectRefs(it.value(), refs);
    }
  } else if (value.is_array()) {
    for (const auto& v : value) CollectRefs(v, refs);
  }
}

// bfchar pairs (code, four-digit value) read the plain way, for checking.
std::map<int32_t, std::vector<int32_t>> BfCharValues(const std::string& text) {
  std::map<int32_t, std::vector<int32_t>> out;
  size_t at = 0;
  while ((at = text.find("beginbfchar", at)) != std::string::npos) {
    size_t end = text.find("endbfchar", at);
    if (end == std::string::npos) break;
    std::istringstream in(text.substr(at + 11, end - at - 11));
    std::string src, dst;
    while (in >> src >> dst) {
      if (src.size() < 4 || src.size() > 6 || src.front() != '<' || dst.front() != '<' ||
          dst.size() != 6)
        continue;
      int32_t code = static_cast<int32_t>(std::strtol(src.substr(1).c_str(), nullptr, 16));
      out[code].push_back(static_cast<int32_t>(std::strtol(dst.substr(1).c_str(), nullptr, 16)));
    }
    at = end;
  }
  return out;
}

TEST(PdfToUnicodeCorpus, EveryStreamParsesAndMapsItsBfChars) {
  fs::path corpus = fs::path(SORVEL_CORPUS) / "pdf";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no sample PDFs at " << corpus;
  if (RunTool({"qpdf", "--version"}, "/dev/null") != 0) GTEST_SKIP() << "qpdf is not installed";
  fs::path js = fs::temp_directory_path() / ("tounicode_" + std::to_string(getpid()) + ".json");
  int streams = 0, checked = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() != ".pdf") continue;
    int rc = RunTool({"qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline",
                  "--decode-level=generalized", entry.path().string()},
                 js.string());
    if (rc != 0 && rc != 3) continue;  // encrypted without a known password
    std::ifstream in(js);
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded()) continue;
    const nlohmann::json& objects = j["qpdf"][1];
    std::vector<std::string> refs;
    CollectRefs(objects, &refs);
    std::sort(refs.begin(), refs.end());
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
    for (const std::string& ref : refs) {
      auto it = objects.find("obj:" + ref);
      if (it == objects.end() || !it->contains("stream")) continue;
      const auto& stream = (*it)["stream"];
      if (!stream.contains("data")) continue;
      std::string text = Base64(stream["data"].get<std::string>());
      ++streams;
      MapRef map(Parse(text));
      ASSERT_NE(map.map, nullptr) << entry.path().filename() << " " << ref;
      for (const auto& [code, values] : BfCharValues(text)) {
        if (values.size() != 1 || values[0] == 0) continue;  // set twice, or no value
        EXPECT_EQ(Units(map.map, code), U{values[0]})
            << entry.path().filename() << " " << ref << " code " << code;
        ++checked;
      }
    }
  }
  fs::remove(js);
  std::printf("%d ToUnicode streams, %d bfchar codes checked\n", streams, checked);
  EXPECT_GT(streams, 0);
}

// The same check with the engine's own parser and stream filters.
TEST(PdfToUnicodeCorpus, EveryStreamReadByTheParser) {
  fs::path corpus = fs::path(SORVEL_CORPUS) / "pdf";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no sample PDFs at " << corpus;
  fonttest::ShippedResources resources;
  int streams = 0, checked = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() != ".pdf") continue;
    pdfparsertest::OpenFile doc(entry.path().string(), "");
    if (!doc.parser.IsValid() || doc.auth != 0) continue;
    std::vector<OLStream*> seen;
    for (int32_t n = 0; n < doc.parser.GetEntryCount(); ++n) {
      const PDFXrefEntry* e = doc.parser.GetEntry(n);
      if (e == nullptr || e->kind <= 0) continue;
      OLObject* o = doc.parser.GetObject(n, e->generation);
      if (o == nullptr || o->GetType() != OL_DICT) continue;
      OLObject* value = static_cast<OLDict*>(o)->GetByName("ToUnicode");
      if (value == nullptr || value->GetType() != OL_STREAM) continue;
      auto* stream = static_cast<OLStream*>(value);
      if (std::find(seen.begin(), seen.end(), stream) != seen.end()) continue;
      seen.push_back(stream);
      ICommonStream* data = stream->GetDecodedStream(1.0);
      ASSERT_NE(data, nullptr) << entry.path().filename() << " object " << n;
      data->Rewind();
      std::string text;
      char chunk[4096];
      int64_t got = 0;
      while (data->Read(chunk, sizeof chunk, &got) && got > 0)
        text.append(chunk, static_cast<size_t>(got));
      ++streams;
      MapRef map(Parse(text));
      ASSERT_NE(map.map, nullptr);
      for (const auto& [code, values] : BfCharValues(text)) {
        if (values.size() != 1 || values[0] == 0) continue;
        EXPECT_EQ(Units(map.map, code), U{values[0]}) << entry.path().filename() << " " << code;
        ++checked;
      }
    }
  }
  std::printf("%d ToUnicode streams, %d bfchar codes checked\n", streams, checked);
  EXPECT_GT(streams, 0);
}

}  // namespace
