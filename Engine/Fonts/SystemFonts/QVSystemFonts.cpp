#include "Engine/Fonts/SystemFonts/Header/QVSystemFonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace QVSystemFonts {

namespace {

// A script the fallback knows: its ISO 15924 code and the word the Noto
// family names use for it.
struct Script {
  const char* code;
  const char* name;
};

// Scripts whose Noto faces are named after them, and the CJK group.
constexpr Script kScripts[] = {
    {"Latn", ""},          {"Grek", ""},         {"Cyrl", ""},
    {"Armn", "Armenian"},  {"Hebr", "Hebrew"},   {"Arab", "Arabic"},
    {"Syrc", "Syriac"},    {"Thaa", "Thaana"},   {"Nkoo", "NKo"},
    {"Samr", "Samaritan"}, {"Mand", "Mandaic"},  {"Deva", "Devanagari"},
    {"Beng", "Bengali"},   {"Guru", "Gurmukhi"}, {"Gujr", "Gujarati"},
    {"Orya", "Oriya"},     {"Taml", "Tamil"},    {"Telu", "Telugu"},
    {"Knda", "Kannada"},   {"Mlym", "Malayalam"}, {"Sinh", "Sinhala"},
    {"Thai", "Thai"},      {"Laoo", "Lao"},      {"Tibt", "Tibetan"},
    {"Mymr", "Myanmar"},   {"Geor", "Georgian"}, {"Ethi", "Ethiopic"},
    {"Cher", "Cherokee"},  {"Cans", "Canadian Aboriginal"}, {"Ogam", "Ogham"},
    {"Runr", "Runic"},     {"Tglg", "Tagalog"},  {"Khmr", "Khmer"},
    {"Mong", "Mongolian"}, {"Limb", "Limbu"},    {"Tale", "Tai Le"},
    {"Talu", "New Tai Lue"}, {"Bugi", "Buginese"}, {"Lana", "Tai Tham"},
    {"Bali", "Balinese"},  {"Sund", "Sundanese"}, {"Batk", "Batak"},
    {"Lepc", "Lepcha"},    {"Olck", "Ol Chiki"}, {"Tfng", "Tifinagh"},
    {"Yiii", "Yi"},        {"Lisu", "Lisu"},     {"Vaii", "Vai"},
    {"Bamu", "Bamum"},     {"Sylo", "Syloti Nagri"}, {"Phag", "Phags Pa"},
    {"Saur", "Saurashtra"}, {"Kali", "Kayah Li"}, {"Rjng", "Rejang"},
    {"Java", "Javanese"},  {"Cham", "Cham"},     {"Tavt", "Tai Viet"},
    {"Mtei", "Meetei Mayek"}, {"Adlm", "Adlam"}, {"Hani", nullptr},
};

// Codes of the CJK group: one family serves them all.
bool IsCjkCode(const char* code) {
  static const char* const kCjk[] = {"Hani", "Hira", "Kana", "Hang", "Bopo", "Hrkt",
                                     "Jpan", "Kore", "Hans", "Hant"};
  for (const char* c : kCjk) {
    if (std::strcmp(c, code) == 0) return true;
  }
  return false;
}

struct Block {
  uint32_t first;
  uint32_t last;
  const char* code;
};

// Blocks by script, in order, for callers that do not know the script.
constexpr Block kBlocks[] = {
    {0x0041, 0x024F, "Latn"}, {0x0370, 0x03FF, "Grek"}, {0x0400, 0x052F, "Cyrl"},
    {0x0530, 0x058F, "Armn"}, {0x0590, 0x05FF, "Hebr"}, {0x0600, 0x06FF, "Arab"},
    {0x0700, 0x074F, "Syrc"}, {0x0750, 0x077F, "Arab"}, {0x0780, 0x07BF, "Thaa"},
    {0x07C0, 0x07FF, "Nkoo"}, {0x0800, 0x083F, "Samr"}, {0x0840, 0x085F, "Mand"},
    {0x0860, 0x086F, "Syrc"}, {0x0870, 0x08FF, "Arab"}, {0x0900, 0x097F, "Deva"},
    {0x0980, 0x09FF, "Beng"}, {0x0A00, 0x0A7F, "Guru"}, {0x0A80, 0x0AFF, "Gujr"},
    {0x0B00, 0x0B7F, "Orya"}, {0x0B80, 0x0BFF, "Taml"}, {0x0C00, 0x0C7F, "Telu"},
    {0x0C80, 0x0CFF, "Knda"}, {0x0D00, 0x0D7F, "Mlym"}, {0x0D80, 0x0DFF, "Sinh"},
    {0x0E00, 0x0E7F, "Thai"}, {0x0E80, 0x0EFF, "Laoo"}, {0x0F00, 0x0FFF, "Tibt"},
    {0x1000, 0x109F, "Mymr"}, {0x10A0, 0x10FF, "Geor"}, {0x1100, 0x11FF, "Hang"},
    {0x1200, 0x139F, "Ethi"}, {0x13A0, 0x13FF, "Cher"}, {0x1400, 0x167F, "Cans"},
    {0x1680, 0x169F, "Ogam"}, {0x16A0, 0x16FF, "Runr"}, {0x1700, 0x171F, "Tglg"},
    {0x1780, 0x17FF, "Khmr"}, {0x1800, 0x18AF, "Mong"}, {0x1900, 0x194F, "Limb"},
    {0x1950, 0x197F, "Tale"}, {0x1980, 0x19DF, "Talu"}, {0x19E0, 0x19FF, "Khmr"},
    {0x1A00, 0x1A1F, "Bugi"}, {0x1A20, 0x1AAF, "Lana"}, {0x1B00, 0x1B7F, "Bali"},
    {0x1B80, 0x1BBF, "Sund"}, {0x1BC0, 0x1BFF, "Batk"}, {0x1C00, 0x1C4F, "Lepc"},
    {0x1C50, 0x1C7F, "Olck"}, {0x1C90, 0x1CBF, "Geor"}, {0x1E00, 0x1EFF, "Latn"},
    {0x1F00, 0x1FFF, "Grek"}, {0x2D00, 0x2D2F, "Geor"}, {0x2D30, 0x2D7F, "Tfng"},
    {0x2D80, 0x2DDF, "Ethi"}, {0x2DE0, 0x2DFF, "Cyrl"}, {0x2E80, 0x2FDF, "Hani"},
    {0x3000, 0x303F, "Hani"}, {0x3040, 0x309F, "Hira"}, {0x30A0, 0x30FF, "Kana"},
    {0x3100, 0x312F, "Bopo"}, {0x3130, 0x318F, "Hang"}, {0x3190, 0x319F, "Hani"},
    {0x31A0, 0x31BF, "Bopo"}, {0x31C0, 0x31EF, "Hani"}, {0x31F0, 0x31FF, "Kana"},
    {0x3200, 0x4DBF, "Hani"}, {0x4E00, 0x9FFF, "Hani"}, {0xA000, 0xA4CF, "Yiii"},
    {0xA4D0, 0xA4FF, "Lisu"}, {0xA500, 0xA63F, "Vaii"}, {0xA640, 0xA69F, "Cyrl"},
    {0xA6A0, 0xA6FF, "Bamu"}, {0xA800, 0xA82F, "Sylo"}, {0xA840, 0xA87F, "Phag"},
    {0xA880, 0xA8DF, "Saur"}, {0xA8E0, 0xA8FF, "Deva"}, {0xA900, 0xA92F, "Kali"},
    {0xA930, 0xA95F, "Rjng"}, {0xA960, 0xA97F, "Hang"}, {0xA980, 0xA9DF, "Java"},
    {0xA9E0, 0xA9FF, "Mymr"}, {0xAA00, 0xAA5F, "Cham"}, {0xAA60, 0xAA7F, "Mymr"},
    {0xAA80, 0xAADF, "Tavt"}, {0xAB00, 0xAB2F, "Ethi"}, {0xAB70, 0xABBF, "Cher"},
    {0xABC0, 0xABFF, "Mtei"}, {0xAC00, 0xD7FF, "Hang"}, {0xF900, 0xFAFF, "Hani"},
    {0xFB1D, 0xFB4F, "Hebr"}, {0xFB50, 0xFDFF, "Arab"}, {0xFE30, 0xFE4F, "Hani"},
    {0xFE70, 0xFEFF, "Arab"}, {0xFF00, 0xFFEF, "Hani"}, {0x1E900, 0x1E95F, "Adlm"},
    {0x20000, 0x3FFFF, "Hani"},
};

// Characters that have no font of their own are looked up one by one; a
// book of odd symbols must not grow the memo without bound.
constexpr size_t kMaxCharMemo = 8192;

std::string Utf8(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) {
    const uint32_t c = static_cast<uint32_t>(*text);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c <= 0x10FFFF) {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Font file names are bytes; the engine's paths are wide characters.
std::wstring Wide(const char* utf8) {
  std::wstring out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (p && *p) {
    uint32_t c = *p++;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more) c &= 0x3F >> more;
    for (; more > 0 && (*p & 0xC0) == 0x80; --more) c = (c << 6) | (*p++ & 0x3F);
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

std::string Lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

bool IsGenericName(const std::string& lower) {
  return lower == "serif" || lower == "sans-serif" || lower == "monospace" ||
         lower == "cursive" || lower == "fantasy" || lower == "system-ui" || lower == "sans";
}

// One installed face as a match found it.
struct Found {
  const wchar_t* path = nullptr;
  FcCharSet* chars = nullptr;  // owned by the service
};

class Service {
 public:
  static Service& Get() {
    static Service* service = new Service();  // lives as long as the paths it handed out
    return *service;
  }

  const wchar_t* ResolveFamily(const wchar_t* family, int32_t weight, bool italic) {
    const std::string name = Utf8(family);
    if (name.empty()) return nullptr;
    const std::string lower = Lower(name);
    const auto key = std::make_tuple(lower, weight, italic);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = families_.find(key);
    if (it != families_.end()) return it->second;
    const wchar_t* path = nullptr;
    if (config_) {
      const bool generic = IsGenericName(lower);
      const char* asked = lower == "system-ui" || lower == "sans" ? "sans-serif" : name.c_str();
      const Found f = Match(asked, weight, italic, generic ? nullptr : &lower);
      // A generic family is for text: a face without Latin letters (the
      // configuration's dingbats for "fantasy") is no answer.
      if (f.path && (!generic || (f.chars && FcCharSetHasChar(f.chars, 'a')))) path = f.path;
    }
    families_.emplace(key, path);
      return path;
  }

  const wchar_t* StyledFace(const wchar_t* path, int32_t weight, bool italic) {
    const std::string file = Utf8(path);
    const auto key = std::make_tuple(file, weight, italic);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = styled_.find(key);
    if (it != styled_.end()) return it->second ? it->second : path;
    const wchar_t* found = nullptr;
    if (config_ && !file.empty()) {
      // The file's family as fontconfig lists it, then that family's face.
      FcPattern* p = FcPatternCreate();
      FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
      if (p && os) {
        FcPatternAddString(p, FC_FILE, reinterpret_cast<const FcChar8*>(file.c_str()));
        if (FcFontSet* set = FcFontList(config_, p, os)) {
          FcChar8* family = nullptr;
          if (set->nfont > 0 && FcPatternGetString(set->fonts[0], FC_FAMILY, 0, &family) == FcResultMatch && family) {
            const std::string name = reinterpret_cast<const char*>(family);
            const std::string lower = Lower(name);
            const Found f = Match(name.c_str(), weight, italic, &lower);
            found = f.path;
          }
          FcFontSetDestroy(set);
        }
      }
      if (os) FcObjectSetDestroy(os);
      if (p) FcPatternDestroy(p);
    }
    styled_.emplace(key, found);
    return found ? found : path;
  }

  const wchar_t* FontForChar(uint32_t c, const char* script, int32_t weight, bool italic,
                             bool sans) {
    if (!script) script = ScriptOfBlock(c);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!config_) return nullptr;
    if (script) {
      for (const Found& f : ScriptFaces(script, weight, italic, sans)) {
        if (f.chars && FcCharSetHasChar(f.chars, c)) return f.path;
      }
    }
    const auto key = std::make_tuple(c, weight >= 600, italic);
    const auto hit = chars_.find(key);
    if (hit != chars_.end()) return hit->second;
    const wchar_t* path = Cover(c, weight, italic, sans);
    if (chars_.size() < kMaxCharMemo) chars_.emplace(key, path);
    return path;
  }

 private:
  Service() {
    if (FcInit()) config_ = FcConfigReference(nullptr);
  }

  const wchar_t* Intern(const FcChar8* file) {
    return paths_.emplace(Wide(reinterpret_cast<const char*>(file))).first->c_str();
  }

  FcCharSet* KeepChars(FcPattern* font) {
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !chars) return nullptr;
    FcCharSet* copy = FcCharSetCopy(chars);
    kept_.push_back(copy);
    return copy;
  }

  // The pattern of a request before matching.
  FcPattern* Request(const char* family, int32_t weight, bool italic) {
    FcPattern* p = FcPatternCreate();
    if (!p) return nullptr;
    if (family) FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(p, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    return p;
  }

  // The best face for the family. With `strict` (the asked name in lower
  // case) the face must belong to one of the families the configuration
  // lists before its generic fallbacks: the name itself or its metric twins.
  Found Match(const char* family, int32_t weight, bool italic, const std::string* strict) {
    Found out;
    FcPattern* p = Request(family, weight, italic);
    if (!p) return out;
    FcConfigSubstitute(config_, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    // The configuration binds a family's metric twins strongly to it and
    // its general preferences weakly: only the first stand for the name.
    std::vector<std::string> accepted;
    FcPatternIter iter;
    if (strict && FcPatternFindIter(p, &iter, FC_FAMILY)) {
      const int n = FcPatternIterValueCount(p, &iter);
      for (int i = 0; i < n; ++i) {
        FcValue v;
        FcValueBinding binding = FcValueBindingWeak;
        if (FcPatternIterGetValue(p, &iter, i, &v, &binding) != FcResultMatch) continue;
        if (v.type != FcTypeString || binding == FcValueBindingWeak) continue;
        const std::string lower = Lower(reinterpret_cast<const char*>(v.u.s));
        if (IsGenericName(lower)) break;
        accepted.push_back(lower);
      }
    }
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(config_, p, &result);
    FcPatternDestroy(p);
    if (!font) return out;
    bool ok = !strict;
    FcChar8* value = nullptr;
    for (int i = 0; !ok && FcPatternGetString(font, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
      const std::string lower = Lower(reinterpret_cast<const char*>(value));
      ok = std::find(accepted.begin(), accepted.end(), lower) != accepted.end();
    }
    FcChar8* file = nullptr;
    if (ok && FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch && file) {
      out.path = Intern(file);
      out.chars = KeepChars(font);
    }
    FcPatternDestroy(font);
    return out;
  }

  // The script's own faces in the order they are tried.
  const std::vector<Found>& ScriptFaces(const char* script, int32_t weight, bool italic,
                                        bool sans) {
    const bool cjk = IsCjkCode(script);
    const std::string code = cjk ? "Hani" : script;
    const auto key = std::make_tuple(code, weight >= 600, italic, sans);
    const auto it = scripts_.find(key);
    if (it != scripts_.end()) return it->second;
    std::vector<std::string> families;
    const char* word = nullptr;
    bool known = false;
    for (const Script& s : kScripts) {
      if (code == s.code) {
        word = s.name;
        known = true;
        break;
      }
    }
    if (cjk) {
      families = {"Noto Serif CJK JP", "Noto Sans CJK JP"};
    } else if (known && word && *word) {
      const std::string w = word;
      families = {"Noto Serif " + w, "Noto Sans " + w};
      if (code == "Arab") families = {"Noto Naskh Arabic", "Noto Sans Arabic"};
    } else if (known) {
      families = {"Noto Serif", "Noto Sans"};
    }
    if (sans && families.size() == 2) std::swap(families[0], families[1]);
    std::vector<Found> faces;
    for (const std::string& f : families) {
      const std::string lower = Lower(f);
      const Found found = Match(f.c_str(), weight >= 600 ? kBold : kRegular, italic, &lower);
      if (found.path) faces.push_back(found);
    }
    return scripts_.emplace(key, std::move(faces)).first->second;
  }

  // Any installed face that has the character, nearest to the style first.
  const wchar_t* Cover(uint32_t c, int32_t weight, bool italic, bool sans) {
    FcPattern* p = Request(sans ? "sans-serif" : "serif", weight, italic);
    if (!p) return nullptr;
    FcCharSet* want = FcCharSetCreate();
    if (want) {
      FcCharSetAddChar(want, c);
      FcPatternAddCharSet(p, FC_CHARSET, want);
      FcCharSetDestroy(want);
    }
    FcConfigSubstitute(config_, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result = FcResultNoMatch;
    FcFontSet* set = FcFontSort(config_, p, FcFalse, nullptr, &result);
    FcPatternDestroy(p);
    if (!set) return nullptr;
    const wchar_t* path = nullptr;
    for (int i = 0; i < set->nfont && !path; ++i) {
      FcCharSet* chars = nullptr;
      FcChar8* file = nullptr;
      if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) == FcResultMatch && chars &&
          FcCharSetHasChar(chars, c) &&
          FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file) {
        path = Intern(file);
      }
    }
    FcFontSetDestroy(set);
    return path;
  }

  std::mutex mutex_;
  FcConfig* config_ = nullptr;
  // Node-based: a handed-out path keeps its address while others join.
  std::unordered_set<std::wstring> paths_;
  std::vector<FcCharSet*> kept_;
  std::map<std::tuple<std::string, int32_t, bool>, const wchar_t*> families_;
  std::map<std::tuple<std::string, bool, bool, bool>, std::vector<Found>> scripts_;
  std::map<std::tuple<uint32_t, bool, bool>, const wchar_t*> chars_;
  std::map<std::tuple<std::string, int32_t, bool>, const wchar_t*> styled_;
};

}  // namespace

bool IsGenericFamily(const wchar_t* family) { return IsGenericName(Lower(Utf8(family))); }

const wchar_t* ResolveFamily(const wchar_t* family, int32_t weight, bool italic) {
  if (!family || !*family) return nullptr;
  return Service::Get().ResolveFamily(family, weight, italic);
}

const wchar_t* FontForChar(uint32_t c, const char* script, int32_t weight, bool italic,
                           bool sans) {
  if (c == 0 || c > 0x10FFFF) return nullptr;
  return Service::Get().FontForChar(c, script, weight, italic, sans);
}

const wchar_t* StyledFace(const wchar_t* path, int32_t weight, bool italic) {
  if (!path || !*path) return path;
  return Service::Get().StyledFace(path, weight, italic);
}

const wchar_t* CjkFont(int32_t weight, bool sans) {
  return FontForChar(0x4E00, "Hani", weight, false, sans);
}

const char* ScriptOfBlock(uint32_t c) {
  size_t lo = 0, hi = std::size(kBlocks);
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (kBlocks[mid].last < c) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo < std::size(kBlocks) && kBlocks[lo].first <= c) return kBlocks[lo].code;
  return nullptr;
}

}  // namespace QVSystemFonts

#if defined(__SANITIZE_ADDRESS__)
#define QV_SYSTEM_FONTS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_SYSTEM_FONTS_ASAN 1
#endif
#endif
#if defined(QV_SYSTEM_FONTS_ASAN)
// fontconfig keeps blocks of its parsed configuration unreferenced for the
// life of the process; the leak checker is told so once, here, for every
// program that asks for installed fonts. libxml2's per-thread state is
// lost the same way when its parser is cleaned up while pool threads live.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:xmlGetGlobalState\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
