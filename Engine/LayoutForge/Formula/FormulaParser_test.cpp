#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Engine/LayoutForge/Formula/Header/Formula.h"

namespace {

std::string TextOf(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "<%04X>", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

// A compact picture of a tree: {...} a list, "..." a text (r"..." upright),
// and the other nodes by name with their parts.
std::string Shape(const FormulaNode* n) {
  if (n == nullptr) return "-";
  auto child = [n](size_t i) { return Shape(n->Child(i)); };
  switch (n->Type()) {
    case FORMULA_TEXT: {
      const auto* t = static_cast<const FormulaText*>(n);
      return std::string(t->OwnStyle() == 1 ? "r" : "") + "\"" + TextOf(t->Text()) + "\"";
    }
    case FORMULA_LINEAR: {
      std::string out = "{";
      for (size_t i = 0; i < n->ChildCount(); ++i) out += (i ? " " : "") + child(i);
      return out + "}";
    }
    case FORMULA_SUPSUB: {
      const auto* s = static_cast<const FormulaSupSub*>(n);
      return std::string(s->Limits() ? "lim" : "") + "ss(" + child(0) + ";" + child(1) + ";" +
             child(2) + ")";
    }
    case FORMULA_FRAC: {
      const auto* f = static_cast<const FormulaFrac*>(n);
      return std::string(f->ChildScale() == 1.0 ? "dfrac(" : "frac(") + child(0) + ";" + child(1) +
             ")";
    }
    case FORMULA_SQRT:
      return "sqrt(" + child(1) + ";" + child(0) + ")";
    case FORMULA_LEFTRIGHT: {
      const auto* lr = static_cast<const FormulaLeftRight*>(n);
      return std::string("lr") + static_cast<char>(lr->LeftDelimiter()) +
             static_cast<char>(lr->RightDelimiter()) + "(" + child(0) + ")";
    }
    case FORMULA_STYLE: {
      const auto* s = static_cast<const FormulaStyle*>(n);
      return "style" + std::to_string(s->Style()) + (s->Bold() ? "b" : "") + "(" + child(0) + ")";
    }
    case FORMULA_OVER:
      return "over" + std::to_string(static_cast<const FormulaOver*>(n)->Kind()) + "(" + child(0) +
             ")";
    case FORMULA_ARROW:
      return "arrow" + std::to_string(static_cast<const FormulaArrow*>(n)->Kind()) + "(" +
             child(0) + ";" + child(1) + ")";
    case FORMULA_ARRAY: {
      const auto* a = static_cast<const FormulaArray*>(n);
      char sep[32];
      std::snprintf(sep, sizeof sep, "%g", a->ColumnSeparation());
      std::string out = std::string("array/") + sep + "/" + std::to_string(a->Rows()) + "(";
      for (size_t c = 0; c < a->Columns().size(); ++c) {
        const auto& col = a->Columns()[c];
        out += (c ? "|" : "") + std::string(1, "lcr"[col.align]);
        for (const FormulaLinear* cell : col.cells) out += " " + Shape(cell);
      }
      return out + ")";
    }
    default:
      return "?";
  }
}

std::wstring Wide(const char* s) {
  std::wstring out;
  for (; *s; ++s) out.push_back(static_cast<unsigned char>(*s));
  return out;
}

struct Case {
  const char* input;
  const char* shape;  // null: the parse fails
};

const Case kCases[] = {
    {"", "{}"},
    {"  \t ", "{\"\"}"},
    {"a}b", "{\"a\"}"},
    {"x^2", "{ss(\"x\";\"2\";-)}"},
    {"^2", "{ss(-;\"2\";-)}"},
    {"x_1_2", nullptr},
    {"x^1^2", nullptr},
    {"x^a_b", "{ss(\"x\";\"a\";\"b\")}"},
    {"x_b^a", "{ss(\"x\";\"a\";\"b\")}"},
    {"\\frac12", "{frac(\"1\";\"2\")}"},
    {"\\frac{a}", nullptr},
    {"\\dfrac{1}{2}", "{dfrac({\"1\"};{\"2\"})}"},
    {"\\sqrt[3]{x}", "{sqrt(\"3\";{\"x\"})}"},
    {"\\sqrt[34]{x}", nullptr},
    {"\\sqrt x", "{sqrt(-;\"x\")}"},
    {"\\alpha\\beta", "{\"<03B1>\" \"<03B2>\"}"},
    {"ab+c", "{\"ab+c\"}"},
    {"\\foo", "{r\"f\" \"oo\"}"},
    {"\\sin x", "{ss(r\"sin\";-;-) \"x\"}"},
    {"\\lim_{x}", "{ss(r\"lim\";-;{\"x\"})}"},
    {"\\sum\\limits_{i=1}^{n}", "{limss(\"<2211>\";{\"n\"};{\"i=1\"})}"},
    {"\\left(x\\right.", "{lr(.({\"x\"})}"},
    {"\\left\\{x\\right\\}", "{lr{}({\"x\"})}"},
    {"\\left\\backslash x\\right/", "{lr\\/({\"x\"})}"},
    {"\\left\\langle x\\right\\rangle", nullptr},
    {"\\left (x\\right)", nullptr},
    {"\\left(x", nullptr},
    {"\\begin{array}{cc}a&b\\\\c&d\\end{array}",
     "{array/0.5/2(c {\"a\"} {\"c\"}|c {\"b\"} {\"d\"})}"},
    {"\\begin{array}{cc}a&b\\\\c&d\\\\\\end{array}", nullptr},
    {"\\begin{array}{c}a\\\\\\end{array}", "{array/0.5/2(c {\"a\"} {})}"},
    {"\\begin{array}{cl|}a\\end{array}", nullptr},
    {"\\begin{array}{}a\\end{array}", nullptr},
    {"\\begin{array}{cc}a\\\\b\\end{array}", nullptr},
    {"\\begin{array}{cc}a&b&c\\\\\\end{array}", nullptr},
    {"\\begin{array}{c}a\\\\", "{array/0.5/1(c {\"a\"})}"},
    {"\\begin{matrix}x", "{\"matrix\"}"},
    {"{\\setlength{\\arraycolsep}{2em}\\begin{array}{c}a\\end{array}}", "{{array/2/1(c {\"a\"})}}"},
    {"\\setlength{\\arraycolsep}{2pt}", nullptr},
    {"\\setlength{\\arraycolsep}{1.2.3em}", nullptr},
    {"\\setlength{\\arraycolsep}{x em}", nullptr},
    {"\\renewcommand{\\arraystretch}{1.5}a", "{\"a\"}"},
    {"\\xrightarrow{a}", "{r\"x\" \"rightarrow\" {\"a\"}}"},
    {"\\xlongrightarrow{a}", nullptr},
    {"\\xlongrightarrow[]{a}", nullptr},
    {"\\xlongrightarrow[{xy}]{a}", "{arrow3({\"a\"};{\"xy\"})}"},
    {"\\xlongrightarrow[xy]{a}", nullptr},
    {"\\autoleftrightharpoons{a}{b}", "{arrow7({\"a\"};{\"b\"})}"},
    {"\\overline{ab}", "{over0({\"ab\"})}"},
    {"\\widehat x", nullptr},
    {"\\mathbf{\\text{a}}", "{style1b({style1({\"a\"})})}"},
    {"\\bm x", "{style0b(\"x\")}"},
    {"\\text{a~b c}", "{style1({\"a bc\"})}"},
    {"x ", "{\"x\"}"},
    {"\\alpha ", "{\"<03B1>\" \"\"}"},
    {"x^", nullptr},
    {"\\sqrt", nullptr},
    {"\\mathbf", nullptr},
    {"x\\", nullptr},
    {"a\\,b", "{\"a\" r\",\" \"b\"}"},
    {"a&b", "{\"a\"}"},
    {"a\\\\b", "{\"a\"}"},
};

TEST(FormulaParser, CasesGiveTheirTree) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    FormulaProcessor p;
    const std::wstring text = Wide(c.input);
    const int32_t ok = p.Parse(text.c_str());
    if (c.shape == nullptr) {
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(p.Root()->ChildCount(), 0u);
      EXPECT_FALSE(p.Root()->IsParsed());
    } else {
      ASSERT_EQ(ok, 1);
      EXPECT_EQ(Shape(p.Root()), c.shape);
    }
  }
}

