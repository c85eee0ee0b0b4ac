#include "Engine/Epub/Package/QVEFontObfuscation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "Engine/Epub/Package/PackageTestUtil.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

using namespace qve_package_test;

namespace {

std::string Bytes(IQvStream* stream) {
  std::string out;
  if (!stream) return out;
  if (stream->GetState() == QV_STATE_READY) stream->Open(QV_STATE_READ);
  uint8_t* data = nullptr;
  int64_t length = 0;
  if (stream->ReadAll(&data, &length) == 0 && data) out.assign(reinterpret_cast<char*>(data), length);
  std::free(data);
  return out;
}

std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

TEST(FontObfuscation, EncryptionDocumentsListTheFontsOfKnownMethods) {
  const char* xml =
      "<?xml version=\"1.0\"?><encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\""
      " xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\">"
      "<enc:EncryptedData><enc:EncryptionMethod Algorithm=\"http://www.idpf.org/2008/embedding\"/>"
      "<enc:CipherData><enc:CipherReference URI=\"OPS/fonts/A%20B.otf\"/></enc:CipherData>"
      "</enc:EncryptedData>"
      "<EncryptedData><EncryptionMethod Algorithm=\"http://ns.adobe.com/pdf/enc#RC\"/>"
      "<CipherData><CipherReference URI=\"OPS/b.ttf\"/></CipherData></EncryptedData>"
      "<EncryptedData><EncryptionMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes128-cbc\"/>"
      "<CipherData><CipherReference URI=\"OPS/c.xhtml\"/></CipherData></EncryptedData>"
      "</encryption>";
  const auto listed = QVEFontObfuscation::ReadEncryption(xml);
  ASSERT_EQ(listed.size(), 2u);  // a real cipher is no obfuscation we can undo
  EXPECT_EQ(listed.at(UnicodeString(L"OPS/fonts/A B.otf")), QVEFontObfuscation::kIdpf);
  EXPECT_EQ(listed.at(UnicodeString(L"OPS/b.ttf")), QVEFontObfuscation::kAdobe);
  for (const char* bad : {"", "<x/>", "<encryption><EncryptedData/></encryption>", "<encry"})
    EXPECT_TRUE(QVEFontObfuscation::ReadEncryption(bad).empty()) << bad;
  EXPECT_TRUE(QVEFontObfuscation::ReadEncryption(nullptr).empty());
}

TEST(FontObfuscation, KeysComeFromTheIdentifier) {
  // SHA-1 of "urn:uuid:1234-abcd": blanks inside the identifier are left out.
  EXPECT_EQ(QVEFontObfuscation::MakeKey(QVEFontObfuscation::kIdpf, L" urn:uuid:1234-\tabcd\n"),
            Hex("9e625bcffffe3bda738bfe5b0f23cc606f81d611"));
  EXPECT_EQ(QVEFontObfuscation::MakeKey(QVEFontObfuscation::kAdobe,
                                        L"urn:uuid:0102A304-0506-0708-090a-0b0c0d0e0f10"),
            Hex("0102a30405060708090a0b0c0d0e0f10"));
  // No UUID, or no identifier: no key, and the bytes stay as they are.
  EXPECT_TRUE(QVEFontObfuscation::MakeKey(QVEFontObfuscation::kAdobe, L"isbn:978").empty());
  EXPECT_TRUE(QVEFontObfuscation::MakeKey(QVEFontObfuscation::kIdpf, L"").empty());
  EXPECT_TRUE(QVEFontObfuscation::MakeKey(QVEFontObfuscation::kIdpf, nullptr).empty());
}

TEST(FontObfuscation, OnlyTheStartIsMixedAndMixingTwiceUndoesIt) {
  const std::vector<uint8_t> key = Hex("0102030405060708090a0b0c0d0e0f1011121314");
  for (const auto& [method, span] : {std::pair{QVEFontObfuscation::kIdpf, 1040},
                                     std::pair{QVEFontObfuscation::kAdobe, 1024}}) {
    std::vector<uint8_t> data(2000, 0xAA);
    QVEFontObfuscation::Apply(method, key, data.data(), data.size());
    EXPECT_EQ(data[0], 0xAA ^ 0x01);
    EXPECT_EQ(data[21], 0xAA ^ key[21 % key.size()]);
    EXPECT_NE(data[span - 1], 0xAA);
    EXPECT_EQ(data[span], 0xAA);
    QVEFontObfuscation::Apply(method, key, data.data(), data.size());
    EXPECT_EQ(data, std::vector<uint8_t>(2000, 0xAA));
  }
  std::vector<uint8_t> short3 = {1, 2, 3};
  QVEFontObfuscation::Apply(QVEFontObfuscation::kIdpf, key, short3.data(), short3.size());
  EXPECT_EQ(short3, (std::vector<uint8_t>{0, 0, 0}));
}

// A book that lists a font as obfuscated hands out its clear bytes; other
// resources are read as stored.
TEST(FontObfuscation, TheBookHandsOutTheFontRevealed) {
  const std::string id = "urn:uuid:1234-abcd";
  std::string font = "OTTO" + std::string(3000, '\x11');
  std::string stored = font;
  const std::vector<uint8_t> key = QVEFontObfuscation::MakeKey(QVEFontObfuscation::kIdpf, L"urn:uuid:1234-abcd");
  QVEFontObfuscation::Apply(QVEFontObfuscation::kIdpf, key, reinterpret_cast<uint8_t*>(&stored[0]),
                            stored.size());
  ASSERT_NE(stored.substr(0, 4), "OTTO");
  ScratchDir dir;
  const std::string zip = dir.path() + "/b.epub";
  WriteFile(zip, MakeZip({{"mimetype", "application/epub+zip"},
                          {"META-INF/container.xml", Container("OPS/p.opf")},
                          {"META-INF/encryption.xml",
                           "<encryption><EncryptedData><EncryptionMethod "
                           "Algorithm=\"http://www.idpf.org/2008/embedding\"/><CipherData>"
                           "<CipherReference URI=\"OPS/f.otf\"/></CipherData></EncryptedData>"
                           "</encryption>"},
                          {"OPS/p.opf",
                           "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
                           "version=\"3.0\" unique-identifier=\"id\"><metadata "
                           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"id\">" +
                               id +
                               "</dc:identifier><dc:title>t</dc:title></metadata><manifest>"
                               "<item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>"
                               "<item id=\"f\" href=\"f.otf\" media-type=\"font/otf\"/></manifest>"
                               "<spine><itemref idref=\"c\"/></spine></package>"},
                          {"OPS/c.xhtml", "<html/>"},
                          {"OPS/f.otf", stored}}));
  QVEBaseBook book;
  ASSERT_EQ(book.Open(std::wstring(zip.begin(), zip.end()).c_str(), QVE_ARCHIVE_KIND_ZIP, 0), 0);
  ASSERT_EQ(book.Prepare(), 0);
  IQvStream* raw = nullptr;
  ASSERT_EQ(book.OpenResource(UnicodeString(L"OPS/f.otf"), &raw), 0);
  std::unique_ptr<IQvStream> stream(raw);
  EXPECT_EQ(Bytes(stream.get()), font);
  IQvStream* chapter = nullptr;
  ASSERT_EQ(book.OpenResource(UnicodeString(L"OPS/c.xhtml"), &chapter), 0);
  std::unique_ptr<IQvStream> own(chapter);
  EXPECT_EQ(Bytes(own.get()), "<html/>");
}

TEST(FontObfuscation, WastelandsFontsOpenAsFonts) {
  const std::string path = std::string(SORVEL_CORPUS) + "/epub/wasteland-otf-obf.epub";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  QVEBaseBook book;
  ASSERT_EQ(book.Open(std::wstring(path.begin(), path.end()).c_str(), QVE_ARCHIVE_KIND_ZIP, 0), 0);
  ASSERT_EQ(book.Prepare(), 0);
  for (const wchar_t* font : {L"EPUB/OldStandard-Regular.obf.otf", L"EPUB/OldStandard-Bold.obf.otf",
                              L"EPUB/OldStandard-Italic.obf.otf"}) {
    IQvStream* raw = nullptr;
    ASSERT_EQ(book.OpenResource(UnicodeString(font), &raw), 0);
    std::unique_ptr<IQvStream> stream(raw);
    EXPECT_EQ(Bytes(stream.get()).substr(0, 4), "OTTO");  // a CFF OpenType font's tag
  }
}

}  // namespace
