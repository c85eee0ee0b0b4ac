// Tokens of the lexer: numbers, strings, names, keywords and separators,
// content streams read as one input, and inputs that end too early.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Pdf/Header/PDFLexer.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Objects/PdfTestUtil.h"

using pdftest::Bytes;

namespace {

// A token as text: "i:5", "r:-0.5", "s:<bytes>", "n:Name", "c:BT",
// "sep:3", "b:1", "null", "eof", "err".
std::string Describe(OLObject* t) {
  switch (t->GetType()) {
    case OL_INTEGER: return "i:" + std::to_string(static_cast<OLInteger*>(t)->GetValue());
    case OL_DOUBLE: {
      char text[64];
      std::snprintf(text, sizeof(text), "r:%.7g", static_cast<OLDouble*>(t)->GetValue());
      return text;
    }
    case OL_STRING: {
      auto* s = static_cast<OLString*>(t);
      return "s:" + std::string(reinterpret_cast<char*>(s->GetBytes()), s->GetLength());
    }
    case OL_NAME: return std::string("n:") + static_cast<OLName*>(t)->GetName();
    case OL_CMD: return std::string("c:") + static_cast<OLCmd*>(t)->GetText();
    case OL_SEPARATOR: return "sep:" + std::to_string(static_cast<OLSeparator*>(t)->GetKind());
    case OL_BOOLEAN: return static_cast<OLBoolean*>(t)->GetValue() ? "b:1" : "b:0";
    case OL_NULL: return "null";
    case OL_EOF: return "eof";
    case OL_ERROR: return "err";
    default: return "?";
  }
}

std::vector<std::string> Tokens(const std::string& input) {
  Bytes bytes(input);
  auto* names = new PDFNameTable;
  std::vector<std::string> out;
  {
    PDFLexer lexer(bytes.Source(), names, true);
    for (int i = 0; i < 1000; ++i) {
      OLObject* t = lexer.NextToken();
      std::string d = Describe(t);
      SafeReleaseObject(&t);
      if (d == "eof") break;
      out.push_back(d);
    }
  }
  names->ReleaseRef();
  return out;
}

using V = std::vector<std::string>;

}  // namespace

TEST(PDFLexer, TokenTable) {
  struct Case {
    const char* input;
    V tokens;
  };
  const Case cases[] = {
      // numbers
      {"12 0 R", {"i:12", "i:0", "c:R"}},
      {"-.5 . 1.123456789 5.", {"r:-0.5", "r:0", "r:1.123457", "r:5"}},
      {"- +", {"i:0", "i:0"}},
      {"+5", {"i:5"}},  // "+" starts a number like "-"
      {"4294967296", {"r:4.294967e+09"}},  // outside int32: a real, not 0
      {"2147483647 -2147483648 2147483648", {"i:2147483647", "i:-2147483648", "r:2.147484e+09"}},
      {"1.5.3", {"r:1.5", "r:0.3"}},
      {"99999999999999999999999", {"r:1e+23"}},
      // literal strings
      {"(a(b)c)", {"s:a(b)c"}},
      {"(\\101\\0)", {std::string("s:A") + '\0'}},
      {"(\\777)", {"s:\xFF"}},
      {"(a\\\r\nb)", {"s:ab"}},
      {"(a\\\rb\\\nc)", {"s:abc"}},
      {"(\\n\\r\\t\\b\\f\\q\\\\)", {"s:\n\r\t\b\fq\\"}},
      {"(a\r\nb)", {"s:a\r\nb"}},
      {"(\\0053)", {"s:\x05" "3"}},
      {"(open", {"s:open"}},
      // hex strings
      {"<41 4>", {"s:A@"}},
      {"<4G>", {"s:@"}},
      {"<>", {"s:"}},
      {"<414", {"s:A@"}},
      // names
      {"/A#42", {"n:AB"}},
      {"/A#G", {"n:A#G"}},
      {"/A#4G", {"n:A\x04G"}},
      {"/Type/Page", {"n:Type", "n:Page"}},
      {"/", {"n:"}},
      {"/a\x0b" "b", {"n:a\x0b" "b"}},
      // separators and stray bytes
      {"<< >> [ ]", {"sep:0", "sep:1", "sep:2", "sep:3"}},
      {"> ) { }", {"err", "err", "err", "err"}},
      {">", {"err"}},
      // keywords
      {"stream endstream obj endobj trailer startxref xref",
       {"sep:4", "sep:5", "sep:9", "sep:10", "sep:6", "sep:7", "sep:8"}},
      {"true false null", {"b:1", "b:0", "null"}},
      {"BT abcde streams startx", {"c:BT", "c:abc", "c:str", "c:sta"}},
      {"q[1]", {"c:q", "sep:2", "i:1", "sep:3"}},
      // comments and white space
      {"% note\r1 %x\n2", {"i:1", "i:2"}},
      {"\t\x0c 7", {"i:7"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.input), c.tokens) << c.input;
}

TEST(PDFLexer, LongNamesAndKeywordsKeep127Bytes) {
  std::string name(200, 'x');
  V tokens = Tokens("/" + name);
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0], "n:" + std::string(127, 'x'));
  EXPECT_EQ(tokens[1], "c:xxx");  // bytes from the 129th on
  tokens = Tokens(std::string(130, 'k') + " 1");
  EXPECT_EQ(tokens, (V{"c:kkk", "c:kk", "i:1"}));
}

