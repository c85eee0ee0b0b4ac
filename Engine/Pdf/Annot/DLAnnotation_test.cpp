#include "Engine/Pdf/Header/DLAnnotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/DLAction.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/QVPRender.h"
#include "Engine/Pdf/Header/SLColorSpace.h"
#include "Engine/Pdf/Header/SLState.h"
#include "Engine/Pdf/Graphics/SLPageTestUtil.h"

namespace {

using slpage::BuildPdf;

std::string Narrow(const wchar_t* w) {
  if (w == nullptr) return "(null)";
  UnicodeString u(w);
  const char* s = u.GetUtf8();
  return s != nullptr ? s : "";
}

// A one-page document whose page holds the given annotation dictionaries
// (objects 4...) and further objects after them.
class AnnotTest : public ::testing::Test {
 protected:
  void SetUp() override { QVP_Initialize(nullptr); }
  void TearDown() override {
    QVP_CloseDoc(&doc_);
    stream_.reset();
    QVP_Destroy();
  }
  DLAnnotList* Open(const std::vector<std::string>& annots,
                    const std::vector<std::string>& extra = {}) {
    std::string refs;
    for (size_t i = 0; i < annots.size(); ++i) refs += std::to_string(i + 4) + " 0 R ";
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Count 2 /Kids [3 0 R " +
            std::to_string(4 + annots.size() + extra.size()) + " 0 R] >>",
        "<< /Type /Page /MediaBox [0 0 300 300] /Annots [" + refs + "] >>"};
    for (const std::string& a : annots) bodies.push_back(a);
    for (const std::string& e : extra) bodies.push_back(e);
    bodies.push_back("<< /Type /Page /MediaBox [0 0 300 300] >>");
    bytes_ = BuildPdf(bodies);
    stream_.reset(CreateMemoryStream(bytes_.data(), static_cast<int64_t>(bytes_.size()),
                                     static_cast<int64_t>(bytes_.size())));
    QVP_CloseDoc(&doc_);
    EXPECT_EQ(QVP_OpenDoc(&doc_), 0);
    EXPECT_EQ(doc_->Open(stream_.get()), 0);
    auto* page = static_cast<DLPage*>(doc_->GetPage(1));
    return page != nullptr ? page->GetAnnotList() : nullptr;
  }
  DLAnnotation* One(const std::string& dict) {
    DLAnnotList* list = Open({dict});
    return list != nullptr ? list->At(0) : nullptr;
  }

  std::string bytes_;
  std::unique_ptr<IQvStream> stream_;
  IQVPDoc* doc_ = nullptr;
};

TEST_F(AnnotTest, FactoryPicksTheClassBySubtype) {
  struct Case {
    const char* subtype;
    uint32_t code;
    int32_t markup;
  } cases[] = {{"Text", 1, 1},
               {"Popup", 2, 0},
               {"Link", 3, 0},
               {"FreeText", 4, 1},
               {"Highlight", 5, 1},
               {"Underline", 6, 1},
               {"Squiggly", 7, 1},
               {"StrikeOut", 8, 1},
               {"Caret", 9, 1},
               {"Stamp", 10, 1},
               {"Ink", 11, 1},
               {"Line", 12, 1},
               {"FileAttachment", 13, 1},
               {"Sound", 14, 1},
               {"Movie", 15, 0},
               {"Screen", 16, 0},
               {"Watermark", 17, 0},
               {"Polygon", 18, 1},
               {"PolyLine", 19, 1},
               {"Square", 20, 1},
               {"Circle", 21, 1},
               {"Widget", 0, 0},
               {"Whatever", 0, 0}};
  std::vector<std::string> dicts;
  for (const Case& c : cases)
    dicts.push_back(std::string("<< /Subtype /") + c.subtype + " /Rect [0 0 10 10] >>");
  dicts.push_back("<< /Subtype (Text) /Rect [0 0 1 1] >>");  // a string: skipped
  dicts.push_back("[/NotADict]");
  DLAnnotList* list = Open(dicts);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].subtype);
    EXPECT_EQ(list->GetAnnotation(static_cast<uint32_t>(i))->GetSubtype(), cases[i].code);
    EXPECT_EQ(list->At(static_cast<uint32_t>(i))->IsMarkup(), cases[i].markup);
  }
  EXPECT_EQ(list->GetAnnotation(list->GetCount()), nullptr);
  EXPECT_EQ(list->GetAnnotation(static_cast<uint32_t>(-1)), nullptr);
  EXPECT_EQ(list->IndexOf(list->GetAnnotation(3)), 3);
  EXPECT_EQ(list->IndexOf(nullptr), -1);
}

