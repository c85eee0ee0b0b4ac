#include "Engine/Epub/Html/Header/QVEHTMLInlineSvg.h"

#include <strings.h>

#include <cstring>
#include <string_view>
#include <utility>

#include "Engine/OutputImage/Header/ImageSniff.h"

namespace {

void Escape(std::string* out, std::string_view text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&': *out += "&amp;"; break;
      case '<': *out += "&lt;"; break;
      case '>': *out += "&gt;"; break;
      case '"':
        if (attribute) {
          *out += "&quot;";
          break;
        }
        [[fallthrough]];
      default: *out += c;
    }
  }
}

// SVG names are case-sensitive; the chapter parser hands them over in
// small letters. These are the ones with capitals.
const char* const kCamelNames[] = {
    "altGlyph", "altGlyphDef", "altGlyphItem", "animateColor", "animateMotion",
    "animateTransform", "clipPath", "feBlend", "feColorMatrix", "feComponentTransfer",
    "feComposite", "feConvolveMatrix", "feDiffuseLighting", "feDisplacementMap",
    "feDistantLight", "feDropShadow", "feFlood", "feFuncA", "feFuncB", "feFuncG", "feFuncR",
    "feGaussianBlur", "feImage", "feMerge", "feMergeNode", "feMorphology", "feOffset",
    "fePointLight", "feSpecularLighting", "feSpotLight", "feTile", "feTurbulence",
    "foreignObject", "glyphRef", "linearGradient", "radialGradient", "textPath",
    "attributeName", "attributeType", "baseFrequency", "baseProfile", "calcMode",
    "clipPathUnits", "diffuseConstant", "edgeMode", "filterUnits", "gradientTransform",
    "gradientUnits", "kernelMatrix", "kernelUnitLength", "keyPoints", "keySplines", "keyTimes",
    "lengthAdjust", "limitingConeAngle", "markerHeight", "markerUnits", "markerWidth",
    "maskContentUnits", "maskUnits", "numOctaves", "pathLength", "patternContentUnits",
    "patternTransform", "patternUnits", "pointsAtX", "pointsAtY", "pointsAtZ", "preserveAlpha",
    "preserveAspectRatio", "primitiveUnits", "refX", "refY", "repeatCount", "repeatDur",
    "requiredExtensions", "requiredFeatures", "specularConstant", "specularExponent",
    "spreadMethod", "startOffset", "stdDeviation", "stitchTiles", "surfaceScale",
    "systemLanguage", "tableValues", "targetX", "targetY", "textLength", "viewBox",
    "viewTarget", "xChannelSelector", "yChannelSelector", "zoomAndPan",
};

std::string_view SvgCase(std::string_view n) {
  for (const char* c : kCamelNames) {
    if (std::strlen(c) == n.size() && strncasecmp(c, n.data(), n.size()) == 0) return c;
  }
  return n;
}

// Element names without the svg: prefix a chapter may use for them.
std::string_view ElementName(const char* name) {
  std::string_view n(name ? name : "");
  if (n.size() > 4 && n.compare(0, 4, "svg:") == 0) n.remove_prefix(4);
  return n;
}

