// layout-dump: a laid EPUB page as JSON records (text lines, list markers,
// images, decoration lines, backgrounds and borders), one object a line, in
// the same form as tools/cssref writes for a reference browser.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Engine/Epub/Book/Header/QVEPage.h"
#include "Engine/Epub/PageElements/Header/QVEBGColorEle.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEBorderEle.h"
#include "Engine/Epub/PageElements/Header/QVEImageEle.h"
#include "Engine/Epub/PageElements/Header/QVEInlineObjectEle.h"
#include "Engine/Epub/PageElements/Header/QVELineEle.h"
#include "Engine/Epub/PageElements/Header/QVETableEle.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "tools/sorvel-cli/Commands.h"
#include "tools/sorvel-cli/EpubCommands.h"
#include "tools/sorvel-cli/PageOptions.h"

namespace sorvel_cli {
namespace {

struct Glyph {
  QV_BOX box;
  double baseline = 0;
  double size = 0;
  int32_t flags = 0;
  bool rtl = false;
  std::wstring family;
  char32_t c = 0;
};

struct Line {
  std::vector<Glyph> glyphs;
  double top = 0, bottom = 0, left = 0, right = 0;
  bool rtl = false;
};

struct Box {
  const char* kind;
  QV_BOX box;
};

struct Collected {
  std::vector<Glyph> text;
  std::vector<Box> boxes;
};

std::string Utf8(const std::wstring& w) {
  UnicodeString u(w.c_str());
  const char* s = u.GetUtf8();
  return s ? s : "";
}

std::string Json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", std::isfinite(v) ? v : 0.0);
  return buf;
}

void PrintBox(const Box& b) {
  std::printf("{\"kind\":\"%s\",\"left\":%s,\"top\":%s,\"width\":%s,\"height\":%s}\n", b.kind,
              Num(b.box.x0).c_str(), Num(b.box.y0).c_str(), Num(b.box.x1 - b.box.x0).c_str(),
              Num(b.box.y1 - b.box.y0).c_str());
}

QV_BOX Normal(const QV_BOX& b) {
  return QV_BOX(std::min(b.x0, b.x1), std::min(b.y0, b.y1), std::max(b.x0, b.x1),
                std::max(b.y0, b.y1));
}

// A list marker is reported as one box, not as text.
bool IsMarkerBlock(const QVEPageXElement* x) {
  const auto* b = dynamic_cast<const QVEBlockEle*>(x);
  return b && b->GetNodeCode() == QVEBlockEle::kQVEListMarkerCode;
}

void Walk(QVEPageElement* e, bool inMarker, Collected* out, QV_BOX* marker) {
  const int32_t kind = e->GetKind();
  if (e->IsContainer()) {
    auto* x = static_cast<QVEPageXElement*>(e);
    // A container's own backgrounds and borders.
    for (QVEPageElement* d : x->GetBackgrounds()) Walk(d, inMarker, out, marker);
    for (QVEPageElement* d : x->GetDecorations()) Walk(d, inMarker, out, marker);
    const bool marks = !inMarker && IsMarkerBlock(x);
    QV_BOX m(1e9, 1e9, -1e9, -1e9);
    if (auto* block = dynamic_cast<QVEBlockEle*>(x)) {
      // Box decorations are kept apart from the flow's children.
      std::vector<QVEPageElement*> children = block->GetOrderedChildren();
      for (QVEPageElement* d : block->GetBorderPass()) {
        if (std::find(children.begin(), children.end(), d) == children.end()) children.push_back(d);
      }
      for (QVEPageElement* child : children)
        Walk(child, inMarker || marks, out, marks ? &m : marker);
    } else if (auto* table = dynamic_cast<QVETableEle*>(x)) {
      for (QVEPageElement* cell : table->GetCells()) Walk(cell, inMarker, out, marker);
    } else {
      // Galleries and the like hand out their leaves.
      std::vector<QVEPageElement*> leaves;
      x->CollectElements(&leaves);
      for (QVEPageElement* child : leaves) {
        if (child != e) Walk(child, inMarker, out, marker);
      }
    }
    if (marks && m.x0 <= m.x1) out->boxes.push_back({"marker", m});
    return;
  }
  // A formula: its glyphs join the lines, its pen strokes (fraction bars,
  // radicals, stretched fences) are decorations.
  if (auto* formula = dynamic_cast<QVEFormulaEle*>(e)) {
    for (QVEPageElement* part : formula->GetParts()) {
      auto* stroke = dynamic_cast<QVECurveLineEle*>(part);
      if (!stroke) {
        Walk(part, inMarker, out, marker);
        continue;
      }
      const std::vector<QVEPathSegment>& outline = stroke->GetOutline();
      if (outline.empty()) continue;
      QV_BOX b(outline[0].point.x, outline[0].point.y, outline[0].point.x, outline[0].point.y);
      // A curve lies within its points and control points.
      auto take = [&b](const QV_POS& p) {
        b.x0 = std::min(b.x0, p.x);
        b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x);
        b.y1 = std::max(b.y1, p.y);
      };
      for (const QVEPathSegment& s : outline) {
        take(s.point);
        if (s.type == QVE_SEG_CUBIC) {
          take(s.control1);
          take(s.control2);
        }
      }
      const double w = stroke->GetStroke().width / 2;
      out->boxes.push_back({"decoration", QV_BOX(b.x0 - w, b.y0 - w, b.x1 + w, b.y1 + w)});
    }
    return;
  }
  if (kind == QVE_ELE_TEXT) {
    auto* t = static_cast<QVETextEle*>(e);
    const QV_BOX box = Normal(t->GetBox());
    const int32_t c = t->GetValue();
    // Blanks draw nothing; a line's spaces are told from the gaps.
    if (c == 0x20 || c == 0xA0 || c == 0x3000 || c == 0x09) return;
    if (inMarker) {
      marker->x0 = std::min(marker->x0, box.x0);
      marker->y0 = std::min(marker->y0, box.y0);
      marker->x1 = std::max(marker->x1, box.x1);
      marker->y1 = std::max(marker->y1, box.y1);
      return;
    }
    Glyph g;
    g.box = box;
    g.baseline = t->GetPlacement().y;
    g.size = t->GetFontSize();
    g.flags = t->GetStyleFlags();
    const UnicodeString& f = t->GetFontFamily();
    if (f.GetBuffer()) g.family.assign(f.GetBuffer(), static_cast<size_t>(f.GetLength()));
    g.c = static_cast<char32_t>(t->GetValue());
    g.rtl = (t->GetLevel() & 1) != 0;
    // An emphasis mark stands over (beside, in vertical text) its glyph.
    if (t->GetEmphasis().kind == 1 || t->GetEmphasis().kind == 2) {
      const double h = box.y1 - box.y0;
      out->boxes.push_back({"decoration", QV_BOX(box.x0, box.y0 - h / 2, box.x1, box.y0)});
    }
    out->text.push_back(std::move(g));
    return;
  }
  if (kind == QVE_ELE_IMAGE || kind == QVE_ELE_STATIC_IMAGE || kind == QVE_ELE_SINGLE_IMAGE ||
      kind == QVE_ELE_CROSSPAGE_IMAGE) {
    if (auto* a = dynamic_cast<QVEPageAtomElement*>(e)) {
      out->boxes.push_back({inMarker ? "marker" : "image", Normal(a->GetBox())});
    }
    return;
  }
  if (kind != QVE_ELE_PATH) return;
  if (auto* bg = dynamic_cast<QVEBGColorEle*>(e)) {
    out->boxes.push_back({"background", Normal(bg->GetFillBox())});
  } else if (auto* border = dynamic_cast<QVEBorderEle*>(e)) {
    out->boxes.push_back({"border", Normal(border->GetBorderBox())});
  } else if (auto* line = dynamic_cast<QVELineEle*>(e)) {
    const QVEBoundaryPoint& a = line->GetStart();
    const QVEBoundaryPoint& b = line->GetEnd();
    const double w = line->GetStroke().width / 2;
    out->boxes.push_back({"decoration", QV_BOX(std::min(a.x, b.x), std::min(a.y, b.y) - w,
                                               std::max(a.x, b.x), std::max(a.y, b.y) + w)});
  }
}

