#include <dirent.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSLocale.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Foundation/Header/SystemProfile.h"
#include "Platform/Foundation/Source/Internal.h"

namespace {

// A strings file is a short table of texts; more than this is a mistake.
constexpr size_t kMaxStringsFileBytes = 16u << 20;

std::mutex& mainMutex() {
  static std::mutex m;
  return m;
}
Ref<NSBundle>& mainSlot() {
  static Ref<NSBundle> b;
  return b;
}

bool isFile(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// --- the strings-file reader: "key" = "value"; with /* */ and // comments.
struct StringsReader {
  const std::u16string& s;
  size_t i = 0;
  bool skipBlank() {
    for (;;) {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == 0xFEFF)) ++i;
      if (s.compare(i, 2, u"/*") == 0) {
        size_t end = s.find(u"*/", i + 2);
        if (end == std::u16string::npos) return false;
        i = end + 2;
        continue;
      }
      if (s.compare(i, 2, u"//") == 0) {
        while (i < s.size() && s[i] != '\n') ++i;
        continue;
      }
      return true;
    }
  }
  bool token(std::u16string* out) {
    out->clear();
    if (i >= s.size()) return false;
    if (s[i] != '"') {
      // Unquoted words of letters, digits and _.$:/-
      size_t start = i;
      while (i < s.size() && (std::isalnum(s[i] < 0x80 ? s[i] : 'a') || std::u16string_view(u"_.$:/-").find(s[i]) != std::u16string_view::npos)) ++i;
      if (i == start) return false;
      *out = s.substr(start, i - start);
      return true;
    }
    ++i;
    while (i < s.size() && s[i] != '"') {
      char16_t c = s[i++];
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (i >= s.size()) return false;
      char16_t e = s[i++];
      switch (e) {
        case 'n': out->push_back('\n'); break;
        case 't': out->push_back('\t'); break;
        case 'r': out->push_back('\r'); break;
        case 'U':
        case 'u': {
          unsigned v = 0;
          int n = 0;
          while (n < 4 && i < s.size() && std::isxdigit(s[i] < 0x80 ? s[i] : 'g')) {
            char16_t h = s[i++];
            v = v * 16 + static_cast<unsigned>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
            ++n;
          }
          if (!n) return false;
          out->push_back(static_cast<char16_t>(v));
          break;
        }
        default: out->push_back(e);
      }
    }
    if (i >= s.size()) return false;
    ++i;
    return true;
  }
};

Ref<NSDictionary> parseStrings(const std::u16string& s) {
  auto out = NSMutableDictionary::dictionary();
  StringsReader r{s};
  std::u16string key, value;
  while (true) {
    if (!r.skipBlank()) return nullptr;
    if (r.i >= s.size()) break;
    if (!r.token(&key)) return nullptr;
    if (!r.skipBlank()) return nullptr;
    if (r.i < s.size() && s[r.i] == ';') {  // "key"; stands for "key" = "key";
      ++r.i;
      out->setObject_forKey(NSString::fromUTF16(key), NSString::fromUTF16(key));
      continue;
    }
    if (r.i >= s.size() || s[r.i] != '=') return nullptr;
    ++r.i;
    if (!r.skipBlank() || !r.token(&value) || !r.skipBlank()) return nullptr;
    if (r.i >= s.size() || s[r.i] != ';') return nullptr;
    ++r.i;
    out->setObject_forKey(NSString::fromUTF16(value), NSString::fromUTF16(key));
  }
  return out;
}

// The languages to try for the preferred ones, most specific first:
// "zh-Hans-CN" gives zh-Hans-CN, zh-Hans, zh_CN, zh.
std::vector<std::string> candidates(const std::string& lang) {
  std::vector<std::string> out{lang};
  std::string s = lang;
  std::replace(s.begin(), s.end(), '_', '-');
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= s.size()) {
    size_t d = s.find('-', i);
    if (d == std::string::npos) d = s.size();
    parts.push_back(s.substr(i, d - i));
    i = d + 1;
  }
  for (size_t n = parts.size(); n > 0; --n) {
    std::string c;
    for (size_t k = 0; k < n; ++k) c += (k ? "-" : "") + parts[k];
    out.push_back(c);
  }
  if (parts.size() >= 2) out.push_back(parts[0] + "_" + parts.back());
  // The phone's older folder names.
  if (parts[0] == "zh") {
    bool hant = s.find("Hant") != std::string::npos || s.find("TW") != std::string::npos ||
                s.find("HK") != std::string::npos;
    out.push_back(hant ? "zh-Hant" : "zh-Hans");
    out.push_back(hant ? "zh_TW" : "zh_CN");
  }
  if (parts[0] == "en") out.push_back("English");
  return out;
}

}  // namespace

