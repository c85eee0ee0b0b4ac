// Fuzz harness for element attributes, tag defaults and the parser's value
// readers. The input is NUL-separated fields: the element's tag, its
// parent's tag, then attribute names and values (a value of one byte 0x01
// stands for a missing value). Every field also goes through the value
// readers. Style records must come out with finite font sizes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Css/Header/QVECSSColors.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSLexer.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"
#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLElementStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Html/Header/QVEHTMLValues.h"

namespace {

// Fields read per input; the rest is ignored.
constexpr size_t kMaxFields = 256;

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

void Require(bool ok) {
  if (!ok) std::abort();
}

void ReadValues(const std::string& f) {
  const char* t = f.c_str();
  std::free(QVEStrDupTrimmed(t));
  size_t n = 0;
  const char* span = QVETrimSpan(t, &n);
  Require(span && span + n <= t + f.size());
  Require(std::isfinite(QVEParseTrimmedDouble(t)));
  QVEParseTrimmedInt(t);
  double x = 0, y = 0;
  QVEHTMLParsePoint(t, &x, &y);
  Require(std::isfinite(x) && std::isfinite(y));
  std::vector<int32_t> ints;
  QVEHTMLParseIntList(t, &ints);
  Require(ints.size() <= kQVEHTMLMaxIntListEntries);
  UnicodeString u;
  u.SetUtf8(t);
  UnicodeString slim;
  QVEHTMLSlimPath(u, &slim);
  QVEHTMLDetectTextCharset(u.GetBuffer());
  int32_t code = 0;
  UnicodeString judged;
  QVEHTMLJudgmentCode(t, &code, &judged);
  const uint64_t key = QVEUtil::HashName(t, true);
  QVEHTMLTrackKind(t, key);
  QVEHTMLPreloadCode(t, key);
  QVEHTMLAreaShape(t, key);
  QVEHTMLAlignAttr(t);
  QVEHTMLValignAttr(t);
  QVEHTMLFloatAttr(t);
  QVEHTMLInputTypes::GetType(t);
  QVEHTMLAttributes::Find(t, key);
  const int32_t id = QVEHTMLTags::GetTagId(t);
  Require(id >= 0 && id <= QVE_TAG_COUNT);
  QVEHTMLTags::LookupBlockClass(t, t);
  QVEHTMLTags::LookupObjectClass(t, t);
}

void CheckRecord(const QVEHTMLElementStyle& e) {
  Require(std::strlen(e.tagName) < QVEHTMLElementStyle::kTagNameSize);
  Require(e.matchContext.attributes.size() <= QVEHTMLElementStyle::kMaxAttributeEntries);
  Require(std::isfinite(e.font.fontSize.value));
  Require(std::isfinite(e.width.length.value) && std::isfinite(e.height.length.value));
  Require(std::isfinite(e.tableBorderWidth.value) && std::isfinite(e.tableCellPadding.value));
  Require(std::isfinite(e.GetParentFontSize()) && std::isfinite(e.GetRootFontSize()));
  e.HasVisibleBox();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BuildTables();
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t i = 0; i <= size && fields.size() < kMaxFields; ++i) {
    if (i == size || data[i] == 0) {
      fields.emplace_back(reinterpret_cast<const char*>(data) + start, i - start);
      start = i + 1;
    }
  }
  for (const std::string& f : fields) ReadValues(f);
  const char* tag = fields.size() > 0 ? fields[0].c_str() : "";
  const char* parentTag = fields.size() > 1 ? fields[1].c_str() : "";
  std::vector<const char*> attrs;
  for (size_t i = 2; i + 1 < fields.size(); i += 2) {
    attrs.push_back(fields[i].c_str());
    attrs.push_back(fields[i + 1] == "\x01" ? nullptr : fields[i + 1].c_str());
  }
  attrs.push_back(nullptr);

  QVEHTMLStringPool pool;
  QVECSSFontValues font;
  font.size = {16, QVE_CSS_UNIT_PX};
  QVEHTMLElementStyle first(&pool, parentTag, attrs.data(), font, QVECSSTextValues{},
                            QVECSSListValues{}, QVECSSTableValues{}, QVECSSTextEmphasisValues{},
                            QVECSSRubyValues{}, 0, 1);
  CheckRecord(first);
  {
    QVEHTMLElementStyle child(&pool, tag, attrs.data(), &first, 1, 2);
    child.LinkMatchContext();
    QVEHTMLElementStyle grandchild(&pool, tag, attrs.data(), &child, 2, 3);
    grandchild.LinkMatchContext();
    if (child.styleText) {
      // The style attribute's own declarations, as the cascade would fold them.
      QVECSSImportantList important;
      const char* p = child.styleText;
      for (int n = 0; p && *p && n < 64; ++n) {
        IQVECSSDeclaration* d = nullptr;
        int32_t property = -1;
        const char* after = QVECSSDeclarationBase::ReadPropertyName(p, &property);
        if (!after) break;
        d = QVECSSCreateDeclaration(QVECSSDeclarationBase::GetPropertyGroup(property), &important);
        const char* end = d ? d->Parse(after, property) : nullptr;
        if (d && end) grandchild.ApplyDeclaration(d);
        delete d;
        p = QVECSSLexer::SkipDeclaration(end ? end : after);
        if (p && *p == ';') ++p;
        else break;
      }
    }
    grandchild.ResolveInherit();
    grandchild.ResolveFontFamilies(nullptr);
    CheckRecord(child);
    CheckRecord(grandchild);
    HTMLPieceStyle a, b;
    a.fontSize = grandchild.font.fontSize.value;
    b.fontSize = child.font.fontSize.value;
    HTMLPieceStyleSet set;
    set.Intern(a);
    set.Intern(b);
    Require(!(a < b && b < a));
  }
  CheckRecord(first);
  return 0;
}
