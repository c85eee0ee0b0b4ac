// Objects from tokens: references, containers with their repairs, stamping,
// streams with a wrong /Length, inline image data, decrypted strings and
// hostile nesting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Codecs/Factory/Header/Codec.h"
#include "Engine/Pdf/Header/PDFObjectReader.h"
#include "Engine/Pdf/Objects/PdfTestUtil.h"

using pdftest::Bytes;
using pdftest::FakeDecrypt;
using pdftest::FakeParser;

namespace {

struct Reader {
  explicit Reader(const std::string& text) : bytes(text) {
    reader = std::make_unique<PDFObjectReader>(
        new PDFLexer(bytes.Source(), parser.GetNameTable(), true), &parser);
  }
  OLObject* Read(bool indirect = false, int32_t n = -1, int32_t g = -1, bool decrypt = false) {
    OLObject* o = reader->ReadObject(decrypt, indirect, n, g);
    if (o->GetType() != OL_SEPARATOR) owned.emplace_back(o);
    return o;
  }
  struct Dispose {
    void operator()(OLObject* o) const { SafeReleaseObject(o); }
  };
  FakeParser parser;
  Bytes bytes;
  std::unique_ptr<PDFObjectReader> reader;
  std::vector<std::unique_ptr<OLObject, Dispose>> owned;
};

int32_t IntOf(OLObject* o) {
  return o != nullptr && o->GetType() == OL_INTEGER ? static_cast<OLInteger*>(o)->GetValue()
                                                   : -999;
}

std::string Text(OLObject* o) {
  if (o == nullptr || o->GetType() != OL_STRING) return "?";
  auto* s = static_cast<OLString*>(o);
  return std::string(reinterpret_cast<char*>(s->GetBytes()), s->GetLength());
}

}  // namespace

TEST(PDFObjectReader, ReferencesAndIntegers) {
  Reader r("12 0 R 12 0 obj [1 2 R 3] 4294967301 0 R");
  OLObject* ref = r.Read();
  ASSERT_EQ(ref->GetType(), OL_REF);
  EXPECT_EQ(static_cast<OLRef*>(ref)->GetRefNum(), 12);
  EXPECT_EQ(static_cast<OLRef*>(ref)->GetRefGen(), 0);
  EXPECT_EQ(IntOf(r.Read()), 12);
  EXPECT_EQ(IntOf(r.Read()), 0);
  EXPECT_EQ(r.Read(), OLSeparator::Get(SEP_OBJ));
  OLObject* array = r.Read();
  ASSERT_EQ(array->GetType(), OL_ARRAY);
  auto* a = static_cast<OLArray*>(array);
  ASSERT_EQ(a->GetCount(), 2);
  EXPECT_EQ(a->GetRaw(0)->GetType(), OL_REF);
  EXPECT_EQ(static_cast<OLRef*>(a->GetRaw(0))->GetRefNum(), 1);
  EXPECT_EQ(static_cast<OLRef*>(a->GetRaw(0))->GetRefGen(), 2);
  EXPECT_EQ(IntOf(a->GetRaw(1)), 3);
  // An integer outside int32 reads as a real: no reference to object 5.
  EXPECT_EQ(r.Read()->GetType(), OL_DOUBLE);
  EXPECT_EQ(IntOf(r.Read()), 0);
  EXPECT_EQ(r.Read()->GetType(), OL_CMD);
  EXPECT_EQ(r.Read()->GetType(), OL_EOF);
}

TEST(PDFObjectReader, DictionaryRepairs) {
  // ">>" where a value is due ends the dictionary and drops the key.
  Reader r("<< /A 1 /B >> /C 2 >> << /A 1 2 /B 3 >> << /K");
  auto* d = static_cast<OLDict*>(r.Read());
  ASSERT_EQ(d->GetType(), OL_DICT);
  EXPECT_EQ(d->GetCount(), 1);
  EXPECT_EQ(IntOf(d->Get(pdfname::A)), 1);
  EXPECT_EQ(r.Read()->GetType(), OL_NAME);  // /C, read on its own
  EXPECT_EQ(IntOf(r.Read()), 2);
  EXPECT_EQ(r.Read(), OLSeparator::Get(SEP_DICT_END));
  // Junk where a key should be is skipped.
  d = static_cast<OLDict*>(r.Read());
  ASSERT_EQ(d->GetType(), OL_DICT);
  EXPECT_EQ(d->GetCount(), 2);
  EXPECT_EQ(IntOf(d->Get(pdfname::B)), 3);
  // A key at the end of the input is dropped; the dictionary survives.
  d = static_cast<OLDict*>(r.Read());
  ASSERT_EQ(d->GetType(), OL_DICT);
  EXPECT_EQ(d->GetCount(), 0);
}

