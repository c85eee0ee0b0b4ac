// Fuzz harness for the CSS value readers: every reader at the first
// positions of an arbitrary text. The text is copied into a buffer that ends
// at its NUL, so a read past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Engine/Epub/Css/CssTestUtil.h"
#include "Engine/Epub/Css/Header/QVECSSLexer.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"

namespace {

// Start positions tried per input.
constexpr size_t kMaxStarts = 16;

const char* gBegin = nullptr;
const char* gEnd = nullptr;

void Check(const char* p) {
  if (p && (p < gBegin || p > gEnd)) std::abort();
}

// A plain decimal (sign, digits, point, digits; no exponent) reads as the C
// library converts it.
void CheckDecimal(const char* t, double got) {
  const char* p = t;
  if (*p == '+' || *p == '-') ++p;
  const char* first = p;
  while (*p >= '0' && *p <= '9') ++p;
  bool digits = p != first;
  if (*p == '.') ++p;
  first = p;
  while (*p >= '0' && *p <= '9') ++p;
  digits = digits || p != first;
  if (!digits || *p == 'e' || *p == 'E' || p - t > 64) return;
  const std::string copy(t, static_cast<size_t>(p - t));
  const double want = std::strtod(copy.c_str(), nullptr);
  if (std::memcmp(&got, &want, sizeof got) != 0) std::abort();
}

void ReadAll(const char* t) {
  std::string s;
  char name[QVECSSLexer::kNameBufferSize];
  int32_t i = 0;
  double d = 0;
  QVECSSLength a, b;
  QVARGB c;
  UnicodeString u;
  QVECSSClipValue clip;
  QVECSSLengthValue lv;
  QVECSSColorValue cv;
  QVECSSUrlValue uv;
  QVECSSBorderWidthValue bw;
  QVECSSPointList points;
  Check(QVECSSLexer::SkipWhitespace(t));
  Check(QVECSSLexer::SkipComments(t));
  Check(QVECSSLexer::SkipColon(t));
  Check(QVECSSLexer::SkipToDeclarationEnd(t));
  Check(QVECSSLexer::SkipToValueEnd(t));
  Check(QVECSSLexer::SkipToBlockStart(t));
  Check(QVECSSLexer::SkipPast(t, '}'));
  Check(QVECSSLexer::SkipBlock(t));
  QVECSSLexer::MatchPrefix(t, "url", 1);
  Check(QVECSSLexer::ReadIdentifier(t, &s));
  Check(QVECSSLexer::ReadName(t, name));
  Check(QVECSSLexer::ReadInteger(t, &i));
  Check(QVECSSLexer::ReadNumber(t, &d));
  CheckDecimal(t, d);
  Check(QVECSSLexer::ReadString(t, ";},!", &s));
  Check(QVECSSLexer::ReadLength(t, QVE_CSS_UNIT_NUMBER, true, &a));
  Check(QVECSSLexer::ReadLength(t, QVE_CSS_UNIT_UNSET, false, &a));
  Check(QVECSSLexer::ReadColor(t, &c));
  Check(QVECSSLexer::ReadUrl(t, &u));
  Check(QVECSSLexer::ReadLocal(t, &u));
  Check(QVECSSLexer::ReadPoint(t, &a, &b));
  Check(QVECSSLexer::ReadRect(t, &clip));
  Check(QVECSSLexer::ReadLengthValue(t, true, true, &lv));
  Check(QVECSSLexer::ReadColorValue(t, true, &cv));
  Check(QVECSSLexer::ReadUrlValue(t, &uv));
  Check(QVECSSLexer::ReadClipValue(t, &clip));
  Check(QVECSSLexer::ReadBorderStyle(t, &i));
  Check(QVECSSLexer::ReadBorderWidth(t, &bw));
  Check(QVECSSLexer::ReadPointList(t, &points));
  Check(QVECSSLexer::ReadPropertyName(t, &i));
  Check(QVECSSMediaFeatures::ReadName(t, &i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool built = (qve_css_test::BuildAllTables(), true);
  (void)built;
  std::unique_ptr<char[]> text(new char[size + 1]);
  std::memcpy(text.get(), data, size);
  text[size] = '\0';
  gBegin = text.get();
  gEnd = text.get() + std::strlen(text.get());
  for (size_t start = 0; start < kMaxStarts && start <= size; ++start) {
    if (text.get() + start > gEnd) break;
    ReadAll(text.get() + start);
  }
  return 0;
}