// Glyphs in drawing order into lines: a glyph that does not overlap the
// line's height, or that neither goes on in its direction nor falls inside
// what the line covers, starts a new line.
std::vector<Line> GroupLines(const std::vector<Glyph>& glyphs) {
  std::vector<Line> lines;
  for (const Glyph& g : glyphs) {
    const double mid = (g.box.y0 + g.box.y1) / 2;
    Line* cur = lines.empty() ? nullptr : &lines.back();
    const bool along = cur && (g.box.x0 > cur->right - g.size ||
                               ((g.rtl || cur->rtl) && g.box.x1 < cur->left + g.size) ||
                               (g.box.x0 < cur->right && g.box.x1 > cur->left));
    const bool same = along && mid > cur->top && mid < cur->bottom;
    if (!same) {
      lines.emplace_back();
      cur = &lines.back();
      cur->top = g.box.y0;
      cur->bottom = g.box.y1;
      cur->left = g.box.x0;
      cur->right = g.box.x1;
    }
    cur->top = std::min(cur->top, g.box.y0);
    cur->bottom = std::max(cur->bottom, g.box.y1);
    cur->left = std::min(cur->left, g.box.x0);
    cur->rtl = cur->rtl || g.rtl;
    cur->right = std::max(cur->right, g.box.x1);
    cur->glyphs.push_back(g);
  }
  return lines;
}