TEST(PDFLexer, ContentStreamsReadAsOneInputWithoutJoinedTokens) {
  Bytes first("q BT");
  Bytes second("ET Q");
  Bytes broken("unused");
  auto* names = new PDFNameTable;
  {
    OLArray contents;
    contents.Push(pdftest::MemoryStreamObject(first));
    contents.Push(pdftest::MemoryStreamObject(second));
    // A filtered stream the lexer cannot decode ends the input.
    auto* dict = new OLDict;
    dict->Set(pdfname::Filter, new OLName(pdfname::FlateDecode));
    contents.Push(new OLStream(nullptr, 0, -1, -1, dict, broken.Source(), 0, 6));
    PDFLexer lexer(&contents, names);
    std::vector<std::string> seen;
    for (;;) {
      OLObject* t = lexer.NextToken();
      std::string d = Describe(t);
      SafeReleaseObject(&t);
      if (d == "eof") break;
      seen.push_back(d);
    }
    EXPECT_EQ(seen, (V{"c:q", "c:BT", "c:ET", "c:Q"}));
    EXPECT_TRUE(lexer.IsEOF());
  }
  {
    // One stream given as the /Contents object itself.
    std::unique_ptr<OLStream> single(pdftest::MemoryStreamObject(first));
    PDFLexer lexer(static_cast<OLObject*>(single.get()), names);
    std::vector<std::string> seen;
    for (;;) {
      OLObject* t = lexer.NextToken();
      std::string d = Describe(t);
      SafeReleaseObject(&t);
      if (d == "eof") break;
      seen.push_back(d);
    }
    EXPECT_EQ(seen, (V{"c:q", "c:BT"}));
    EXPECT_EQ(lexer.Tell(), 4);
  }
  {
    OLArray empty;
    PDFLexer lexer(&empty, names);
    OLObject* t = lexer.NextToken();
    EXPECT_EQ(t->GetType(), OL_EOF);
    SafeReleaseObject(&t);
    EXPECT_EQ(lexer.Tell(), -1);
  }
  names->ReleaseRef();
}

TEST(PDFLexer, ByteSourceOperationsServeTheBufferFirst) {
  Bytes bytes("abc def\nghij");
  auto* names = new PDFNameTable;
  {
    PDFLexer lexer(bytes.Source(), names, true);
    EXPECT_EQ(lexer.GetKind(), kCommonStreamKind);
    EXPECT_EQ(lexer.PeekByte(), 'a');
    EXPECT_EQ(lexer.ReadByte(), 'a');
    EXPECT_EQ(lexer.Tell(), 1);
    char line[32];
    int32_t length = 0;
    ASSERT_NE(lexer.ReadLine(line, sizeof(line), &length), nullptr);
    EXPECT_STREQ(line, "bc def\n");
    EXPECT_EQ(length, 7);
    EXPECT_EQ(lexer.Tell(), 8);
    char rest[8] = {};
    int64_t got = 0;
    EXPECT_TRUE(lexer.Read(rest, 8, &got));
    EXPECT_EQ(got, 4);
    EXPECT_STREQ(rest, "ghij");
    EXPECT_TRUE(lexer.IsEOF());
    EXPECT_EQ(lexer.ReadByte(), -1);
    lexer.Seek(4);
    OLObject* t = lexer.NextToken();
    EXPECT_EQ(Describe(t), "c:def");
    SafeReleaseObject(&t);
    EXPECT_EQ(lexer.GetSize(), 12);
  }
  names->ReleaseRef();
}

TEST(PDFLexer, HostileInputsEndAtTheInputsEnd) {
  // A 10 MB string that never closes.
  std::string big = "(" + std::string(10 << 20, 'z');
  Bytes bytes(big);
  auto* names = new PDFNameTable;
  {
    PDFLexer lexer(bytes.Source(), names, true);
    OLObject* t = lexer.NextToken();
    ASSERT_EQ(t->GetType(), OL_STRING);
    EXPECT_EQ(static_cast<OLString*>(t)->GetLength(), 10 << 20);
    SafeReleaseObject(&t);
    t = lexer.NextToken();
    EXPECT_EQ(t->GetType(), OL_EOF);
    SafeReleaseObject(&t);
  }
  names->ReleaseRef();
  EXPECT_EQ(Tokens("<" + std::string(1000, '4')).size(), 1u);
  EXPECT_EQ(Tokens("%" + std::string(1000, 'c')).size(), 0u);
}

TEST(PDFLexer, StringsAroundTheTokenBufferSize) {
  // Short strings are kept in the token buffer and longer ones move out of
  // it: the bytes are the same on either side of the boundary, escapes and
  // hex digits included, and a following name does not overwrite them.
  for (int n : {0, 1, 127, 128, 129, 255, 256, 300, 5000}) {
    std::string plain, literal, hex;
    for (int i = 0; i < n; ++i) {
      const char c = static_cast<char>('a' + i % 26);
      plain += c;
      char octal[8];
      std::snprintf(octal, sizeof(octal), "\\%03o", static_cast<unsigned char>(c));
      literal += i % 50 == 49 ? std::string(octal) : std::string(1, c);
      char two[3];
      std::snprintf(two, sizeof(two), "%02x", static_cast<unsigned char>(c));
      hex += two;
    }
    const V expected = {"s:" + plain, "n:K", "s:" + plain, "n:L"};
    EXPECT_EQ(Tokens("(" + literal + ")/K<" + hex + ">/L"), expected) << n;
  }
}
