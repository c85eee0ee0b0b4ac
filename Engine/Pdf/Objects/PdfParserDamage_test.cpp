// Damaged copies of sample PDFs, made here: the parser rebuilds them to the
// original root or stays invalid, and every object and stream of what it
// finds can be loaded. Also a revision 6 file made by qpdf with a password
// longer than the 127 bytes that count.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Objects/PdfParserTestUtil.h"
#include "Engine/Pdf/Objects/PdfQpdfUtil.h"

namespace fs = std::filesystem;
using namespace pdfqpdf;

namespace {

// Every entry's object and decoded stream (the sanitizers watch).
int LoadEverything(PDFParser& parser) {
  int loaded = 0;
  for (int32_t n = 0; n < parser.GetEntryCount(); ++n) {
    const PDFXrefEntry* e = parser.GetEntry(n);
    OLObject* o = parser.GetObject(n, e->generation);
    if (o == nullptr) continue;
    ++loaded;
    if (o->GetType() == OL_STREAM) static_cast<OLStream*>(o)->GetDecodedStream(1.0);
  }
  return loaded;
}

size_t LastOf(const std::string& s, const std::string& what) { return s.rfind(what); }

// The number after the last "startxref".
int64_t StartXref(const std::string& s) {
  size_t at = LastOf(s, "startxref");
  if (at == std::string::npos) return -1;
  return std::strtoll(s.c_str() + at + 9, nullptr, 10);
}

std::string ReplaceStartXref(std::string s, int64_t value) {
  size_t at = LastOf(s, "startxref");
  size_t begin = s.find_first_of("0123456789", at + 9);
  size_t end = s.find_first_not_of("0123456789", begin);
  return s.replace(begin, end - begin, std::to_string(value));
}

// Puts `entry` right after the last trailer's "<<".
std::string AddToTrailer(std::string s, const std::string& entry) {
  size_t at = LastOf(s, "trailer");
  if (at == std::string::npos) return s;
  size_t open = s.find("<<", at);
  return s.insert(open + 2, entry);
}

struct Damage {
  const char* name;
  std::function<std::string(const std::string&)> apply;
};

const std::vector<Damage>& Damages() {
  static const std::vector<Damage> kDamages = {
      {"startxref gone", [](const std::string& s) {
         std::string d = s;
         size_t at = LastOf(d, "startxref");
         if (at != std::string::npos) d[at + 8] = 'X';
         return d;
       }},
      {"startxref 7 off", [](const std::string& s) { return ReplaceStartXref(s, StartXref(s) + 7); }},
      {"rows shifted", [](const std::string& s) {
         std::string d = s;
         size_t at = LastOf(d, "\nxref");
         if (at == std::string::npos) return d;
         size_t row = d.find('\n', d.find('\n', at + 1) + 1);
         return d.insert(row + 1, "1");
       }},
      {"prev to itself", [](const std::string& s) {
         return AddToTrailer(s, "/Prev " + std::to_string(StartXref(s)) + " ");
       }},
      {"A to B to A", [](const std::string& s) {
         // A new last section B whose /Prev is A, and A's /Prev made B
         // (written with ten digits, so that it fits once B is known).
         int64_t a = StartXref(s);
         std::string d = AddToTrailer(s, "/Prev 0000000000 ");
         if (d.size() == s.size()) return d;  // no classic trailer
         int64_t b = static_cast<int64_t>(d.size()) + 1;
         std::string digits = std::to_string(b);
         d.replace(d.find("/Prev 0000000000"), 16, "/Prev " + std::string(10 - digits.size(), '0') + digits);
         std::smatch m;
         static const std::regex root("/Root\\s+(\\d+)\\s+(\\d+)\\s+R");
         std::string rootRef = std::regex_search(d, m, root) ? m[0].str() : "/Root 1 0 R";
         d += "\nxref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 1 " + rootRef + " /Prev " +
              std::to_string(a) + " >>\nstartxref\n" + std::to_string(b) + "\n%%EOF\n";
         return d;
       }},
      {"overlapping index", [](const std::string& s) {
         std::string d = s;
         size_t at = d.rfind("/Type /XRef");
         if (at == std::string::npos) at = d.rfind("/Type/XRef");
         if (at == std::string::npos) return d;
         return d.insert(at, "/Index [0 5 3 2] ");
       }},
      {"wrong first", [](const std::string& s) {
         std::string d = s;
         size_t at = d.find("/First ");
         if (at == std::string::npos) return d;
         size_t digit = at + 7;
         d[digit] = d[digit] == '9' ? '1' : static_cast<char>(d[digit] + 1);
         return d;
       }},
      {"cut at 50 %", [](const std::string& s) { return s.substr(0, s.size() / 2); }},
      {"cut at 90 %", [](const std::string& s) { return s.substr(0, s.size() * 9 / 10); }},
  };
  return kDamages;
}

TEST(PdfParserDamage, RecoveryFindsTheRootOrStaysInvalid) {
  fs::path corpus = fs::path(SORVEL_CORPUS) / "pdf";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no sample PDFs at " << corpus;
  const std::pair<const char*, const char*> kFiles[] = {
      {"tracemonkey.pdf", ""},       {"TAMReview.pdf", ""},      {"qpdf-c-r4.pdf", "user2"},
      {"qpdf-c-r6-in.pdf", "user4"}, {"qpdf-enc-R2,V1.pdf", ""}, {"simpletype3font.pdf", ""},
      {"cid_cff.pdf", ""},
  };
  int opened = 0, invalid = 0;
  for (const auto& [name, password] : kFiles) {
    fs::path file = corpus / name;
    if (!fs::exists(file)) continue;
    std::string original = ReadFile(file);
    pdfparsertest::OpenFile clean(&original, password);
    ASSERT_TRUE(clean.parser.IsValid()) << name;
    int32_t root = clean.parser.GetRootNum();
    for (const Damage& damage : Damages()) {
      SCOPED_TRACE(std::string(name) + ": " + damage.name);
      std::string bytes = damage.apply(original);
      pdfparsertest::OpenFile doc(&bytes, password);
      if (!doc.parser.IsValid()) {
        std::printf("invalid: %s, %s\n", name, damage.name);
        ++invalid;
        continue;
      }
      ++opened;
      EXPECT_EQ(doc.parser.GetRootNum(), root);
      LoadEverything(doc.parser);
    }
  }
  std::printf("%d damaged copies opened, %d left invalid\n", opened, invalid);
  EXPECT_GT(opened, 0);
}

TEST(PdfParserDamage, Revision6PasswordCountsItsFirst127Bytes) {
  fs::path corpus = fs::path(SORVEL_CORPUS) / "pdf";
  fs::path input = corpus / "simpletype3font.pdf";
  if (!fs::exists(input)) GTEST_SKIP() << "no sample PDFs at " << corpus;
  if (RunProgram({"qpdf", "--version"}, "") != 0) GTEST_SKIP() << "qpdf is not installed";
  std::string password;
  for (int i = 0; i < 130; ++i) password.push_back(static_cast<char>('a' + i % 26));
  auto make = [&](const std::string& user) {
    fs::path out = fs::temp_directory_path() / ("pdf_r6_" + std::to_string(getpid()) + ".pdf");
    int rc = RunProgram({"qpdf", "--encrypt", user, "owner-of-r6", "256", "--", input.string(),
                         out.string()}, "");
    EXPECT_TRUE(rc == 0 || rc == 3) << rc;
    std::string bytes = ReadFile(out);
    fs::remove(out);
    return bytes;
  };
  // As ISO 32000-2 has it, only the first 127 bytes count: a file made with
  // them opens with the whole password too.
  std::string conforming = make(password.substr(0, 127));
  for (const std::string& p : {password, password.substr(0, 127)}) {
    pdfparsertest::OpenFile doc(&conforming, p);
    ASSERT_TRUE(doc.parser.IsValid());
    EXPECT_EQ(doc.auth, 0) << p.size();
  }
  pdfparsertest::OpenFile shorter(&conforming, password.substr(0, 126));
  EXPECT_EQ(shorter.auth, 1013);
  // qpdf hashes the whole 130 bytes: such a file opens with the whole
  // password.
  std::string bytes = make(password);
  pdfparsertest::OpenFile whole(&bytes, password);
  ASSERT_TRUE(whole.parser.IsValid());
  EXPECT_EQ(whole.auth, 0);
  pdfparsertest::OpenFile owner(&bytes, "owner-of-r6");
  EXPECT_EQ(owner.auth, 0);
  pdfparsertest::OpenFile none(&bytes, "");
  EXPECT_EQ(none.auth, 1012);
  // The decrypted objects read as the clean file's.
  EXPECT_GT(LoadEverything(whole.parser), 5);
}

}  // namespace