bool ValidName(std::string_view n) {
  if (n.empty() || n.size() > 64) return false;
  for (char c : n) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == ':' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

QVEHTMLInlineSvg::QVEHTMLInlineSvg(PictureFunction pictures) : pictures_(std::move(pictures)) {}

void QVEHTMLInlineSvg::Start(const char* name, const char* const* attributes) {
  if (failed_) {
    ++depth_;
    return;
  }
  const std::string_view element = SvgCase(ElementName(name));
  if (!ValidName(element) || ++elements_ > kQvMaxSvgElements ||
      depth_ >= kQvMaxSvgDepth) {
    failed_ = true;
    ++depth_;
    return;
  }
  if (inTag_) out_ += '>';
  out_ += '<';
  out_ += element;
  const bool root = depth_ == 0;
  const bool image = element == "image";
  bool haveNs = false, haveXlink = false;
  for (size_t i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2) {
    std::string_view key = SvgCase(attributes[i]);
    std::string value(attributes[i + 1]);
    if (!ValidName(key)) continue;
    if (key == "xmlns") haveNs = true;
    if (key == "xmlns:xlink") haveXlink = true;
    // Scripts and event handlers are never run; they are not kept either.
    if (key.size() > 2 && key.compare(0, 2, "on") == 0) continue;
    if (image && (key == "href" || key == "xlink:href")) {
      if (value.compare(0, 5, "data:") != 0) {
        std::string carried = pictures_ ? pictures_(value) : std::string();
        if (carried.empty()) {
          if (fallback_.empty()) fallback_ = value;
          failed_ = true;
        }
        value = std::move(carried);
      }
    } else if (key == "href" || key == "xlink:href") {
      // Only references inside the drawing itself.
      if (value.empty() || value[0] != '#') continue;
    }
    out_ += ' ';
    out_ += key;
    out_ += "=\"";
    Escape(&out_, value, true);
    out_ += '"';
  }
  if (root) {
    spansLine_ = true;
    for (size_t i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2) {
      if (std::string_view(attributes[i]) == "width")
        spansLine_ = std::strchr(attributes[i + 1], '%') != nullptr || !*attributes[i + 1];
    }
    if (!haveNs) out_ += " xmlns=\"http://www.w3.org/2000/svg\"";
    if (!haveXlink) out_ += " xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
  }
  inTag_ = true;
  ++depth_;
  open_.emplace_back(element);
  if (out_.size() > kQvMaxSvgBytes) failed_ = true;
}

bool QVEHTMLInlineSvg::End() {
  if (depth_ == 0) return false;
  --depth_;
  if (failed_ || open_.empty()) return depth_ > 0;
  const std::string name = std::move(open_.back());
  open_.pop_back();
  if (inTag_) {
    out_ += "/>";
    inTag_ = false;
  } else {
    out_ += "</" + name + ">";
  }
  if (out_.size() > kQvMaxSvgBytes) failed_ = true;
  return depth_ > 0;
}

void QVEHTMLInlineSvg::Characters(const char* bytes, size_t length) {
  if (failed_ || depth_ == 0 || !bytes) return;
  if (inTag_) {
    out_ += '>';
    inTag_ = false;
  }
  Escape(&out_, std::string_view(bytes, length), false);
  if (out_.size() > kQvMaxSvgBytes) failed_ = true;
}

std::string QVEHTMLInlineSvg::Base64(const uint8_t* data, size_t length) {
  static const char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((length + 2) / 3 * 4);
  for (size_t i = 0; i < length; i += 3) {
    const uint32_t b0 = data[i], b1 = i + 1 < length ? data[i + 1] : 0,
                   b2 = i + 2 < length ? data[i + 2] : 0;
    const uint32_t v = b0 << 16 | b1 << 8 | b2;
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += i + 1 < length ? kDigits[v >> 6 & 63] : '=';
    out += i + 2 < length ? kDigits[v & 63] : '=';
  }
  return out;
}

namespace {

// The five entities XML predefines and numeric references of ASCII, as an
// href may hold them.
std::string DecodeAttribute(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '&') {
      out += v[i];
      continue;
    }
    const size_t semi = v.find(';', i);
    if (semi == std::string_view::npos || semi - i > 8) {
      out += v[i];
      continue;
    }
    const std::string_view name = v.substr(i + 1, semi - i - 1);
    char c = 0;
    if (name == "amp") c = '&';
    else if (name == "lt") c = '<';
    else if (name == "gt") c = '>';
    else if (name == "quot") c = '"';
    else if (name == "apos") c = '\'';
    else if (name.size() > 1 && name[0] == '#') {
      unsigned code = 0;
      const bool hex = name[1] == 'x' || name[1] == 'X';
      for (size_t k = hex ? 2 : 1; k < name.size(); ++k) {
        const char d = name[k];
        int digit = d >= '0' && d <= '9' ? d - '0'
                    : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                    : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                  : -1;
        if (digit < 0 || code > 0x7F) {
          code = 0;
          break;
        }
        code = code * (hex ? 16 : 10) + static_cast<unsigned>(digit);
      }
      if (code > 0 && code < 0x80) c = static_cast<char>(code);
    }
    if (c == 0) {
      out += v[i];
      continue;
    }
    out += c;
    i = semi;
  }
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view LocalPart(std::string_view n) {
  const size_t colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

}  // namespace

std::string QVEHTMLInlineSvg::CarryPictures(std::string_view svg, const PictureFunction& pictures) {
  if (!pictures || svg.size() > kQvMaxSvgBytes) return {};
  std::string out;
  size_t copied = 0;  // svg bytes written to out so far
  bool carried = false;
  const size_t n = svg.size();
  auto skipPast = [&](size_t from, std::string_view end) {
    const size_t at = svg.find(end, from);
    return at == std::string_view::npos ? n : at + end.size();
  };
  for (size_t i = 0; i < n;) {
    if (svg[i] != '<') {
      ++i;
      continue;
    }
    if (svg.compare(i, 4, "<!--") == 0) {
      i = skipPast(i + 4, "-->");
      continue;
    }
    if (svg.compare(i, 9, "<![CDATA[") == 0) {
      i = skipPast(i + 9, "]]>");
      continue;
    }
    if (i + 1 < n && (svg[i + 1] == '?' || svg[i + 1] == '!' || svg[i + 1] == '/')) {
      i = skipPast(i + 1, ">");
      continue;
    }
    size_t j = i + 1;
    while (j < n && !IsBlank(svg[j]) && svg[j] != '/' && svg[j] != '>') ++j;
    const bool image = LocalPart(svg.substr(i + 1, j - i - 1)) == "image";
    // Attributes up to the tag's end.
    while (j < n && svg[j] != '>') {
      while (j < n && (IsBlank(svg[j]) || svg[j] == '/')) ++j;
      const size_t nameStart = j;
      while (j < n && !IsBlank(svg[j]) && svg[j] != '=' && svg[j] != '>' && svg[j] != '/') ++j;
      const std::string_view name = svg.substr(nameStart, j - nameStart);
      while (j < n && IsBlank(svg[j])) ++j;
      if (j >= n || svg[j] != '=') continue;
      ++j;
      while (j < n && IsBlank(svg[j])) ++j;
      if (j >= n || (svg[j] != '"' && svg[j] != '\'')) break;
      const char quote = svg[j];
      const size_t valueStart = j + 1;
      const size_t valueEnd = svg.find(quote, valueStart);
      if (valueEnd == std::string_view::npos) return {};
      j = valueEnd + 1;
      if (!image || LocalPart(name) != "href") continue;
      const std::string value = DecodeAttribute(svg.substr(valueStart, valueEnd - valueStart));
      if (value.empty() || value[0] == '#' || value.compare(0, 5, "data:") == 0) continue;
      const std::string uri = pictures(value);
      if (uri.empty()) continue;
      out.append(svg.substr(copied, valueStart - copied));
      out += uri;
      copied = valueEnd;
      carried = true;
      if (out.size() + (n - copied) > kQvMaxSvgBytes) return {};
    }
    i = j;
  }
  if (!carried) return {};
  out.append(svg.substr(copied));
  return out;
}
