#include "Engine/Epub/Package/QVEFontObfuscation.h"

#include <cstring>
#include <string>
#include <string_view>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Codecs/Factory/Header/Codec.h"
#include "Engine/Kernel/QvTiXml/Header/XMLDom.h"

namespace QVEFontObfuscation {

namespace {

constexpr char kIdpfAlgorithm[] = "http://www.idpf.org/2008/embedding";
constexpr char kAdobeAlgorithm[] = "http://ns.adobe.com/pdf/enc#RC";
constexpr size_t kIdpfLength = 1040;
constexpr size_t kAdobeLength = 1024;
// A document that lists more than this is no book's.
constexpr size_t kMaxEntries = 4096;

void Collect(const XMLDomNode& root, std::map<UnicodeString, int32_t>* out) {
  XMLDomNode data;
  if (root.GetChildElement("EncryptedData", &data) != 0) return;
  do {
    XMLDomNode method, cipher, reference;
    int32_t kind = kNone;
    if (data.GetChildElement("EncryptionMethod", &method) == 0) {
      const char* algorithm = method.GetAttribute("Algorithm");
      if (algorithm && std::strcmp(algorithm, kIdpfAlgorithm) == 0) kind = kIdpf;
      if (algorithm && std::strcmp(algorithm, kAdobeAlgorithm) == 0) kind = kAdobe;
    }
    if (kind != kNone && data.GetChildElement("CipherData", &cipher) == 0 &&
        cipher.GetChildElement("CipherReference", &reference) == 0) {
      const char* uri = reference.GetAttribute("URI");
      UnicodeString path;
      if (uri && *uri && QVEPathUtil::PercentDecode(uri, &path) == 0 && path.GetLength() > 0)
        (*out)[path] = kind;
    }
  } while (out->size() < kMaxEntries && data.GetNextSiblingElement("EncryptedData", &data) == 0);
}

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

std::map<UnicodeString, int32_t> ReadEncryption(const char* xml) {
  std::map<UnicodeString, int32_t> out;
  if (!xml) return out;
  XMLDomDocument doc;
  if (!doc.Parse(xml, false)) return out;
  XMLDomNode* root = doc.GetRootElement();
  if (!root || !root->GetName() || std::string_view(root->GetName()) != "encryption") return out;
  Collect(*root, &out);
  return out;
}

std::vector<uint8_t> MakeKey(int32_t method, const wchar_t* identifier) {
  std::vector<uint8_t> key;
  if (!identifier || !*identifier) return key;
  if (method == kIdpf) {
    // The identifier in UTF-8 without its blanks.
    std::wstring kept;
    for (const wchar_t* p = identifier; *p; ++p) {
      if (*p != L' ' && *p != L'\t' && *p != L'\r' && *p != L'\n') kept.push_back(*p);
    }
    UnicodeString text(kept.c_str());
    const char* utf8 = text.GetUtf8();
    if (!utf8 || !*utf8) return key;
    uint8_t digest[20] = {};
    uint32_t count = sizeof digest;
    if (EncodeBuffer(CODEC_SHA1, nullptr, utf8, static_cast<uint32_t>(std::strlen(utf8)), digest,
                     &count) != 0 ||
        count != sizeof digest) {
      return key;
    }
    key.assign(digest, digest + sizeof digest);
  } else if (method == kAdobe) {
    // "urn:uuid:" and the dashes aside, 32 hexadecimal digits.
    std::wstring id = identifier;
    const std::wstring prefix = L"urn:uuid:";
    if (id.compare(0, prefix.size(), prefix) == 0) id.erase(0, prefix.size());
    std::vector<int> digits;
    for (wchar_t c : id) {
      if (c == L'-' || c == L' ') continue;
      const int v = HexValue(c);
      if (v < 0) return key;
      digits.push_back(v);
    }
    if (digits.size() != 32) return key;
    for (size_t i = 0; i < 32; i += 2) {
      key.push_back(static_cast<uint8_t>(digits[i] << 4 | digits[i + 1]));
    }
  }
  return key;
}

void Apply(int32_t method, const std::vector<uint8_t>& key, uint8_t* data, size_t length) {
  if (key.empty() || !data) return;
  const size_t span = method == kIdpf ? kIdpfLength : method == kAdobe ? kAdobeLength : 0;
  const size_t n = length < span ? length : span;
  for (size_t i = 0; i < n; ++i) data[i] ^= key[i % key.size()];
}

}  // namespace QVEFontObfuscation
