// The parser on hand-made files: finding "startxref", classic tables,
// cross-reference streams, hybrid files and updates, object streams, the
// damage that sends a file to the recovery scan, the scan itself, the
// encryption settings and the linearization hints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>
#include <zlib.h>

#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Objects/PdfParserTestUtil.h"

namespace {

// Builds a PDF file: objects appended in order, then a cross-reference
// table or stream over the offsets recorded for them.
struct Maker {
  std::string data = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  std::vector<std::pair<int, int64_t>> offsets;  // number, offset

  int64_t Add(int number, const std::string& body, int generation = 0) {
    int64_t at = static_cast<int64_t>(data.size());
    offsets.emplace_back(number, at);
    data += std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
    return at;
  }
  static std::string Row(int64_t offset, int generation, char type) {
    char row[32];
    std::snprintf(row, sizeof(row), "%010lld %05d %c\r\n", static_cast<long long>(offset), generation, type);
    return row;
  }
  // A table of one subsection 0..size-1 from the recorded offsets (the
  // newest for each number), the trailer and startxref.
  int64_t Table(int size, const std::string& trailerExtra, const std::string& rootRef = "1 0 R") {
    int64_t at = static_cast<int64_t>(data.size());
    data += "xref\n0 " + std::to_string(size) + "\n";
    for (int n = 0; n < size; ++n) {
      int64_t off = -1;
      for (const auto& [num, o] : offsets)
        if (num == n) off = o;
      data += off < 0 ? Row(0, 65535, 'f') : Row(off, 0, 'n');
    }
    data += "trailer\n<< /Size " + std::to_string(size) + " /Root " + rootRef + " " + trailerExtra +
            " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    return at;
  }
  // A cross-reference stream object (number `self`) with /W [1 4 2] rows.
  int64_t Stream(int self, int size, const std::vector<std::tuple<int, uint32_t, int>>& rows,
                 const std::string& extra, bool end = true) {
    std::string raw;
    for (const auto& [type, f2, f3] : rows) {
      raw.push_back(static_cast<char>(type));
      for (int s = 24; s >= 0; s -= 8) raw.push_back(static_cast<char>((f2 >> s) & 0xFF));
      raw.push_back(static_cast<char>((f3 >> 8) & 0xFF));
      raw.push_back(static_cast<char>(f3 & 0xFF));
    }
    int64_t at = Add(self, "<< /Type /XRef /Size " + std::to_string(size) + " /W [1 4 2] " + extra +
                               " /Length " + std::to_string(raw.size()) + " >>\nstream\n" + raw +
                               "\nendstream");
    if (end) data += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
    return at;
  }
  int64_t OffsetOf(int number) const {
    int64_t off = -1;
    for (const auto& [num, o] : offsets)
      if (num == number) off = o;
    return off;
  }
};

const char kCatalog[] = "<< /Type /Catalog /Pages 2 0 R >>";
const char kPages[] = "<< /Type /Pages /Kids [] /Count 0 >>";

std::string Deflate(const std::string& in) {
  uLongf size = compressBound(in.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()), in.size());
  out.resize(size);
  return out;
}

int IntOf(OLObject* o) { return o != nullptr && o->GetType() == OL_INTEGER ? static_cast<OLInteger*>(o)->GetValue() : -999; }

std::string TextOf(OLObject* o) {
  if (o == nullptr || o->GetType() != OL_STRING) return "<none>";
  auto* s = static_cast<OLString*>(o);
  return std::string(reinterpret_cast<const char*>(s->GetBytes()), static_cast<size_t>(s->GetLength()));
}

TEST(PDFParser, ClassicTableAndIncrementalUpdate) {
  Maker m;
  m.Add(1, kCatalog);
  m.Add(2, kPages);
  m.Add(5, "(old)");
  int64_t first = m.Table(6, "");
  m.Add(5, "(new)");
  m.Table(6, "/Prev " + std::to_string(first));
  pdfparsertest::OpenFile doc(&m.data, "");
  ASSERT_TRUE(doc.parser.IsValid());
  EXPECT_FALSE(doc.parser.WasRebuilt());
  EXPECT_EQ(doc.parser.GetRootNum(), 1);
  EXPECT_EQ(TextOf(doc.parser.GetObject(5, 0)), "new");
  // A generation that does not match, and a free entry.
  EXPECT_EQ(doc.parser.GetObject(5, 1), nullptr);
  EXPECT_EQ(doc.parser.GetObject(3, 0), nullptr);
  EXPECT_EQ(doc.parser.GetEntry(3)->kind, 0);
  EXPECT_EQ(doc.parser.GetObject(99, 0), nullptr);
}

