#include "Engine/Epub/Book/Header/QVEFixedLayout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace QVEFixedLayout {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[i]) != Lower(prefix[i])) return false;
  return true;
}

size_t FindNoCase(std::string_view s, std::string_view what, size_t from = 0) {
  for (size_t i = from; i + what.size() <= s.size(); ++i)
    if (StartsWithNoCase(s.substr(i), what)) return i;
  return std::string_view::npos;
}

// The value of attribute name inside one tag's text (after its name), or
// an empty view; found says whether the attribute is there at all.
std::string_view Attribute(std::string_view tag, std::string_view name, bool* found = nullptr) {
  if (found) *found = false;
  size_t i = 0;
  while (i < tag.size()) {
    while (i < tag.size() && (IsSpace(tag[i]) || tag[i] == '/')) ++i;
    const size_t start = i;
    while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != '=' && tag[i] != '/') ++i;
    const std::string_view key = tag.substr(start, i - start);
    if (key.empty()) {
      ++i;
      continue;
    }
    while (i < tag.size() && IsSpace(tag[i])) ++i;
    std::string_view value;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      while (i < tag.size() && IsSpace(tag[i])) ++i;
      if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        const char q = tag[i++];
        const size_t end = tag.find(q, i);
        value = tag.substr(i, (end == std::string_view::npos ? tag.size() : end) - i);
        i = end == std::string_view::npos ? tag.size() : end + 1;
      } else {
        const size_t vs = i;
        while (i < tag.size() && !IsSpace(tag[i])) ++i;
        value = tag.substr(vs, i - vs);
      }
    }
    if (key.size() == name.size() && StartsWithNoCase(key, name)) {
      if (found) *found = true;
      return value;
    }
  }
  return {};
}

// A positive length in CSS pixels: a plain number or one in px (pt, in,
// cm and mm are converted); percentages and other units give false.
bool ParseLength(std::string_view v, double* out) {
  while (!v.empty() && IsSpace(v.front())) v.remove_prefix(1);
  while (!v.empty() && IsSpace(v.back())) v.remove_suffix(1);
  if (v.empty() || v.size() > 40) return false;
  const std::string text(v);
  char* end = nullptr;
  const double n = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return false;
  const std::string_view unit(end);
  double k = 0;
  if (unit.empty() || unit == "px") k = 1;
  else if (unit == "pt") k = 96.0 / 72;
  else if (unit == "in") k = 96;
  else if (unit == "cm") k = 96 / 2.54;
  else if (unit == "mm") k = 96 / 25.4;
  else return false;
  const double px = n * k;
  if (!(px >= 1 && px <= kMaxViewportSide)) return false;
  *out = px;
  return true;
}

// The text of the next tag named name (its attributes), from pos on.
bool NextTag(std::string_view doc, std::string_view name, size_t* pos, std::string_view* tag) {
  while (*pos < doc.size()) {
    const size_t lt = doc.find('<', *pos);
    if (lt == std::string_view::npos) return false;
    std::string_view rest = doc.substr(lt + 1);
    if (StartsWithNoCase(rest, name) &&
        (rest.size() == name.size() || IsSpace(rest[name.size()]) || rest[name.size()] == '/' ||
         rest[name.size()] == '>')) {
      const size_t gt = rest.find('>');
      *tag = rest.substr(name.size(), (gt == std::string_view::npos ? rest.size() : gt) - name.size());
      *pos = lt + 1 + (gt == std::string_view::npos ? rest.size() : gt);
      return true;
    }
    *pos = lt + 1;
  }
  return false;
}

}  // namespace

