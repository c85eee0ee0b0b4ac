// Saved entries read back: every class's width, dash, colours, CJK texts,
// quads, line endings and border effect changed in its dictionary, read into
// an object, wiped from the dictionary, saved, and read into a second
// object that must hold the same values. On test-made annotations (with
// /BS and its /D held by reference) and on the corpus's annotations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Pdf/Annot/AnnotTestUtil.h"
#include "Engine/Pdf/Header/DLAnnotation.h"
#include "Engine/Pdf/Header/PDFNameTable.h"

namespace fs = std::filesystem;

namespace {

using namespace annottest;

OLDict* AsDict(OLObject* o) {
  return o != nullptr && o->GetType() == OL_DICT ? static_cast<OLDict*>(o) : nullptr;
}
OLArray* AsArray(OLObject* o) {
  return o != nullptr && o->GetType() == OL_ARRAY ? static_cast<OLArray*>(o) : nullptr;
}

bool UsesBorderStyle(uint32_t code) {
  return code == 4 || code == 11 || code == 12 || (code >= 18 && code <= 21);
}
bool HasLineEndings(uint32_t code) { return code == 4 || code == 12 || code == 18 || code == 19; }
bool HasBorderEffect(uint32_t code) { return code == 4 || (code >= 18 && code <= 21); }
bool HasInterior(uint32_t code) { return code == 12 || (code >= 18 && code <= 21); }
bool IsTextMarkup(uint32_t code) { return code >= 5 && code <= 8; }
// Classes whose save writes no /Subtype.
bool KeepsSubtype(uint32_t code) { return code == 0 || (code >= 13 && code <= 16); }

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}
std::string Nums(const double* v, size_t n) {
  if (v == nullptr) return "none";
  std::string out = "[";
  for (size_t i = 0; i < n; ++i) out += (i ? " " : "") + Num(v[i]);
  return out + "]";
}

