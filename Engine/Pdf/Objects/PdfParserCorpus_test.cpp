// The sample PDFs opened by the parser itself (with decryption) and
// compared with what qpdf reads from the same files: cross-reference
// entries, objects, decoded stream data, trailer keys, encryption.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Header/QVPSecurity.h"
#include "Engine/Pdf/Objects/PdfParserTestUtil.h"
#include "Engine/Pdf/Objects/PdfQpdfUtil.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace pdfqpdf;

namespace {

struct Passwords {
  std::string user, owner;
};

Passwords PasswordsOf(const std::string& stem) {
  if (stem == "qpdf-c-r2") return {"user1", "owner1"};
  if (stem == "qpdf-c-r3" || stem == "qpdf-c-r4") return {"user2", "owner2"};
  if (stem == "qpdf-c-r5-in") return {"user3", "owner3"};
  if (stem == "qpdf-c-r6-in") return {"user4", "owner4"};
  Passwords p;
  if (stem.find("U=view") != std::string::npos) p.user = "view";
  if (stem.find("O=master") != std::string::npos) p.owner = "master";
  if (stem.find("O=view") != std::string::npos) p.owner = "view";
  return p;
}

std::string Base64Decode(const std::string& in) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : in) {
    size_t v = kAlphabet.find(c);
    if (v == std::string::npos) continue;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

bool OnlySimpleFilters(OLDict* dict) {
  OLObject* f = dict->Get(pdfname::Filter);
  if (f == nullptr) return true;
  std::vector<OLObject*> names;
  if (f->GetType() == OL_ARRAY) {
    for (int32_t i = 0; i < static_cast<OLArray*>(f)->GetCount(); ++i)
      names.push_back(static_cast<OLArray*>(f)->Get(i));
  } else {
    names.push_back(f);
  }
  static const char* kSimple[] = {"FlateDecode", "Fl", "LZWDecode", "LZW", "RunLengthDecode", "RL",
                                  "ASCIIHexDecode", "AHx", "ASCII85Decode", "A85"};
  for (OLObject* n : names) {
    if (n == nullptr || n->GetType() != OL_NAME) return false;
    bool ok = false;
    for (const char* s : kSimple) ok = ok || std::strcmp(static_cast<OLName*>(n)->GetName(), s) == 0;
    if (!ok) return false;
  }
  return true;
}

class PdfParserCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    corpus_ = fs::path(SORVEL_CORPUS) / "pdf";
    if (!fs::is_directory(corpus_)) GTEST_SKIP() << "no sample PDFs at " << corpus_;
    if (RunProgram({"qpdf", "--version"}, "") != 0) GTEST_SKIP() << "qpdf is not installed";
    work_ = fs::temp_directory_path() / ("pdf_parser_corpus_" + std::to_string(getpid()));
    fs::create_directories(work_);
    for (const auto& e : fs::directory_iterator(corpus_))
      if (e.path().extension() == ".pdf") files_.push_back(e.path());
    std::sort(files_.begin(), files_.end());
  }
  void TearDown() override {
    if (!work_.empty()) fs::remove_all(work_);
  }
  // qpdf's JSON of the file, or a discarded value when qpdf refuses it.
  json QpdfJson(const fs::path& file, const std::string& password, const std::string& extra) {
    fs::path out = work_ / (file.stem().string() + ".json");
    std::vector<std::string> args = {"qpdf", "--json=2", "--json-stream-data=inline"};
    if (!extra.empty()) args.push_back(extra);
    if (!password.empty()) args.push_back("--password=" + password);
    args.push_back(file.string());
    int rc = RunProgram(args, out.string());
    if (rc != 0 && rc != 3) return json::value_t::discarded;
    return json::parse(ReadFile(out), nullptr, false);
  }
  fs::path corpus_, work_;
  std::vector<fs::path> files_;
};

