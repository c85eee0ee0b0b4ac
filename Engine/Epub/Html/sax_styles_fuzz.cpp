// Fuzz harness for the chapter cascade and white-space collapsing. The input
// is NUL-separated fields: a style element's text, then per element a tag,
// a class, a style attribute and the character data that precedes it. Every
// element is styled by the cascade and its text collapsed into pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Css/Header/QVECSSColors.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureCheck.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"

namespace {

// Elements read per input; the rest is ignored.
constexpr size_t kMaxElements = 64;

void BuildTables() {
  static bool built = false;
  if (built) return;
  built = true;
  QVECSSColors::BuildTable();
  QVEHTMLTags::BuildTable();
  QVEHTMLAttributes::BuildTable();
  QVEHTMLInputTypes::BuildTable();
  QVEHTMLTags::BuildBlockClassTable();
  QVEHTMLTags::BuildObjectClassTable();
  QVECSSPropertyNames::BuildTable();
  QVECSSAtRules::BuildTable();
  QVECSSMediaFeatures::BuildTable();
  QVECSSKeywords::BuildTables();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BuildTables();
  std::vector<std::string> fields;
  std::string cur;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      fields.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(data[i]));
    }
  }
  fields.push_back(cur);

  QVEHTMLStructureDoc doc(0);
  QVEHTMLStringPool pool;
  QVECSSFontValues font;
  font.size = {16, 10};
  QVECSSTextValues text;
  QVECSSListValues list;
  QVECSSTableValues table;
  QVECSSTextEmphasisValues emphasis;
  QVECSSRubyValues ruby;
  {
    QVEHTMLSaxParser parser;
    parser.document = &doc;
    parser.ParseStyleElementText(fields[0].c_str());
    size_t at = 1;
    for (size_t n = 0; n < kMaxElements && at < fields.size(); ++n, at += 4) {
      auto field = [&](size_t i) { return at + i < fields.size() ? fields[at + i].c_str() : ""; };
      const char* attrs[] = {"class", field(1), "style", field(2), nullptr};
      const char* tag = *field(0) ? field(0) : "span";
      std::unique_ptr<QVEHTMLElementStyle> e;
      if (parser.elements.empty()) {
        e = std::make_unique<QVEHTMLElementStyle>(&pool, tag, attrs, font, text, list, table,
                                                  emphasis, ruby, 0, 1);
      } else {
        e = std::make_unique<QVEHTMLElementStyle>(&pool, tag, attrs, parser.elements.back().get(),
                                                  0, 1);
      }
      e->LinkMatchContext();
      parser.ApplyStyleRules(e.get());
      e->ResolveInherit();
      parser.textBuffer = field(3);
      if (!parser.elements.empty() && !parser.textBuffer.empty()) {
        char* collapsed = parser.CollapseWhiteSpace(e.get());
        if (collapsed) {
          if (std::strlen(collapsed) > parser.textBuffer.size() + 1) std::abort();
          std::free(collapsed);
        }
      }
      parser.BeginPiece(QVE_PIECE_TEXT, 3);
      parser.ApplyPieceStyle(e.get());
      parser.FlushPiece();
      parser.elements.push_back(std::move(e));
    }
    while (!parser.elements.empty()) parser.elements.pop_back();
  }
  return 0;
}