// Every value the object answers, as one text.
std::string Describe(DLAnnotation* a) {
  std::string o;
  auto add = [&](const char* key, const std::string& v) { o += std::string(key) + "=" + v + "\n"; };
  add("subtype", std::to_string(a->GetSubtype()));
  add("flags", std::to_string(a->GetFlags()));
  add("name", Narrow(a->GetName()));
  add("contents", Narrow(a->GetContents()));
  QVP_ANNOT_RECT r;
  a->GetRect(&r);
  add("rect", Num(r.left) + " " + Num(r.top) + " " + Num(r.right) + " " + Num(r.bottom));
  add("width", Num(a->GetBorderWidth()));
  const double* v = nullptr;
  uint32_t n = a->GetBorderDash(&v);
  add("dash", Nums(v, n));
  n = a->GetColor(&v);
  add("color", Nums(v, n));
  add("modDate", Narrow(a->GetModDate()));
  if (auto* m = dynamic_cast<DLMarkupAnnotation*>(a)) {
    add("title", Narrow(m->GetTitle()));
    add("opacity", Num(m->GetOpacity()));
    add("created", Narrow(m->GetCreationDate()));
    add("intent", Narrow(m->GetIntent()));
  }
  auto rd = [&](QVP_ANNOT_RECT d) {
    add("rd", Num(d.left) + " " + Num(d.top) + " " + Num(d.right) + " " + Num(d.bottom));
  };
  if (auto* l = dynamic_cast<IQVPLineAnnot*>(a)) {
    add("points", Nums(l->GetLinePoints(), 4));
    n = l->GetInteriorColor(&v);
    add("interior", Nums(v, n));
    add("endings", std::to_string(l->GetLineEnding(1)) + " " + std::to_string(l->GetLineEnding(0)));
  }
  if (auto* p = dynamic_cast<IQVPPolyAnnot*>(a)) {
    n = p->GetVertices(&v);
    add("vertices", Nums(v, 2 * size_t{n}));
    n = p->GetInteriorColor(&v);
    add("interior", Nums(v, n));
    add("cloud", std::to_string(p->IsCloudy()) + " " + Num(p->GetCloudIntensity()));
    add("endings", std::to_string(p->GetLineEnding(1)) + " " + std::to_string(p->GetLineEnding(0)));
  }
  if (auto* q = dynamic_cast<IQVPRectAnnot*>(a)) {
    n = q->GetInteriorColor(&v);
    add("interior", Nums(v, n));
    add("cloud", std::to_string(q->IsCloudy()) + " " + Num(q->GetCloudIntensity()));
    QVP_ANNOT_RECT d;
    q->GetRectDifferences(&d);
    rd(d);
  }
  if (auto* k = dynamic_cast<IQVPInkAnnot*>(a)) {
    for (uint32_t i = 0; i < k->GetPathCount(); ++i) {
      n = k->GetPath(i, &v);
      add("path", Nums(v, 2 * size_t{n}));
    }
  }
  if (auto* l = dynamic_cast<IQVPLinkAnnot*>(a)) {
    add("highlight", std::to_string(l->GetHighlightMode()));
    n = l->GetQuadPoints(&v);
    add("quads", Nums(v, 8 * size_t{n}));
  }
  if (auto* p = dynamic_cast<IQVPPopupAnnot*>(a)) add("open", std::to_string(p->IsOpen()));
  if (auto* w = dynamic_cast<IQVPWatermarkAnnot*>(a)) {
    add("matrix", Nums(w->GetMatrix(), 6));
    add("offsets", Num(w->GetHorizontalOffset()) + " " + Num(w->GetVerticalOffset()));
  }
  if (auto* t = dynamic_cast<IQVPTextAnnot*>(a))
    add("text", std::to_string(t->IsOpen()) + " " + std::to_string(t->GetIcon()) + " " +
                    std::to_string(t->GetState()) + " " + std::to_string(t->GetStateModel()));
  if (auto* f = dynamic_cast<IQVPFreeTextAnnot*>(a)) {
    add("da", Narrow(f->GetDefaultAppearance()));
    add("quadding", std::to_string(f->GetQuadding()));
    n = f->GetCalloutLine(&v);
    add("callout", Nums(v, 2 * size_t{n}));
    QVP_ANNOT_RECT d;
    f->GetRectDifferences(&d);
    rd(d);
    add("cloud", std::to_string(f->IsCloudy()) + " " + Num(f->GetCloudIntensity()));
    add("endings", std::to_string(f->GetLineEnding(1)) + " " + std::to_string(f->GetLineEnding(0)));
  }
  if (auto* m = dynamic_cast<IQVPTextMarkupAnnot*>(a)) {
    n = m->GetQuadPoints(&v);
    add("quads", Nums(v, 8 * size_t{n}));
  }
  if (auto* c = dynamic_cast<IQVPCaretAnnot*>(a)) {
    add("symbol", std::to_string(c->GetSymbol()));
    QVP_ANNOT_RECT d;
    c->GetRectDifferences(&d);
    rd(d);
  }
  if (auto* s = dynamic_cast<IQVPStampAnnot*>(a)) add("stamp", std::to_string(s->GetIcon()));
  return o;
}

OLString* Utf16(PDFParser* owner, const std::u16string& text) {
  std::string bytes = "\xFE\xFF";
  for (char16_t c : text) {
    bytes += static_cast<char>(c >> 8);
    bytes += static_cast<char>(c & 0xFF);
  }
  return new OLString(owner, 0, -1, -1, bytes.data(), static_cast<int32_t>(bytes.size()));
}
OLString* Bytes(PDFParser* owner, const char* text) {
  return new OLString(owner, 0, -1, -1, text, static_cast<int32_t>(std::strlen(text)));
}
OLArray* Reals(PDFParser* owner, std::initializer_list<double> values) {
  auto* a = new OLArray(owner, 0, -1, -1);
  for (double v : values) a->Push(new OLDouble(v));
  return a;
}
void Refill(OLArray* a, std::initializer_list<double> values) {
  while (a->GetCount() > 0) a->Remove(a->GetCount() - 1);
  for (double v : values) a->Push(new OLDouble(v));
}

// The border style, edited where it lies (also through references).
void SetBorderStyle(OLDict* d, double width, std::initializer_list<double> dash) {
  PDFParser* owner = d->GetOwner();
  OLDict* bs = AsDict(d->Get(pdfname::BS));
  if (bs == nullptr) {
    bs = new OLDict(owner, 0, -1, -1);
    d->Set(pdfname::BS, bs);
  }
  bs->Set(pdfname::W, new OLDouble(width));
  bs->Set(pdfname::S, new OLName(pdfname::D));
  OLArray* values = AsArray(bs->Get(pdfname::D));
  if (values == nullptr) {
    values = new OLArray(owner, 0, -1, -1);
    bs->Set(pdfname::D, values);
  }
  Refill(values, dash);
}