TEST_F(PdfParserCorpus, EntriesObjectsAndStreamsEqualQpdf) {
  int files = 0, objects = 0, streams = 0;
  for (const fs::path& file : files_) {
    std::string stem = file.stem().string();
    SCOPED_TRACE(stem);
    Passwords pw = PasswordsOf(stem);
    json j = QpdfJson(file, pw.user, "");
    if (j.is_discarded()) {
      std::printf("qpdf refuses %s\n", stem.c_str());
      continue;
    }
    pdfparsertest::OpenFile doc(file.string(), pw.user);
    ASSERT_TRUE(doc.parser.IsValid());
    ASSERT_EQ(doc.auth, 0);

    // Cross-reference entries.
    fs::path xrefOut = work_ / (stem + ".xref");
    std::vector<std::string> args = {"qpdf", "--show-xref"};
    if (!pw.user.empty()) args.push_back("--password=" + pw.user);
    args.push_back(file.string());
    ASSERT_EQ(RunProgram(args, xrefOut.string()) % 3, 0);
    std::string xref = ReadFile(xrefOut);
    static const std::regex row("(\\d+)/(\\d+): (uncompressed; offset = (\\d+)|compressed; stream = (\\d+), index = (\\d+))");
    int rows = 0;
    for (std::sregex_iterator it(xref.begin(), xref.end(), row), end; it != end; ++it) {
      const std::smatch& m = *it;
      int n = std::stoi(m[1]), g = std::stoi(m[2]);
      const PDFXrefEntry* e = doc.parser.GetEntry(n);
      ++rows;
      if (e == nullptr) {
        ADD_FAILURE() << "no entry " << n;
        continue;
      }
      EXPECT_EQ(e->generation, g) << n;
      if (m[4].matched) {
        EXPECT_EQ(e->kind, 1) << n;
        EXPECT_EQ(e->offset, std::stoi(m[4])) << n;
      } else {
        EXPECT_EQ(e->kind, 2) << n;
        EXPECT_EQ(e->number, std::stoi(m[5])) << n;
      }
    }
    EXPECT_GT(rows, 0);

    // Objects and stream data.
    const json& all = j["qpdf"][1];
    Comparer cmp;
    cmp.skipLegacyText = true;
    static const std::regex key("^obj:(\\d+) (\\d+) R$");
    for (const auto& [name, entry] : all.items()) {
      std::smatch m;
      std::string path = stem + " " + name;
      if (name == "trailer") {
        OLDict* trailer = dynamic_cast<OLDict*>(doc.parser.GetTrailer());
        ASSERT_NE(trailer, nullptr);
        for (const char* k : {"/Root", "/Size", "/ID"}) {
          if (!entry["value"].contains(k)) continue;
          cmp.Compare(trailer->GetRawByName(k + 1), entry["value"][k], path + k);
        }
        continue;
      }
      if (!std::regex_match(name, m, key)) continue;
      int n = std::stoi(m[1]), g = std::stoi(m[2]);
      OLObject* o = doc.parser.GetObject(n, g);
      ++objects;
      if (!entry.contains("stream")) {
        cmp.Compare(o, entry["value"], path);
        continue;
      }
      if (o == nullptr || o->GetType() != OL_STREAM) {
        cmp.Fail(path, "not a stream");
        continue;
      }
      auto* stream = static_cast<OLStream*>(o);
      // With its data inline qpdf leaves out /Length, and /Filter and
      // /DecodeParms of the filters it decoded.
      const json& want = entry["stream"]["dict"];
      size_t compared = 0;
      for (const auto& [k, value] : stream->GetDict()->Entries()) {
        std::string qname = QpdfName(k);
        bool dropped = !want.contains(qname) &&
                       (qname == "/Length" || qname == "/Filter" || qname == "/DecodeParms");
        if (dropped) continue;
        ++compared;
        if (!want.contains(qname)) {
          cmp.Fail(path, "extra key " + qname);
          continue;
        }
        cmp.Compare(value, want[qname], path + qname);
      }
      if (compared != want.size()) cmp.Fail(path, "dictionary size differs");
      if (!OnlySimpleFilters(stream->GetDict()) || !entry["stream"].contains("data")) continue;
      ICommonStream* data = stream->GetDecodedStream(1.0);
      if (data == nullptr) {
        cmp.Fail(path, "no decoded data");
        continue;
      }
      std::string got(static_cast<size_t>(data->GetSize()), '\0');
      int64_t count = 0;
      data->Rewind();
      if (!got.empty()) data->Read(got.data(), static_cast<int64_t>(got.size()), &count);
      std::string expected = Base64Decode(entry["stream"]["data"].get<std::string>());
      if (got != expected)
        cmp.Fail(path, "data differs (" + std::to_string(got.size()) + " vs " + std::to_string(expected.size()) + " bytes)");
      ++streams;
    }
    for (const auto& p : cmp.problems) ADD_FAILURE() << p;
    ++files;
  }
  std::printf("%d files, %d objects, %d streams compared\n", files, objects, streams);
  EXPECT_GT(files, 0);
}