TEST_F(AnnotTest, CommonEntries) {
  DLAnnotList* list = Open({
      "<< /Subtype /Widget /Rect [10 20 110 220] /C [0.2 1.5 -1] /Border [0 0 2 [3 2]] "
      "/Contents (Hello) /NM (n1) /M (D:2020) /F -2 >>",
      "<< /Subtype /Widget /Rect [110 220 10 20] /C [1 0] /Border [0 0 2 [3 -1]] >>",
      "<< /Subtype /Widget /Rect [1 2 3] /C [0 /X 0] /BS << /W 5 >> /Border [0 0 3] >>",
      "<< /Subtype /Widget /C [0.5] /Border [0 0 1 []] /Contents () >>",
  });
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 4u);
  QVP_ANNOT_RECT r;
  const double* v = nullptr;
  IQVPAnnotation* a = list->GetAnnotation(0);
  a->GetRect(&r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 220);
  EXPECT_EQ(r.right, 110);
  EXPECT_EQ(r.bottom, 20);
  ASSERT_EQ(a->GetColor(&v), 3u);
  EXPECT_DOUBLE_EQ(v[0], 0.2);
  EXPECT_EQ(v[1], 1);
  EXPECT_EQ(v[2], 0);
  EXPECT_EQ(a->GetBorderWidth(), 2);
  ASSERT_EQ(a->GetBorderDash(&v), 2u);
  EXPECT_EQ(v[0], 3);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(Narrow(a->GetContents()), "Hello");
  EXPECT_EQ(Narrow(a->GetName()), "n1");
  EXPECT_EQ(Narrow(a->GetModDate()), "D:2020");
  EXPECT_EQ(a->GetFlags(), -2);

  a = list->GetAnnotation(1);
  a->GetRect(&r);
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.bottom, 220);
  EXPECT_EQ(a->GetColor(&v), 0u);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(a->GetBorderWidth(), 2);
  EXPECT_EQ(a->GetBorderDash(&v), 0u);
  EXPECT_EQ(v, nullptr);

  a = list->GetAnnotation(2);
  a->GetRect(&r);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 3);
  EXPECT_EQ(a->GetColor(&v), 0u);
  EXPECT_EQ(a->GetBorderWidth(), 1.0);  // /BS present: /Border ignored, /BS not read here

  a = list->GetAnnotation(3);
  EXPECT_EQ(a->GetColor(&v), 1u);
  EXPECT_EQ(a->GetBorderDash(&v), 0u);
  EXPECT_NE(v, nullptr);  // an empty dash is present
  EXPECT_EQ(a->GetContents(), nullptr);
}

TEST_F(AnnotTest, HitTestsEdgesSubtypesAndSwappedCorners) {
  DLAnnotList* list = Open({
      "<< /Subtype /Highlight /Rect [0 0 100 100] >>",
      "<< /Subtype /Link /Rect [10 20 110 220] >>",
      "<< /Subtype /Link /Rect [300 300 200 200] >>",
  });
  ASSERT_NE(list, nullptr);
  QVP_ANNOT_RECT r{};
  struct Case {
    double x, y;
    int32_t index;
  } cases[] = {{10, 20, 1},   {110, 220, 1}, {60, 100, 1},  {5, 5, -1},
               {250, 250, 2}, {200, 300, 2}, {111, 100, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(list->HitTest(c.x, c.y, QVP_ANNOT_LINK, &r), c.index);
  }
  EXPECT_EQ(list->HitTest(250, 250, QVP_ANNOT_LINK, &r), 2);
  EXPECT_EQ(r.left, 300);  // stored values come back as stored
  EXPECT_EQ(r.bottom, 300);
  EXPECT_EQ(DLAnnotation::HitTestLink(list->At(0), 50, 50, &r, QVP_ANNOT_LINK), 0);
  EXPECT_EQ(DLAnnotation::HitTestLink(list->At(0), 50, 50, &r, QVP_ANNOT_HIGHLIGHT), 1);
}

TEST_F(AnnotTest, AppearancesBlendAndFitting) {
  DLAnnotList* list = Open(
      {"<< /Subtype /Stamp /Rect [10 20 210 70] /AP << /N 8 0 R >> >>",
       "<< /Subtype /Stamp /Rect [0 0 10 10] /AP << /N << /On 8 0 R >> >> >>",
       "<< /Subtype /Stamp /Rect [0 0 10 10] /AP << /N 9 0 R >> >>",
       "<< /Subtype /Stamp /Rect [0 0 10 10] /AP << /N 10 0 R >> >>"},
      {"<< /BBox [0 0 100 50] /Resources << /ExtGState << /G << /BM /Normal >> >> >> "
       "/Length 0 >>\nstream\n\nendstream",
       "<< /BBox [0 0 0 50] /Resources << /ExtGState << /A << /BM [/Multiply /Normal] >> >> >> "
       "/Length 0 >>\nstream\n\nendstream",
       "<< /BBox [0 0 1 1] /Matrix [2 0 0 3 1 1] /Length 0 >>\nstream\n\nendstream"});
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 4u);
  ASSERT_NE(list->At(0)->GetAppearance(), nullptr);
  EXPECT_FALSE(list->At(0)->GetAppearance()->UsesBlend());
  EXPECT_EQ(list->At(1)->GetAppearance(), nullptr);  // a states dictionary is not used
  EXPECT_TRUE(list->At(2)->GetAppearance()->UsesBlend());
  EXPECT_TRUE(list->UsesBlend());
  double fit[6], m[6];
  ASSERT_EQ(list->At(0)->GetAppearance()->GetFittingMatrix(fit, m), 1);
  const double want[6] = {2, 0, 0, 1, 10, 20};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(fit[i], want[i]) << i;
  EXPECT_EQ(m[0], 1);
  // An empty box is not drawn instead of dividing by zero.
  EXPECT_EQ(list->At(2)->GetAppearance()->GetFittingMatrix(fit, m), 0);
  // The box as /Matrix places it, [1 1 3 4], is what fits the rectangle.
  ASSERT_EQ(list->At(3)->GetAppearance()->GetFittingMatrix(fit, m), 1);
  EXPECT_DOUBLE_EQ(fit[0], 5);
  EXPECT_DOUBLE_EQ(fit[3], 10.0 / 3);
  EXPECT_DOUBLE_EQ(fit[4], -5);
  EXPECT_DOUBLE_EQ(fit[5], -10.0 / 3);
  EXPECT_EQ(m[0], 2);
}

