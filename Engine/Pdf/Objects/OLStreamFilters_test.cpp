// Stream data through decryption and the filter chain: the filter table,
// decode parameters, crypt methods per class of data, and the cases that
// give no data at all.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Pdf/Header/PDFStreamFilters.h"
#include "Engine/Pdf/Header/QVPSecurity.h"
#include "Engine/Pdf/Objects/PdfTestUtil.h"

namespace {

using pdftest::Bytes;
using pdftest::FakeDecrypt;
using pdftest::FakeParser;

std::string Deflate(const std::string& in) {
  uLongf size = compressBound(in.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()), in.size());
  out.resize(size);
  return out;
}

std::string Hex(const std::string& in) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : in) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out + ">";
}

// A stream object of `dict` (without /Length) over `data`, owned by the
// caller; `bytes` must outlive it.
OLStream* MakeStream(Bytes* bytes, PDFParser* parser, const std::string& dict, const std::string& data,
                     int number = 7) {
  bytes->data = "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                "\nendstream\n";
  PDFObjectReader reader(pdftest::MakeLexer(*bytes, parser->GetNameTable()), parser);
  OLObject* o = reader.ReadObject(false, true, number, 0);
  if (o == nullptr || o->GetType() != OL_STREAM) {
    SafeReleaseObject(o);
    return nullptr;
  }
  return static_cast<OLStream*>(o);
}

// The decoded bytes, or "<null>".
std::string Decoded(OLStream* stream) {
  ICommonStream* data = stream != nullptr ? stream->GetDecodedStream(1.0) : nullptr;
  if (data == nullptr) return "<null>";
  std::string out(static_cast<size_t>(data->GetSize()), '\0');
  int64_t got = 0;
  data->Rewind();
  if (!out.empty()) data->Read(out.data(), static_cast<int64_t>(out.size()), &got);
  return out;
}

TEST(OLStreamFilters, FilterNameTable) {
  const std::pair<const char*, int32_t> kNames[] = {
      {"ASCIIHexDecode", 10}, {"AHx", 10}, {"ASCII85Decode", 11}, {"A85", 11}, {"LZWDecode", 4},
      {"LZW", 4}, {"FlateDecode", 3}, {"Fl", 3}, {"RunLengthDecode", 5}, {"RL", 5},
      {"CCITTFaxDecode", 6}, {"CCF", 6}, {"JBIG2Decode", 8}, {"DCTDecode", 7}, {"DCT", 7},
      {"JPXDecode", 9}, {"JPX", 9}, {"V2", 20}, {"AESV2", 14}, {"AESV3", 14},
      {"Crypt", 0}, {"flatedecode", 0}, {"", 0}};
  for (const auto& [name, codec] : kNames) EXPECT_EQ(PdfFilterCodec(name), codec) << name;
  EXPECT_EQ(PdfFilterCodec(nullptr), 0);
}

TEST(OLStreamFilters, ChainsAndParameters) {
  const std::string text = "Hello, filters! Hello, filters! Hello, filters!";
  // Predictor 12 (PNG) rows of 5 columns, each with filter byte 0.
  std::string rows;
  for (size_t i = 0; i < 45; i += 5) rows += std::string(1, '\0') + text.substr(i, 5);
  struct Case {
    const char* name;
    std::string dict;
    std::string data;
    std::string expect;
  };
  const Case kCases[] = {
      {"no filter", "", text, text},
      {"short Flate name, default parameters", "/Filter /Fl", Deflate(text), text},
      {"hex then Flate with a predictor", "/Filter [/AHx /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 5 >>]",
       Hex(Deflate(rows)), text.substr(0, 45)},
      {"one parameter dictionary for every filter", "/Filter [/AHx /AHx] /DecodeParms << /EarlyChange 0 >>",
       Hex(Hex(text).substr(0, Hex(text).size() - 1)), text},
      {"single filter, parameters in an array", "/Filter /FlateDecode /DecodeParms [<< /Predictor 12 /Columns 5 >>]",
       Deflate(rows), text.substr(0, 45)},
      {"abbreviated keys", "/F /AHx", Hex(text), text},
      {"a crypt filter in a clear file passes", "/Filter [/Crypt /AHx]", Hex(text), text},
      {"unknown filter", "/Filter /Foo", text, "<null>"},
      {"unknown filter in a chain", "/Filter [/AHx /Foo]", Hex(text), "<null>"},
      {"nine filters", "/Filter [/AHx /AHx /AHx /AHx /AHx /AHx /AHx /AHx /AHx]", text, "<null>"},
      {"filter of another type", "/Filter 5", text, text},
  };
  FakeParser parser;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes bytes("");
    std::unique_ptr<OLStream> stream(MakeStream(&bytes, &parser, c.dict, c.data));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(Decoded(stream.get()), c.expect);
    // The chain is built once.
    EXPECT_EQ(stream->GetDecodedStream(1.0), stream->GetDecodedStream(2.0));
  }
}