Ref<NSBundle> NSBundle::mainBundle() {
  std::lock_guard<std::mutex> lock(mainMutex());
  if (!mainSlot()) {
    const char* env = std::getenv("SORVEL_BUNDLE");
    char cwd[4096];
    std::string path = env && *env ? env : (::getcwd(cwd, sizeof cwd) ? cwd : ".");
    mainSlot() = alloc()->initWithPath(NSString::fromUTF8(path));
  }
  return mainSlot();
}

void NSBundle::setMainBundlePath(const Ref<NSString>& path) {
  std::lock_guard<std::mutex> lock(mainMutex());
  mainSlot() = path ? alloc()->initWithPath(path) : nullptr;
}

Ref<NSBundle> NSBundle::bundleWithPath(const Ref<NSString>& path) { return alloc()->initWithPath(path); }

Ref<NSBundle> NSBundle::initWithPath(const Ref<NSString>& path) {
  if (!path) return nullptr;
  struct stat st {};
  if (::stat(path->UTF8String(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  path_ = path->stringByStandardizingPath();
  return self();
}

Ref<NSDictionary> NSBundle::infoDictionary() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!info_) {
    auto d = as<NSDictionary>(NSPropertyListSerialization::propertyListWithContentsOfFile(
        path_->stringByAppendingPathComponent("Info.plist"_ns), nullptr));
    info_ = d ? d : NSDictionary::dictionary();
  }
  return info_;
}

id NSBundle::objectForInfoDictionaryKey(const Ref<NSString>& key) const {
  return key ? infoDictionary()->objectForKey(key) : nullptr;
}

Ref<NSString> NSBundle::bundleIdentifier() const {
  return as<NSString>(objectForInfoDictionaryKey("CFBundleIdentifier"_ns));
}

Ref<NSString> NSBundle::developmentLocalization() const {
  auto d = as<NSString>(objectForInfoDictionaryKey("CFBundleDevelopmentRegion"_ns));
  return d ? d : "en"_ns;
}

Ref<NSArray> NSBundle::localizations() const {
  auto out = NSMutableArray::array();
  DIR* d = ::opendir(path_->UTF8String());
  if (!d) return out;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > 6 && n.compare(n.size() - 6, 6, ".lproj") == 0) names.push_back(n.substr(0, n.size() - 6));
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (auto& n : names) out->addObject(NSString::fromUTF8(n));
  return out;
}

Ref<NSArray> NSBundle::preferredLocalizations() const {
  auto available = localizations();
  auto out = NSMutableArray::array();
  auto has = [&](const std::string& n) {
    for (const id& a : *available)
      if (as<NSString>(a)->utf8() == n) return true;
    return false;
  };
  for (const auto& lang : SystemProfile::preferredLanguages()) {
    for (const auto& c : candidates(lang)) {
      if (has(c)) {
        auto s = NSString::fromUTF8(c);
        if (!out->containsObject(s)) out->addObject(s);
        break;
      }
    }
  }
  auto dev = developmentLocalization()->utf8();
  for (const auto& c : candidates(dev))
    if (has(c)) {
      auto s = NSString::fromUTF8(c);
      if (!out->containsObject(s)) out->addObject(s);
      break;
    }
  if (has("Base") && !out->containsObject("Base"_ns)) out->addObject("Base"_ns);
  return out;
}

Ref<NSString> NSBundle::pathForResource_ofType(const Ref<NSString>& name, const Ref<NSString>& type) const {
  return pathForResource_ofType_inDirectory(name, type, nullptr);
}