void PrintLine(const Line& line) {
  // The line's font is that of most of its glyphs; its baseline that of
  // its first glyph in that font.
  const Glyph* main = &line.glyphs.front();
  size_t best = 0;
  for (const Glyph& g : line.glyphs) {
    size_t n = 0;
    for (const Glyph& h : line.glyphs) n += h.size == g.size && h.flags == g.flags;
    if (n > best) {
      best = n;
      main = &g;
    }
  }
  double left = 1e9;
  std::wstring text;
  double lastRight = 0;
  for (const Glyph& g : line.glyphs) {
    left = std::min(left, g.box.x0);
    if (!text.empty() && g.box.x0 - lastRight > 0.2 * g.size) text.push_back(L' ');
    text.push_back(static_cast<wchar_t>(g.c));
    lastRight = g.box.x1;
  }
  // The characters as they stand from left to right.
  std::vector<const Glyph*> order;
  for (const Glyph& g : line.glyphs) order.push_back(&g);
  std::stable_sort(order.begin(), order.end(), [](const Glyph* a, const Glyph* b) {
    return a->box.x0 + a->box.x1 < b->box.x0 + b->box.x1;
  });
  std::wstring visual;
  for (const Glyph* g : order) visual.push_back(static_cast<wchar_t>(g->c));
  std::printf(
      "{\"kind\":\"line\",\"left\":%s,\"top\":%s,\"baseline\":%s,\"height\":%s,\"font\":%s,"
      "\"size\":%s,\"weight\":%d,\"style\":\"%s\",\"text\":%s,\"visual\":%s,\"right\":%s}\n",
      Num(left).c_str(), Num(line.top).c_str(), Num(main->baseline).c_str(),
      Num(line.bottom - line.top).c_str(), Json(Utf8(main->family)).c_str(),
      Num(main->size).c_str(), (main->flags & 1) ? 700 : 400,
      (main->flags & 2) ? "italic" : "normal", Json(Utf8(text)).c_str(),
      Json(Utf8(visual)).c_str(), Num(line.right).c_str());
}

}  // namespace

int RunLayoutDump(int argc, char** argv) {
  const char* path = argv[0];
  long number = 0;
  if (!ParseLong(argv[1], 1, 1L << 30, &number)) {
    std::fprintf(stderr, "sorvel-cli: bad page number '%s'\n", argv[1]);
    return 2;
  }
  PageOptions o;
  if (!ParseOptions(argc, argv, 2, false, &o)) return 2;
  return WithEpubPage(path, o, number, [](IQVEPage* page) {
    auto* p = dynamic_cast<QVEPage*>(page);
    if (!p || !p->GetRoot()) return ReportEngineError("no elements on a page of", "", 3001);
    Collected c;
    QV_BOX none;
    Walk(p->GetRoot(), false, &c, &none);
    for (const Line& line : GroupLines(c.text)) PrintLine(line);
    for (const Box& b : c.boxes) PrintBox(b);
    return 0;
  });
}

}  // namespace sorvel_cli