TEST_F(AnnotTest, BlendMarkerForms) {
  struct Case {
    const char* bm;
    bool blend;
  } cases[] = {{"/Normal", false},
               {"/Compatible", true},
               {"[/Multiply /Normal]", true},
               {"[/Normal /Multiply]", false},
               {"null", false},
               {"5", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bm);
    DLAnnotList* list =
        Open({"<< /Subtype /Stamp /Rect [0 0 1 1] /AP << /N 5 0 R >> >>"},
             {std::string("<< /BBox [0 0 1 1] /Resources << /ExtGState << /Z 1 /G << /BM ") + c.bm +
              " >> >> >> /Length 0 >>\nstream\n\nendstream"});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->UsesBlend(), c.blend);
  }
}

TEST_F(AnnotTest, PopupsRepliesAndParents) {
  // 4, 5 text notes sharing pop-up 6; 7 replies to 4; 8 names a pop-up off the page.
  DLAnnotList* list = Open({"<< /Subtype /Text /Rect [0 0 1 1] /Popup 6 0 R >>",
                            "<< /Subtype /Text /Rect [0 0 1 1] /Popup 6 0 R /RT /Group >>",
                            "<< /Subtype /Popup /Rect [0 0 1 1] /Parent 4 0 R /Open true >>",
                            "<< /Subtype /Text /Rect [0 0 1 1] /IRT 4 0 R /RT /Other >>",
                            "<< /Subtype /Text /Rect [0 0 1 1] /Popup 9 0 R >>"},
                           {"<< /Subtype /Popup /Rect [0 0 1 1] >>"});
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 5u);
  auto markup = [&](uint32_t i) { return dynamic_cast<IQVPMarkupAnnot*>(list->At(i)); };
  EXPECT_EQ(markup(0)->GetPopup(), list->GetAnnotation(2));
  EXPECT_EQ(markup(1)->GetPopup(), list->GetAnnotation(2));
  EXPECT_EQ(markup(1)->GetReplyType(), 1u);
  EXPECT_EQ(markup(3)->GetInReplyTo(), list->GetAnnotation(0));
  EXPECT_EQ(markup(3)->GetReplyType(), 0u);
  EXPECT_EQ(markup(4)->GetPopup(), nullptr);
  auto* popup = dynamic_cast<IQVPPopupAnnot*>(list->At(2));
  EXPECT_EQ(popup->GetParent(), list->GetAnnotation(0));
  EXPECT_EQ(popup->IsOpen(), 1);
}

TEST_F(AnnotTest, MarkupEntriesAndState) {
  DLAnnotList* list = Open({
      "<< /Subtype /Square /Rect [0 0 100 50] /C [1 0 0] /CA 0.5 /T (Ann) /CreationDate (D:1) "
      "/IT (FreeTextCallout) /BS << /W 2 /S /D /D [4 1] >> /BE << /S /C /I 5 >> "
      "/RD [1 2 3 4] /IC [0 0 1] >>",
      "<< /Subtype /Circle /Rect [0 0 1 1] /IT /FreeTextCallout /CA 1 /BE << /I -1 >> "
      "/BS << /W 3 >> /Border [0 0 1 [2]] >>",
  });
  ASSERT_NE(list, nullptr);
  auto* sq = dynamic_cast<DLRectAnnotation*>(list->At(0));
  ASSERT_NE(sq, nullptr);
  EXPECT_EQ(Narrow(sq->GetTitle()), "Ann");
  EXPECT_EQ(Narrow(sq->GetCreationDate()), "D:1");
  EXPECT_EQ(Narrow(sq->GetIntent()), "FreeTextCallout");
  EXPECT_EQ(sq->GetOpacity(), 0.5);
  EXPECT_EQ(sq->GetBorderWidth(), 2);
  const double* v = nullptr;
  ASSERT_EQ(sq->GetBorderDash(&v), 2u);
  EXPECT_EQ(v[0], 4);
  EXPECT_EQ(sq->IsCloudy(), 1);
  EXPECT_EQ(sq->GetCloudIntensity(), 2);
  QVP_ANNOT_RECT rd;
  sq->GetRectDifferences(&rd);
  EXPECT_EQ(rd.left, 1);
  EXPECT_EQ(rd.top, 4);
  EXPECT_EQ(rd.right, 3);
  EXPECT_EQ(rd.bottom, 2);
  ASSERT_EQ(sq->GetInteriorColor(&v), 3u);
  EXPECT_EQ(v[2], 1);

  SLState state;
  sq->ApplyState(&state);
  EXPECT_EQ(state.strokeColor[0], 1);
  EXPECT_EQ(state.strokeColor[3], 0);
  ASSERT_NE(state.strokeSpace, nullptr);
  EXPECT_EQ(state.strokeSpace->GetFamily(), SL_CS_DEVICERGB);
  EXPECT_EQ(state.lineWidth, 2);
  EXPECT_EQ(state.strokeAlpha, 0.5);
  EXPECT_NE(state.blendMode, 0);  // Multiply for a see-through annotation
  sq->ApplyState(nullptr);

  auto* ci = dynamic_cast<DLRectAnnotation*>(list->At(1));
  EXPECT_EQ(ci->GetIntent(), nullptr);  // a name is not read
  EXPECT_EQ(ci->IsCloudy(), 0);
  EXPECT_EQ(ci->GetCloudIntensity(), 0);
  EXPECT_EQ(ci->GetBorderWidth(), 3);
  EXPECT_EQ(ci->GetBorderDash(&v), 0u);  // style other than D drops the dash
  SLState plain;
  ci->ApplyState(&plain);
  EXPECT_EQ(plain.strokeSpace, nullptr);  // no colour: no space
  EXPECT_EQ(plain.blendMode, 0);
}