TEST(OLStreamFilters, OutputAtTheDecodedCapGivesNoData) {
  FakeParser parser;
  Bytes bytes("");
  std::string zeros(1 << 16, '\0');
  SetDecodedLimitForTesting(4096);
  std::unique_ptr<OLStream> bomb(MakeStream(&bytes, &parser, "/Filter /FlateDecode", Deflate(zeros)));
  EXPECT_EQ(Decoded(bomb.get()), "<null>");
  SetDecodedLimitForTesting(0);
  Bytes again("");
  std::unique_ptr<OLStream> fine(MakeStream(&again, &parser, "/Filter /FlateDecode", Deflate(zeros)));
  EXPECT_EQ(Decoded(fine.get()).size(), zeros.size());
}

std::string AesEncrypt(const std::string& plain, const std::vector<uint8_t>& key, const std::string& iv) {
  // PKCS #5 padding, then CBC.
  std::string padded = plain;
  size_t pad = 16 - plain.size() % 16;
  padded.append(pad, static_cast<char>(pad));
  std::string out(padded.size(), '\0');
  EXPECT_EQ(QVPSecurity::AesEncrypt(reinterpret_cast<const uint8_t*>(padded.data()),
                                    static_cast<uint32_t>(padded.size()), key.data(),
                                    static_cast<int32_t>(key.size()),
                                    reinterpret_cast<const uint8_t*>(iv.data()), 16,
                                    reinterpret_cast<uint8_t*>(out.data())),
            0);
  return iv + out;
}

std::string Rc4(const std::string& in, const std::vector<uint8_t>& key) {
  std::string out(in.size(), '\0');
  QVPSecurity::Rc4Encrypt(reinterpret_cast<const uint8_t*>(in.data()), static_cast<uint32_t>(in.size()),
                          key.data(), static_cast<int32_t>(key.size()), reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

TEST(OLStreamFilters, DecryptionByClassOfData) {
  const std::vector<uint8_t> key(16, 0x42);
  const std::string iv = "0123456789abcdef";
  const std::string text = "thirty-two bytes of stream data!";
  struct Case {
    const char* name;
    PDFCryptMethod streams, files;
    bool metadataEncrypted;
    std::string dict;
    std::string data;
    std::string expect;
  };
  const Case kCases[] = {
      {"AES stream", PDF_CRYPT_AESV2, PDF_CRYPT_AESV2, true, "", AesEncrypt(text, key, iv), text},
      {"AES under one block gives nothing", PDF_CRYPT_AESV2, PDF_CRYPT_AESV2, true, "", "ten bytes!", ""},
      {"AES then Flate", PDF_CRYPT_AESV2, PDF_CRYPT_AESV2, true, "/Filter /FlateDecode",
       AesEncrypt(Deflate(text), key, iv), text},
      {"RC4 stream", PDF_CRYPT_RC4, PDF_CRYPT_RC4, true, "", Rc4(text, key), text},
      {"clear streams", PDF_CRYPT_NONE, PDF_CRYPT_RC4, true, "", text, text},
      {"embedded files take their own method", PDF_CRYPT_RC4, PDF_CRYPT_NONE, true, "/Type /EmbeddedFile", text, text},
      {"clear metadata", PDF_CRYPT_RC4, PDF_CRYPT_RC4, false, "/Type /Metadata /Subtype /XML", text, text},
      {"encrypted metadata", PDF_CRYPT_RC4, PDF_CRYPT_RC4, true, "/Type /Metadata", Rc4(text, key), text},
      {"identity crypt filter", PDF_CRYPT_RC4, PDF_CRYPT_RC4, true, "/Filter /Crypt", text, text},
      {"cross-reference streams stay clear", PDF_CRYPT_RC4, PDF_CRYPT_RC4, true, "/Type /XRef", text, text},
      {"unknown crypt filter name", PDF_CRYPT_RC4, PDF_CRYPT_RC4, true,
       "/Filter /Crypt /DecodeParms << /Name /Missing >>", text, "<null>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeParser parser;
    auto* handler = new FakeDecrypt(key);
    parser.SetSecurityHandler(handler);
    parser.SetEncrypted(true);
    parser.SetMethods(PDF_CRYPT_RC4, c.streams, c.files);
    parser.SetEncryptsMetadata(c.metadataEncrypted);
    Bytes bytes("");
    std::unique_ptr<OLStream> stream(MakeStream(&bytes, &parser, c.dict, c.data, 12));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(Decoded(stream.get()), c.expect);
    if (c.expect != c.data && !c.expect.empty() && c.expect != "<null>") {
      EXPECT_EQ(handler->lastNumber, 12);
    }
    stream.reset();
  }
}

}  // namespace

namespace {

TEST(OLStreamFilters, GlobalsThatNameThemselvesEnd) {
  Bytes bytes("");
  pdftest::FakeParser parser;
  OLStream* stream = MakeStream(&bytes, &parser,
                                "/Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 7 0 R >>", "junk", 7);
  ASSERT_NE(stream, nullptr);
  parser.Put(7, 0, stream);
  // Decoding (whatever it gives) ends.
  stream->GetDecodedStream(1.0);
}

}  // namespace
