// Appearances of text and choice fields built from their values: where the
// form asks for them (/NeedAppearances) or a widget brings none, the value
// (/V, shown through /Opt) is written in the field's default appearance
// (/DA, /Q) by the appearance builder, over the widget's /MK colours.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Header/DLAnnotation.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Header/PDFUtil.h"
#include "Engine/Pdf/Header/SLFont.h"
#include "Engine/Pdf/Header/SLResourceCache.h"
#include "Engine/Pdf/Header/SLState.h"

namespace {

// Field dictionaries walked up /Parent at most.
constexpr int32_t kMaxFieldDepth = 32;
// Field flags.
constexpr int64_t kMultiline = 1 << 12;
constexpr int64_t kPassword = 1 << 13;
constexpr int64_t kCombo = 1 << 17;
constexpr int64_t kComb = 1 << 24;
// Characters of a value shown at most.
constexpr size_t kMaxShown = 4096;

OLDict* AsDict(OLObject* o) {
  return o != nullptr && o->GetType() == OL_DICT ? static_cast<OLDict*>(o) : nullptr;
}
OLArray* AsArray(OLObject* o) {
  return o != nullptr && o->GetType() == OL_ARRAY ? static_cast<OLArray*>(o) : nullptr;
}
bool IsNumber(OLObject* o) {
  return o != nullptr && (o->GetType() == OL_INTEGER || o->GetType() == OL_DOUBLE);
}
double NumberOr(OLObject* o, double fallback) {
  if (!IsNumber(o)) return fallback;
  const double v = o->GetType() == OL_INTEGER ? static_cast<OLInteger*>(o)->GetValue()
                                              : static_cast<OLDouble*>(o)->GetValue();
  return std::isfinite(v) ? v : fallback;
}
bool NameIs(OLObject* o, const char* text) {
  return o != nullptr && o->GetType() == OL_NAME &&
         std::strcmp(static_cast<OLName*>(o)->GetName(), text) == 0;
}

// An entry of the field, looked for up its /Parent chain.
OLObject* Inherited(OLDict* field, const char* key) {
  for (int32_t depth = 0; field != nullptr && depth < kMaxFieldDepth; ++depth) {
    OLObject* v = field->GetByName(key);
    if (v != nullptr && v->GetType() != OL_NULL) return v;
    field = AsDict(field->Get(pdfname::Parent));
  }
  return nullptr;
}

std::u32string TextOf(OLObject* o) {
  std::u32string out;
  if (o == nullptr) return out;
  if (o->GetType() == OL_NAME) {
    for (const char* p = static_cast<OLName*>(o)->GetName(); *p != 0; ++p)
      out.push_back(static_cast<unsigned char>(*p));
    return out;
  }
  if (o->GetType() != OL_STRING) return out;
  auto* s = static_cast<OLString*>(o);
  UnicodeString text;
  DecodePDFTextString(s->GetBytes(), &text, s->GetLength());
  const wchar_t* w = text.GetBuffer();
  for (int32_t i = 0; w != nullptr && w[i] != 0 && out.size() < kMaxShown; ++i) {
    const uint32_t c = static_cast<uint32_t>(w[i]);
    // The text is held as UTF-16 units: pairs make one character.
    if (c >= 0xD800 && c < 0xDC00 && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000) {
      out.push_back(0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(w[i + 1]) - 0xDC00));
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// What /DA asks for: the font's resource name and size, and the fill colour.
struct DefaultAppearance {
  std::string font = "Helv";
  double size = 0;
  std::string colour = "0 g";
};

DefaultAppearance ParseDA(const std::string& da) {
  DefaultAppearance out;
  std::vector<std::string> tokens;
  for (size_t i = 0; i < da.size();) {
    while (i < da.size() && std::isspace(static_cast<unsigned char>(da[i]))) ++i;
    size_t j = i;
    if (j < da.size() && da[j] == '/') ++j;
    while (j < da.size() && !std::isspace(static_cast<unsigned char>(da[j])) && da[j] != '/') ++j;
    if (j > i) tokens.push_back(da.substr(i, j - i));
    i = j;
  }
  for (size_t k = 0; k < tokens.size(); ++k) {
    const std::string& t = tokens[k];
    if (t == "Tf" && k >= 2 && tokens[k - 2].size() > 1 && tokens[k - 2][0] == '/') {
      out.font = tokens[k - 2].substr(1);
      out.size = std::atof(tokens[k - 1].c_str());
    }
    const int operands = t == "g" ? 1 : t == "rg" ? 3 : t == "k" ? 4 : 0;
    if (operands > 0 && k >= static_cast<size_t>(operands)) {
      std::string c;
      for (int n = operands; n > 0; --n) c += tokens[k - n] + " ";
      out.colour = c + t;
    }
  }
  if (!(out.size >= 0 && out.size < 1000)) out.size = 0;
  return out;
}

// Colour operands of an /MK entry as an operator; empty when there are none.
std::string ColourOp(OLObject* o, bool stroke) {
  OLArray* a = AsArray(o);
  if (a == nullptr) return "";
  const int32_t n = a->GetCount();
  if (n != 1 && n != 3 && n != 4) return "";
  std::string out;
  char buf[32];
  for (int32_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%.3f ", std::clamp(NumberOr(a->Get(i), 0), 0.0, 1.0));
    out += buf;
  }
  static const char* const kFill[5] = {"", "g", "", "rg", "k"};
  static const char* const kStroke[5] = {"", "G", "", "RG", "K"};
  return out + (stroke ? kStroke[n] : kFill[n]);
}

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// A simple font's codes for the characters it can show, and their widths.
class SimpleEncoder {
 public:
  explicit SimpleEncoder(SLFont* font) : font_(font) {
    if (font_ == nullptr || font_->IsCIDFont()) return;
    for (int32_t code = 1; code < 256; ++code) {
      const uint8_t byte = static_cast<uint8_t>(code);
      SLCharInfo info{};
      int32_t unicode[8] = {};
      if (font_->DecodeInto(&byte, 1, &info, unicode) != 1 || info.unicodeCount < 1) continue;
      const uint32_t u = static_cast<uint32_t>(unicode[0]);
      if (u != 0 && codes_.count(u) == 0) codes_.emplace(u, byte);
      widths_[code] = info.w0;
    }
  }
  bool Usable() const { return !codes_.empty(); }
  // The codes of the text; false when a character has none.
  bool Encode(const std::u32string& text, std::string* out) const {
    out->clear();
    for (char32_t c : text) {
      auto it = codes_.find(static_cast<uint32_t>(c));
      if (it == codes_.end()) return false;
      out->push_back(static_cast<char>(it->second));
    }
    return true;
  }
  // Width of encoded text in text space at size 1.
  double Width(const std::string& bytes) const {
    double w = 0;
    for (char b : bytes) w += widths_[static_cast<uint8_t>(b)];
    return w;
  }

 private:
  SLFont* font_;
  std::map<uint32_t, uint8_t> codes_;
  double widths_[256] = {};
};

// A literal string of bytes, escaped.
std::string Literal(const std::string& bytes) {
  std::string out = "(";
  for (char c : bytes) {
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    if (c == '\r') {
      out += "\\r";
      continue;
    }
    out.push_back(c);
  }
  return out + ")";
}

// The display text of a choice option: its second element when it is a
// pair (export value, display text).
std::u32string OptionText(OLObject* option) {
  if (OLArray* pair = AsArray(option)) return TextOf(pair->Get(pair->GetCount() > 1 ? 1 : 0));
  return TextOf(option);
}

std::u32string OptionExport(OLObject* option) {
  if (OLArray* pair = AsArray(option)) return TextOf(pair->Get(0));
  return TextOf(option);
}

// Lines of the text, split at its line ends and (for multi-line fields)
// wrapped at spaces to the width.
std::vector<std::u32string> Lines(const std::u32string& text, bool wrap, double width,
                                  const SimpleEncoder& encoder, double size) {
  std::vector<std::u32string> lines;
  std::u32string line;
  auto fits = [&](const std::u32string& s) {
    std::string bytes;
    return !encoder.Usable() || !encoder.Encode(s, &bytes) || encoder.Width(bytes) * size <= width;
  };
  for (size_t i = 0; i <= text.size(); ++i) {
    const char32_t c = i < text.size() ? text[i] : U'\n';
    if (c == U'\r' || c == U'\n') {
      if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
      lines.push_back(line);
      line.clear();
      continue;
    }
    line.push_back(c);
    if (wrap && !fits(line)) {
      const size_t space = line.rfind(U' ');
      if (space != std::u32string::npos && space > 0) {
        lines.push_back(line.substr(0, space));
        line = line.substr(space + 1);
      } else if (line.size() > 1) {
        lines.push_back(line.substr(0, line.size() - 1));
        line = line.substr(line.size() - 1);
      }
    }
  }
  if (!wrap && lines.size() > 1) lines.resize(1);
  return lines;
}

}  // namespace

bool WidgetNeedsBuiltAppearance(DLAnnotation* widget, OLDict* acroForm) {
  OLDict* dict = widget != nullptr ? widget->GetDict() : nullptr;
  if (dict == nullptr || !NameIs(dict->Get(pdfname::Subtype), "Widget")) return false;
  OLObject* type = Inherited(dict, "FT");
  if (!NameIs(type, "Tx") && !NameIs(type, "Ch")) return false;
  OLObject* need = acroForm != nullptr ? acroForm->GetByName("NeedAppearances") : nullptr;
  if (need != nullptr && need->GetType() == OL_BOOLEAN && static_cast<OLBoolean*>(need)->GetValue())
    return true;
  return widget->GetAppearance() == nullptr;
}

int32_t AppendWidgetValue(DLAnnotation* widget, OLDict* acroForm, SLDisplayList* displayList,
                          SLGraphicsList* list, const SLState* pageState, PDFParser* document,
                          SLResourceCache* cache, SLResources* pageScope) {
  OLDict* dict = widget != nullptr ? widget->GetDict() : nullptr;
  if (dict == nullptr || cache == nullptr || document == nullptr) return 0;
  QVP_ANNOT_RECT r;
  widget->GetRect(&r);
  const double w = std::fabs(r.right - r.left), h = std::fabs(r.top - r.bottom);
  if (!(w > 0 && h > 0 && w < 1e6 && h < 1e6)) return 0;
  const bool choice = NameIs(Inherited(dict, "FT"), "Ch");
  const int64_t flags = static_cast<int64_t>(NumberOr(Inherited(dict, "Ff"), 0));
  // What the field shows: its value, through the options for choices.
  std::vector<std::u32string> values;
  OLObject* v = Inherited(dict, "V");
  OLArray* opt = AsArray(Inherited(dict, "Opt"));
  if (OLArray* many = AsArray(v)) {
    for (int32_t i = 0; i < many->GetCount(); ++i) values.push_back(TextOf(many->Get(i)));
  } else if (v != nullptr) {
    values.push_back(TextOf(v));
  }
  if (choice && opt != nullptr) {
    for (std::u32string& value : values) {
      for (int32_t i = 0; i < opt->GetCount(); ++i) {
        if (OptionExport(opt->Get(i)) == value) {
          value = OptionText(opt->Get(i));
          break;
        }
      }
    }
  }
  const bool listBox = choice && (flags & kCombo) == 0 && opt != nullptr;
  // The default appearance: the field's, else the form's.
  OLObject* daObject = Inherited(dict, "DA");
  if (daObject == nullptr && acroForm != nullptr) daObject = acroForm->GetByName("DA");
  std::string daText;
  if (daObject != nullptr && daObject->GetType() == OL_STRING) {
    auto* s = static_cast<OLString*>(daObject);
    daText.assign(reinterpret_cast<const char*>(s->GetBytes()), static_cast<size_t>(s->GetLength()));
  }
  const DefaultAppearance da = ParseDA(daText);
  OLObject* q = Inherited(dict, "Q");
  if (q == nullptr && acroForm != nullptr) q = acroForm->GetByName("Q");
  const int32_t quadding = static_cast<int32_t>(NumberOr(q, 0));

  // The font: the form's resource of that name, else Helvetica.
  OLDict* dr = acroForm != nullptr ? AsDict(acroForm->GetByName("DR")) : nullptr;
  OLDict* drFonts = dr != nullptr ? AsDict(dr->Get(pdfname::Font)) : nullptr;
  OLObject* fontRaw = drFonts != nullptr ? drFonts->GetRawByName(da.font.c_str()) : nullptr;
  OLObject* fontEntry = nullptr;
  if (fontRaw != nullptr && fontRaw->GetType() == OL_REF) {
    fontEntry = new OLRef(static_cast<OLRef*>(fontRaw)->GetRefNum(),
                          static_cast<OLRef*>(fontRaw)->GetRefGen());
  } else {
    // A direct font of the form is named again as its standard font.
    OLDict* given = AsDict(fontRaw);
    OLObject* base = given != nullptr ? given->Get(pdfname::BaseFont) : nullptr;
    auto* made = new OLDict(document, 0, -1, -1);
    made->Set(pdfname::Type, new OLName(pdfname::Font));
    made->Set(pdfname::Subtype, new OLName(pdfname::Type1));
    made->Set(pdfname::BaseFont,
              new OLName(base != nullptr && base->GetType() == OL_NAME
                             ? document->GetNameTable()->Intern(static_cast<OLName*>(base)->GetName())
                             : pdfname::Helvetica));
    made->Set(pdfname::Encoding, new OLName(pdfname::WinAnsiEncoding));
    fontEntry = made;
  }

  // The in-memory appearance: a box of the widget's size, the font under
  // the name /DA gives it.
  auto* streamDict = new OLDict(document, 0, -1, -1);
  auto* bbox = new OLArray(document, 0, -1, -1);
  for (double c : {0.0, 0.0, w, h}) bbox->Push(new OLDouble(c));
  streamDict->Set(pdfname::BBox, bbox);
  auto* resources = new OLDict(document, 0, -1, -1);
  auto* fonts = new OLDict(document, 0, -1, -1);
  fonts->Set(document->GetNameTable()->Intern(da.font.c_str()), fontEntry);
  resources->Set(pdfname::Font, fonts);
  streamDict->Set(pdfname::Resources, resources);
  IQvStream* memory = CreateAutoMemStream();
  if (memory == nullptr) {
    delete streamDict;
    return 0;
  }
  auto* stream = new OLStream(document, 0, -1, -1, new CommonStream(memory, streamDict, true, 0));
  // The document keeps what fonts were made from.
  cache->KeepObject(stream);
  SLFont* font = cache->GetFont(fontEntry, da.font.c_str());
  const SimpleEncoder encoder(font);

  QVPAppearanceStream builder(stream, widget);
  OLDict* mk = AsDict(dict->GetByName("MK"));
  OLDict* bs = AsDict(dict->Get(pdfname::BS));
  const std::string background = mk != nullptr ? ColourOp(mk->GetByName("BG"), false) : "";
  const std::string border = mk != nullptr ? ColourOp(mk->GetByName("BC"), true) : "";
  const double bw = border.empty() ? 0 : std::clamp(NumberOr(bs != nullptr ? bs->Get(pdfname::W) : nullptr, 1), 0.0, std::min(w, h) / 2);
  if (!background.empty()) builder.AppendOperators(background + " 0 0 " + Number(w) + " " + Number(h) + " re f");
  if (!border.empty() && bw > 0) {
    builder.AppendOperators(border + " " + Number(bw) + " w " + Number(bw / 2) + " " +
                            Number(bw / 2) + " " + Number(w - bw) + " " + Number(h - bw) + " re S");
  }
  const double pad = bw + 1;
  builder.AppendOperators("/Tx BMC q " + Number(pad) + " " + Number(pad) + " " +
                          Number(std::max(0.0, w - 2 * pad)) + " " +
                          Number(std::max(0.0, h - 2 * pad)) + " re W n");
  const bool multiline = (flags & kMultiline) != 0 && !choice;
  double size = da.size;
  const double innerW = std::max(1.0, w - 2 * pad), innerH = std::max(1.0, h - 2 * pad);
  std::u32string shown = values.empty() ? std::u32string() : values.front();
  if ((flags & kPassword) != 0) shown.assign(shown.size(), U'*');
  if (size <= 0) {
    // Auto size: a line fills the height, and shrinks to the width.
    size = multiline || listBox ? 12 : std::max(1.0, innerH / 1.16);
    std::string bytes;
    if (!multiline && !listBox && encoder.Encode(shown, &bytes)) {
      const double width = encoder.Width(bytes);
      if (width * size > innerW && width > 0) size = std::max(1.0, innerW / width);
    }
  }
  // Lines 1.16 sizes apart, their descent 0.16 of a size.
  const double leading = size * 1.16;
  std::vector<std::u32string> lines;
  int32_t selected = -1;
  if (listBox) {
    int32_t top = static_cast<int32_t>(NumberOr(dict->GetByName("TI"), 0));
    top = std::clamp(top, 0, std::max(0, opt->GetCount() - 1));
    for (int32_t i = top; i < opt->GetCount() && lines.size() < 256; ++i) {
      const std::u32string text = OptionText(opt->Get(i));
      if (selected < 0 && std::find(values.begin(), values.end(), text) != values.end())
        selected = static_cast<int32_t>(lines.size());
      lines.push_back(text);
    }
    if (selected >= 0) {
      // The selected row on the highlight peers use.
      const double y = h - pad - leading * (selected + 1);
      builder.AppendOperators("0.600 0.757 0.855 rg " + Number(pad) + " " + Number(y) + " " +
                              Number(innerW) + " " + Number(leading) + " re f");
    }
  } else {
    lines = Lines(shown, multiline, innerW - 2, encoder, size);
  }
  builder.AppendOperators("BT " + da.colour);
  const int64_t maxLen = static_cast<int64_t>(NumberOr(Inherited(dict, "MaxLen"), 0));
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string bytes;
    bool simple = encoder.Usable() && encoder.Encode(lines[i], &bytes);
    if (!simple) {
      // Beyond the font's characters: the builder's CJK font, as GB18030.
      bytes.clear();
      for (char32_t c : lines[i]) bytes.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    const double textWidth = simple ? encoder.Width(bytes) * size : 0.5 * size * bytes.size();
    double x = pad + 1;
    if (quadding == 1) x = (w - textWidth) / 2;
    if (quadding == 2) x = w - pad - 1 - textWidth;
    double y;
    if (multiline || listBox) {
      y = h - pad - leading * static_cast<double>(i + 1);
    } else {
      y = (h - size) / 2 + 0.16 * size;
    }
    if (!simple) {
      std::wstring wide(lines[i].begin(), lines[i].end());
      builder.SetFont(1, static_cast<int32_t>(std::lround(size)));
      builder.AppendOperators("1 0 0 1 " + Number(x) + " " + Number(y) + " Tm");
      builder.ShowText(wide.c_str());
      continue;
    }
    builder.AppendOperators("/" + da.font + " " + Number(size) + " Tf");
    if ((flags & kComb) != 0 && maxLen > 0 && !multiline) {
      // One character a cell, each centred in it.
      const double cell = w / static_cast<double>(maxLen);
      for (size_t k = 0; k < bytes.size() && static_cast<int64_t>(k) < maxLen; ++k) {
        const std::string one(1, bytes[k]);
        const double cx = cell * (static_cast<double>(k) + 0.5) - encoder.Width(one) * size / 2;
        builder.AppendOperators("1 0 0 1 " + Number(cx) + " " + Number(y) + " Tm " + Literal(one) + " Tj");
      }
      continue;
    }
    builder.AppendOperators("1 0 0 1 " + Number(x) + " " + Number(y) + " Tm " + Literal(bytes) + " Tj");
  }
  builder.AppendOperators("ET Q EMC");
  if (font != nullptr) font->Release();
  if (!builder.StoreContent()) return 0;
  return builder.Draw(displayList, list, new SLState(pageState), document, cache, pageScope);
}