TEST(PDFObjectReader, ContainerErrorsAndSeparatorsInArrays) {
  Reader r("[1 ) 2] << /A [ } ] >> [1 >> null endobj] [1 2");
  EXPECT_EQ(r.Read()->GetType(), OL_ERROR);
  EXPECT_EQ(IntOf(r.Read()), 2);  // the reader goes on after the error
  EXPECT_EQ(r.Read(), OLSeparator::Get(SEP_ARRAY_END));
  EXPECT_EQ(r.Read()->GetType(), OL_ERROR);
  EXPECT_EQ(r.Read(), OLSeparator::Get(SEP_ARRAY_END));
  EXPECT_EQ(r.Read(), OLSeparator::Get(SEP_DICT_END));
  auto* a = static_cast<OLArray*>(r.Read());
  ASSERT_EQ(a->GetType(), OL_ARRAY);
  ASSERT_EQ(a->GetCount(), 4);
  EXPECT_EQ(a->GetRaw(1), OLSeparator::Get(SEP_DICT_END));
  EXPECT_EQ(a->GetRaw(2)->GetType(), OL_NULL);
  EXPECT_EQ(a->GetRaw(3), OLSeparator::Get(SEP_ENDOBJ));
  a = static_cast<OLArray*>(r.Read());  // ends with the input
  ASSERT_EQ(a->GetType(), OL_ARRAY);
  EXPECT_EQ(a->GetCount(), 2);
}

TEST(PDFObjectReader, StampsTheIndirectObjectAndItsContainers) {
  Reader r("<< /K [1 (s) 2.5 3 0 R] /D << >> >> 42 endobj");
  auto* d = static_cast<OLDict*>(r.Read(true, 7, 1));
  ASSERT_EQ(d->GetType(), OL_DICT);
  EXPECT_TRUE(d->IsIndirect());
  EXPECT_EQ(d->GetObjNum(), 7);
  EXPECT_EQ(d->GetGenNum(), 1);
  EXPECT_EQ(d->GetOwner(), &r.parser);
  auto* k = static_cast<OLArray*>(d->GetRaw(pdfname::K));
  ASSERT_EQ(k->GetType(), OL_ARRAY);
  EXPECT_FALSE(k->IsIndirect());
  EXPECT_EQ(k->GetObjNum(), 7);
  EXPECT_EQ(k->GetGenNum(), 1);
  EXPECT_EQ(k->GetRaw(0)->GetObjNum(), -1);  // scalars keep their own
  EXPECT_EQ(k->GetRaw(1)->GetObjNum(), 0);
  EXPECT_EQ(k->GetRaw(2)->GetGenNum(), 0);
  EXPECT_EQ(d->GetRaw(pdfname::D)->GetObjNum(), 7);
  OLObject* n = r.Read(true, 9, 0);
  EXPECT_TRUE(n->IsIndirect());
  EXPECT_EQ(n->GetObjNum(), 9);
  // A separator answered as the object is shared and stays unstamped.
  EXPECT_FALSE(r.Read(true, 3, 0)->IsIndirect());
}

