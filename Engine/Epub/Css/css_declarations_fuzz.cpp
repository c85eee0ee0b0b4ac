// Fuzz harness for the declarations and @font-face rules. Input: two
// property ids (one byte each), then two value texts split at the first line
// feed. Every class parses both values under both ids; the results are
// cloned and merged into each other both ways, with and without marks. The
// whole text is also read as an @font-face block, whose sources register on
// a font engine that opens every book path as the input's bytes and finds
// resource paths in a folder of real fonts. Texts sit in buffers that end
// at their NUL, so a read past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEResourceDirectory.h"
#include "Engine/Epub/Css/CssTestUtil.h"
#include "Engine/Epub/Css/Header/QVECSSDeclaration.h"
#include "Engine/Epub/Css/Header/QVECSSFontFaceRule.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"

namespace {

const int32_t kGroups[] = {QVE_CSS_GROUP_FONT,         QVE_CSS_GROUP_BACKGROUND,
                           QVE_CSS_GROUP_BORDER,       QVE_CSS_GROUP_BORDER_RADIUS,
                           QVE_CSS_GROUP_BORDER_IMAGE, QVE_CSS_GROUP_BORDER_LENGTH,
                           QVE_CSS_GROUP_BOX_SHADOW,   QVE_CSS_GROUP_LIST,
                           QVE_CSS_GROUP_MARGIN,       QVE_CSS_GROUP_DIVIDE,
                           QVE_CSS_GROUP_TEXT,         QVE_CSS_GROUP_TEXT_EMPHASIS,
                           QVE_CSS_GROUP_RECT_SIZE,    QVE_CSS_GROUP_PADDING,
                           QVE_CSS_GROUP_POSITIONING,  QVE_CSS_GROUP_TABLE,
                           QVE_CSS_GROUP_VISUAL,       QVE_CSS_GROUP_RUBY,
                           QVE_CSS_GROUP_TRANSFORM,    QVE_CSS_GROUP_PAGE_BREAK};

struct Text {
  std::unique_ptr<char[]> buffer;
  const char* end;

  explicit Text(const std::string& s) : buffer(new char[s.size() + 1]) {
    std::memcpy(buffer.get(), s.data(), s.size());
    buffer[s.size()] = '\0';
    end = buffer.get() + std::strlen(buffer.get());
  }
  const char* Parse(IQVECSSDeclaration* d, int32_t id) const {
    const char* p = d->Parse(buffer.get(), id);
    if (p && (p < buffer.get() || p > end)) std::abort();
    return p;
  }
};

// Ids 0-128 and a few outside.
int32_t IdOf(uint8_t b) { return static_cast<int32_t>(b % 132) - 2; }

IQVFontEngineLite* Engine() {
  static IQVFontEngineLite* engine = [] {
    // file:// and res:// sources resolve inside a folder of real fonts.
    QVEEngineState::SetResourceDirectory(L"/usr/share/fonts/truetype/dejavu");
    IQVFontEngineLite* e = CreateFontEngineLite(nullptr);
    e->Initialize();
    return e;
  }();
  return engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qve_css_test::EnsureTables();
  if (size < 2) return 0;
  const int32_t ids[2] = {IdOf(data[0]), IdOf(data[1])};
  const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t split = rest.find('\n');
  const Text texts[2] = {Text(rest.substr(0, split)),
                         Text(split == std::string::npos ? "" : rest.substr(split + 1))};

  for (int32_t group : kGroups) {
    QVECSSImportantList lists[2];
    std::unique_ptr<IQVECSSDeclaration> decls[2];
    for (int i = 0; i < 2; ++i) {
      decls[i].reset(QVECSSCreateDeclaration(group, &lists[i]));
      if (!decls[i] || decls[i]->GetGroup() != group) std::abort();
      // Each declaration reads its own value, then the other under its id.
      texts[i].Parse(decls[i].get(), ids[i]);
      texts[1 - i].Parse(decls[i].get(), ids[i]);
    }
    for (int marked = 0; marked < 2; ++marked) {
      if (marked) {
        lists[0].Add(ids[0]);
        lists[1].Add(ids[1]);
      }
      QVECSSImportantList cloneList;
      std::unique_ptr<IQVECSSDeclaration> a(decls[0]->Clone(&cloneList));
      std::unique_ptr<IQVECSSDeclaration> b(decls[1]->Clone(&lists[1]));
      if (!a || !b || a->GetImportantList() != &cloneList) std::abort();
      cloneList.AddAll(&lists[0]);
      a->Merge(b.get());
      b->Merge(a.get());
      decls[0]->Merge(decls[1].get());
      decls[1]->Merge(decls[0].get());
    }
  }

  const Text block(std::string("{") + rest);
  QVECSSFontFaceRule rule(
      UnicodeString(L"OPS/css/s.css"),
      [](const UnicodeString&, const UnicodeString& href, UnicodeString* out) {
        *out = href;
        return 0;
      },
      [data, size](const UnicodeString&, IQvStream** out) -> int32_t {
        *out = CreateMemoryStream(data, static_cast<int64_t>(size), static_cast<int64_t>(size));
        return *out ? 0 : 1;
      });
  const char* p = rule.Parse(block.buffer.get());
  if (p && (p <= block.buffer.get() || p > block.end)) std::abort();
  if (p) {
    for (int32_t mode = 0; mode < 3; ++mode) rule.RegisterFonts(Engine(), mode);
    Engine()->UnregisterFont(rule.GetFamily().GetBuffer());
  }
  return 0;
}