TEST_F(AnnotTest, QuadPointsAndLineEndings) {
  DLAnnotList* list = Open({
      "<< /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0] >>",
      "<< /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0 1 1 1 1] >>",
      "<< /Subtype /Underline /Rect [0 0 10 10] /QuadPoints [0 10 10.01 10 0 0 10 0] >>",
      "<< /Subtype /StrikeOut /Rect [10 10 0 0] /QuadPoints [0 10 10 10 0 0 10 0] >>",
      "<< /Subtype /Line /Rect [0 0 1 1] /L [0 0 10 10] /LE [/OpenArrow 7] >>",
      "<< /Subtype /Line /Rect [0 0 1 1] /L [0 0 10 10 4] /LE [/Nope /Butt] >>",
      "<< /Subtype /PolyLine /Rect [0 0 1 1] /LE [/Circle /Slash] /Vertices [0 0 10 0 10] >>",
      "<< /Subtype /Polygon /Rect [0 0 1 1] /LE [/Circle /Slash /None] /Vertices [0 0 /X 0] >>",
      "<< /Subtype /Link /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0] /H /P >>",
  });
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 9u);
  const double* q = nullptr;
  auto quads = [&](uint32_t i) {
    return dynamic_cast<IQVPTextMarkupAnnot*>(list->At(i))->GetQuadPoints(&q);
  };
  EXPECT_EQ(quads(0), 1u);
  EXPECT_EQ(q[0], 0);
  EXPECT_EQ(q[1], 10);
  EXPECT_EQ(quads(1), 0u);
  EXPECT_EQ(quads(2), 0u);
  EXPECT_EQ(quads(3), 0u);
  auto* line = dynamic_cast<IQVPLineAnnot*>(list->At(4));
  ASSERT_NE(line->GetLinePoints(), nullptr);
  EXPECT_EQ(line->GetLinePoints()[2], 10);
  EXPECT_EQ(line->GetLineEnding(1), 4u);
  EXPECT_EQ(line->GetLineEnding(0), 4u);
  line = dynamic_cast<IQVPLineAnnot*>(list->At(5));
  EXPECT_EQ(line->GetLinePoints(), nullptr);
  EXPECT_EQ(line->GetLineEnding(1), 0u);
  EXPECT_EQ(line->GetLineEnding(0), 6u);
  auto* poly = dynamic_cast<IQVPPolyAnnot*>(list->At(6));
  EXPECT_EQ(poly->GetVertices(&q), 2u);
  EXPECT_EQ(poly->GetLineEnding(1), 2u);
  EXPECT_EQ(poly->GetLineEnding(0), 9u);
  EXPECT_EQ(list->GetAnnotation(6)->GetSubtype(), 19u);
  poly = dynamic_cast<IQVPPolyAnnot*>(list->At(7));
  EXPECT_EQ(poly->GetVertices(&q), 0u);
  EXPECT_EQ(poly->GetLineEnding(1), 0u);
  auto* link = dynamic_cast<IQVPLinkAnnot*>(list->At(8));
  EXPECT_EQ(link->GetQuadPoints(&q), 1u);
  EXPECT_EQ(link->GetHighlightMode(), 3u);
  EXPECT_STREQ(LineEndingName(9), "Slash");
  EXPECT_EQ(LineEndingName(10), nullptr);
}

