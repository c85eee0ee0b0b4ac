#pragma once
// In-memory style-sheet files for the sheet tests, the fuzz harness and the
// benchmark: an open callback serving texts by path and the book's href
// resolver.
#include <map>
#include <mutex>
#include <string>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Css/Header/QVECSSFontFaceRule.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace qve_css_test {

class MemoryFiles {
 public:
  void Put(const std::string& path, const std::string& text) { files_[path] = text; }

  QVECSSOpenResourceFunction Opener() {
    return [this](const UnicodeString& path, IQvStream** out) -> int32_t {
      UnicodeString copy(path);
      const char* utf8 = copy.GetUtf8();
      std::lock_guard<std::mutex> hold(mutex_);
      ++opens_[utf8 ? utf8 : ""];
      auto it = files_.find(utf8 ? utf8 : "");
      if (it == files_.end()) return 1;
      *out = CreateMemoryStream(it->second.data(), static_cast<int64_t>(it->second.size()),
                                static_cast<int64_t>(it->second.size()));
      return *out ? 0 : 1;
    };
  }

  static QVECSSResolveHrefFunction Resolver() {
    return [](const UnicodeString& base, const UnicodeString& href, UnicodeString* out) {
      return QVEPathUtil::ResolveHref(base, href, out);
    };
  }

  int Opens(const std::string& path) {
    std::lock_guard<std::mutex> hold(mutex_);
    return opens_[path];
  }

 private:
  std::map<std::string, std::string> files_;  // stable storage for the streams
  std::map<std::string, int> opens_;
  std::mutex mutex_;
};

inline UnicodeString Wide(const char* utf8) {
  UnicodeString s;
  s.SetUtf8(utf8);
  return s;
}

}  // namespace qve_css_test