TEST_F(PdfParserCorpus, EncryptionParametersAndPasswords) {
  int encrypted = 0;
  for (const fs::path& file : files_) {
    std::string stem = file.stem().string();
    SCOPED_TRACE(stem);
    Passwords pw = PasswordsOf(stem);
    json j = QpdfJson(file, pw.user, "--json-key=encrypt");
    if (j.is_discarded()) continue;
    const json& enc = j["encrypt"];
    pdfparsertest::OpenFile doc(file.string(), pw.user);
    ASSERT_TRUE(doc.parser.IsValid());
    EXPECT_EQ(doc.parser.IsEncrypted(), enc["encrypted"].get<bool>());
    if (!enc["encrypted"].get<bool>()) continue;
    ++encrypted;
    const json& p = enc["parameters"];
    EXPECT_EQ(doc.parser.GetEncryptV(), p["V"].get<int>());
    EXPECT_EQ(doc.auth, 0);
    auto method = [](PDFCryptMethod m) -> std::string {
      switch (m) {
        case PDF_CRYPT_RC4: return "RC4";
        case PDF_CRYPT_AESV2: return "AESv2";
        case PDF_CRYPT_AESV3: return "AESv3";
        default: return "none";
      }
    };
    EXPECT_EQ(method(doc.parser.GetStreamMethod()), p["streammethod"].get<std::string>());
    EXPECT_EQ(method(doc.parser.GetStringMethod()), p["stringmethod"].get<std::string>());
    EXPECT_EQ(method(doc.parser.GetEmbeddedFileMethod()), p["filemethod"].get<std::string>());
    QVP_ENCRYPT_PARAMS params = pdfparsertest::ParamsOf(doc.parser);
    EXPECT_EQ(params.R, p["R"].get<int>());
    EXPECT_EQ(params.P, p["P"].get<int>());
    int bits = p["bits"].get<int>();
    if (params.R >= 5) {
      EXPECT_EQ(bits, 256);
    } else {
      auto* r3 = dynamic_cast<QVPDecryptR3*>(doc.parser.GetSecurityHandler());
      ASSERT_NE(r3, nullptr);
      EXPECT_EQ(r3->GetKeyLength() * 8, bits);
    }
    // Both passwords open it, a wrong one does not.
    if (!pw.owner.empty()) {
      pdfparsertest::OpenFile owner(file.string(), pw.owner);
      EXPECT_EQ(owner.auth, 0);
      auto* r3 = dynamic_cast<QVPDecryptR3*>(owner.parser.GetSecurityHandler());
      if (r3 != nullptr) {
        uint8_t padded[32];
        QVPSecurity::PadPassword(reinterpret_cast<const uint8_t*>(pw.user.data()),
                                 static_cast<int32_t>(pw.user.size()), padded);
        EXPECT_EQ(std::memcmp(r3->GetUserPassword(), padded, 32), 0) << "user password not recovered";
      }
    }
    pdfparsertest::OpenFile wrong(file.string(), "wrong");
    if (!pw.user.empty()) {
      EXPECT_EQ(wrong.auth, 1013);
    }
  }
  EXPECT_GT(encrypted, 0);
}