TEST_F(AnnotTest, InkLists) {
  struct Case {
    const char* ink;
    std::vector<uint32_t> counts;
  } cases[] = {{"[[0 0 1 1] 5 [2 2]]", {}},
               {"[[0 0 1] [2 2 3 3]]", {1, 2}},
               {"[[0 0 /N 1] [2 2] []]", {1, 0}},
               {"7", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ink);
    auto* ink = dynamic_cast<IQVPInkAnnot*>(
        One(std::string("<< /Subtype /Ink /Rect [0 0 1 1] /InkList ") + c.ink + " >>"));
    ASSERT_NE(ink, nullptr);
    ASSERT_EQ(ink->GetPathCount(), c.counts.size());
    const double* p = nullptr;
    for (size_t i = 0; i < c.counts.size(); ++i)
      EXPECT_EQ(ink->GetPath(static_cast<uint32_t>(i), &p), c.counts[i]);
    EXPECT_EQ(ink->GetPath(static_cast<uint32_t>(c.counts.size()), &p), 0u);
    EXPECT_EQ(p, nullptr);
  }
}

TEST_F(AnnotTest, LinksTakeDestBeforeAction) {
  DLAnnotList* list = Open({
      "<< /Subtype /Link /Rect [0 0 1 1] /Dest [3 0 R /Fit] /A << /S /URI /URI (http://a) >> >>",
      "<< /Subtype /Link /Rect [0 0 1 1] /Dest null /A << /S /URI /URI (http://b) >> >>",
      "<< /Subtype /Link /Rect [0 0 1 1] >>",
  });
  ASSERT_NE(list, nullptr);
  auto* l0 = dynamic_cast<DLLinkAnnotation*>(list->At(0));
  ASSERT_NE(l0->GetAction(), nullptr);
  EXPECT_EQ(l0->GetAction()->GetType(), DL_ACTION_GOTO);
  auto* l1 = dynamic_cast<DLLinkAnnotation*>(list->At(1));
  ASSERT_NE(l1->GetAction(), nullptr);
  EXPECT_EQ(l1->GetAction()->GetType(), DL_ACTION_URI);
  auto info = std::make_unique<QVP_URI_INFO>();
  ASSERT_EQ(l1->GetAction()->GetInfo(info.get()), 1);
  EXPECT_EQ(Narrow(info->uri), "http://b");
  EXPECT_EQ(dynamic_cast<DLLinkAnnotation*>(list->At(2))->GetAction(), nullptr);
}

TEST_F(AnnotTest, WatermarkAndMovie) {
  DLAnnotList* list = Open({
      "<< /Subtype /Watermark /Rect [0 0 1 1] /FixedPrint << /H 5 /V 7 >> >>",
      "<< /Subtype /Watermark /Rect [0 0 1 1] /FixedPrint << /Matrix [1 2 3 4 5 6 7 8] >> >>",
      "<< /Subtype /Watermark /Rect [0 0 1 1] /FixedPrint << /Matrix [1 2 3 4 5] >> >>",
      "<< /Subtype /Movie /Rect [0 0 1 1] /T (Film) /Movie << /Aspect [4 3] /Rotate 90 "
      "/Poster true /F (movie.mov) >> >>",
      "<< /Subtype /Movie /Rect [0 0 1 1] /Movie << /Aspect [4 3.5] >> >>",
  });
  ASSERT_NE(list, nullptr);
  auto* w = dynamic_cast<IQVPWatermarkAnnot*>(list->At(0));
  EXPECT_EQ(w->GetHorizontalOffset(), 5);
  EXPECT_EQ(w->GetVerticalOffset(), 7);
  EXPECT_EQ(w->GetMatrix(), nullptr);
  w = dynamic_cast<IQVPWatermarkAnnot*>(list->At(1));
  ASSERT_NE(w->GetMatrix(), nullptr);
  EXPECT_EQ(w->GetMatrix()[5], 6);
  EXPECT_EQ(dynamic_cast<IQVPWatermarkAnnot*>(list->At(2))->GetMatrix(), nullptr);
  auto* m = dynamic_cast<IQVPMovieAnnot*>(list->At(3));
  EXPECT_EQ(Narrow(m->GetTitle()), "Film");
  ASSERT_NE(m->GetAspect(), nullptr);
  EXPECT_EQ(m->GetAspect()[0], 4);
  EXPECT_EQ(m->GetAspect()[1], 3);
  EXPECT_EQ(m->GetRotation(), 90);
  QVP_POSTER_INFO poster;
  poster.image = &poster;
  EXPECT_EQ(m->GetPoster(&poster), 1);
  EXPECT_EQ(poster.image, nullptr);
  EXPECT_EQ(m->GetFileName(), nullptr);  // a file named by a bare string is not read
  EXPECT_EQ(dynamic_cast<IQVPMovieAnnot*>(list->At(4))->GetAspect(), nullptr);
}