// Each case cut short at every length, in a buffer that ends at the cut: the
// parser must stop at the NUL (the sanitizer catches a read beyond).
TEST(FormulaParser, NeverReadsPastTheEnd) {
  for (const Case& c : kCases) {
    const std::wstring text = Wide(c.input);
    for (size_t n = 0; n <= text.size(); ++n) {
      std::vector<wchar_t> cut(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
      cut.push_back(0);
      FormulaProcessor p;
      p.Parse(cut.data());
    }
  }
}

TEST(FormulaParser, NestingDeeperThanTheLimitFails) {
  auto nested = [](int depth, const char* open, const char* close) {
    std::wstring s;
    for (int i = 0; i < depth; ++i) s += Wide(open);
    s += L"x";
    for (int i = 0; i < depth; ++i) s += Wide(close);
    return s;
  };
  FormulaProcessor p;
  EXPECT_EQ(p.Parse(nested(kMaxFormulaDepth - 1, "{", "}").c_str()), 1);
  EXPECT_EQ(p.Parse(nested(kMaxFormulaDepth, "{", "}").c_str()), 0);
  EXPECT_EQ(p.Parse(nested(100000, "{", "}").c_str()), 0);
  EXPECT_EQ(p.Parse(nested(5000, "\\sqrt{", "}").c_str()), 0);
  EXPECT_EQ(p.Parse(nested(5000, "x^{", "}").c_str()), 0);
  EXPECT_EQ(p.Parse(nested(5000, "\\left(", "\\right)").c_str()), 0);
  EXPECT_EQ(p.Parse(nested(5000, "\\frac{", "}1").c_str()), 0);
  EXPECT_EQ(p.Root()->ChildCount(), 0u);
}

TEST(FormulaParser, OverlongFormulaFails) {
  FormulaProcessor p;
  std::wstring s(kMaxFormulaLength, L'x');
  EXPECT_EQ(p.Parse(s.c_str()), 1);
  s.push_back(L'x');
  EXPECT_EQ(p.Parse(s.c_str()), 0);
  EXPECT_EQ(p.Parse(nullptr), 0);
}

TEST(FormulaParser, ParseReplacesThePreviousFormula) {
  FormulaProcessor p;
  ASSERT_EQ(p.Parse(L"a+b"), 1);
  ASSERT_EQ(p.Parse(L"\\frac12"), 1);
  EXPECT_EQ(Shape(p.Root()), "{frac(\"1\";\"2\")}");
  EXPECT_EQ(p.Parse(L"x_1_2"), 0);
  EXPECT_EQ(Shape(p.Root()), "{}");
}

}  // namespace