Ref<NSString> NSBundle::pathForResource_ofType_inDirectory(const Ref<NSString>& name,
                                                           const Ref<NSString>& type,
                                                           const Ref<NSString>& directory) const {
  if (!name) return nullptr;
  auto file = (type && type->length()) ? name->stringByAppendingPathExtension(type) : name;
  if (!file) return nullptr;
  Ref<NSString> folder = path_;
  if (directory && directory->length()) {
    folder = Sandbox::confinedPath(path_, directory);
    if (!folder) return nullptr;
  }
  auto direct = Sandbox::confinedPath(folder, file);
  if (direct && isFile(direct->utf8())) return direct;
  auto preferred = preferredLocalizations();
  for (const id& l : *preferred) {
    auto lproj = folder->stringByAppendingPathComponent(as<NSString>(l)->stringByAppendingPathExtension("lproj"_ns));
    auto p = Sandbox::confinedPath(lproj, file);
    if (p && isFile(p->utf8())) return p;
  }
  return nullptr;
}

Ref<NSArray> NSBundle::pathsForResourcesOfType_inDirectory(const Ref<NSString>& type,
                                                           const Ref<NSString>& directory) const {
  auto out = NSMutableArray::array();
  Ref<NSString> folder = directory && directory->length() ? Sandbox::confinedPath(path_, directory) : path_;
  if (!folder) return out;
  DIR* d = ::opendir(folder->UTF8String());
  if (!d) return out;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (auto& n : names) {
    auto s = NSString::fromUTF8(n);
    if (!s || n == "." || n == "..") continue;
    if (type && type->length() && !s->pathExtension()->isEqualToString(type)) continue;
    out->addObject(folder->stringByAppendingPathComponent(s));
  }
  return out;
}

Ref<NSURL> NSBundle::URLForResource_withExtension(const Ref<NSString>& name, const Ref<NSString>& ext) const {
  auto p = pathForResource_ofType(name, ext);
  return p ? NSURL::fileURLWithPath(p) : nullptr;
}

Ref<NSDictionary> NSBundle::dictionaryFromStringsFileData(const Ref<NSData>& data) {
  if (!data || data->length() > kMaxStringsFileBytes) return nullptr;
  std::string_view bytes(static_cast<const char*>(data->bytes()), data->length());
  if (bytes.find("<?xml") != std::string_view::npos && bytes.find("<plist") != std::string_view::npos)
    return as<NSDictionary>(NSPropertyListSerialization::propertyListWithData_options_format_error(
        data, 0, nullptr, nullptr));
  // UTF-16 with a byte-order mark, or UTF-8.
  Ref<NSString> text;
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
    text = NSString::alloc()->initWithData_encoding(data, NSUTF16StringEncoding);
  else
    text = NSString::alloc()->initWithData_encoding(data, NSUTF8StringEncoding);
  if (!text) return nullptr;
  return parseStrings(text->utf16());
}

Ref<NSString> NSBundle::localizedStringForKey_value_table(const Ref<NSString>& key,
                                                          const Ref<NSString>& value,
                                                          const Ref<NSString>& table) const {
  if (!key) return value ? value : NSString::string();
  Ref<NSString> name = table && table->length() ? table : "Localizable"_ns;
  auto preferred = preferredLocalizations();
  for (const id& l : *preferred) {
    std::string cacheKey = as<NSString>(l)->utf8() + "/" + name->utf8();
    Ref<NSDictionary> strings;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = tables_.find(cacheKey);
      if (it != tables_.end()) strings = it->second;
    }
    if (!strings) {
      auto lproj = path_->stringByAppendingPathComponent(as<NSString>(l)->stringByAppendingPathExtension("lproj"_ns));
      auto file = Sandbox::confinedPath(lproj, name->stringByAppendingPathExtension("strings"_ns));
      auto data = file ? NSData::dataWithContentsOfFile(file) : nullptr;
      strings = data ? dictionaryFromStringsFileData(data) : nullptr;
      if (data && !strings) NSLog("the strings file %@ cannot be read", file);
      if (!strings) strings = NSDictionary::dictionary();
      std::lock_guard<std::mutex> lock(mutex_);
      tables_[cacheKey] = strings;
    }
    if (auto s = strings->objectForKeyAs<NSString>(key)) return s;
  }
  return value && value->length() ? value : key;
}

void NSBundle::flushLocalizedStrings() {
  std::lock_guard<std::mutex> lock(mutex_);
  tables_.clear();
}

Ref<NSString> NSLocalizedString(const Ref<NSString>& key, const Ref<NSString>&) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(key, ""_ns, nullptr);
}

Ref<NSString> NSLocalizedStringFromTable(const Ref<NSString>& key, const Ref<NSString>& table,
                                         const Ref<NSString>&) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(key, ""_ns, table);
}
