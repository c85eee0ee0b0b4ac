#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "Engine/Pdf/Annot/AnnotTestUtil.h"
#include "Engine/Pdf/Header/DLAnnotation.h"
#include "Engine/Pdf/Header/PDFNameTable.h"

namespace {

using namespace annottest;

class AppearanceBuilder : public DocFixture {
 protected:
  QVPAppearanceStream* Builder() {
    DLAnnotation* a = MakeSquareWithAppearance();
    return a != nullptr ? a->GetAppearance() : nullptr;
  }
  static std::string Content(QVPAppearanceStream* b) {
    return b->GetContent() == nullptr
               ? ""
               : std::string(reinterpret_cast<const char*>(b->GetContent()),
                             static_cast<size_t>(b->GetContentLength()));
  }
  static OLDict* Resources(QVPAppearanceStream* b) {
    return static_cast<OLDict*>(b->GetStream()->GetDict()->Get(pdfname::Resources));
  }
  static OLDict* Entry(OLDict* d, const char* key) {
    OLObject* o = d != nullptr ? d->GetByName(key) : nullptr;
    return o != nullptr && o->GetType() == OL_DICT ? static_cast<OLDict*>(o) : nullptr;
  }
};

TEST_F(AppearanceBuilder, OperatorsWriteTheirLines) {
  const double dash[] = {3, 2};
  const double many[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const QVP_APPEARANCE_POINT points[] = {{1, 2}, {3, 4}, {5, 6}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(QVPAppearanceStream*)> run;
    const char* want;
  } cases[] = {
      {"width", [](auto* b) { b->SetLineWidth(2.0); }, "2 w\n"},
      {"three digits", [](auto* b) { b->SetLineWidth(0.33333); }, "0.333 w\n"},
      {"negative", [](auto* b) { b->SetMiterLimit(-1.25); }, "-1.25 M\n"},
      {"cap above 2", [](auto* b) { b->SetLineCap(5); }, "0 J\n"},
      {"cap 2", [](auto* b) { b->SetLineCap(2); }, "2 J\n"},
      {"join 1", [](auto* b) { b->SetLineJoin(1); }, "1 j\n"},
      {"join above 2", [](auto* b) { b->SetLineJoin(3); }, "0 j\n"},
      {"dash", [&](auto* b) { b->SetDash(dash, 2, 0); }, "[ 3 2] 0 d\n"},
      {"empty dash", [&](auto* b) { b->SetDash(dash, 0, 0); }, "[] 0 d\n"},
      {"eleven values", [&](auto* b) { b->SetDash(many, 11, 0); }, ""},
      {"ten values", [&](auto* b) { b->SetDash(many, 10, 1.5); },
       "[ 1 1 1 1 1 1 1 1 1 1] 1.5 d\n"},
      {"flatness", [](auto* b) { b->SetFlatness(-7); }, "-7 i\n"},
      {"q Q", [](auto* b) { b->SaveState(); b->RestoreState(); }, "q\nQ\n"},
      {"unbalanced Q", [](auto* b) { b->RestoreState(); }, "Q\n"},
      {"cm", [](auto* b) { b->ConcatMatrix({1, 0, 0, 1, 10.5, -3}); }, "1 0 0 1 10.5 -3 cm\n"},
      {"path", [](auto* b) { b->MoveTo(1, 2); b->LineTo(3, 4); b->ClosePath(); },
       "1 2 m\n3 4 l\nh\n"},
      {"polyline", [&](auto* b) { b->AddPolyline(points, 3); }, "1 2 m\n3 4 l\n5 6 l\n"},
      {"no points", [&](auto* b) { b->AddPolyline(points, 0); }, ""},
      {"curve", [](auto* b) { b->CurveTo(1, 2, 3, 4, 5, 6); }, "1 2 3 4 5 6 c\n"},
      {"rect", [](auto* b) { b->AddRect({10, 70, 110, 20}); }, "10 20 100 50 re\n"},
      {"painting",
       [](auto* b) {
         b->Stroke();
         b->Fill(1);
         b->Fill(0);
         b->FillStroke(1);
         b->FillStroke(0);
         b->EndPath();
         b->Clip(1);
         b->Clip(0);
       },
       "S\nf\nf*\nB\nB*\nn\nW\nW*\n"},
      {"fill rgb", [](auto* b) { b->SetFillColor({{1, 0, 0, 0}}, 3); }, "1 0 0 rg\n"},
      {"stroke two", [](auto* b) { b->SetStrokeColor({{1, 0, 0, 0}}, 2); }, ""},
      {"colours",
       [](auto* b) {
         b->SetStrokeColor({{0.5, 0, 0, 0}}, 1);
         b->SetStrokeColor({{0, 1, 0, 0}}, 3);
         b->SetStrokeColor({{0, 0, 0, 1}}, 4);
         b->SetFillColor({{0.25, 0, 0, 0}}, 1);
         b->SetFillColor({{0.1, 0.2, 0.3, 0.4}}, 4);
         b->SetFillColor({{1, 1, 1, 1}}, 5);
       },
       "0.5 G\n0 1 0 RG\n0 0 0 1 K\n0.25 g\n0.1 0.2 0.3 0.4 k\n"},
      {"text moves",
       [](auto* b) {
         b->BeginText();
         b->MoveText(100, 200);
         b->MoveText(110, 190);
         b->EndText();
       },
       "BT\n100 200 Td\n10 -10 Td\nET\n"},
      {"second BT keeps the position",
       [](auto* b) {
         b->BeginText();
         b->MoveText(5, 5);
         b->BeginText();
         b->MoveText(6, 6);
       },
       "BT\n5 5 Td\nBT\n1 1 Td\n"},
      {"escaped", [](auto* b) { b->ShowText(L"a(b)\\"); }, "(a\\(b\\)\\\\) Tj\n"},
      {"null text", [](auto* b) { b->ShowText(nullptr); }, ""},
      {"empty text", [](auto* b) { b->ShowText(L""); }, "() Tj\n"},
      {"unconvertible", [](auto* b) { b->ShowText(L"\xD800"); }, "() Tj\n"},
      {"CJK in GB18030", [](auto* b) { b->ShowText(L"\x4E2D"); }, "(\xD6\xD0) Tj\n"},
      {"text at",
       [](auto* b) {
         b->BeginText();
         b->ShowTextAt(L"Ab", 4, 8);
       },
       "BT\n4 8 Td\n(Ab) Tj\n"},
      {"Helv", [](auto* b) { b->SetFont(0, 9); }, "/Helv 9 Tf\n"},
      // Values with no plain decimal form would leave an operand out.
      {"NaN and huge", [=](auto* b) { b->MoveTo(nan, 1e300); }, "0 1000000000000000 m\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVPAppearanceStream* b = Builder();
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->IsWritable());
    c.run(b);
    EXPECT_EQ(Content(b), c.want);
    EXPECT_EQ(b->IsModified(), *c.want != 0);
  }
}

TEST_F(AppearanceBuilder, GraphicsStatesAreResources) {
  QVPAppearanceStream* b = Builder();
  ASSERT_NE(b, nullptr);
  b->SetOpacity(1.7);
  b->SetOpacity(1.7);
  EXPECT_EQ(Content(b), "/TarvoGS_0 gs\n/TarvoGS_1 gs\n");
  OLDict* states = Entry(Resources(b), "ExtGState");
  ASSERT_NE(states, nullptr);
  EXPECT_EQ(Show(states->GetByName("TarvoGS_0")),
            "<< /AIS false /CA 1 /Type /ExtGState /ca 1 >>");
  EXPECT_EQ(Show(states->GetByName("TarvoGS_1")),
            "<< /AIS false /CA 1 /Type /ExtGState /ca 1 >>");
  EXPECT_EQ(b->GetCurrentGraphicsState(), Entry(states, "TarvoGS_1"));

  b->SetOpacity(0.5);
  b->SetBlendMode(1);
  EXPECT_EQ(Show(states->GetByName("TarvoGS_3")),
            "<< /AIS false /BM /Multiply /CA 0.5 /Type /ExtGState /ca 0.5 >>");
  b->SetOpacity(-3);
  EXPECT_EQ(Show(states->GetByName("TarvoGS_4")),
            "<< /AIS false /BM /Multiply /CA 0 /Type /ExtGState /ca 0 >>");
  b->SetBlendMode(7);
  EXPECT_EQ(Show(Entry(states, "TarvoGS_5")->Get(pdfname::BM)), "/Normal");

  // q keeps the state in effect; Q brings it back.
  OLDict* before = b->GetCurrentGraphicsState();
  b->SaveState();
  b->SetOpacity(0.25);
  EXPECT_NE(b->GetCurrentGraphicsState(), before);
  b->RestoreState();
  EXPECT_EQ(b->GetCurrentGraphicsState(), before);
  b->RestoreState();  // nothing saved: the state stays
  EXPECT_EQ(b->GetCurrentGraphicsState(), before);
}

TEST_F(AppearanceBuilder, FontsAreResources) {
  QVPAppearanceStream* b = Builder();
  ASSERT_NE(b, nullptr);
  b->SetFont(1, 12);
  b->SetFont(0, 10);
  b->SetFont(1, 14);  // replaces the first Song
  EXPECT_EQ(Content(b), "/Song 12 Tf\n/Helv 10 Tf\n/Song 14 Tf\n");
  OLDict* fonts = Entry(Resources(b), "Font");
  ASSERT_NE(fonts, nullptr);
  EXPECT_EQ(fonts->GetCount(), 2);
  EXPECT_EQ(Show(fonts->GetByName("Helv")),
            "<< /BaseFont /Helvetica /Subtype /Type1 /Type /Font >>");
  EXPECT_EQ(Show(fonts->GetByName("Song")),
            "<< /BaseFont /SimSun /DescendantFonts [<< /BaseFont /SimSun /CIDSystemInfo << "
            "/Ordering (GB1) /Registry (Adobe) /Supplement 2 >> /DW 1000 /FontDescriptor << "
            "/Ascent 859 /CapHeight 500 /Descent -145 /Flags 32 /FontBBox [-8 -145 1000 859] "
            "/FontName /SimSun /ItalicAngle 0 /StemV 80 /Type /FontDescriptor >> /Subtype "
            "/CIDFontType2 /Type /Font >>] /Encoding /GBK-EUC-H /Subtype /Type0 /Type /Font >>");
}

TEST_F(AppearanceBuilder, ContentGrowsByDoubling) {
  QVPAppearanceStream* b = Builder();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetCapacity(), 0);
  b->ClosePath();
  EXPECT_EQ(b->GetCapacity(), 256);
  while (b->GetContentLength() <= 256) b->ClosePath();
  EXPECT_EQ(b->GetCapacity(), 512);
  while (b->GetContentLength() <= 512) b->ClosePath();
  EXPECT_EQ(b->GetCapacity(), 1024);
  std::string all = Content(b);
  for (size_t i = 0; i < all.size(); i += 2) ASSERT_EQ(all.compare(i, 2, "h\n"), 0) << i;
}

TEST_F(AppearanceBuilder, ResetClearsContentAndResources) {
  QVPAppearanceStream* b = Builder();
  ASSERT_NE(b, nullptr);
  b->SetOpacity(0.5);
  b->SaveState();
  b->SetBlendMode(1);
  b->SetFont(1, 12);
  b->BeginText();
  b->Reset();
  EXPECT_FALSE(b->IsModified());
  EXPECT_EQ(b->GetContent(), nullptr);
  EXPECT_EQ(b->GetContentLength(), 0);
  EXPECT_EQ(b->GetCapacity(), 0);
  EXPECT_FALSE(b->HasTextPosition());
  EXPECT_EQ(Show(Resources(b)), "<< >>");
  // The states named dictionaries that went with /ExtGState.
  EXPECT_EQ(b->GetCurrentGraphicsState(), nullptr);
  EXPECT_EQ(b->GetSavedStateCount(), 0u);
  b->RestoreState();
  EXPECT_EQ(b->GetCurrentGraphicsState(), nullptr);
  // Numbering goes on; the new state copies nothing from the removed ones.
  b->SetOpacity(1);
  EXPECT_EQ(Content(b), "Q\n/TarvoGS_2 gs\n");
  EXPECT_EQ(Show(Entry(Resources(b), "ExtGState")),
            "<< /TarvoGS_2 << /AIS false /CA 1 /Type /ExtGState /ca 1 >> >>");
}

TEST_F(AppearanceBuilder, FileStreamsAreReadOnly) {
  DLAnnotList* list = Open({"<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 5 0 R >> >>"},
                           {"<< /Length 4 /BBox [0 0 10 10] >>\nstream\n0 w\n\nendstream"});
  ASSERT_NE(list, nullptr);
  QVPAppearanceStream* b = list->At(0)->GetAppearance();
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->IsWritable());
  b->SetLineWidth(3);
  b->SetOpacity(0.5);
  b->SetFont(1, 12);
  b->SaveState();
  b->Reset();
  EXPECT_EQ(b->GetContent(), nullptr);
  EXPECT_FALSE(b->IsModified());
  EXPECT_EQ(b->GetStream()->GetDict()->Get(pdfname::Resources), nullptr);
  // BT still opens a text position, before the check.
  b->BeginText();
  EXPECT_TRUE(b->HasTextPosition());
  EXPECT_FALSE(b->StoreContent());
  EXPECT_EQ(StreamData(b->GetStream()), "0 w\n");
}

}  // namespace
