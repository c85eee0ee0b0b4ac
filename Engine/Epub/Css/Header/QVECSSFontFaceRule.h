#pragma once
// One @font-face rule of a style sheet: the family, style, weight and
// sources it names, and their registration with a book's font engine so
// that the family name finds the font.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Engine/Epub/Base/Header/QVEResourceOpener.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

class IQVFontEngineLite;

// Resolves an href against the path of the document that holds it: 0 with
// the package path in out.
using QVECSSResolveHrefFunction = std::function<int32_t(
    const UnicodeString& base, const UnicodeString& href, UnicodeString* out)>;
// Opens a resource of the book by its package path: 0 with a new stream that
// the caller deletes.
using QVECSSOpenResourceFunction = QVEResourceOpenFunction;

// Registration modes.
enum QVECSSFontFaceMode : int32_t {
  QVE_FONT_FACE_NO_BOOK_FONTS = 0,  // only file://, res:// and local() sources
  QVE_FONT_FACE_BY_PATH = 1,        // an unpacked book
  QVE_FONT_FACE_BY_DATA = 2,        // a zipped book
};

struct QVECSSFontFaceSource {
  int32_t kind = 0;    // 1 url, 2 local
  UnicodeString path;  // the resolved url, or the local family name
};

class QVECSSFontFaceRule {
 public:
  // Sources one rule may name; a longer src list fails the rule.
  static constexpr size_t kMaxSources = 32;
  // Bytes of a book font read for registration; a larger one is skipped.
  static constexpr int64_t kMaxFontBytes = 128LL * 1024 * 1024;

  QVECSSFontFaceRule(const UnicodeString& basePath, QVECSSResolveHrefFunction resolve,
                     QVECSSOpenResourceFunction open);
  ~QVECSSFontFaceRule();
  QVECSSFontFaceRule(const QVECSSFontFaceRule&) = delete;
  QVECSSFontFaceRule& operator=(const QVECSSFontFaceRule&) = delete;

  // Reads the rule's block from its '{': the position after the closing
  // '}', or null when the rule is to be dropped.
  const char* Parse(const char* text);
  // Registers the family's font from the first source that registers, in
  // order. Sources that cannot be used are skipped; nothing is reported.
  void RegisterFonts(IQVFontEngineLite* engine, int32_t mode);

  const UnicodeString& GetFamily() const { return family_; }
  const std::vector<QVECSSFontFaceSource>& GetSources() const { return sources_; }
  int32_t GetWeight() const { return weight_; }
  int32_t GetStyle() const { return style_; }
  // Bit 0 bold (weight 700 or more), bit 1 italic (style 1, not oblique).
  int32_t GetFontType() const;

 private:
  const char* ReadSources(const char* text);
  const char* ReadWeight(const char* text);
  bool RegisterUrl(IQVFontEngineLite* engine, int32_t type, const UnicodeString& url);
  bool RegisterBookFont(IQVFontEngineLite* engine, int32_t type, const UnicodeString& path);

  UnicodeString family_;
  std::vector<QVECSSFontFaceSource> sources_;
  int32_t weight_ = 400;
  int32_t style_ = 0;
  UnicodeString basePath_;
  QVECSSResolveHrefFunction resolve_;
  QVECSSOpenResourceFunction open_;
};
