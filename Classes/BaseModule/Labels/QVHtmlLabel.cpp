#include <libxml/HTMLparser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "Classes/BaseModule/Labels/Header/QVLabels.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"

namespace {

// The comment page; the fragment goes where "%@" stands.
constexpr std::string_view kPage =
    "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"UTF-8\"><meta name=\"viewport\" "
    "content=\"width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no\"><style>@font-face { "
    "font-family: 'serverFont';font-style: normal;src: local('FZLTKHK--GBK1-0'), url('FZLTKHK.TTF');}.comment "
    "{font-size: 12px;line-height: 18px;} p {padding:4px 0px 0px 0px; margin:0px 0px 0px 0px;}</style></head><body "
    "style=\"color: #666666; font-family: serverFont !important;\"><div class=\"comment\"><p>%@</p></div></body></html>";
// The page's own font: the local face the @font-face names (the url() is
// never fetched).
constexpr const char* kPageFont = "FZLTKHK--GBK1-0";
constexpr int kMaxDepth = 64;
constexpr double kBodySize = 16;  // a browser's default before the page's classes

struct Style {
  double size = kBodySize;
  double lineHeight = 0;
  double r = 0, g = 0, b = 0;
  bool bold = false, italic = false;
};

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  std::string out(s.substr(a, b - a));
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// #rgb, #rrggbb, rgb(r, g, b) and a few names; anything else is ignored.
bool ParseColor(std::string_view text, Style* st) {
  const std::string v = Trim(text);
  auto set = [&](int r, int g, int b) {
    st->r = std::clamp(r, 0, 255) / 255.0;
    st->g = std::clamp(g, 0, 255) / 255.0;
    st->b = std::clamp(b, 0, 255) / 255.0;
    return true;
  };
  if (v.size() == 4 && v[0] == '#') {
    int d[3];
    for (int i = 0; i < 3; ++i)
      if ((d[i] = Hex(v[i + 1])) < 0) return false;
    return set(d[0] * 17, d[1] * 17, d[2] * 17);
  }
  if (v.size() == 7 && v[0] == '#') {
    int d[6];
    for (int i = 0; i < 6; ++i)
      if ((d[i] = Hex(v[i + 1])) < 0) return false;
    return set(d[0] * 16 + d[1], d[2] * 16 + d[3], d[4] * 16 + d[5]);
  }
  int r, g, b;
  if (std::sscanf(v.c_str(), "rgb(%d ,%d ,%d )", &r, &g, &b) == 3 || std::sscanf(v.c_str(), "rgb(%d,%d,%d)", &r, &g, &b) == 3)
    return set(r, g, b);
  static const struct {
    const char* name;
    int r, g, b;
  } kNames[] = {{"black", 0, 0, 0},     {"white", 255, 255, 255}, {"red", 255, 0, 0},    {"green", 0, 128, 0},
                {"blue", 0, 0, 255},    {"gray", 128, 128, 128},  {"grey", 128, 128, 128}, {"orange", 255, 165, 0},
                {"yellow", 255, 255, 0}, {"purple", 128, 0, 128}};
  for (const auto& n : kNames)
    if (v == n.name) return set(n.r, n.g, n.b);
  return false;
}

// "12px", "12pt", "12"; sizes outside 1..200 are ignored.
bool ParseLength(std::string_view text, double* out) {
  const std::string v = Trim(text);
  char* end = nullptr;
  const double d = std::strtod(v.c_str(), &end);
  if (end == v.c_str() || !(d >= 1 && d <= 200)) return false;
  *out = d;
  return true;
}

// The declarations of a style attribute that the label shows.
void ApplyDeclarations(std::string_view css, Style* st) {
  size_t pos = 0;
  while (pos < css.size()) {
    size_t semi = css.find(';', pos);
    if (semi == std::string_view::npos) semi = css.size();
    const std::string_view decl = css.substr(pos, semi - pos);
    pos = semi + 1;
    const size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = Trim(decl.substr(0, colon));
    std::string value = Trim(decl.substr(colon + 1));
    if (auto bang = value.find("!important"); bang != std::string::npos) value = Trim(value.substr(0, bang));
    if (name == "color") {
      ParseColor(value, st);
    } else if (name == "font-size") {
      ParseLength(value, &st->size);
    } else if (name == "line-height") {
      ParseLength(value, &st->lineHeight);
    } else if (name == "font-weight") {
      st->bold = value == "bold" || value == "bolder" || std::atoi(value.c_str()) >= 600;
    } else if (name == "font-style") {
      st->italic = value == "italic" || value == "oblique";
    }
  }
}

std::string Attr(xmlNode* node, const char* name) {
  xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!v) return {};
  std::string s(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return s;
}

bool HasClass(xmlNode* node, std::string_view cls) {
  const std::string v = Attr(node, "class");
  size_t pos = 0;
  while (pos < v.size()) {
    while (pos < v.size() && std::isspace(static_cast<unsigned char>(v[pos]))) ++pos;
    size_t end = pos;
    while (end < v.size() && !std::isspace(static_cast<unsigned char>(v[end]))) ++end;
    if (std::string_view(v).substr(pos, end - pos) == cls) return true;
    pos = end;
  }
  return false;
}

class Builder {
 public:
  Builder() : out_(NSMutableAttributedString::new_()->initWithString(NSString::string())) {}

