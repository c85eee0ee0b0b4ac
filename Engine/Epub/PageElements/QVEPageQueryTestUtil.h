#pragma once
// Hand-built element lists for the query and iterator tests: glyphs on
// lines with their line records, objects of any kind with canned record
// fills, and containers of a chosen kind and type.
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEPageContent.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"

namespace querytest {

// Glyphs 10 wide; line k spans y 30k .. 30k + 25, so 5 px of gap follow it.
constexpr double kGlyphWidth = 10;
constexpr double kLineHeight = 25;
constexpr double kLinePitch = 30;

inline QV_FLOWPOSITION At(int32_t paragraph, int32_t atom) { return {0, paragraph, atom}; }

inline wchar_t* Wide(const wchar_t* text) {
  const size_t n = std::wcslen(text) + 1;
  auto* out = static_cast<wchar_t*>(std::malloc(n * sizeof(wchar_t)));
  std::wmemcpy(out, text, n);
  return out;
}

// An atom of any kind whose record fills are canned.
class FakeObject : public QVEPageAtomElement {
 public:
  FakeObject(int32_t kind, const QV_BOX& box, const QV_FLOWPOSITION& at, int32_t active = 0)
      : QVEPageAtomElement(kind, QVEPlacement(), at, 0, 0, box), active_(active) {}
  int32_t Render(IQVOutputSystem*, QvPaintContext, const QVE_RENDER_OPTION*, int32_t) override {
    return 0;
  }
  int32_t RenderInRect(IQVOutputSystem*, QvPaintContext, const QVE_RENDER_OPTION*, int32_t,
                       const QV_BOX&) override {
    return 0;
  }
  int32_t GetActiveState() const override { return active_; }
  // Images set kind, box and positions, then fail to read their bytes when
  // told to; footnote marks hand their note text.
  int32_t FillObjectInfo(QVE_HITTEST_OBJECT_INFO* info, bool readData) override {
    if (kind_ == QVE_ELE_FOOTNOTE) {
      info->kind = kind_;
      info->box = box_;
      info->data = Wide(L"note");
      return 0;
    }
    *info = QVE_HITTEST_OBJECT_INFO{};
    info->kind = kind_;
    info->box = box_;
    info->begin = position_;
    info->end = {position_.chapter, position_.paragraph, position_.atom + 1};
    info->pixelWidth = 40;
    info->pixelHeight = 30;
    info->imagePath = Wide(L"images/a.png");
    if (readData && unreadable) return 2601;
    if (readData) {
      auto* data = new QVEResourceData();
      data->length = 4;
      data->data = static_cast<uint8_t*>(std::malloc(4));
      info->data = data;
    }
    return 0;
  }
  int32_t FillFootnoteInfo(QVE_FOOTNOTE_INFO* info, bool withPicture) override {
    if (kind_ != QVE_ELE_FOOTNOTE) return 1;
    info->box = box_;
    info->note = Wide(L"note text");
    if (withPicture) {
      info->pictureData = new QVEResourceData();
      info->picturePath = Wide(L"mark.png");
    }
    return 0;
  }
  bool unreadable = false;

 private:
  int32_t active_;
};

// A block container standing for a table or an image block of a type.
class FakeContainer : public QVEBlockEle {
 public:
  FakeContainer(int32_t kind, int32_t type, const QVEHTMLStructureDoc* doc, IQVFontEngineLite* fe,
                QVEResourceOpenFunction opener)
      : QVEBlockEle(kind, doc, std::move(opener), nullptr, fe, 0), type_(type) {}
  int32_t GetTableType() const override { return kind_ == QVE_ELE_TABLE ? type_ : 0; }
  int32_t GetBlockType() const override { return kind_ == QVE_ELE_IMGBLOCK ? type_ : 0; }
  QV_BOX GetBaseImageBox() const override { return baseImage; }
  QV_BOX baseImage;

 private:
  int32_t type_;
};

// A flat list of elements the test owns, with its line records.
struct Page {
  std::vector<std::unique_ptr<QVEPageElement>> owned;
  std::vector<QVEPageElement*> list;
  std::vector<QVEPageLineRecord> lines;
  // Boxes given in layout space are stored turned to the page, as a
  // vertical block holds them.
  bool vertical = false;

  QV_BOX ToPage(const QV_BOX& b) const { return vertical ? QVEPageContent::TurnBoxBack(b) : b; }
  // The page point a vertical block turns into the layout point p.
  QV_POS PointToPage(const QV_POS& p) const {
    if (!vertical) return p;
    const double c = kQVEQuarterTurnCos, k = 1 + c * c;
    return {(c * p.x - p.y) / k, (p.x + c * p.y) / k};
  }

  template <typename T>
  T* Add(std::unique_ptr<T> e) {
    T* raw = e.get();
    list.push_back(raw);
    owned.push_back(std::move(e));
    return raw;
  }
  QVETextEle* Glyph(int32_t ch, double x, double top, const QV_FLOWPOSITION& at,
                    double width = kGlyphWidth, uint8_t link = 0) {
    const QV_BOX box = ToPage(QV_BOX(x, top, x + width, top + kLineHeight));
    QVEPlacement placement;
    placement.x = static_cast<float>(x);
    placement.y = static_cast<float>(top + 20);
    return Add(std::make_unique<QVETextEle>(box, placement, at, ch, 0, UnicodeString(L"Body"), 0,
                                            20.0, QVARGB{255, 0, 0, 0}, link));
  }
  // Glyphs of text on line k from x, atoms from `atom` on; a line record.
  void Line(const wchar_t* text, int k, double x, int32_t paragraph, int32_t atom) {
    const double top = k * kLinePitch;
    const size_t n = std::wcslen(text);
    for (size_t i = 0; i < n; ++i) {
      Glyph(text[i], x + static_cast<double>(i) * kGlyphWidth, top,
            At(paragraph, atom + static_cast<int32_t>(i)));
    }
    lines.push_back({At(paragraph, atom), At(paragraph, atom + static_cast<int32_t>(n)),
                     ToPage(QV_BOX(x, top, x + static_cast<double>(n) * kGlyphWidth, top + kLineHeight)),
                     nullptr});
  }
};

// One paragraph of text in a chapter structure: the atom of its first
// character.
inline int32_t AddParagraph(QVEHTMLStructureDoc* doc, const wchar_t* text) {
  HTMLContentPiece boundary;
  boundary.kind = QVE_PIECE_BOUNDARY;
  static const HTMLPieceStyle kStyle;
  boundary.style = &kStyle;
  doc->AppendPiece(boundary, 0);
  const int32_t first = doc->GetCurrentPosition().atom;
  HTMLContentPiece run;
  run.kind = QVE_PIECE_TEXT;
  run.subKind = 3;
  run.style = &kStyle;
  run.text = doc->StoreText(text, static_cast<unsigned>(std::wcslen(text)));
  run.sourceLength = std::wcslen(text);
  doc->AppendPiece(run, 0);
  return first;
}

}  // namespace querytest