TEST_F(PdfParserCorpus, EncryptedAttachmentIsRebuiltAndRefusesTheEmptyPassword) {
  fs::path file = corpus_ / "encrypted-attachment.pdf";
  if (!fs::exists(file)) GTEST_SKIP();
  pdfparsertest::OpenFile doc(file.string(), "");
  ASSERT_TRUE(doc.parser.IsValid());
  EXPECT_TRUE(doc.parser.WasRebuilt());
  int found = 0;
  for (int32_t n = 0; n < doc.parser.GetEntryCount(); ++n)
    if (doc.parser.GetEntry(n)->kind == 1) ++found;
  EXPECT_EQ(found, 12);
  EXPECT_TRUE(doc.parser.IsEncrypted());
  EXPECT_EQ(doc.auth, 1012);
}

TEST_F(PdfParserCorpus, ClearMetadataStaysClear) {
  fs::path file = corpus_ / "qpdf-V4-aes-clearmeta.pdf";
  if (!fs::exists(file)) GTEST_SKIP();
  pdfparsertest::OpenFile doc(file.string(), "");
  ASSERT_TRUE(doc.parser.IsValid());
  EXPECT_FALSE(doc.parser.EncryptsMetadata());
  int found = 0;
  for (int32_t n = 0; n < doc.parser.GetEntryCount(); ++n) {
    OLObject* o = doc.parser.GetObject(n, doc.parser.GetEntry(n)->generation);
    if (o == nullptr || o->GetType() != OL_STREAM || !static_cast<OLStream*>(o)->GetDict()->IsType(pdfname::Metadata))
      continue;
    ICommonStream* data = static_cast<OLStream*>(o)->GetDecodedStream(1.0);
    ASSERT_NE(data, nullptr);
    std::string head(9, '\0');
    int64_t got = 0;
    data->Rewind();
    data->Read(head.data(), 9, &got);
    EXPECT_EQ(head, "<?xpacket");
    ++found;
  }
  EXPECT_EQ(found, 1);
}

TEST_F(PdfParserCorpus, LinearizedFilesGiveQpdfsPageObjects) {
  int linearized = 0;
  for (const fs::path& file : files_) {
    std::string stem = file.stem().string();
    SCOPED_TRACE(stem);
    Passwords pw = PasswordsOf(stem);
    fs::path out = work_ / (stem + ".check");
    std::vector<std::string> args = {"qpdf", "--check-linearization"};
    if (!pw.user.empty()) args.push_back("--password=" + pw.user);
    args.push_back(file.string());
    int rc = RunProgram(args, out.string());
    bool qpdfLinear = (rc == 0 || rc == 3) && ReadFile(out).find("is not linearized") == std::string::npos;
    pdfparsertest::OpenFile doc(file.string(), pw.user);
    EXPECT_EQ(doc.parser.IsLinearized(), qpdfLinear);
    if (!qpdfLinear) continue;
    ++linearized;
    ASSERT_TRUE(doc.parser.HintsLoaded());
    json j = QpdfJson(file, pw.user, "--json-key=pages");
    ASSERT_FALSE(j.is_discarded());
    const json& pages = j["pages"];
    ASSERT_EQ(static_cast<size_t>(doc.parser.GetLinearPageCount()), pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
      int n = 0, g = 0;
      std::sscanf(pages[i]["object"].get<std::string>().c_str(), "%d %d R", &n, &g);
      EXPECT_EQ(doc.parser.GetLinearPageObject(static_cast<int32_t>(i)), n) << "page " << i;
    }
  }
  std::printf("%d linearized files\n", linearized);
  EXPECT_GT(linearized, 0);
}

}  // namespace
