// Parsing: every Parse takes a position and answers the position after what
// it read, or null. Nothing reads past the terminating NUL: each step looks
// at one character and stops on 0.
#include <cstdlib>
#include <cstring>
#include <string>

#include "Engine/LayoutForge/Formula/FormulaWords.h"
#include "Engine/LayoutForge/Formula/Header/Formula.h"

namespace formula {

namespace {

thread_local int g_depth = 0;

// Counts one level of nesting for the life of a Parse.
struct DepthGuard {
  DepthGuard() { ++g_depth; }
  ~DepthGuard() { --g_depth; }
  bool TooDeep() const { return g_depth > kMaxFormulaDepth; }
};

struct WordEntry {
  const char* word;
  WordKind kind;
  int32_t index;
};

constexpr WordEntry kWords[] = {
    {"begin", WORD_BEGIN, 0},
    {"end", WORD_END, 0},
    {"array", WORD_ARRAY, 0},
    {"frac", WORD_FRAC, 0},
    {"dfrac", WORD_DFRAC, 0},
    {"sqrt", WORD_SQRT, 0},
    {"limits", WORD_LIMITS, 0},
    {"arccos", WORD_FUNCTION, 0},
    {"arcsin", WORD_FUNCTION, 0},
    {"arctan", WORD_FUNCTION, 0},
    {"lim", WORD_FUNCTION, 0},
    {"arg", WORD_FUNCTION, 0},
    {"cos", WORD_FUNCTION, 0},
    {"cosh", WORD_FUNCTION, 0},
    {"cot", WORD_FUNCTION, 0},
    {"coth", WORD_FUNCTION, 0},
    {"csc", WORD_FUNCTION, 0},
    {"det", WORD_FUNCTION, 0},
    {"dim", WORD_FUNCTION, 0},
    {"exp", WORD_FUNCTION, 0},
    {"gcd", WORD_FUNCTION, 0},
    {"hom", WORD_FUNCTION, 0},
    {"inf", WORD_FUNCTION, 0},
    {"ker", WORD_FUNCTION, 0},
    {"lg", WORD_FUNCTION, 0},
    {"ln", WORD_FUNCTION, 0},
    {"log", WORD_FUNCTION, 0},
    {"max", WORD_FUNCTION, 0},
    {"min", WORD_FUNCTION, 0},
    {"sec", WORD_FUNCTION, 0},
    {"sin", WORD_FUNCTION, 0},
    {"sinh", WORD_FUNCTION, 0},
    {"sup", WORD_FUNCTION, 0},
    {"tan", WORD_FUNCTION, 0},
    {"tanh", WORD_FUNCTION, 0},
    {"left", WORD_LEFT, 0},
    {"right", WORD_RIGHT, 0},
    {"setlength", WORD_SETLENGTH, 0},
    {"arraycolsep", WORD_ARRAYCOLSEP, 0},
    {"renewcommand", WORD_RENEWCOMMAND, 0},
    {"arraystretch", WORD_ARRAYSTRETCH, 0},
    {"text", WORD_STYLE, 0},
    {"mathrm", WORD_STYLE, 1},
    {"mathit", WORD_STYLE, 2},
    {"mathbf", WORD_STYLE, 3},
    {"bm", WORD_STYLE, 4},
    {"displaystyle", WORD_STYLE, 5},
    {"xlongequal", WORD_ARROW, 0},
    {"xlongleftarrow", WORD_ARROW, 1},
    {"xLongleftarrow", WORD_ARROW, 2},
    {"xlongrightarrow", WORD_ARROW, 3},
    {"xLongrightarrow", WORD_ARROW, 4},
    {"xlongleftrightarrow", WORD_ARROW, 5},
    {"xLongleftrightarrow", WORD_ARROW, 6},
    {"autoleftrightharpoons", WORD_ARROW, 7},
    {"autorightleftharpoons", WORD_ARROW, 8},
    {"overline", WORD_ACCENT, 0},
    {"overleftarrow", WORD_ACCENT, 1},
    {"overrightarrow", WORD_ACCENT, 2},
    {"widehat", WORD_ACCENT, 3},
    {"wideparen", WORD_ACCENT, 4},
    {"sum", WORD_BIGOP, 0},
    {"prod", WORD_BIGOP, 0},
    {"coprod", WORD_BIGOP, 0},
    {"int", WORD_BIGOP, 0},
    {"oint", WORD_BIGOP, 0},
    {"bigcap", WORD_BIGOP, 0},
    {"bigcup", WORD_BIGOP, 0},
    {"bigsqcup", WORD_BIGOP, 0},
    {"bigvee", WORD_BIGOP, 0},
    {"bigwedge", WORD_BIGOP, 0},
    {"bigodot", WORD_BIGOP, 0},
    {"bigotimes", WORD_BIGOP, 0},
    {"bigoplus", WORD_BIGOP, 0},
    {"biguplus", WORD_BIGOP, 0},
};

struct WordTable {
  std::map<std::string, const WordEntry*, std::less<>> map;
  WordTable() {
    for (const WordEntry& e : kWords) map.emplace(e.word, &e);
  }
};

const WordTable& Words() {
  static const WordTable table;
  return table;
}

bool IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

bool IsWhite(wchar_t c) { return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20 || c == 0x3000; }

const wchar_t* SkipWhite(const wchar_t* p) {
  while (IsWhite(*p)) ++p;
  return p;
}

Word Classify(const wchar_t* p) {
  Word w{WORD_NONE, 0, p};
  if (*p != L'\\') return w;
  size_t n = 0;
  while (IsLetter(p[1 + n])) ++n;
  if (n == 0 || n > 24) return w;
  char word[32];
  for (size_t i = 0; i < n; ++i) word[i] = static_cast<char>(p[1 + i]);
  const auto& map = Words().map;
  const auto it = map.find(std::string_view(word, n));
  if (it == map.end()) return w;
  return Word{it->second->kind, it->second->index, p + 1 + n};
}

const wchar_t* MatchCommand(const wchar_t* p, WordKind kind) {
  const Word w = Classify(p);
  return w.kind == kind ? w.end : nullptr;
}

bool IsStructural(WordKind k) {
  switch (k) {
    case WORD_BIGOP:
    case WORD_FUNCTION:
    case WORD_STYLE:
    case WORD_ARROW:
    case WORD_ACCENT:
    case WORD_FRAC:
    case WORD_DFRAC:
    case WORD_SQRT:
    case WORD_BEGIN:
    case WORD_END:
    case WORD_LEFT:
    case WORD_RIGHT:
      return true;
    default:
      return false;
  }
}

// A number: a digit first, then digits and at most one point.
const wchar_t* ReadNumber(const wchar_t* p, float* value) {
  if (*p < L'0' || *p > L'9') return nullptr;
  std::string digits;
  bool point = false;
  for (; (*p >= L'0' && *p <= L'9') || *p == L'.'; ++p) {
    if (*p == L'.') {
      if (point) return nullptr;
      point = true;
    }
    digits.push_back(static_cast<char>(*p));
  }
  *value = std::strtof(digits.c_str(), nullptr);
  return p;
}

// A group in braces, or one token.
const wchar_t* ReadArgument(const wchar_t* p, std::unique_ptr<FormulaNode>* out) {
  p = SkipWhite(p);
  if (*p == 0) return nullptr;
  if (*p == L'{') {
    auto group = std::make_unique<FormulaLinear>();
    const wchar_t* q = group->Parse(p + 1);
    if (q == nullptr) return nullptr;
    q = SkipWhite(q);
    if (*q != L'}') return nullptr;
    *out = std::move(group);
    return q + 1;
  }
  auto text = std::make_unique<FormulaText>();
  const wchar_t* q = text->ParseToken(p);
  if (q == nullptr) return nullptr;
  *out = std::move(text);
  return q;
}

}  // namespace formula

using namespace formula;

// ---- FormulaText

FormulaText::FormulaText() : FormulaNode(FORMULA_TEXT), symbols_(&FormulaSymbolTable::Instance()) {}

void FormulaText::Reset() {
  FormulaNode::Reset();
  text_.clear();
  style_ = 0;
  operatorName_ = 0;
  fontIndex_ = 0;
}

const wchar_t* FormulaText::Token(const wchar_t* p) {
  const wchar_t c = *p;
  if (c == 0) return nullptr;
  if (c == L'\\') {
    if (p[1] == 0) return nullptr;
    size_t length = 0;
    uint32_t code = 0;
    if (symbols_->Lookup(p + 1, &length, &code)) {
      text_.push_back(static_cast<char32_t>(code));
      return p + 1 + length;
    }
    style_ = 1;
    operatorName_ = 1;
    const Word w = Classify(p);
    if (w.kind == WORD_FUNCTION) {
      for (const wchar_t* q = p + 1; q < w.end; ++q) text_.push_back(static_cast<char32_t>(*q));
      return w.end;
    }
    text_.push_back(static_cast<char32_t>(p[1]));
    return p + 2;
  }
  text_.push_back(c == L'~' ? U' ' : static_cast<char32_t>(c));
  return p + 1;
}

const wchar_t* FormulaText::ParseToken(const wchar_t* p) {
  Reset();
  p = Token(p);
  if (p == nullptr) return nullptr;
  parsed_ = true;
  return p;
}

const wchar_t* FormulaText::Parse(const wchar_t* p) {
  Reset();
  for (;;) {
    if (*p == 0) break;
    p = SkipWhite(p);
    const wchar_t c = *p;
    if (c == 0 || c == L'^' || c == L'_' || c == L'{' || c == L'}' || c == L'&') break;
    if (c == L'\\') {
      if (p[1] == L'\\' || IsStructural(Classify(p).kind)) break;
      if (!text_.empty()) break;
      p = Token(p);
      if (p == nullptr) return nullptr;
      break;
    }
    p = Token(p);
    if (p == nullptr) return nullptr;
  }
  parsed_ = true;
  return p;
}

// ---- FormulaLinear

void FormulaLinear::Reset() {
  FormulaNode::Reset();
  columnSeparation_ = 0.5f;
  rowStretch_ = 1.0f;
}

const wchar_t* FormulaLinear::Parse(const wchar_t* p) {
  Reset();
  DepthGuard depth;
  if (depth.TooDeep()) return nullptr;
  for (;;) {
    // White space right before the end still opens a text run, which stays
    // empty: a command's trailing space keeps its zero-width node.
    if (*p == 0) break;
    p = SkipWhite(p);
    const wchar_t c = *p;
    if (c == L'^' || c == L'_') {
      auto node = std::make_unique<FormulaSupSub>();
      const wchar_t* q = node->Parse(p);
      if (q == nullptr) return nullptr;
      if (!children_.empty()) {
        node->SetBase(std::move(children_.back()));
        children_.pop_back();
      }
      children_.push_back(std::move(node));
      p = q;
      continue;
    }
    if (c == L'{') {
      auto group = std::make_unique<FormulaLinear>();
      const wchar_t* q = group->Parse(p + 1);
      if (q == nullptr) return nullptr;
      children_.push_back(std::move(group));
      q = SkipWhite(q);
      if (*q != L'}') return nullptr;
      p = q + 1;
      continue;
    }
    if (c == L'}' || c == L'&') break;
    if (c == L'\\') {
      if (p[1] == L'\\') break;
      const Word w = Classify(p);
      std::unique_ptr<FormulaNode> node;
      const wchar_t* from = p;
      switch (w.kind) {
        case WORD_BIGOP:
        case WORD_FUNCTION:
          node = std::make_unique<FormulaSupSub>();
          break;
        case WORD_FRAC:
        case WORD_DFRAC: {
          auto frac = std::make_unique<FormulaFrac>();
          const wchar_t* q = frac->Parse(w.end);
          if (q == nullptr) return nullptr;
          if (w.kind == WORD_DFRAC) frac->SetChildScale(1.0);
          children_.push_back(std::move(frac));
          p = q;
          continue;
        }
        case WORD_SQRT:
          node = std::make_unique<FormulaSqrt>();
          from = w.end;
          break;
        case WORD_BEGIN: {
          const wchar_t* q = SkipWhite(w.end);
          if (*q != L'{') return nullptr;
          ++q;
          if (q[0] == L'a' && q[1] == L'r' && q[2] == L'r' && q[3] == L'a' && q[4] == L'y' &&
              !IsLetter(q[5])) {
            if (q[5] != L'}') return nullptr;
            auto array = std::make_unique<FormulaArray>();
            FormulaArray* raw = array.get();
            children_.push_back(std::move(array));
            q = raw->Parse(q + 6);
            if (q == nullptr) return nullptr;
            raw->SetSpacing(columnSeparation_, rowStretch_);
          }
          p = q;
          continue;
        }
        case WORD_END:
        case WORD_RIGHT:
          parsed_ = true;
          return p;
        case WORD_SETLENGTH:
        case WORD_RENEWCOMMAND: {
          const bool length = w.kind == WORD_SETLENGTH;
          const wchar_t* q = SkipWhite(w.end);
          if (*q != L'{') return nullptr;
          q = SkipWhite(q + 1);
          const wchar_t* name = MatchCommand(q, length ? WORD_ARRAYCOLSEP : WORD_ARRAYSTRETCH);
          if (name == nullptr) {
            p = q;
            continue;
          }
          q = SkipWhite(name);
          if (*q != L'}') return nullptr;
          q = SkipWhite(q + 1);
          if (*q != L'{') return nullptr;
          q = SkipWhite(q + 1);
          float value = 0;
          q = ReadNumber(q, &value);
          if (q == nullptr) return nullptr;
          q = SkipWhite(q);
          if (length) {
            if (q[0] != L'e' || q[1] != L'm') return nullptr;
            q = SkipWhite(q + 2);
          }
          if (*q != L'}') return nullptr;
          if (length) {
            columnSeparation_ = value;
          } else {
            rowStretch_ = value;
          }
          p = q + 1;
          continue;
        }
        case WORD_LEFT:
          node = std::make_unique<FormulaLeftRight>();
          break;
        case WORD_STYLE:
          node = std::make_unique<FormulaStyle>();
          break;
        case WORD_ARROW:
          node = std::make_unique<FormulaArrow>();
          break;
        case WORD_ACCENT:
          node = std::make_unique<FormulaOver>();
          break;
        default:
          break;
      }
      if (node) {
        FormulaNode* raw = node.get();
        children_.push_back(std::move(node));
        p = raw->Parse(from);
        if (p == nullptr) return nullptr;
        continue;
      }
    }
    auto text = std::make_unique<FormulaText>();
    const wchar_t* q = text->Parse(p);
    if (q == nullptr) return nullptr;
    children_.push_back(std::move(text));
    p = q;
  }
  parsed_ = true;
  return p;
}

// ---- FormulaSupSub

FormulaSupSub::FormulaSupSub() : FormulaNode(FORMULA_SUPSUB) { children_.resize(3); }

void FormulaSupSub::Reset() {
  FormulaNode::Reset();
  children_.resize(3);
  limits_ = 0;
  raise_ = drop_ = 1.0 / 12;
}

const wchar_t* FormulaSupSub::Parse(const wchar_t* p) {
  Reset();
  DepthGuard depth;
  if (depth.TooDeep()) return nullptr;
  for (;;) {
    if (*p == 0) break;
    p = SkipWhite(p);
    const wchar_t c = *p;
    if (c == 0) break;
    if (c == L'_' || c == L'^') {
      std::unique_ptr<FormulaNode>& slot = children_[c == L'^' ? 1 : 2];
      if (slot) return nullptr;
      p = ReadArgument(p + 1, &slot);
      if (p == nullptr) return nullptr;
      continue;
    }
    if (children_[0] || children_[1] || children_[2]) break;
    p = ReadArgument(p, &children_[0]);
    if (p == nullptr) return nullptr;
    p = SkipWhite(p);
    if (const wchar_t* q = MatchCommand(p, WORD_LIMITS)) {
      p = q;
      limits_ = 1;
      raise_ = drop_ = 1.0;
    }
  }
  parsed_ = true;
  return p;
}

// ---- FormulaFrac

FormulaFrac::FormulaFrac() : FormulaNode(FORMULA_FRAC) { children_.resize(2); }

void FormulaFrac::Reset() {
  FormulaNode::Reset();
  children_.resize(2);
  childScale_ = 0.809;
}

const wchar_t* FormulaFrac::Parse(const wchar_t* p) {
  Reset();
  DepthGuard depth;
  if (depth.TooDeep()) return nullptr;
  p = SkipWhite(p);
  if (*p == 0) return nullptr;
  p = ReadArgument(p, &children_[0]);
  if (p == nullptr) return nullptr;
  p = SkipWhite(p);
  if (*p == 0) return nullptr;
  p = ReadArgument(p, &children_[1]);
  if (p == nullptr) return nullptr;
  parsed_ = true;
  return p;
}

// ---- FormulaSqrt

FormulaSqrt::FormulaSqrt() : FormulaNode(FORMULA_SQRT) { children_.resize(2); }

void FormulaSqrt::Reset() {
  FormulaNode::Reset();
  children_.resize(2);
}

const wchar_t* FormulaSqrt::Parse(const wchar_t* p) {
  Reset();
  DepthGuard depth;
  if (depth.TooDeep()) return nullptr;
  p = SkipWhite(p);
  if (*p == L'[') {
    p = ReadArgument(p + 1, &children_[1]);
    if (p == nullptr) return nullptr;
    p = SkipWhite(p);
    if (*p != L']') return nullptr;
    ++p;
  }
  p = ReadArgument(SkipWhite(p), &children_[0]);
  if (p == nullptr) return nullptr;
  parsed_ = true;
  return p;
}

// ---- FormulaLeftRight

void FormulaLeftRight::Reset() {
  FormulaNode::Reset();
  left_ = right_ = '.';
  leftItems_ = 0;
}

namespace {

// One token that is a single delimiter character.
const wchar_t* ReadDelimiter(const wchar_t* p, uint32_t* out) {
  FormulaText scratch;
  p = scratch.ParseToken(p);
  if (p == nullptr || scratch.Text().size() != 1) return nullptr;
  const char32_t c = scratch.Text()[0];
  switch (c) {
    case U'\\':
    case U'(':
    case U')':
    case U'.':
    case U'/':
    case U'<':
    case U'>':
    case U'[':
    case U']':
    case U'{':
    case U'|':
    case U'}':
      *out = static_cast<uint32_t>(c);
      return p;
    default:
      return nullptr;
  }
}

}  // namespace

const wchar_t* FormulaLeftRight::Parse(const wchar_t* p) {
  Reset();
  DepthGuard depth;
  if (depth.TooDeep()) return nullptr;
  p = MatchCommand(p, WORD_LEFT);
  if (p == nullptr) return nullptr;
  p = ReadDelimiter(p, &left_);
  if (p == nullptr) return nullptr;
  p = SkipWhite(p);
  children_.push_back(std::make_unique<FormulaLinear>());
  p = children_[0]->Parse(p);
  if (p == nullptr) return nullptr;
  p = MatchCommand(SkipWhite(p), WORD_RIGHT);
  if (p == nullptr) return nullptr;
  p = ReadDelimiter(p, &right_);
  if (p == nullptr) return nullptr;
  parsed_ = true;
  return p;
}

// ---- FormulaStyle

void FormulaStyle::Reset() {
  FormulaNode::Reset();
  style_ = 0;
  bold_ = 0;
  display_ = 0;
}

const wchar_t* FormulaStyle::Parse(const wchar_t* p) {
  Reset();
  DepthGuard depth;
  if (depth.TooDeep()) return nullptr;
  const Word w = Classify(p);
  if (w.kind != WORD_STYLE) return nullptr;
  static constexpr int32_t kStyles[6] = {1, 1, 2, 1, 0, 0};
  static constexpr uint8_t kBold[6] = {0, 0, 0, 1, 1, 0};
  style_ = kStyles[w.index];
  bold_ = kBold[w.index];
  display_ = w.index == 5 ? 1 : 0;
  children_.resize(1);
  p = ReadArgument(w.end, &children_[0]);
  if (p == nullptr) return nullptr;
  parsed_ = true;
  return p;
}

// ---- FormulaOver

void FormulaOver::Reset() {
  FormulaNode::Reset();
  kind_ = 0;
}

const wchar_t* FormulaOver::Parse(const wchar_t* p) {
  Reset();
  DepthGuard depth;
  if (depth.TooDeep()) return nullptr;
  const Word w = Classify(p);
  if (w.kind != WORD_ACCENT) return nullptr;
  kind_ = w.index;
  p = SkipWhite(w.end);
  if (*p != L'{') return nullptr;
  children_.resize(1);
  p = ReadArgument(p, &children_[0]);
  if (p == nullptr) return nullptr;
  parsed_ = true;
  return p;
}

// ---- FormulaArrow

FormulaArrow::FormulaArrow() : FormulaNode(FORMULA_ARROW) { children_.resize(2); }

void FormulaArrow::Reset() {
  FormulaNode::Reset();
  children_.resize(2);
  kind_ = 9;
}

const wchar_t* FormulaArrow::Parse(const wchar_t* p) {
  Reset();
  DepthGuard depth;
  if (depth.TooDeep()) return nullptr;
  const Word w = Classify(p);
  if (w.kind != WORD_ARROW) return nullptr;
  kind_ = w.index;
  p = SkipWhite(w.end);
  if (kind_ <= 6) {
    if (*p != L'[') return nullptr;
    p = ReadArgument(p + 1, &children_[1]);
    if (p == nullptr) return nullptr;
    p = SkipWhite(p);
    if (*p != L']') return nullptr;
    p = SkipWhite(p + 1);
    if (*p != L'{') return nullptr;
    p = ReadArgument(p, &children_[0]);
  } else {
    if (*p != L'{') return nullptr;
    p = ReadArgument(p, &children_[0]);
    if (p == nullptr) return nullptr;
    p = SkipWhite(p);
    if (*p != L'{') return nullptr;
    p = ReadArgument(p, &children_[1]);
  }
  if (p == nullptr) return nullptr;
  parsed_ = true;
  return p;
}

// ---- FormulaArray

void FormulaArray::Reset() {
  FormulaNode::Reset();
  columns_.clear();
  rows_.clear();
  columnSeparation_ = 0.5f;
  rowStretch_ = 1.0f;
}

const wchar_t* FormulaArray::Parse(const wchar_t* p) {
  Reset();
  DepthGuard depth;
  if (depth.TooDeep()) return nullptr;
  p = SkipWhite(p);
  if (*p != L'{') return nullptr;
  for (p = SkipWhite(p + 1); *p != L'}'; p = SkipWhite(p + 1)) {
    const int32_t align = *p == L'l' ? 0 : *p == L'c' ? 1 : *p == L'r' ? 2 : -1;
    if (align < 0) return nullptr;
    columns_.push_back(Column{align, 0.0, {}});
  }
  ++p;
  if (columns_.empty()) return nullptr;
  const size_t n = columns_.size();
  for (;;) {
    p = SkipWhite(p);
    if (*p == 0) break;
    for (size_t col = 0; col < n; ++col) {
      auto cell = std::make_unique<FormulaLinear>();
      FormulaLinear* raw = cell.get();
      children_.push_back(std::move(cell));
      columns_[col].cells.push_back(raw);
      p = raw->Parse(p);
      if (p == nullptr) return nullptr;
      if (*p == L'&') {
        p = SkipWhite(p + 1);
        if (col + 1 == n && *p != L'\\') return nullptr;
      } else if (*p != L'\\' || col + 1 != n) {
        return nullptr;
      }
    }
    if (const wchar_t* q = MatchCommand(p, WORD_END)) {
      q = SkipWhite(q);
      if (q[0] != L'{' || q[1] != L'a' || q[2] != L'r' || q[3] != L'r' || q[4] != L'a' ||
          q[5] != L'y' || q[6] != L'}') {
        return nullptr;
      }
      p = q + 7;
      break;
    }
    p += p[1] == L'\\' ? 2 : 1;
  }
  if (columns_[0].cells.empty()) return nullptr;
  rows_.assign(columns_[0].cells.size(), {0.0, 0.0});
  parsed_ = true;
  return p;
}

// ---- FormulaProcessor

FormulaProcessor::FormulaProcessor() : root_(std::make_unique<FormulaLinear>()) {}

FormulaProcessor::~FormulaProcessor() { root_.reset(); }

int32_t FormulaProcessor::Parse(const wchar_t* formula) {
  items_.clear();
  width_ = ascent_ = descent_ = 0;
  if (!root_) return 0;
  if (formula == nullptr) {
    root_->Reset();
    return 0;
  }
  size_t length = 0;
  while (length <= kMaxFormulaLength && formula[length] != 0) ++length;
  if (length > kMaxFormulaLength || root_->Parse(formula) == nullptr) {
    root_->Reset();
    return 0;
  }
  return 1;
}