TEST_F(AnnotTest, TextFreeTextCaretStampSound) {
  DLAnnotList* list =
      Open({"<< /Subtype /Text /Rect [0 0 1 1] /Name /Paragraph /State (Accepted) /Open true >>",
            "<< /Subtype /Text /Rect [0 0 1 1] /Name /Bogus /State (Marked) >>",
            "<< /Subtype /Text /Rect [0 0 1 1] /State (Maybe) >>",
            "<< /Subtype /FreeText /Rect [0 0 1 1] /DA (/Helv 12 Tf) /Q 2 /CL [1 2 3 4 5 6] "
            "/LE [/ClosedArrow /None] /RD [1 1 1 1] >>",
            "<< /Subtype /FreeText /Rect [0 0 1 1] /Q 3 /CL [1 2 3 4 5] >>",
            "<< /Subtype /Caret /Rect [0 0 1 1] /Sy /P /RD [1 2 3 4] >>",
            "<< /Subtype /Stamp /Rect [0 0 1 1] /Name /TopSecret >>",
            "<< /Subtype /Sound /Rect [0 0 1 1] /Name /Mic /Sound 13 0 R >>",
            "<< /Subtype /Sound /Rect [0 0 1 1] /Sound << /E /muLaw >> >>"},
           {"<< /R 8000 /C 2 /B 16 /E /ALaw /Length 0 >>\nstream\n\nendstream"});
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 9u);
  auto* t = dynamic_cast<IQVPTextAnnot*>(list->At(0));
  EXPECT_EQ(t->GetIcon(), 5u);
  EXPECT_EQ(t->GetState(), 2u);
  EXPECT_EQ(t->GetStateModel(), 1u);
  EXPECT_EQ(t->IsOpen(), 1);
  t = dynamic_cast<IQVPTextAnnot*>(list->At(1));
  EXPECT_EQ(t->GetIcon(), 0u);
  EXPECT_EQ(t->GetState(), 7u);
  EXPECT_EQ(t->GetStateModel(), 2u);
  EXPECT_EQ(dynamic_cast<IQVPTextAnnot*>(list->At(2))->GetState(), 0u);
  auto* ft = dynamic_cast<IQVPFreeTextAnnot*>(list->At(3));
  EXPECT_EQ(Narrow(ft->GetDefaultAppearance()), "/Helv 12 Tf");
  EXPECT_EQ(ft->GetQuadding(), 2u);
  const double* p = nullptr;
  EXPECT_EQ(ft->GetCalloutLine(&p), 3u);
  EXPECT_EQ(p[5], 6);
  EXPECT_EQ(ft->GetLineEnding(1), 5u);
  EXPECT_EQ(ft->GetLineEnding(0), 0u);
  ft = dynamic_cast<IQVPFreeTextAnnot*>(list->At(4));
  EXPECT_EQ(ft->GetQuadding(), 0u);
  EXPECT_EQ(ft->GetCalloutLine(&p), 0u);
  auto* caret = dynamic_cast<IQVPCaretAnnot*>(list->At(5));
  EXPECT_EQ(caret->GetSymbol(), 1u);
  QVP_ANNOT_RECT rd;
  caret->GetRectDifferences(&rd);
  EXPECT_EQ(rd.top, 4);
  EXPECT_EQ(dynamic_cast<IQVPStampAnnot*>(list->At(6))->GetIcon(), 12u);
  auto* snd = dynamic_cast<IQVPSoundAnnot*>(list->At(7));
  EXPECT_EQ(snd->GetIcon(), 1u);
  EXPECT_EQ(snd->GetSamplingRate(), 8000);
  EXPECT_EQ(snd->GetChannels(), 2);
  EXPECT_EQ(snd->GetBitsPerSample(), 16);
  EXPECT_EQ(snd->GetEncoding(), 3u);
  snd = dynamic_cast<IQVPSoundAnnot*>(list->At(8));  // not a stream: defaults
  EXPECT_EQ(snd->GetEncoding(), 0u);
  EXPECT_EQ(snd->GetChannels(), 1);
  EXPECT_EQ(snd->GetBitsPerSample(), 8);
}

TEST_F(AnnotTest, FileSpecifications) {
  std::string big(70000, 'x');
  DLAnnotList* list = Open(
      {"<< /Subtype /FileAttachment /Rect [0 0 1 1] /Name /Tag /FS << /F (a.txt) /UF (b.txt) "
       "/EF << /F 8 0 R >> >> >>",
       "<< /Subtype /FileAttachment /Rect [0 0 1 1] /FS << /EF << /F 9 0 R >> >> >>",
       "<< /Subtype /FileAttachment /Rect [0 0 1 1] /FS (c.txt) >>",
       "<< /Subtype /Screen /Rect [0 0 1 1] /A << /R << /C << /D << /F (s.mp4) /EF << /F 10 0 R >> "
       ">> >> >> >> >>"},
      {"<< /Subtype /text#2Fplain /Params << /Size 10 /CheckSum (0123456789abcdef) "
       "/CreationDate (D:1) /ModDate (D:2) >> /Length " +
           std::to_string(big.size()) + " >>\nstream\n" + big + "\nendstream",
       "<< /Length 3 >>\nstream\nabc\nendstream",
       "<< /Params << /Size 2000000000 >> /Length 3 >>\nstream\nxyz\nendstream"});
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 4u);
  auto* f = dynamic_cast<IQVPFileAttAnnot*>(list->At(0));
  EXPECT_EQ(f->GetIcon(), 3u);
  EXPECT_EQ(Narrow(f->GetFileName()), "a.txt");
  EXPECT_EQ(Narrow(f->GetUnicodeFileName()), "b.txt");
  EXPECT_EQ(f->HasEmbeddedFile(), 1);
  EXPECT_EQ(Narrow(f->GetFileSubtype()), "text/plain");
  EXPECT_EQ(f->GetFileSize(), 10);
  EXPECT_EQ(Narrow(f->GetFileCreationDate()), "D:1");
  EXPECT_EQ(Narrow(f->GetFileModDate()), "D:2");
  ASSERT_NE(f->GetFileCheckSum(), nullptr);
  EXPECT_EQ(std::memcmp(f->GetFileCheckSum(), "0123456789abcdef", 16), 0);
  QVP_FILE_DATA data{};
  f->GetFileData(&data);
  ASSERT_EQ(data.length, big.size());  // grew past the claimed size
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data), data.length), big);
  f = dynamic_cast<IQVPFileAttAnnot*>(list->At(1));
  EXPECT_EQ(f->HasEmbeddedFile(), 1);
  f->GetFileData(&data);
  EXPECT_EQ(data.length, 0u);  // no /Params: not read
  f = dynamic_cast<IQVPFileAttAnnot*>(list->At(2));
  EXPECT_EQ(f->HasEmbeddedFile(), 0);
  EXPECT_EQ(f->GetFileName(), nullptr);
  auto* s = dynamic_cast<DLScreenAnnotation*>(list->At(3));
  EXPECT_EQ(Narrow(s->GetFileName()), "s.mp4");
  s->GetFileData(&data);
  // A huge claimed /Size is not allocated up front; the data is what there is.
  ASSERT_EQ(data.length, 3u);
  EXPECT_EQ(std::memcmp(data.data, "xyz", 3), 0);
}