TEST(PDFObjectReader, StreamLengthIsCheckedAndCorrected) {
  struct Case {
    const char* text;
    uint32_t start;
    uint32_t length;
  };
  // Data "ABCDEFGH" starts at 26 ("<< /Length N >>\nstream\r\n" plus padding).
  const Case cases[] = {
      {"<< /Length 8 >> stream\r\nABCDEFGH\nendstream endobj", 24, 8},
      {"<< /Length 6 >> stream\r\nABCDEFGH\nendstream endobj", 24, 8},   // 2 short
      {"<< /Length 6 >> stream\nABCDEFGH\r\nendstream endobj", 23, 8},   // CR LF before
      {"<< /Length 0 >> stream\nABCDEFGHIJKLMNOP endstream", 23, 17},    // found later
      {"<< /Length 2 >> stream\nAB", 23, 2},                             // nothing after
      {"<< /Length 3 >> stream\nABC\n7 0 obj", 23, 8},                   // up to "obj"
      {"<< /Length -5 >> stream\nAB\nendstream", 24, 2},
      {"<< /Length 900 >> stream\nendstream endobj", 25, 0},  // past the end
      // A /Length far from the data's end: up to "endstream", or to an
      // "endobj" that comes first.
      {"<< /Length 3 >> stream\nABCDEFGHIJKLMNOPQRSTUV\nendstream endobj", 23, 22},
      {"<< /Length 40 >> stream\nABCD\r\nendstream\nendobj\n5 0 obj << /A 1 >> endobj\n", 24, 4},
      {"<< /Length 50 >> stream\nABCD\nendobj\n5 0 obj << /A 1 >> endobj\n", 24, 4},
  };
  for (const Case& c : cases) {
    Reader r(c.text);
    OLObject* s = r.Read(true, 4, 0);
    ASSERT_EQ(s->GetType(), OL_STREAM) << c.text;
    auto* stream = static_cast<OLStream*>(s);
    EXPECT_EQ(stream->GetDataOffset(), c.start) << c.text;
    EXPECT_EQ(stream->GetDataLength(), c.length) << c.text;
    EXPECT_TRUE(stream->IsIndirect());
    EXPECT_EQ(stream->GetObjNum(), 4);
    EXPECT_FALSE(stream->GetDict()->IsIndirect());
    EXPECT_EQ(stream->GetDict()->GetObjNum(), -1);
    ICommonStream* data = stream->GetDecodedStream(1.0);
    ASSERT_NE(data, nullptr);
    // The data window ends at the end of the file.
    int64_t available = static_cast<int64_t>(std::strlen(c.text)) - c.start;
    EXPECT_EQ(data->GetSize(), std::min<int64_t>(c.length, available));
    EXPECT_EQ(r.Read()->GetType(), OL_EOF);  // the source went to the stream
  }
}

TEST(PDFObjectReader, StreamsWithoutALengthAndDirectDictionaries) {
  {
    Reader r("<< /Length 5 0 R >> stream\nHELLO\nendstream");
    r.parser.Put(5, 0, new OLInteger(5));
    OLObject* s = r.Read(true, 1, 0);
    ASSERT_EQ(s->GetType(), OL_STREAM);
    EXPECT_EQ(static_cast<OLStream*>(s)->GetDataLength(), 5u);
  }
  // Without a usable /Length the data ends at "endstream".
  for (const char* text : {"<< /Length /X >> stream\nAB\nendstream",
                           "<< >> stream\nAB\nendstream", "<< /Length 9 0 R >> stream\nAB\nendstream"}) {
    Reader r(text);
    OLObject* s = r.Read(true, 1, 0);
    ASSERT_EQ(s->GetType(), OL_STREAM) << text;
    EXPECT_EQ(static_cast<OLStream*>(s)->GetDataLength(), 2u) << text;
  }
  // Nor any end to find.
  Reader endless("<< /Length 9 0 R >> stream\nAB");
  EXPECT_EQ(endless.Read(true, 1, 0)->GetType(), OL_ERROR);
  Reader direct("<< /Length 2 >> stream\nAB\nendstream");
  EXPECT_EQ(direct.Read(false)->GetType(), OL_ERROR);
}

TEST(PDFObjectReader, InlineImageDataIsSteppedOver) {
  // The data holds E, I, x and later " EI ": it ends before the second E.
  Reader r("BI /W 2 ID \x01" "EIx\xff EI Q");
  std::vector<int32_t> types;
  std::vector<std::string> cmds;
  for (int i = 0; i < 10; ++i) {
    OLObject* o = r.Read();
    types.push_back(o->GetType());
    if (o->GetType() == OL_CMD) cmds.emplace_back(static_cast<OLCmd*>(o)->GetText());
    if (o->GetType() == OL_EOF) break;
  }
  EXPECT_EQ(types, (std::vector<int32_t>{OL_CMD, OL_NAME, OL_INTEGER, OL_CMD, OL_NULL, OL_CMD,
                                         OL_CMD, OL_EOF}));
  EXPECT_EQ(cmds, (std::vector<std::string>{"BI", "ID", "EI", "Q"}));
  // Without "EI" the data runs to the input's end.
  Reader open("BI ID " + std::string(100000, 'E'));
  EXPECT_EQ(open.Read()->GetType(), OL_CMD);
  EXPECT_EQ(open.Read()->GetType(), OL_CMD);
  EXPECT_EQ(open.Read()->GetType(), OL_NULL);
  EXPECT_EQ(open.Read()->GetType(), OL_EOF);
}