  void walk(xmlNode* node, Style st, int depth) {
    if (depth > kMaxDepth) return;
    for (xmlNode* n = node; n; n = n->next) {
      if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
        text(reinterpret_cast<const char*>(n->content), st);
        continue;
      }
      if (n->type != XML_ELEMENT_NODE) continue;
      const std::string tag = Trim(reinterpret_cast<const char*>(n->name));
      // Nothing of these is shown, and nothing they point at is fetched.
      static const char* const kDropped[] = {"script", "style", "head",  "title",  "img",      "iframe", "object",
                                             "embed",  "svg",   "math",  "video",  "audio",    "noscript",
                                             "template", "link", "meta", "canvas", "textarea", "select"};
      if (std::any_of(std::begin(kDropped), std::end(kDropped), [&](const char* d) { return tag == d; })) continue;
      Style inner = st;
      if (HasClass(n, "comment")) {
        inner.size = 12;
        inner.lineHeight = 18;
      }
      if (tag == "b" || tag == "strong") inner.bold = true;
      if (tag == "i" || tag == "em") inner.italic = true;
      if (tag == "font") {
        ParseColor(Attr(n, "color"), &inner);
        static const double kFontSizes[] = {10, 13, 16, 18, 24, 32, 48};
        const int size = std::atoi(Attr(n, "size").c_str());
        if (size >= 1 && size <= 7) inner.size = kFontSizes[size - 1];
      }
      ApplyDeclarations(Attr(n, "style"), &inner);
      if (tag == "br") {
        append("\n", inner);
        continue;
      }
      const bool block = tag == "p" || tag == "div" || tag == "li" || tag == "h1" || tag == "h2" || tag == "h3" ||
                         tag == "blockquote" || tag == "ul" || tag == "ol";
      if (block) breakParagraph();
      walk(n->children, inner, depth + 1);
      if (block) breakParagraph();
    }
  }

  Ref<NSAttributedString> result() {
    // No empty line at the end.
    while (!text_.empty() && text_.back() == '\n') {
      text_.pop_back();
      out_->deleteCharactersInRange(NSMakeRange(out_->length() - 1, 1));
    }
    return out_;
  }

 private:
  void breakParagraph() {
    if (!text_.empty() && text_.back() != '\n') pendingBreak_ = true;
  }

  // Runs of white space read as one space, none at a line's start.
  void text(const char* utf8, const Style& st) {
    if (!utf8) return;
    std::string run;
    for (const char* p = utf8; *p; ++p) {
      const bool space = *p == ' ' || *p == '\n' || *p == '\t' || *p == '\r' || *p == '\f';
      if (space) {
        const char last = !run.empty() ? run.back() : text_.empty() ? '\n' : text_.back();
        if (last != ' ' && last != '\n' && !pendingBreak_) run.push_back(' ');
      } else {
        if (pendingBreak_ && run.empty()) flushBreak(st);
        run.push_back(*p);
      }
    }
    append(run, st);
  }