bool ReadViewport(std::string_view document, double* width, double* height) {
  if (!width || !height) return false;
  std::string_view head = document.substr(0, std::min(document.size(), kMaxViewportScan));
  const size_t body = FindNoCase(head, "<body");
  if (body != std::string_view::npos) head = head.substr(0, body);
  size_t pos = 0;
  std::string_view tag;
  while (NextTag(head, "meta", &pos, &tag)) {
    const std::string_view name = Attribute(tag, "name");
    if (name.size() != 8 || !StartsWithNoCase(name, "viewport")) continue;
    const std::string_view content = Attribute(tag, "content");
    double w = 0, h = 0;
    size_t i = 0;
    while (i < content.size()) {
      size_t end = content.find_first_of(",;", i);
      if (end == std::string_view::npos) end = content.size();
      std::string_view pair = content.substr(i, end - i);
      i = end + 1;
      const size_t eq = pair.find('=');
      if (eq == std::string_view::npos) continue;
      std::string_view key = pair.substr(0, eq);
      while (!key.empty() && IsSpace(key.front())) key.remove_prefix(1);
      while (!key.empty() && IsSpace(key.back())) key.remove_suffix(1);
      double v = 0;
      if (!ParseLength(pair.substr(eq + 1), &v)) continue;
      if (key.size() == 5 && StartsWithNoCase(key, "width")) w = v;
      if (key.size() == 6 && StartsWithNoCase(key, "height")) h = v;
    }
    if (w > 0 && h > 0) {
      *width = w;
      *height = h;
      return true;
    }
    return false;
  }
  return false;
}

bool ReadSvgSize(std::string_view document, double* width, double* height) {
  if (!width || !height) return false;
  const std::string_view head = document.substr(0, std::min(document.size(), kMaxViewportScan));
  size_t pos = 0;
  std::string_view tag;
  if (!NextTag(head, "svg", &pos, &tag)) return false;
  double w = 0, h = 0;
  const bool haveW = ParseLength(Attribute(tag, "width"), &w);
  const bool haveH = ParseLength(Attribute(tag, "height"), &h);
  if (haveW && haveH) {
    *width = w;
    *height = h;
    return true;
  }
  const std::string box(Attribute(tag, "viewBox"));
  double v[4] = {0, 0, 0, 0};
  const char* p = box.c_str();
  for (double& x : v) {
    while (*p && (IsSpace(*p) || *p == ',')) ++p;
    char* end = nullptr;
    x = std::strtod(p, &end);
    if (end == p) return false;
    p = end;
  }
  if (!(v[2] > 0 && v[3] > 0)) return false;
  // One given side keeps the drawing's proportions.
  if (haveW) h = w * v[3] / v[2];
  else if (haveH) w = h * v[2] / v[3];
  else w = v[2], h = v[3];
  if (!(w >= 1 && h >= 1 && w <= kMaxViewportSide && h <= kMaxViewportSide)) return false;
  *width = w;
  *height = h;
  return true;
}

Fit FitToPage(double w, double h, const QV_BOX& page) {
  Fit f;
  const double pw = std::fabs(page.x1 - page.x0), ph = std::fabs(page.y1 - page.y0);
  if (!(w > 0 && h > 0 && pw > 0 && ph > 0)) return f;
  f.scale = std::min(pw / w, ph / h);
  f.dx = std::min(page.x0, page.x1) + (pw - w * f.scale) / 2;
  f.dy = std::min(page.y0, page.y1) + (ph - h * f.scale) / 2;
  return f;
}

std::string PicturePage(const UnicodeString& path) {
  UnicodeString copy(path);
  const char* utf8 = copy.GetUtf8();
  std::string_view full(utf8 ? utf8 : "");
  const size_t slash = full.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? full : full.substr(slash + 1);
  // Percent-encoded, so that no byte of the name can leave the attribute.
  std::string src;
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      src += static_cast<char>(c);
    } else {
      src += '%';
      src += kHex[c >> 4];
      src += kHex[c & 15];
    }
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title></title></head>"
         "<body style=\"margin:0;padding:0\"><img src=\"" +
         src + "\" alt=\"\"/></body></html>";
}

}  // namespace QVEFixedLayout
