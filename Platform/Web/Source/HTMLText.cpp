#include "Platform/Web/Header/NSAttributedStringHTML.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/Web/Source/Dom.h"

namespace {

using web::Node;

// Error of text that cannot be read (as the system reports a file it cannot
// read as text).
constexpr NSInteger kUnreadable = 259;

struct Look {
  double size = 12;
  bool bold = false, italic = false;
  double r = 0, g = 0, b = 0, a = 1;
  std::string link;
};

struct Rule {
  std::string selector;  // "p", ".comment", "#x"
  std::string declarations;
};

std::string Trim(std::string s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ValidUtf8(const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) return false;
    for (size_t k = 1; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// Rules of one simple selector each; @-rules and anything else are skipped.
void ReadSheet(const std::string& css, std::vector<Rule>* rules) {
  size_t at = 0;
  while (at < css.size()) {
    const size_t open = css.find('{', at);
    if (open == std::string::npos) return;
    size_t close = css.find('}', open);
    if (close == std::string::npos) close = css.size();
    const std::string selectors = Trim(css.substr(at, open - at));
    const std::string body = css.substr(open + 1, close - open - 1);
    at = close + 1;
    if (selectors.empty() || selectors[0] == '@') continue;
    size_t s = 0;
    while (s <= selectors.size()) {
      size_t comma = selectors.find(',', s);
      if (comma == std::string::npos) comma = selectors.size();
      const std::string one = Lower(Trim(selectors.substr(s, comma - s)));
      if (!one.empty() && one.find_first_of(" >+~:[") == std::string::npos) rules->push_back({one, body});
      s = comma + 1;
    }
  }
}

bool ParseColor(std::string v, Look* look) {
  v = Lower(Trim(v));
  auto hex = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10; };
  if (!v.empty() && v[0] == '#') {
    const std::string h = v.substr(1);
    for (char c : h)
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    if (h.size() == 3) {
      look->r = hex(h[0]) * 17 / 255.0;
      look->g = hex(h[1]) * 17 / 255.0;
      look->b = hex(h[2]) * 17 / 255.0;
    } else if (h.size() == 6) {
      look->r = (hex(h[0]) * 16 + hex(h[1])) / 255.0;
      look->g = (hex(h[2]) * 16 + hex(h[3])) / 255.0;
      look->b = (hex(h[4]) * 16 + hex(h[5])) / 255.0;
    } else {
      return false;
    }
    look->a = 1;
    return true;
  }
  if (v.rfind("rgb", 0) == 0) {
    const size_t open = v.find('(');
    if (open == std::string::npos) return false;
    double c[4] = {0, 0, 0, 1};
    const char* p = v.c_str() + open + 1;
    for (int i = 0; i < 4 && *p; ++i) {
      char* end = nullptr;
      c[i] = std::strtod(p, &end);
      if (end == p) break;
      p = end;
      while (*p == ',' || *p == ' ') ++p;
    }
    look->r = std::clamp(c[0] / 255.0, 0.0, 1.0);
    look->g = std::clamp(c[1] / 255.0, 0.0, 1.0);
    look->b = std::clamp(c[2] / 255.0, 0.0, 1.0);
    look->a = std::clamp(c[3], 0.0, 1.0);
    return true;
  }
  struct Named {
    const char* name;
    double r, g, b;
  };
  static const Named kNames[] = {{"black", 0, 0, 0},       {"white", 1, 1, 1},   {"red", 1, 0, 0},
                                 {"green", 0, 128 / 255.0, 0}, {"blue", 0, 0, 1}, {"gray", 128 / 255.0, 128 / 255.0, 128 / 255.0},
                                 {"grey", 128 / 255.0, 128 / 255.0, 128 / 255.0}};
  for (const Named& n : kNames)
    if (v == n.name) {
      look->r = n.r;
      look->g = n.g;
      look->b = n.b;
      look->a = 1;
      return true;
    }
  return false;
}

void Apply(const std::string& declarations, Look* look) {
  size_t at = 0;
  while (at < declarations.size()) {
    size_t semi = declarations.find(';', at);
    if (semi == std::string::npos) semi = declarations.size();
    const std::string d = declarations.substr(at, semi - at);
    at = semi + 1;
    const size_t colon = d.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = Lower(Trim(d.substr(0, colon)));
    std::string value = Lower(Trim(d.substr(colon + 1)));
    if (const size_t bang = value.find("!important"); bang != std::string::npos) value = Trim(value.substr(0, bang));
    if (name == "color") {
      ParseColor(value, look);
    } else if (name == "font-size") {
      char* end = nullptr;
      const double n = std::strtod(value.c_str(), &end);
      const std::string unit = end ? Trim(end) : "";
      // Pixels are points here; em and % scale the inherited size.
      if (n > 0 && std::isfinite(n)) {
        if (unit == "em") look->size = std::min(look->size * n, 400.0);
        else if (unit == "%") look->size = std::min(look->size * n / 100, 400.0);
        else if (unit == "px" || unit == "pt" || unit.empty()) look->size = std::min(n, 400.0);
      }
    } else if (name == "font-weight") {
      look->bold = value == "bold" || value == "bolder" || std::atoi(value.c_str()) >= 600;
    } else if (name == "font-style") {
      look->italic = value == "italic" || value == "oblique";
    }
  }
}

bool IsBlock(const std::string& tag) {
  static const char* const kBlocks[] = {"p",  "div", "h1", "h2", "h3", "h4",         "h5",     "h6",     "li", "ul",
                                        "ol", "tr",  "table", "blockquote", "section", "article", "header", "footer", "pre"};
  for (const char* b : kBlocks)
    if (tag == b) return true;
  return false;
}

class Builder {
 public:
  explicit Builder(std::vector<Rule> rules) : rules_(std::move(rules)), out_(NSMutableAttributedString::alloc()->init()) {}

  void walk(const Node* n, Look look, bool pre) {
    if (n->kind() == Node::kText) {
      text(n->data(), look, pre);
      return;
    }
    if (n->kind() != Node::kElement) return;
    const std::string& tag = n->name();
    if (tag == "script" || tag == "style" || tag == "head" || tag == "title") return;
    if (tag == "br") {
      put("\n", look);
      return;
    }
    style(n, &look);
    const bool block = IsBlock(tag);
    if (block) endLine(look);
    for (auto& c : n->children()) walk(c.get(), look, pre || tag == "pre");
    if (block) endLine(look);
  }

  Ref<NSAttributedString> result() { return out_; }

 private:
  void style(const Node* n, Look* look) const {
    const std::string& tag = n->name();
    if (tag == "b" || tag == "strong" || tag == "th") look->bold = true;
    if (tag == "i" || tag == "em" || tag == "cite") look->italic = true;
    static const double kHeadings[] = {2.0, 1.5, 1.17, 1.0, 0.83, 0.67};
    if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') {
      look->bold = true;
      look->size *= kHeadings[tag[1] - '1'];
    }
    if (tag == "a")
      if (const std::string* href = n->attribute("href")) look->link = *href;
    for (const Rule& r : rules_) {
      const bool hit = r.selector[0] == '.' ? n->hasClass(r.selector.substr(1))
                       : r.selector[0] == '#'
                           ? (n->attribute("id") && Lower(*n->attribute("id")) == r.selector.substr(1))
                           : r.selector == tag || r.selector == "*";
      if (hit) Apply(r.declarations, look);
    }
    if (const std::string* inline_ = n->attribute("style")) Apply(*inline_, look);
  }

  void text(const std::string& data, const Look& look, bool pre) {
    if (pre) {
      put(data, look);
      return;
    }
    std::string s;
    for (char c : data) {
      const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
      if (!space) {
        s += c;
        continue;
      }
      // Runs of white space are one space, none at a line's start.
      const bool afterSpace = s.empty() ? (plain_.empty() || plain_.back() == ' ' || plain_.back() == '\n')
                                        : s.back() == ' ';
      if (!afterSpace) s += ' ';
    }
    put(s, look);
  }

  void endLine(const Look& look) {
    if (!plain_.empty() && plain_.back() != '\n') {
      // A space before the break is dropped, as a browser drops it.
      if (plain_.back() == ' ') {
        const NSUInteger len = out_->length();
        out_->deleteCharactersInRange(NSMakeRange(len - 1, 1));
        plain_.pop_back();
      }
      put("\n", look);
    }
  }

  void put(const std::string& s, const Look& look) {
    if (s.empty()) return;
    Ref<UIFont> font = look.bold ? UIFont::boldSystemFontOfSize(look.size)
                       : look.italic ? UIFont::italicSystemFontOfSize(look.size)
                                     : UIFont::systemFontOfSize(look.size);
    std::vector<NSDictionary::Entry> attrs{
        {NSFontAttributeName, font},
        {NSForegroundColorAttributeName, UIColor::colorWithRed_green_blue_alpha(look.r, look.g, look.b, look.a)}};
    if (!look.link.empty())
      if (auto url = NSURL::URLWithString(NSString::stringWithUTF8String(look.link.c_str())))
        attrs.emplace_back(NSLinkAttributeName, url);
    auto piece = NSAttributedString::alloc()->initWithString_attributes(
        NSString::stringWithUTF8String(s.c_str()), NSDictionary::dictionaryWithEntries(attrs, false));
    out_->appendAttributedString(piece);
    plain_ += s;
  }

  std::vector<Rule> rules_;
  Ref<NSMutableAttributedString> out_;
  std::string plain_;
};

}  // namespace