TEST_F(AnnotTest, CreateListOnAPageWithout) {
  DLAnnotList* list = Open({});
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 0u);
  EXPECT_EQ(list->GetAnnotation(0), nullptr);
  auto* second = static_cast<DLPage*>(doc_->GetPage(2));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetAnnotations(), nullptr);
  IQVPAnnotList* made = second->GetOrCreateAnnotations();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetCount(), 0u);
  EXPECT_EQ(second->GetOrCreateAnnotations(), made);
  second->ReleaseAnnotations();
  EXPECT_EQ(DLAnnotation::Create(nullptr, nullptr, nullptr), nullptr);
}

// The entry as a short text: names with their slash, numbers, strings in
// parentheses, arrays in brackets; "-" when missing.
std::string Show(OLObject* o) {
  if (o == nullptr) return "-";
  char buf[64];
  switch (o->GetType()) {
    case OL_NAME:
      return std::string("/") + static_cast<OLName*>(o)->GetName();
    case OL_INTEGER:
      return std::to_string(static_cast<OLInteger*>(o)->GetValue());
    case OL_DOUBLE:
      std::snprintf(buf, sizeof buf, "%g", static_cast<OLDouble*>(o)->GetValue());
      return buf;
    case OL_BOOLEAN:
      return static_cast<OLBoolean*>(o)->GetValue() ? "true" : "false";
    case OL_REF:
      return std::to_string(static_cast<OLRef*>(o)->GetRefNum()) + " R";
    case OL_STRING: {
      auto* str = static_cast<OLString*>(o);
      const char* t = str->GetText();
      return "(" + std::string(t != nullptr ? t : "") + ")";
    }
    case OL_ARRAY: {
      auto* a = static_cast<OLArray*>(o);
      std::string out = "[";
      for (int32_t i = 0; i < a->GetCount(); ++i) out += (i ? " " : "") + Show(a->GetRaw(i));
      return out + "]";
    }
    case OL_DICT: {
      // Keys by name: the dictionary orders them by interned address, which
      // changes from build to build.
      auto* d = static_cast<OLDict*>(o);
      std::vector<std::string> entries;
      for (int32_t i = 0; i < d->GetCount(); ++i)
        entries.push_back(std::string(" /") + d->GetKeyAt(i) + " " + Show(d->GetValueAt(i)));
      std::sort(entries.begin(), entries.end());
      std::string out = "<<";
      for (const std::string& e : entries) out += e;
      return out + " >>";
    }
    default:
      return "?";
  }
}