// New values for the entries the saves write.
void Change(OLDict* d, uint32_t code) {
  PDFParser* owner = d->GetOwner();
  d->Set(pdfname::F, new OLInteger(4));
  d->Set(pdfname::NM, Utf16(owner, u"A\u4E2D"));
  d->Set(pdfname::Contents, Utf16(owner, u"Ab\u4E2D\u6587"));
  d->Set(pdfname::M, Bytes(owner, "D:20261228"));
  d->Set(pdfname::C, Reals(owner, {0.2, 0.4, 0.6}));
  if (UsesBorderStyle(code)) {
    SetBorderStyle(d, 2.5, {3, 1});
  } else {
    d->Remove(pdfname::BS);
    auto* border = Reals(owner, {0, 0, 2.5});
    border->Push(Reals(owner, {3, 1}));
    d->Set(pdfname::Border, border);
  }
  if (code != 0 && code != 2 && code != 3 && (code < 15 || code > 17)) {
    d->Set(pdfname::T, Utf16(owner, u"\u8BC4\u8BBA"));
    d->Set(pdfname::CA, new OLDouble(0.5));
    d->Set(pdfname::IT, Bytes(owner, "Reply"));
    d->Set(pdfname::CreationDate, Bytes(owner, "D:2026"));
  }
  if (HasInterior(code)) d->Set(pdfname::IC, Reals(owner, {1, 0.5, 0}));
  if (HasLineEndings(code)) {
    auto* le = new OLArray(owner, 0, -1, -1);
    le->Push(new OLName(pdfname::OpenArrow));
    le->Push(new OLName(pdfname::Slash));
    d->Set(pdfname::LE, le);
  }
  if (HasBorderEffect(code)) {
    auto* be = new OLDict(owner, 0, -1, -1);
    be->Set(pdfname::S, new OLName(pdfname::C));
    be->Set(pdfname::I, new OLDouble(1.5));
    d->Set(pdfname::BE, be);
  }
  if (code == 12 && AsArray(d->Get(pdfname::L)) == nullptr) d->Set(pdfname::L, Reals(owner, {1, 2, 3, 4}));
  if (IsTextMarkup(code) || code == 3) {
    double v[4] = {0, 0, 0, 0};
    if (OLArray* r = AsArray(d->Get(pdfname::Rect)))
      for (int32_t i = 0; i < 4 && i < r->GetCount(); ++i) {
        OLObject* e = r->Get(i);
        if (e->GetType() == OL_INTEGER) v[i] = static_cast<OLInteger*>(e)->GetValue();
        if (e->GetType() == OL_DOUBLE) v[i] = static_cast<OLDouble*>(e)->GetValue();
      }
    double l = v[0], b = v[1], rr = v[2], t = v[3];
    d->Set(pdfname::QuadPoints, Reals(owner, {l, t, rr, t, l, b, rr, b}));
  }
}

// Wipes what the saves must write back; a /BS keeps its place, with other
// values.
void Wipe(OLDict* d, uint32_t code) {
  for (const char* key : {pdfname::F, pdfname::NM, pdfname::Contents, pdfname::M, pdfname::C,
                          pdfname::Rect, pdfname::Border, pdfname::T, pdfname::CA, pdfname::IT,
                          pdfname::CreationDate, pdfname::IC, pdfname::LE, pdfname::BE})
    d->Remove(key);
  if (UsesBorderStyle(code)) SetBorderStyle(d, 7, {9, 9, 9});
  if (IsTextMarkup(code)) d->Remove(pdfname::QuadPoints);
  if (!KeepsSubtype(code)) d->Remove(pdfname::Subtype);
}

// Changes, reads, wipes, saves and reads again; the two objects must agree.
void RoundTrip(DLDoc* doc, OLDict* d, OLArray* annots, uint32_t code) {
  Change(d, code);
  std::unique_ptr<DLAnnotation> a(DLAnnotation::Create(doc, d, annots));
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->GetSubtype(), code);
  EXPECT_EQ(a->GetBorderWidth(), 2.5);
  const double* v = nullptr;
  EXPECT_EQ(a->GetColor(&v), 3u);
  EXPECT_EQ(a->GetBorderDash(&v), 2u);
  EXPECT_EQ(Narrow(a->GetContents()), "Ab\xE4\xB8\xAD\xE6\x96\x87");
  Wipe(d, code);
  EXPECT_EQ(a->Save(), 1);
  std::unique_ptr<DLAnnotation> b(DLAnnotation::Create(doc, d, annots));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Describe(b.get()), Describe(a.get()));
}