namespace NSAttributedString_HTML {

Ref<NSAttributedString> attributedStringWithHTMLData(const Ref<NSData>& data, Ref<NSError>* error) {
  auto fail = [error](const char* why) -> Ref<NSAttributedString> {
    if (error)
      *error = NSError::errorWithDomain_code_description("NSCocoaErrorDomain"_ns, kUnreadable,
                                                         NSString::stringWithUTF8String(why));
    return nullptr;
  };
  if (!data) return fail("no data");
  const auto* bytes = static_cast<const unsigned char*>(data->bytes());
  const size_t n = data->length();
  if (n > web::kMaxHtmlBytes) return fail("the document is too large");
  if (n && !ValidUtf8(bytes, n)) return fail("the document is not UTF-8");
  web::Document doc;
  if (!doc.parse(std::string_view(reinterpret_cast<const char*>(bytes), n))) return fail("the document cannot be read");
  std::vector<Rule> rules;
  std::vector<Node*> sheets;
  doc.elementsByTag(doc.root().get(), "style", &sheets);
  for (Node* s : sheets) ReadSheet(s->textContent(), &rules);
  Builder b(std::move(rules));
  if (Node* body = doc.body()) b.walk(body, Look{}, false);
  if (error) *error = nullptr;
  return b.result();
}

}  // namespace NSAttributedString_HTML