TEST_F(AnnotTest, SavesWriteTheClassesEntries) {
  struct Case {
    const char* dict;
    std::vector<std::pair<const char*, std::string>> want;  // key, shown value
  } cases[] = {
      {"<< /Subtype /Text /Rect [0 0 1 1] /Name /Paragraph /State (Accepted) /T (Me) >>",
       {{"Name", "/Paragraph"},
        {"State", "(Accepted)"},
        {"StateModel", "(Review)"},
        {"T", "(Me)"},
        {"Open", "-"},
        {"CA", "-"},
        {"RT", "-"},
        {"IRT", "-"}}},
      {"<< /Subtype /Text /Rect [0 0 1 1] /Name /Note /State (Marked) /Open true /CA 1.00005 >>",
       {{"Name", "/Note"},
        {"State", "(Marked)"},
        {"StateModel", "(Marked)"},
        {"Open", "true"},
        {"CA", "1.00005"}}},
      {"<< /Subtype /Square /Rect [0 0 1 1] /IC [1 0 0] /CA 0.5 /RD [1 2 3 4] >>",
       {{"IC", "[1 0 0]"}, {"C", "-"}, {"CA", "0.5"}, {"RD", "[1 2 3 4]"}, {"BE", "-"}}},
      {"<< /Subtype /Circle /Rect [0 0 1 1] /BE << /S /C /I 1.5 >> >>",
       {{"Subtype", "/Circle"}, {"BE", "<< /I 1.5 /S /C >>"}, {"RD", "[0 0 0 0]"}}},
      {"<< /Subtype /Line /Rect [0 0 1 1] /L [0 0 10 10] /LE [/None /Slash] >>",
       {{"L", "[0 0 10 10]"}, {"LE", "[/None /Slash]"}}},
      {"<< /Subtype /Line /Rect [0 0 1 1] /L [0 0 10 10 5] >>",
       {{"L", "[0 0 10 10 5]"}, {"LE", "-"}}},
      {"<< /Subtype /Ink /Rect [0 0 1 1] >>", {{"Subtype", "/Ink"}, {"InkList", "-"}}},
      {"<< /Subtype /Ink /Rect [0 0 1 1] /InkList [[0 0 1] [2 2 3 3]] >>",
       {{"InkList", "[[0 0] [2 2 3 3]]"}}},
      {"<< /Subtype /PolyLine /Rect [0 0 1 1] /Vertices [0 0 10 0 10] >>",
       {{"Subtype", "/PolyLine"}, {"Vertices", "[0 0 10 0]"}}},
      {"<< /Subtype /Link /Rect [0 0 1 1] /H /P >>", {{"H", "/P"}}},
      {"<< /Subtype /Link /Rect [0 0 1 1] /H /I >>", {{"H", "/I"}}},  // left as it was
      {"<< /Subtype /Popup /Rect [0 0 1 1] /Parent 99 0 R >>", {{"Open", "-"}}},
      {"<< /Subtype /Watermark /Rect [0 0 1 1] /FixedPrint << /H 5 /V 7 >> >>",
       {{"FixedPrint", "<< /H 5 /Type /FixedPrint /V 7 >>"}}},
      {"<< /Subtype /Watermark /Rect [0 0 1 1] >>", {{"FixedPrint", "-"}}},
      {"<< /Subtype /FreeText /Rect [0 0 1 1] /Q 2 /CL [1 2 3 4] /DA (/Helv 9 Tf) >>",
       {{"Q", "2"}, {"CL", "[1 2 3 4]"}, {"DA", "(/Helv 9 Tf)"}, {"RD", "[0 0 0 0]"}}},
      {"<< /Subtype /StrikeOut /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0] >>",
       {{"Subtype", "/StrikeOut"}, {"QuadPoints", "[0 10 10 10 0 0 10 0]"}}},
      {"<< /Subtype /Caret /Rect [0 0 1 1] /Sy /P >>", {{"Sy", "/P"}, {"RD", "[0 0 0 0]"}}},
      {"<< /Subtype /Stamp /Rect [0 0 1 1] /Name /TopSecret >>", {{"Name", "/TopSecret"}}},
      {"<< /Subtype /Stamp /Rect [0 0 1 1] /Name /Draft >>", {{"Name", "/Draft"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    DLAnnotation* a = One(c.dict);
    ASSERT_NE(a, nullptr);
    // Entries absent before the save and expected after it come from it; the
    // save replaces entries it writes and leaves the others as they were.
    for (const auto& w : c.want)
      if (std::string(c.dict).find(std::string("/") + w.first + " ") == std::string::npos &&
          w.second != "-") {
        ASSERT_EQ(a->GetDict()->GetByName(w.first), nullptr) << w.first;
      }
    a->Save();
    for (const auto& w : c.want)
      EXPECT_EQ(Show(a->GetDict()->GetByName(w.first)), w.second) << w.first;
  }
}

TEST_F(AnnotTest, SavedLinksAndTextsReadBack) {
  DLAnnotList* list =
      Open({"<< /Subtype /Text /Rect [0 0 1 1] /Popup 5 0 R /IRT 6 0 R /RT /Group "
            "/T <FEFF00E9> /IT (Callout) /CreationDate (D:2021) >>",
            "<< /Subtype /Popup /Rect [0 0 1 1] /Parent 4 0 R >>",
            "<< /Subtype /Text /Rect [0 0 1 1] >>"});
  ASSERT_NE(list, nullptr);
  OLDict* d = list->At(0)->GetDict();
  d->Remove(pdfname::RT);
  d->Remove(pdfname::T);
  list->At(0)->Save();
  list->At(1)->Save();
  EXPECT_EQ(Show(d->Get(pdfname::RT)), "/Group");
  EXPECT_EQ(Show(d->GetRaw(pdfname::IRT)), "6 R");
  EXPECT_EQ(Show(d->GetRaw(pdfname::Popup)), "5 R");
  EXPECT_EQ(Show(list->At(1)->GetDict()->GetRaw(pdfname::Parent)), "4 R");
  wchar_t* title = DecodeTextField(d->Get(pdfname::T));
  EXPECT_EQ(Narrow(title), "\xC3\xA9");
  std::free(title);
  EXPECT_EQ(Show(d->Get(pdfname::CreationDate)), "(D:2021)");
  EXPECT_EQ(Show(d->Get(pdfname::IT)), "(Callout)");
}

}  // namespace