  void flushBreak(const Style& st) {
    pendingBreak_ = false;
    if (!text_.empty() && text_.back() == ' ') {
      text_.pop_back();
      out_->deleteCharactersInRange(NSMakeRange(out_->length() - 1, 1));
    }
    if (!text_.empty()) append("\n", st);
  }

  void append(const std::string& s, const Style& st) {
    if (s.empty()) return;
    if (pendingBreak_ && s != "\n") flushBreak(st);
    auto piece = NSString::fromUTF8(s);
    if (!piece) return;
    Ref<UIFont> font;
    if (st.bold)
      font = UIFont::boldSystemFontOfSize(st.size);
    else if (st.italic)
      font = UIFont::italicSystemFontOfSize(st.size);
    else if (!(font = UIFont::fontWithName_size(NSString::fromUTF8(kPageFont), st.size)))
      font = QVResourceObjects::createFontNamedFzlthWithSize(st.size);
    if (!font) font = UIFont::systemFontOfSize(st.size);
    auto para = NSMutableParagraphStyle::new_();
    para->setParagraphSpacingBefore(4);  // the page's paragraph padding
    if (st.lineHeight > 0) {
      para->setMinimumLineHeight(st.lineHeight);
      para->setMaximumLineHeight(st.lineHeight);
    }
    auto attrs = NSDictionary::of({{NSFontAttributeName, font},
                                   {NSForegroundColorAttributeName, UIColor::colorWithRed_green_blue_alpha(st.r, st.g, st.b, 1)},
                                   {NSParagraphStyleAttributeName, para}});
    out_->appendAttributedString(NSAttributedString::new_()->initWithString_attributes(piece, attrs));
    text_ += s;
  }

  Ref<NSMutableAttributedString> out_;
  std::string text_;
  bool pendingBreak_ = false;
};

struct Errors {
  int count = 0;
  std::string first;
};

void CollectError(void* data, xmlErrorPtr error) {
  auto* errors = static_cast<Errors*>(data);
  if (!error || error->level < XML_ERR_ERROR) return;
  if (errors->count++ == 0 && error->message) errors->first = Trim(error->message);
}

}  // namespace

Ref<NSAttributedString> QVHtmlLabel::attributedStringForFragment(const Ref<NSString>& fragment) {
  auto empty = NSAttributedString::new_()->initWithString(NSString::string());
  if (!fragment) return empty;
  const std::string body(fragment->stringByReplacingOccurrencesOfString_withString("<br />"_ns, "</p><p>"_ns)->UTF8String());
  if (body.size() > kMaxFragmentBytes) {
    NSLog("Unable to parse label text: %@", NSString::stringWithFormat("fragment of %lu bytes is too long",
                                                                       static_cast<unsigned long>(body.size())));
    return empty;
  }
  // Spliced, not formatted: the fragment is outside text.
  std::string page(kPage);
  page.replace(page.find("%@"), 2, body);

  Errors errors;
  xmlSetStructuredErrorFunc(&errors, CollectError);
  htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8",
                                  HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOWARNING | HTML_PARSE_NOBLANKS);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (errors.count > 0) {
    auto message = NSString::fromUTF8(errors.first);
    NSLog("Unable to parse label text: %@", message ? message : "(unreadable message)"_ns);
  }
  if (!doc) return empty;

  Builder builder;
  Style page_style;
  ParseColor("#666666", &page_style);
  xmlNode* root = xmlDocGetRootElement(doc);
  for (xmlNode* n = root ? root->children : nullptr; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), "body") == 0) {
      Style body_style = page_style;
      ApplyDeclarations(Attr(n, "style"), &body_style);
      builder.walk(n->children, body_style, 0);
    }
  xmlFreeDoc(doc);
  return builder.result();
}

void QVHtmlLabel::setHtml(const Ref<NSString>& html) {
  html_ = html;
  setAttributedText(attributedStringForFragment(html));
}