namespace {

std::vector<uint8_t> Encrypt(int32_t type, const std::vector<uint8_t>& key,
                             const std::vector<uint8_t>& iv, const std::string& plain) {
  CodecParams params{};
  std::memcpy(params.bytes + PARAM_KEY, key.data(), key.size());
  SetCodecParamInt(params, PARAM_KEY_LENGTH, static_cast<int32_t>(key.size()));
  if (!iv.empty()) std::memcpy(params.bytes + PARAM_IV, iv.data(), 16);
  std::string data = plain;
  if (type == CODEC_AES_CBC) {  // PKCS #5 padding, as PDF writers add it
    size_t pad = 16 - plain.size() % 16;
    data.append(pad, static_cast<char>(pad));
  }
  std::vector<uint8_t> out(data.size() + 32);
  uint32_t count = static_cast<uint32_t>(out.size());
  EXPECT_EQ(EncodeBuffer(type, &params, data.data(), static_cast<uint32_t>(data.size()),
                         out.data(), &count),
            0);
  out.resize(count);
  std::vector<uint8_t> result(iv);
  result.insert(result.end(), out.begin(), out.end());
  return result;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string text = "<";
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text + ">";
}

}  // namespace

TEST(PDFObjectReader, StringsOfEncryptedDocumentsAreDecrypted) {
  const std::vector<uint8_t> key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::vector<uint8_t> iv(16, 0x5A);
  struct Case {
    const char* method;
    int32_t cipher;
    std::vector<uint8_t> data;
    std::string expected;
  };
  const Case cases[] = {
      {"AESV2", CODEC_AES_CBC, Encrypt(CODEC_AES_CBC, key, iv, "sixteen bytes!!!"),
       "sixteen bytes!!!"},
      {"AESV3", CODEC_AES_CBC, Encrypt(CODEC_AES_CBC, key, iv, "ten bytes."), "ten bytes."},
      // Under 16 bytes there is no initialisation vector: nothing decrypts.
      {"AESV2", -1, std::vector<uint8_t>(10, 0x33), ""},
      {"V2", CODEC_RC4, Encrypt(CODEC_RC4, key, {}, "rc4 text"), "rc4 text"},
      {"", CODEC_RC4, Encrypt(CODEC_RC4, key, {}, "default"), "default"},
  };
  for (const Case& c : cases) {
    Reader r("[" + Hex(c.data) + "]");
    auto* handler = new FakeDecrypt(key);
    r.parser.SetSecurityHandler(handler);
    r.parser.SetCryptMethod(c.method);
    auto* a = static_cast<OLArray*>(r.Read(true, 12, 3, true));
    ASSERT_EQ(a->GetType(), OL_ARRAY);
    EXPECT_EQ(Text(a->GetRaw(0)), c.expected) << c.method;
    EXPECT_EQ(handler->lastCipher, c.cipher);
    if (c.cipher >= 0) {
      EXPECT_EQ(handler->lastNumber, 12);
      EXPECT_EQ(handler->lastGeneration, 3);
    }
  }
  // Without decrypt, or when no key comes, the bytes stay as in the file.
  Reader plain("(abc)");
  plain.parser.SetSecurityHandler(new FakeDecrypt(key));
  EXPECT_EQ(Text(plain.Read(true, 1, 0, false)), "abc");
  Reader failing("(abc)");
  auto* handler = new FakeDecrypt(key);
  handler->fail = true;
  failing.parser.SetSecurityHandler(handler);
  EXPECT_EQ(Text(failing.Read(true, 1, 0, true)), "abc");
}

TEST(PDFObjectReader, HostileNestingIsOneErrorInBoundedStack) {
  for (const char* open : {"[", "<< /A "}) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += open;
    Reader r(text);
    int errors = 0;
    for (int i = 0; i < 100000; ++i) {
      OLObject* o = r.Read();
      if (o->GetType() == OL_EOF) break;
      if (o->GetType() == OL_ERROR) ++errors;
    }
    EXPECT_GT(errors, 0) << open;
  }
  // Exactly kMaxObjectDepth levels still read; one more is an error.
  auto nested = [](int levels) {
    return std::string(static_cast<size_t>(levels), '[') + std::string(static_cast<size_t>(levels), ']');
  };
  Reader ok(nested(kMaxObjectDepth));
  EXPECT_EQ(ok.Read()->GetType(), OL_ARRAY);
  Reader deep(nested(kMaxObjectDepth + 1));
  EXPECT_EQ(deep.Read()->GetType(), OL_ERROR);
}
