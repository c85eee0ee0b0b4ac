#include "Engine/Epub/Html/Header/QVEHTMLMathML.h"

#include <cstring>
#include <string_view>

struct QVEHTMLMathML::Node {
  std::string name;  // local name
  std::string text;
  std::string open = "(", close = ")", separators = ",";
  bool accent = false;
  bool fixedSize = false;  // an mo with stretchy="false"
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;
};

namespace {

using Node = QVEHTMLMathML::Node;

std::string_view LocalName(const char* name) {
  std::string_view n(name ? name : "");
  const size_t colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

bool IsToken(std::string_view n) {
  return n == "mi" || n == "mn" || n == "mo" || n == "mtext" || n == "ms";
}

bool IsSkipped(std::string_view n) {
  return n == "annotation" || n == "annotation-xml" || n == "none" || n == "mprescripts";
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// A token's characters for the formula parser: its own syntax characters
// escaped, blanks kept as ties.
std::string Escape(const std::string& text, bool keepSpaces) {
  std::string out;
  for (char c : text) {
    if (std::strchr("{}_^&%#$", c)) {
      out += '\\';
      out += c;
    } else if (c == '\\') {
      out += "\xE2\x88\x96";  // set minus looks the same and is no command
    } else if (c == '~' || ((c == ' ' || c == '\t' || c == '\n' || c == '\r') && keepSpaces)) {
      out += '~';
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      continue;
    } else {
      out += c;
    }
  }
  return out;
}

// Big operators written as characters, and the command that lays them out
// with their limits.
const char* BigOperator(const std::string& t) {
  static const struct {
    const char* utf8;
    const char* command;
  } ops[] = {{"\xE2\x88\x91", "\\sum"},     {"\xE2\x88\x8F", "\\prod"},   {"\xE2\x88\x90", "\\coprod"},
             {"\xE2\x88\xAB", "\\int"},     {"\xE2\x88\xAE", "\\oint"},   {"\xE2\x8B\x82", "\\bigcap"},
             {"\xE2\x8B\x83", "\\bigcup"},  {"\xE2\x8B\x81", "\\bigvee"}, {"\xE2\x8B\x80", "\\bigwedge"},
             {"\xE2\xA8\x81", "\\bigoplus"}, {"\xE2\xA8\x82", "\\bigotimes"}};
  for (const auto& o : ops)
    if (t == o.utf8) return o.command;
  return nullptr;
}

// Accents over a base, by the over script's character.
const char* OverAccent(const std::string& t) {
  if (t == "\xC2\xAF" || t == "\xE2\x80\xBE" || t == "_" || t == "\xE2\x80\x95") return "\\overline";
  if (t == "\xE2\x86\x92" || t == "\xE2\x83\x97") return "\\overrightarrow";
  if (t == "\xE2\x86\x90") return "\\overleftarrow";
  if (t == "^" || t == "\xCB\x86" || t == "\xEF\xBC\xBE") return "\\widehat";
  if (t == "\xE2\x8C\x92" || t == "\xE2\x8F\x9C") return "\\wideparen";
  return nullptr;
}

// A fence character for \left and \right: the parser takes the character
// after the command; an empty fence is ".".
std::string Fence(const std::string& f) {
  const std::string t = Trim(f);
  if (t.empty()) return ".";
  if (t == "{" || t == "}") return "\\" + t;
  // Angle brackets are drawn by the shapes of < and >.
  if (t == "\xE2\x9F\xA8" || t == "\xE2\x8C\xA9") return "<";
  if (t == "\xE2\x9F\xA9" || t == "\xE2\x8C\xAA") return ">";
  return t;
}

// An mo that opens or closes a row as a fence, stretched to the row: the
// characters the formula engine draws as stretched shapes.
bool IsFence(const Node* n, bool opening) {
  if (!n || n->name != "mo" || n->fixedSize) return false;
  const std::string t = Trim(n->text);
  if (t == "|") return true;
  if (opening) return t == "(" || t == "[" || t == "{" || t == "\xE2\x9F\xA8" || t == "\xE2\x8C\xA9";
  return t == ")" || t == "]" || t == "}" || t == "\xE2\x9F\xA9" || t == "\xE2\x8C\xAA";
}

// Rows taller than a line: a table, a fraction, limits. Fences around
// anything lower keep their glyphs.
bool HoldsTall(const Node* n, bool tableOnly) {
  if (n->name == "mtable") return true;
  if (!tableOnly && (n->name == "mfrac" || n->name == "munder" || n->name == "mover" ||
                     n->name == "munderover"))
    return true;
  for (const auto& c : n->children)
    if (HoldsTall(c.get(), tableOnly)) return true;
  return false;
}

class Writer {
 public:
  bool ok = true;

  std::string Group(const Node* n) { return "{" + Write(n) + "}"; }

  std::string Children(const Node* n, size_t from = 0) {
    std::string out;
    for (size_t i = from; i < n->children.size(); ++i) out += Write(n->children[i].get());
    return out;
  }

  const Node* Child(const Node* n, size_t i) {
    if (i < n->children.size()) return n->children[i].get();
    ok = false;
    return nullptr;
  }

  std::string Arg(const Node* n, size_t i) {
    const Node* c = Child(n, i);
    return c ? Group(c) : "{}";
  }

  std::string Write(const Node* n) {
    if (!ok || !n) return {};
    const std::string& name = n->name;
    if (IsSkipped(name)) return {};
    if (IsToken(name)) {
      const std::string t = Trim(n->text);
      if (const char* big = BigOperator(t)) return std::string(big) + " ";
      if (name == "mtext" || name == "ms") return t.empty() ? "" : "\\text{" + Escape(n->text, true) + "}";
      // A multi-letter identifier is a name (sin, log): upright.
      if (name == "mi" && t.size() > 1 && (t[0] & 0x80) == 0) return "\\mathrm{" + Escape(t, false) + "}";
      return Escape(t, false);
    }
    if (name == "mspace") return "~";
    if (name == "mphantom") return {};
    if (name == "semantics" || name == "maction") {
      return n->children.empty() ? "" : Write(n->children[0].get());
    }
    if (name == "mfrac") return "\\frac" + Arg(n, 0) + Arg(n, 1);
    if (name == "msqrt") return "\\sqrt{" + Children(n) + "}";
    if (name == "mroot") {
      const Node* degree = Child(n, 1);
      return "\\sqrt[" + (degree ? Write(degree) : "") + "]" + Arg(n, 0);
    }
    if (name == "msup") return Arg(n, 0) + "^" + Arg(n, 1);
    if (name == "msub") return Arg(n, 0) + "_" + Arg(n, 1);
    if (name == "msubsup") return Arg(n, 0) + "_" + Arg(n, 1) + "^" + Arg(n, 2);
    if (name == "munder" || name == "mover" || name == "munderover") {
      const Node* base = Child(n, 0);
      if (!base) return {};
      const bool big = IsToken(base->name) && BigOperator(Trim(base->text));
      if (name == "mover") {
        const Node* over = Child(n, 1);
        if (over && IsToken(over->name)) {
          if (const char* accent = OverAccent(Trim(over->text))) return std::string(accent) + Group(base);
        }
      }
      std::string out = Group(base);
      if (big) out = Write(base) + "\\limits";
      if (name == "munder") return out + "_" + Arg(n, 1);
      if (name == "mover") return out + "^" + Arg(n, 1);
      return out + "_" + Arg(n, 1) + "^" + Arg(n, 2);
    }
    if (name == "mfenced") {
      std::string out = "\\left" + Fence(n->open) + " ";
      const std::string seps = Trim(n->separators);
      for (size_t i = 0; i < n->children.size(); ++i) {
        if (i > 0 && !seps.empty()) out += Escape(std::string(1, seps[std::min(i - 1, seps.size() - 1)]), false);
        out += Group(n->children[i].get());
      }
      return out + " \\right" + Fence(n->close);
    }
    if (name == "mtable") {
      size_t columns = 0;
      std::string rows;
      for (const auto& row : n->children) {
        if (row->name != "mtr" && row->name != "mlabeledtr") continue;
        size_t cells = 0;
        std::string line;
        for (size_t i = row->name == "mlabeledtr" ? 1 : 0; i < row->children.size(); ++i) {
          if (cells > 0) line += " & ";
          line += Write(row->children[i].get());
          ++cells;
        }
        if (cells == 0) continue;
        if (columns != 0 && cells != columns) {
          // The table parser wants every row as wide as the first.
          ok = false;
          return {};
        }
        columns = cells;
        if (!rows.empty()) rows += " \\\\ ";
        rows += line;
      }
      if (columns == 0) return {};
      return "\\begin{array}{" + std::string(columns, 'c') + "}" + rows + " \\end{array}";
    }
    // A row between fences: the fences stretch to what they hold, as
    // \left and \right do; a lone opening fence before a table (cases)
    // stretches too.
    if ((name == "mrow" || name == "math") && n->children.size() >= 2 &&
        IsFence(n->children.front().get(), true)) {
      const bool closed = IsFence(n->children.back().get(), false);
      if (closed ? HoldsTall(n, false) : HoldsTall(n, true)) {
        const size_t end = closed ? n->children.size() - 1 : n->children.size();
        std::string body;
        for (size_t i = 1; i < end; ++i) body += Write(n->children[i].get());
        return "\\left" + Fence(n->children.front()->text) + " " + body + " \\right" +
               (closed ? Fence(n->children.back()->text) : std::string(".")) + " ";
      }
    }
    // math, mrow, mstyle, mpadded, menclose, merror, mtd and anything else:
    // its children in a row.
    return Children(n);
  }
};

void CollectText(const Node* n, std::string* out) {
  if (IsSkipped(n->name)) return;
  if (IsToken(n->name)) {
    const std::string t = Trim(n->text);
    if (t.empty()) return;
    if (!out->empty()) *out += ' ';
    *out += t;
    return;
  }
  for (const auto& c : n->children) CollectText(c.get(), out);
}

}  // namespace

QVEHTMLMathML::QVEHTMLMathML() : root_(std::make_unique<Node>()) {
  root_->name = "math";
  open_ = root_.get();
}

QVEHTMLMathML::~QVEHTMLMathML() = default;

void QVEHTMLMathML::Start(const char* name, const char* const* attributes) {
  if (skipped_ > 0 || depth_ >= kMaxDepth || nodes_ >= kMaxNodes) {
    ++skipped_;
    overflow_ = true;
    return;
  }
  auto node = std::make_unique<Node>();
  node->name = std::string(LocalName(name));
  for (size_t i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2) {
    const std::string_view key = LocalName(attributes[i]);
    if (key == "open") node->open = attributes[i + 1];
    if (key == "close") node->close = attributes[i + 1];
    if (key == "separators") node->separators = attributes[i + 1];
    if (key == "stretchy") node->fixedSize = std::string_view(attributes[i + 1]) == "false";
  }
  node->parent = open_;
  Node* raw = node.get();
  open_->children.push_back(std::move(node));
  open_ = raw;
  ++nodes_;
  ++depth_;
}

bool QVEHTMLMathML::End() {
  if (skipped_ > 0) {
    --skipped_;
    return true;
  }
  if (depth_ == 0) return false;
  open_ = open_->parent;
  --depth_;
  return true;
}

void QVEHTMLMathML::Characters(const char* bytes, size_t length) {
  if (skipped_ > 0 || !bytes) return;
  if (textBytes_ + length > kMaxTextBytes) {
    overflow_ = true;
    return;
  }
  // Only tokens hold text; blanks between elements are layout.
  if (!IsToken(open_->name)) return;
  open_->text.append(bytes, length);
  textBytes_ += length;
}

std::string QVEHTMLMathML::ToTex() const {
  if (overflow_) return {};
  Writer w;
  const std::string tex = w.Write(root_.get());
  if (!w.ok || tex.empty()) return {};
  return displayBlock_ ? "\\displaystyle{" + tex + "}" : tex;
}

std::string QVEHTMLMathML::ToText() const {
  std::string out;
  CollectText(root_.get(), &out);
  return out;
}