const struct {
  const char* subtype;
  uint32_t code;
} kClasses[] = {{"Text", 1},       {"Popup", 2},         {"Link", 3},      {"FreeText", 4},
                {"Highlight", 5},  {"Underline", 6},     {"Squiggly", 7},  {"StrikeOut", 8},
                {"Caret", 9},      {"Stamp", 10},        {"Ink", 11},      {"Line", 12},
                {"FileAttachment", 13}, {"Sound", 14},   {"Movie", 15},    {"Screen", 16},
                {"Watermark", 17}, {"Polygon", 18},      {"PolyLine", 19}, {"Square", 20},
                {"Circle", 21},    {"Widget", 0}};

class AnnotRoundTrip : public DocFixture {};

TEST_F(AnnotRoundTrip, EveryClassOnMadeAnnotations) {
  // Annotations 4...; for each class that uses /BS, a /BS and its /D as
  // objects of their own after them.
  std::vector<std::string> annots, extra;
  size_t next = 4 + std::size(kClasses);
  for (const auto& c : kClasses) {
    std::string dict = std::string("<< /Type /Annot /Subtype /") + c.subtype +
                       " /Rect [10 20 110 220] /InkList [[10 20 30 40]] /Vertices [10 20 50 60]"
                       " /Name /Comment /State (Marked) /DA (/Helv 9 Tf) /Q 1 /RD [1 2 3 4]"
                       " /FixedPrint << /H 5 >>";
    if (UsesBorderStyle(c.code)) {
      dict += " /BS " + std::to_string(next) + " 0 R";
      extra.push_back("<< /W 1 /S /S /D " + std::to_string(next + 1) + " 0 R >>");
      extra.push_back("[5 5]");
      next += 2;
    }
    annots.push_back(dict + " >>");
  }
  DLAnnotList* list = Open(annots, extra);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), std::size(kClasses));
  OLArray* array = AsArray(static_cast<DLPage*>(doc_->GetPage(1))->GetDict()->Get(pdfname::Annots));
  ASSERT_NE(array, nullptr);
  for (size_t i = 0; i < std::size(kClasses); ++i) {
    SCOPED_TRACE(kClasses[i].subtype);
    OLDict* d = list->At(static_cast<uint32_t>(i))->GetDict();
    OLObject* bsRef = d->GetRaw(pdfname::BS);
    RoundTrip(Doc(), d, array, kClasses[i].code);
    if (UsesBorderStyle(kClasses[i].code)) {
      EXPECT_EQ(d->GetRaw(pdfname::BS), bsRef);
      EXPECT_EQ(Show(AsDict(d->Get(pdfname::BS))->GetRaw(pdfname::D)).back(), 'R');
    }
  }
  // TearDown closes the document: every object freed once.
}

TEST_F(AnnotRoundTrip, CorpusAnnotations) {
  fs::path corpus = fs::path(SORVEL_CORPUS) / "pdf";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(corpus))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  int checked = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    std::unique_ptr<IQvStream> in(CreateFileStream(file.string().c_str()));
    if (in == nullptr) continue;
    IQVPDoc* doc = nullptr;
    ASSERT_EQ(QVP_OpenDoc(&doc), 0);
    if (doc->Open(in.get()) == 0) {
      int32_t pages = std::min(doc->GetPageCount(), 40);
      for (int32_t p = 1; p <= pages; ++p) {
        auto* page = static_cast<DLPage*>(doc->GetPage(p));
        DLAnnotList* list = page != nullptr ? page->GetAnnotList() : nullptr;
        if (list == nullptr) continue;
        OLArray* array = AsArray(page->GetDict()->Get(pdfname::Annots));
        for (uint32_t i = 0; i < list->GetCount(); ++i) {
          DLAnnotation* a = list->At(i);
          SCOPED_TRACE("page " + std::to_string(p) + " annotation " + std::to_string(i));
          RoundTrip(static_cast<DLDoc*>(doc), a->GetDict(), array, a->GetSubtype());
          ++checked;
        }
      }
    }
    QVP_CloseDoc(&doc);
  }
  std::printf("%d corpus annotations read back\n", checked);
  EXPECT_GT(checked, 0);
}

}  // namespace
