#include "Classes/EngineBridge/Header/QVEBridgeServices.h"

#include <mutex>

namespace {

std::mutex gMutex;

QVEBridgeServices& installed() {
  static QVEBridgeServices* s = new QVEBridgeServices;  // outlives every static user
  return *s;
}

Ref<NSString> normalizedUUID(const Ref<NSString>& id) {
  if (!id) return nullptr;
  std::u16string units = id->utf16();
  static const std::u16string kPrefix = u"urn:uuid:";
  if (units.size() >= kPrefix.size()) {
    bool prefixed = true;
    for (size_t i = 0; i < kPrefix.size() && prefixed; ++i) {
      char16_t c = units[i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      prefixed = c == kPrefix[i];
    }
    if (prefixed) units.erase(0, kPrefix.size());
  }
  std::u16string out;
  out.reserve(units.size());
  for (char16_t c : units)
    if (c != u'-') out.push_back(c);
  return NSString::fromUTF16(out)->lowercaseString();
}

bool containsChinese(const Ref<NSString>& text) {
  if (!text) return false;
  for (char16_t c : text->utf16())
    if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FBF)) return true;
  return false;
}

}  // namespace

void QVEBridgeServices::install(QVEBridgeServices services) {
  std::lock_guard<std::mutex> lock(gMutex);
  installed() = std::move(services);
}

QVEBridgeServices QVEBridgeServices::current() {
  QVEBridgeServices s;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    s = installed();
  }
  if (!s.readingEdgeInsets) s.readingEdgeInsets = [] { return UIEdgeInsetsMake(0, 0, 0, 0); };
  if (!s.unpackPack) s.unpackPack = [](const Ref<NSString>&, const Ref<NSString>&) { return false; };
  if (!s.normalizeUUID) s.normalizeUUID = normalizedUUID;
  if (!s.stringContainsChinese) s.stringContainsChinese = containsChinese;
  if (!s.readingTextColor) s.readingTextColor = [] { return UIColor::blackColor(); };
  if (!s.bookTOCFile) s.bookTOCFile = [](const Ref<NSString>&) -> Ref<NSString> { return nullptr; };
  return s;
}
