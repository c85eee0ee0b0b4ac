#include "Engine/Epub/Css/Header/QVECSSFontFaceRule.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Epub/Base/Header/QVEResourceDirectory.h"
#include "Engine/Epub/Css/CssDeclUtil.h"
#include "Engine/Epub/Css/Header/QVECSSDeclaration.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"

namespace {

using qve_css::Word;
using namespace QVECSSLexer;

bool HasScheme(const wchar_t* url) { return std::wcsstr(url, L"://") != nullptr; }

bool StartsWith(const wchar_t* text, const wchar_t* prefix) {
  return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

// The canonical form of an existing path (symlinks followed), or empty.
std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return std::string();
  std::string out = real;
  std::free(real);
  return out;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The canonical path of a regular file that lies inside root (itself
// canonical), or empty. "." and ".." go first, then the symlinks.
std::string Confine(const std::string& root, const std::string& path) {
  const std::string real = RealPath(std::filesystem::path(path).lexically_normal().string());
  const bool inside = real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
                      (root.back() == '/' || real[root.size()] == '/');
  if (!inside) return std::string();
  struct stat st;
  if (stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
  return real;
}

// A file:// or res:// source: the path after the scheme as an absolute path,
// or when nothing is there, relative; both must lie in the engine's resource
// directory.
bool FindResourceFont(const wchar_t* url, UnicodeString* out) {
  const wchar_t* rest = nullptr;
  if (StartsWith(url, L"file://")) {
    rest = url + 7;
  } else if (StartsWith(url, L"res://")) {
    rest = url + 6;
  }
  if (!rest || *rest != L'/') return false;
  UnicodeString wide(rest);
  const char* sys = wide.GetSysString();
  if (!sys || !*sys) return false;
  const std::string absolute = sys;
  UnicodeString dir = QVEEngineState::GetResourceDirectory();
  const char* dirText = dir.GetLength() ? dir.GetSysString() : nullptr;
  if (!dirText || !*dirText) return false;
  const std::string root = RealPath(dirText);
  if (root.empty()) return false;
  const std::string candidate = Exists(absolute) ? absolute : root + "/" + absolute.substr(1);
  const std::string file = Confine(root, candidate);
  if (file.empty()) return false;
  return out->SetUtf8(file.c_str(), file.size());
}

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

}  // namespace

QVECSSFontFaceRule::QVECSSFontFaceRule(const UnicodeString& basePath,
                                       QVECSSResolveHrefFunction resolve,
                                       QVECSSOpenResourceFunction open)
    : basePath_(basePath), resolve_(std::move(resolve)), open_(std::move(open)) {}

QVECSSFontFaceRule::~QVECSSFontFaceRule() = default;

int32_t QVECSSFontFaceRule::GetFontType() const {
  return (weight_ >= 700 ? QV_FONT_BOLD : 0) | (style_ == 1 ? QV_FONT_ITALIC : 0);
}

const char* QVECSSFontFaceRule::Parse(const char* text) {
  if (!text || *text != '{') return nullptr;
  const char* p = text + 1;
  for (;;) {
    if (*p == ';') ++p;
    p = SkipBlanksAndComments(p);
    if (*p == '\0') return nullptr;
    if (*p == '}') {
      if (family_.GetLength() == 0 || sources_.empty() || weight_ == -1 || style_ == -1)
        return nullptr;
      return p + 1;
    }
    int32_t id = -1;
    p = QVECSSDeclarationBase::ReadPropertyName(p, &id);
    if (!p) return nullptr;
    switch (id) {
      case QVE_CSS_PROP_FONT_FAMILY: {
        std::string name;
        p = ReadString(p, ";}", &name);
        if (!p || !family_.SetUtf8(name.c_str(), name.size())) return nullptr;
        break;
      }
      case QVE_CSS_PROP_FONT_STYLE: {
        int32_t code = -1;
        p = qve_css::ReadKeyword(p, QVE_KW_FONT_STYLE, &code);
        if (!p) return nullptr;
        style_ = code;
        break;
      }
      case QVE_CSS_PROP_FONT_WEIGHT:
        p = ReadWeight(p);
        break;
      case QVE_CSS_PROP_SRC:
        p = ReadSources(p);
        break;
      default:  // unicode-range, font-display, names the table lacks ...
        return nullptr;
    }
    if (!p) return nullptr;
    p = SkipBlanksAndComments(p);
  }
}

const char* QVECSSFontFaceRule::ReadWeight(const char* text) {
  Word w(text);
  if (w.Read()) {
    const int32_t code = w.Code(QVE_KW_FONT_WEIGHT);
    if (code != 400 && code != 700) return nullptr;
    weight_ = code;
    return w.end;
  }
  int32_t value = 0;
  const char* p = ReadInteger(text, &value);
  if (!p) return nullptr;
  const char c = *p;
  if (!(qve_css::IsBlank(c) || c == '/' || c == ';' || c == '}')) return nullptr;
  if (value < 100 || value > 900 || value % 100 != 0) return nullptr;
  weight_ = value;
  return p;
}

const char* QVECSSFontFaceRule::ReadSources(const char* text) {
  const char* p = text;
  while (*p && *p != ';' && *p != '}') {
    if (MatchPrefix(p, "url", 1)) {
      UnicodeString url;
      p = ReadUrl(p, &url);
      if (!p) return nullptr;
      if (url.GetLength() > 0) {
        if (!HasScheme(url.GetBuffer()) && resolve_ && basePath_.GetLength() > 0) {
          UnicodeString resolved;
          // A url the resolver refuses stays as written; it names no entry.
          if (resolve_(basePath_, url, &resolved) == 0 && resolved.GetLength() > 0) url = resolved;
        }
        if (sources_.size() >= kMaxSources) return nullptr;
        sources_.push_back(QVECSSFontFaceSource{1, url});
      }
      p = SkipToValueEnd(p);  // format() hints
    } else if (MatchPrefix(p, "local", 1)) {
      UnicodeString name;
      p = ReadLocal(p, &name);
      if (!p) return nullptr;
      if (sources_.size() >= kMaxSources) return nullptr;
      sources_.push_back(QVECSSFontFaceSource{2, name});
      p = SkipBlanksAndComments(p);
    } else {
      p = SkipToValueEnd(p);
    }
    if (*p == ',') {
      p = SkipBlanksAndComments(p + 1);
    } else if (*p != ';' && *p != '}' && *p != '\0') {
      return nullptr;
    }
  }
  return p;
}

void QVECSSFontFaceRule::RegisterFonts(IQVFontEngineLite* engine, int32_t mode) {
  if (!engine) return;
  const int32_t type = GetFontType();
  for (const QVECSSFontFaceSource& source : sources_) {
    bool done = false;
    if (source.kind == 1) {
      if (HasScheme(source.path.GetBuffer())) {
        done = RegisterUrl(engine, type, source.path);
      } else if (mode == QVE_FONT_FACE_BY_PATH || mode == QVE_FONT_FACE_BY_DATA) {
        // A book path always goes through the book's data: tested as a file
        // it would be looked up in the working directory.
        done = RegisterBookFont(engine, type, source.path);
      }
    } else if (source.kind == 2) {
      const wchar_t* file = engine->FindFontFile(source.path.GetBuffer(), 0);
      if (file) {
        const std::wstring copy = file;  // the engine's own string may move
        done = engine->RegisterFontFile(family_.GetBuffer(), copy.c_str());
      }
    }
    if (done) return;
  }
}

bool QVECSSFontFaceRule::RegisterUrl(IQVFontEngineLite* engine, int32_t type,
                                     const UnicodeString& url) {
  UnicodeString path;
  if (!FindResourceFont(url.GetBuffer(), &path)) return false;
  return engine->RegisterFontFileForType(family_.GetBuffer(), type, path.GetBuffer());
}

bool QVECSSFontFaceRule::RegisterBookFont(IQVFontEngineLite* engine, int32_t type,
                                          const UnicodeString& path) {
  // Every chapter linking the sheet registers its fonts again: a font that
  // cannot be registered is not read, one already registered not copied.
  if (!engine->IsStarted()) return false;
  std::vector<uint8_t> held;
  std::unique_ptr<uint8_t, FreeDeleter> read;
  const uint8_t* data = nullptr;
  int64_t length = 0;
  if (const QV_FONT_DATA_ENTRY* record = engine->FindFontRecord(path.GetBuffer())) {
    // A copy: registering may drop the record the bytes belong to.
    if (record->data && record->length > 0 &&
        record->length <= static_cast<uint64_t>(kMaxFontBytes)) {
      if (engine->HoldsFontData(family_.GetBuffer(), type, record)) return true;
      held.assign(record->data, record->data + record->length);
      data = held.data();
      length = static_cast<int64_t>(held.size());
    }
  } else if (open_) {
    IQvStream* raw = nullptr;
    if (open_(path, &raw) != 0 || !raw) {
      delete raw;
      return false;
    }
    std::unique_ptr<IQvStream> stream(raw);
    if (stream->GetState() == QV_STATE_READY && stream->Open(QV_STATE_READ) != 0) return false;
    if (stream->GetState() < QV_STATE_READ) return false;
    const int64_t size = stream->GetSize();
    if (size <= 0 || size > kMaxFontBytes) return false;
    uint8_t* bytes = nullptr;
    if (stream->ReadAll(&bytes, &length) != 0) {
      std::free(bytes);
      return false;
    }
    read.reset(bytes);
    data = bytes;
    if (length > kMaxFontBytes) return false;
  }
  if (!data || length <= 0) return false;
  return engine->RegisterFontData(family_.GetBuffer(), type, data, static_cast<uint64_t>(length),
                                  path.GetBuffer());
}