TEST(PDFParser, FindsTheLastStartxrefWithinTenWindows) {
  struct Case {
    const char* name;
    size_t padding;  // bytes of comment between startxref and the end
    bool rebuilt;
  };
  const Case kCases[] = {{"near", 10, false}, {"1000 before", 1000, false},
                         {"5000 before", 5000, false}, {"9400 before", 9400, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Maker m;
    m.Add(1, kCatalog);
    m.Add(2, kPages);
    m.Table(3, "");
    m.data += "%" + std::string(c.padding, 'x') + "\n";
    pdfparsertest::OpenFile doc(&m.data, "");
    ASSERT_TRUE(doc.parser.IsValid());
    EXPECT_EQ(doc.parser.WasRebuilt(), c.rebuilt);
    EXPECT_EQ(doc.parser.GetRootNum(), 1);
  }
  // Two in the last window: the later one counts (its table knows obj 3).
  Maker m;
  m.Add(1, kCatalog);
  m.Add(2, kPages);
  m.Table(3, "");
  m.Add(3, "(three)");
  m.Table(4, "");
  pdfparsertest::OpenFile doc(&m.data, "");
  EXPECT_EQ(TextOf(doc.parser.GetObject(3, 0)), "three");
  EXPECT_FALSE(doc.parser.WasRebuilt());
}

TEST(PDFParser, DamageSendsTheFileToTheScan) {
  struct Case {
    const char* name;
    std::string (*damage)(std::string);
  };
  const Case kCases[] = {
      {"type byte x", [](std::string s) {
         size_t at = s.find(" n\r\n");
         s[at + 1] = 'x';
         return s;
       }},
      {"row cut short", [](std::string s) {
         size_t at = s.find("trailer");
         return s.erase(at - 5, 3);
       }},
      {"size over the cap", [](std::string s) {
         size_t at = s.find("/Size 3");
         return s.replace(at, 7, "/Size 9000000");
       }},
      {"subsection over the cap", [](std::string s) {
         size_t at = s.find("xref\n0 3");
         return s.replace(at, 8, "xref\n8388600 30");
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Maker m;
    m.Add(1, kCatalog);
    m.Add(2, kPages);
    m.Table(3, "");
    std::string bytes = c.damage(m.data);
    pdfparsertest::OpenFile doc(&bytes, "");
    ASSERT_TRUE(doc.parser.IsValid());
    EXPECT_TRUE(doc.parser.WasRebuilt());
    EXPECT_EQ(doc.parser.GetRootNum(), 1);
    ASSERT_NE(doc.parser.GetObject(2, 0), nullptr);
  }
}

TEST(PDFParser, ObjectHeaderMustMatchTheRequest) {
  Maker m;
  m.Add(1, kCatalog);
  m.Add(2, kPages);
  int64_t thirteen = m.Add(13, "(thirteen)");
  m.offsets.emplace_back(12, thirteen);  // the row for 12 points at 13
  m.Table(14, "");
  pdfparsertest::OpenFile doc(&m.data, "");
  EXPECT_EQ(doc.parser.GetObject(12, 0), nullptr);
  EXPECT_EQ(doc.parser.GetEntry(12)->object, nullptr);
  EXPECT_EQ(TextOf(doc.parser.GetObject(13, 0)), "thirteen");
}

TEST(PDFParser, CrossReferenceStreamsAndObjectStreams) {
  Maker m;
  int64_t o1 = m.Add(1, kCatalog);
  int64_t o2 = m.Add(2, kPages);
  // Members at /First + offset: 3 after 4 in the data, padding between.
  std::string head = "4 0 3 12 ";
  std::string body = "(four)      (three)";
  std::string packed = Deflate(head + body);
  int64_t o6 = m.Add(6, "<< /Type /ObjStm /N 2 /First " + std::to_string(head.size()) +
                            " /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
                            " >>\nstream\n" + packed + "\nendstream");
  m.Stream(7, 8,
           {{0, 0, 65535}, {1, static_cast<uint32_t>(o1), 0}, {1, static_cast<uint32_t>(o2), 0},
            {2, 6, 1}, {2, 6, 0}, {0, 0, 0}, {1, static_cast<uint32_t>(o6), 0}, {1, 0, 0}},
           "/Root 1 0 R");
  // Row 7 (the stream itself) was written with offset 0; fix it up.
  int64_t o7 = m.OffsetOf(7);
  std::string& d = m.data;
  size_t rows = d.find("stream\n", static_cast<size_t>(o7)) + 7;
  size_t row7 = rows + 7 * 7;
  for (int i = 0; i < 4; ++i) d[row7 + 1 + i] = static_cast<char>((o7 >> (24 - 8 * i)) & 0xFF);
  pdfparsertest::OpenFile doc(&m.data, "");
  ASSERT_TRUE(doc.parser.IsValid());
  EXPECT_FALSE(doc.parser.WasRebuilt());
  EXPECT_TRUE(doc.parser.IsXrefStream());
  EXPECT_EQ(doc.parser.GetEntry(3)->kind, 2);
  EXPECT_EQ(TextOf(doc.parser.GetObject(3, 0)), "three");
  EXPECT_EQ(TextOf(doc.parser.GetObject(4, 0)), "four");
  EXPECT_EQ(doc.parser.LoadCompressedObject(3), 1);
  ASSERT_NE(doc.parser.GetObject(1, 0), nullptr);
}

TEST(PDFParser, CrossReferenceStreamDamage) {
  struct Case {
    const char* name;
    const char* extra;
    int w2;  // replaces the 4 of /W [1 4 2]
  };
  const Case kCases[] = {
      {"overlapping index", "/Index [0 5 3 2]", 4},
      {"odd index", "/Index [0 3 5]", 4},
      {"index past size", "/Index [0 9]", 4},
      {"field over 8 bytes", "", 9},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Maker m;
    int64_t o1 = m.Add(1, kCatalog);
    int64_t o2 = m.Add(2, kPages);
    m.Stream(3, 4, {{0, 0, 65535}, {1, static_cast<uint32_t>(o1), 0}, {1, static_cast<uint32_t>(o2), 0}},
             std::string("/Root 1 0 R ") + c.extra);
    if (c.w2 != 4) m.data.replace(m.data.find("/W [1 4 2]"), 10, "/W [1 " + std::to_string(c.w2) + " 2]");
    pdfparsertest::OpenFile doc(&m.data, "");
    // The scan finds no "trailer" but takes the stream's dictionary.
    ASSERT_TRUE(doc.parser.IsValid());
    EXPECT_TRUE(doc.parser.WasRebuilt());
    EXPECT_EQ(doc.parser.GetRootNum(), 1);
  }
}

TEST(PDFParser, HybridTableWinsOverItsStream) {
  Maker m;
  int64_t o1 = m.Add(1, kCatalog);
  int64_t o2 = m.Add(2, kPages);
  m.Add(3, "(table)");
  int64_t other3 = m.Add(30, "(stream)");
  std::string head = "4 0 ";
  std::string packed = Deflate(head + "(packed)");
  int64_t o5 = m.Add(5, "<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length " +
                            std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream");
  int64_t s = m.Stream(6, 7,
                       {{0, 0, 65535}, {1, static_cast<uint32_t>(o1), 0}, {1, static_cast<uint32_t>(o2), 0},
                        {1, static_cast<uint32_t>(other3), 0}, {2, 5, 0}, {1, static_cast<uint32_t>(o5), 0}},
                       "", false);
  m.offsets.erase(std::remove_if(m.offsets.begin(), m.offsets.end(),
                                 [](const auto& p) { return p.first == 4 || p.first >= 5; }),
                  m.offsets.end());
  m.Table(4, "/XRefStm " + std::to_string(s));
  // The table has /Size 4; the stream's rows reach further.
  m.data.replace(m.data.find("/Size 4 "), 8, "/Size 7 ");
  pdfparsertest::OpenFile doc(&m.data, "");
  ASSERT_TRUE(doc.parser.IsValid());
  EXPECT_FALSE(doc.parser.WasRebuilt());
  EXPECT_EQ(TextOf(doc.parser.GetObject(3, 0)), "table");
  EXPECT_EQ(TextOf(doc.parser.GetObject(4, 0)), "packed");
}

TEST(PDFParser, PrevChainsThatLoopEnd) {
  // B's /Prev is A and A's /Prev is B: each section once, no damage.
  Maker m;
  m.Add(1, kCatalog);
  m.Add(2, kPages);
  int64_t a = m.Table(3, "/Prev 0000000000");
  int64_t b = m.Table(3, "/Prev " + std::to_string(a));
  std::string bstr = std::to_string(b);
  m.data.replace(m.data.find("/Prev 0000000000"), 16, "/Prev " + std::string(10 - bstr.size(), '0') + bstr);
  pdfparsertest::OpenFile doc(&m.data, "");
  ASSERT_TRUE(doc.parser.IsValid());
  EXPECT_FALSE(doc.parser.WasRebuilt());
  EXPECT_EQ(doc.parser.GetRootNum(), 1);
}

TEST(PDFParser, RecoveryScan) {
  std::string file =
      "%PDF-1.4\n"
      "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
      "12 0 obj (first) endobj\n"
      "12 0 obj (second) endobj\n"
      "  13 0 obj (indented) endobj\n"
      "14 0 objx\n(joined) endobj\n"
      "15 0 R\n"
      "trailer<< /Root 1 0 R /Size 3 >>\n"
      "trailer\n<< /Size 16 /Info 2 0 R >>\n"
      "%%EOF\n";
  pdfparsertest::OpenFile doc(&file, "");
  ASSERT_TRUE(doc.parser.IsValid());
  EXPECT_TRUE(doc.parser.WasRebuilt());
  EXPECT_EQ(doc.parser.GetRootNum(), 1);
  EXPECT_EQ(TextOf(doc.parser.GetObject(12, 0)), "second");
  auto kind = [&doc](int32_t n) {
    const PDFXrefEntry* e = doc.parser.GetEntry(n);
    return e != nullptr ? e->kind : -1;
  };
  EXPECT_EQ(kind(13), -1);
  EXPECT_EQ(kind(14), 1);
  EXPECT_EQ(kind(15), -1);
  // The last trailer is kept, the root came from the first.
  auto* trailer = dynamic_cast<OLDict*>(doc.parser.GetTrailer());
  ASSERT_NE(trailer, nullptr);
  EXPECT_EQ(IntOf(trailer->GetRaw(pdfname::Size)), 16);

  std::string none = "%PDF-1.4\n1 0 obj << >> endobj\n";
  pdfparsertest::OpenFile invalid(&none, "");
  EXPECT_FALSE(invalid.parser.IsValid());
}

TEST(PDFParser, RecoveryEntersObjectStreamMembers) {
  std::string head = "3 0 4 7 ";
  std::string packed = Deflate(head + "(three)(four)");
  std::string file = "%PDF-1.5\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                     "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                     "4 0 obj (header wins) endobj\n"
                     "5 0 obj << /Type /ObjStm /N 2 /First 8 /Filter /FlateDecode /Length " +
                     std::to_string(packed.size()) + " >>\nstream\n" + packed +
                     "\nendstream endobj\ntrailer << /Root 1 0 R /Size 6 >>\n";
  pdfparsertest::OpenFile doc(&file, "");
  ASSERT_TRUE(doc.parser.IsValid());
  EXPECT_EQ(TextOf(doc.parser.GetObject(3, 0)), "three");
  EXPECT_EQ(TextOf(doc.parser.GetObject(4, 0)), "header wins");
}

TEST(PDFParser, EncryptionSettings) {
  struct Case {
    const char* name;
    std::string encrypt;
    bool handler;
    PDFCryptMethod strings, streams, files;
  };
  const std::string ou = " /O <" + std::string(64, '0') + "> /U <" + std::string(64, '0') + "> /P -4 ";
  const Case kCases[] = {
      {"V1 RC4", "/Filter /Standard /V 1 /R 2" + ou, true, PDF_CRYPT_RC4, PDF_CRYPT_RC4, PDF_CRYPT_RC4},
      {"V4 per class",
       "/Filter /Standard /V 4 /R 4 /Length 128 /CF << /A << /CFM /AESV2 >> /B << /CFM /V2 >> >>"
       " /StmF /A /StrF /B /EFF /Identity" + ou,
       true, PDF_CRYPT_RC4, PDF_CRYPT_AESV2, PDF_CRYPT_NONE},
      {"V4 files follow streams", "/Filter /Standard /V 4 /R 4 /CF << /A << /CFM /AESV2 >> >> /StmF /A" + ou,
       true, PDF_CRYPT_NONE, PDF_CRYPT_AESV2, PDF_CRYPT_AESV2},
      {"CFM None", "/Filter /Standard /V 4 /R 4 /CF << /A << /CFM /None >> >> /StmF /A /StrF /A" + ou, true,
       PDF_CRYPT_NONE, PDF_CRYPT_NONE, PDF_CRYPT_NONE},
      {"unknown CFM", "/Filter /Standard /V 4 /R 4 /CF << /A << /CFM /Foo >> >> /StmF /A /StrF /A" + ou, false,
       PDF_CRYPT_NONE, PDF_CRYPT_NONE, PDF_CRYPT_NONE},
      {"R 7", "/Filter /Standard /V 5 /R 7" + ou, false, PDF_CRYPT_NONE, PDF_CRYPT_NONE, PDF_CRYPT_NONE},
      {"other handler", "/Filter /Other /V 1 /R 2" + ou, false, PDF_CRYPT_NONE, PDF_CRYPT_NONE, PDF_CRYPT_NONE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Maker m;
    m.Add(1, kCatalog);
    m.Add(2, kPages);
    m.Add(3, "<< " + c.encrypt + " >>");
    m.Table(4, "/Encrypt 3 0 R /ID [<0123456789abcdef0123456789abcdef> <00>]");
    pdfparsertest::OpenFile doc(&m.data, "");
    ASSERT_TRUE(doc.parser.IsValid());
    EXPECT_TRUE(doc.parser.IsEncrypted());
    EXPECT_EQ(doc.parser.GetSecurityHandler() != nullptr, c.handler);
    EXPECT_EQ(doc.parser.IsEncryptionUnsupported(), !c.handler);
    if (!c.handler) continue;
    EXPECT_EQ(doc.parser.GetStringMethod(), c.strings);
    EXPECT_EQ(doc.parser.GetStreamMethod(), c.streams);
    EXPECT_EQ(doc.parser.GetEmbeddedFileMethod(), c.files);
  }
}

TEST(PDFParser, FileIdAndDocInfo) {
  Maker m;
  m.Add(1, kCatalog);
  m.Add(2, kPages);
  m.Add(3, "<< /Title (A title) /Author <FEFF00C4> /Subject 5 >>");
  m.Table(4, "/Info 3 0 R /ID [<00ff10> <00>]");
  pdfparsertest::OpenFile doc(&m.data, "");
  uint8_t* id = nullptr;
  int32_t length = 0;
  doc.parser.GetFileId(&id, &length);
  ASSERT_EQ(length, 3);
  EXPECT_EQ(id[1], 0xFF);
  std::free(id);
  QVP_DOCINFO* info = nullptr;
  ASSERT_EQ(doc.parser.GetDocInfo(&info), 1);
  EXPECT_EQ(std::wstring(info->Title), L"A title");
  EXPECT_EQ(std::wstring(info->Author), L"\u00c4");
  EXPECT_EQ(info->Subject, nullptr);
  for (wchar_t* s : {info->Title, info->Author, info->Subject, info->Keywords, info->Creator, info->Producer,
                     info->CreationDate, info->ModDate})
    std::free(s);
  std::free(info);
}

TEST(PDFParser, StreamUsesArePerPage) {
  Maker m;
  m.Add(1, kCatalog);
  m.Add(2, kPages);
  m.Add(3, "<< /Length 3 >>\nstream\nabc\nendstream");
  m.Add(4, "<< /Length 3 >>\nstream\ndef\nendstream");
  m.Table(5, "");
  pdfparsertest::OpenFile doc(&m.data, "");
  doc.parser.SetThreadPage(3);
  ASSERT_NE(doc.parser.GetObject(3, 0), nullptr);
  ASSERT_NE(doc.parser.GetObject(4, 0), nullptr);
  doc.parser.SetThreadPage(4);
  ASSERT_NE(doc.parser.GetObject(4, 0), nullptr);
  doc.parser.SetThreadPage(0);
  doc.parser.ReleasePageStreams(3);
  EXPECT_EQ(doc.parser.GetEntry(3)->object, nullptr);  // only page 3 used it
  EXPECT_NE(doc.parser.GetEntry(4)->object, nullptr);  // page 4 still does
  doc.parser.ReleasePageStreams(4);
  EXPECT_EQ(doc.parser.GetEntry(4)->object, nullptr);
  // Loaded again on request.
  EXPECT_NE(doc.parser.GetObject(3, 0), nullptr);
}

// A linearized file: the first object's dictionary, a hint stream of
// hand-packed bits, and a table over both.
std::string LinearizedFile(bool linearizedKey, int lengthDelta) {
  // Page offset hint header: item 1 = 2, item 3 = 1 bit, the rest 0; then
  // per-page differences 0 (page 0), 0 (page 1); shared table at /S.
  std::string bits;
  auto put = [&bits](uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bits.push_back(((v >> i) & 1) ? '1' : '0');
  };
  put(2, 32); put(0, 32); put(1, 16); put(0, 32); put(0, 16); put(0, 32); put(0, 16);
  put(0, 32); put(0, 16); put(0, 16); put(0, 16); put(0, 16); put(0, 16);
  put(0, 1); put(0, 1);
  while (bits.size() % 8) bits.push_back('0');
  std::string hint;
  for (size_t i = 0; i < bits.size(); i += 8) hint.push_back(static_cast<char>(std::stoi(bits.substr(i, 8), nullptr, 2)));
  size_t shared = hint.size();
  for (uint32_t v : {21u, 500u, 1u, 2u})
    for (int s = 24; s >= 0; s -= 8) hint.push_back(static_cast<char>((v >> s) & 0xFF));
  {
    Maker m;
    m.data = "%PDF-1.5\n";
    std::string l = "LLLLLLLLLL";
    std::string h = "HHHHHH";
    m.Add(10, std::string("<< ") + (linearizedKey ? "/Linearized 1 " : "") + "/L " + l + " /H [ " + h +
                  " 50 ] /O 7 /E 0 /N 3 /T 0 >>");
    int64_t hintAt = m.Add(11, "<< /S " + std::to_string(shared) + " /Length " + std::to_string(hint.size()) +
                                   " >>\nstream\n" + hint + "\nendstream");
    m.Add(1, kCatalog);
    m.Add(2, kPages);
    m.Table(12, "");
    std::string hs = std::to_string(hintAt);
    m.data.replace(m.data.find(h), h.size(), hs + std::string(h.size() - hs.size(), ' '));
    std::string ls = std::to_string(m.data.size() + lengthDelta);
    m.data.replace(m.data.find(l), l.size(), ls + std::string(l.size() - ls.size(), ' '));
    return m.data;
  }
}

TEST(PDFParser, LinearizationHints) {
  std::string file = LinearizedFile(true, 0);
  pdfparsertest::OpenFile doc(&file, "");
  ASSERT_TRUE(doc.parser.IsValid());
  ASSERT_TRUE(doc.parser.IsLinearized());
  ASSERT_TRUE(doc.parser.HintsLoaded());
  ASSERT_EQ(doc.parser.GetLinearPageCount(), 3);
  EXPECT_EQ(doc.parser.GetLinearPageObject(0), 7);
  EXPECT_EQ(doc.parser.GetLinearPageObject(1), 1);
  EXPECT_EQ(doc.parser.GetLinearPageObject(2), 3);
  EXPECT_EQ(doc.parser.GetSharedHints()[0], 21);
  EXPECT_EQ(doc.parser.GetSharedHints()[3], 2);

  std::string updated = LinearizedFile(true, 5);  // /L is not the file's size
  pdfparsertest::OpenFile notLinear(&updated, "");
  EXPECT_FALSE(notLinear.parser.IsLinearized());
  std::string unmarked = LinearizedFile(false, 0);
  pdfparsertest::OpenFile plain(&unmarked, "");
  EXPECT_FALSE(plain.parser.IsLinearized());
  EXPECT_FALSE(plain.parser.HintsLoaded());
}

}  // namespace
