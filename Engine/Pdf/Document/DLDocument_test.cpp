#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/DLCatalog.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/QVPRender.h"

namespace {

// A PDF of the given object bodies (object 1 first, object 1 the catalog)
// with a correct cross-reference table.
std::string BuildPdf(const std::vector<std::string>& bodies, const std::string& trailerExtra = "") {
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char row[32];
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", o);
    out += row;
  }
  out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R " + trailerExtra +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string Narrow(const wchar_t* w) {
  if (w == nullptr) return "(null)";
  UnicodeString u(w);
  const char* s = u.GetUtf8();
  return s != nullptr ? s : "";
}

class PdfDocTest : public ::testing::Test {
 protected:
  void SetUp() override { QVP_Initialize(nullptr); }
  void TearDown() override {
    QVP_CloseDoc(&doc_);
    stream_.reset();
    QVP_Destroy();
  }
  int32_t Open(const std::string& bytes, const char* password = nullptr) {
    bytes_ = bytes;
    stream_.reset(CreateMemoryStream(bytes_.data(), static_cast<int64_t>(bytes_.size()),
                                     static_cast<int64_t>(bytes_.size())));
    QVP_CloseDoc(&doc_);
    EXPECT_EQ(QVP_OpenDoc(&doc_), 0);
    if (password == nullptr) return doc_->Open(stream_.get());
    return doc_->OpenWithPassword(stream_.get(), reinterpret_cast<const uint8_t*>(password),
                                  static_cast<int32_t>(std::strlen(password)));
  }
  DLDoc* Doc() { return static_cast<DLDoc*>(doc_); }
  DLPage* Page(int32_t n) { return static_cast<DLPage*>(doc_->GetPage(n)); }

  std::string bytes_;
  std::unique_ptr<IQvStream> stream_;
  IQVPDoc* doc_ = nullptr;
};

const char* kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";

// One /Pages node holding the given page dictionaries (objects 3...).
std::string OnePagesNode(const std::vector<std::string>& pages, const std::string& nodeExtra = "") {
  std::vector<std::string> bodies = {kCatalog};
  std::string kids;
  for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(i + 3) + " 0 R ";
  bodies.push_back("<< /Type /Pages /Count " + std::to_string(pages.size()) + " /Kids [" + kids +
                   "] " + nodeExtra + " >>");
  for (const std::string& p : pages) bodies.push_back(p);
  return BuildPdf(bodies);
}

TEST_F(PdfDocTest, EntryPointsCountStarts) {
  // Started twice, stopped once: still started.
  QVP_Initialize(nullptr);
  QVP_Destroy();
  IQVPDoc* doc = nullptr;
  EXPECT_EQ(QVP_OpenDoc(&doc), 0);
  EXPECT_NE(doc, nullptr);
  EXPECT_EQ(QVP_CloseDoc(&doc), 0);
  EXPECT_EQ(doc, nullptr);
  EXPECT_EQ(QVP_CloseDoc(&doc), 0);  // null: nothing happens
  EXPECT_EQ(QVP_SetGBToBig5(0), 3);
  EXPECT_EQ(QVP_SetGBToBig5(1), 3);
  QVP_Destroy();
  IQVPDoc* none = reinterpret_cast<IQVPDoc*>(0x1);
  EXPECT_EQ(QVP_OpenDoc(&none), 10);
  EXPECT_EQ(none, reinterpret_cast<IQVPDoc*>(0x1));
  QVP_Initialize(nullptr);
}

TEST_F(PdfDocTest, TypesetOptionStartsAsTheReflowDefaultsAndIsCopied) {
  ASSERT_EQ(QVP_OpenDoc(&doc_), 0);
  const QVE_TYPESET_OPTION& o = Doc()->GetTypesetOption();
  EXPECT_EQ(o.flag1, 1);
  EXPECT_EQ(o.ratio, 0.6);
  EXPECT_EQ(o.length, -1.0);
  QVE_TYPESET_OPTION mine{0, 1, 1.5, 20, 3, 0};
  doc_->SetTypesetOption(&mine);
  EXPECT_EQ(Doc()->GetTypesetOption().ratio, 1.5);
  EXPECT_EQ(Doc()->GetTypesetOption().value, 3);
}

TEST_F(PdfDocTest, ThreadMediatorRegistry) {
  ThreadMediatorManager m;
  int a = 0, b = 0;
  auto* first = new SyncPDThreadMediator;
  auto* second = new SyncPDThreadMediator;
  EXPECT_TRUE(m.Register(&a, first));
  EXPECT_FALSE(m.Register(&a, second));  // the first one stays
  EXPECT_EQ(m.Find(&a), first);
  EXPECT_TRUE(m.Contains(&a));
  EXPECT_FALSE(m.Contains(&b));
  EXPECT_FALSE(m.Unregister(&b));
  EXPECT_TRUE(m.Unregister(&a));
  EXPECT_EQ(m.Barrier(), 0);
  delete second;
}

// Attributes as pages see them: inheritance, defaults, corner order, bad
// boxes, /Rotate normalisation, /UserUnit not inherited.
TEST_F(PdfDocTest, InheritedAttributesTable) {
  struct Case {
    const char* node;  // extra keys of the /Pages node
    const char* page;  // extra keys of the page
    QV_BOX media;
    bool hasCrop;
    int32_t rotation;
    double userUnit;
  } cases[] = {
      {"", "", {0, 792, 612, 0}, false, 0, 1},                                  // defaults
      {"", "/MediaBox [612 792 0 0]", {0, 792, 612, 0}, false, 0, 1},           // corners reversed
      {"/MediaBox [0 0 100 200]", "/MediaBox [0 0 5]", {0, 200, 100, 0}, false, 0, 1},  // 3 numbers
      {"", "/MediaBox [0 0 /A 5]", {0, 792, 612, 0}, false, 0, 1},              // a name inside
      {"/Rotate 90", "", {0, 792, 612, 0}, false, 90, 1},                       // inherited rotation
      {"", "/Rotate -90", {0, 792, 612, 0}, false, 270, 1},
      {"", "/Rotate 540", {0, 792, 612, 0}, false, 180, 1},
      {"", "/Rotate -360", {0, 792, 612, 0}, false, 0, 1},
      {"", "/Rotate 45.7", {0, 792, 612, 0}, false, 45, 1},                     // not a multiple of 90
      {"/CropBox [1 2 3 4]", "", {0, 792, 612, 0}, true, 0, 1},                 // inherited crop box
      {"/UserUnit 3", "", {0, 792, 612, 0}, false, 0, 1},                       // not inherited
      {"", "/UserUnit 2", {0, 792, 612, 0}, false, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " | " + c.page);
    ASSERT_EQ(Open(OnePagesNode({std::string("<< /Type /Page /Parent 2 0 R ") + c.page + " >>"}, c.node)), 0);
    DLPage* page = Page(1);
    ASSERT_NE(page, nullptr);
    const DLPageAttributes* a = page->GetAttributes();
    EXPECT_EQ(a->mediaBox.x0, c.media.x0);
    EXPECT_EQ(a->mediaBox.y0, c.media.y0);
    EXPECT_EQ(a->mediaBox.x1, c.media.x1);
    EXPECT_EQ(a->mediaBox.y1, c.media.y1);
    EXPECT_EQ(a->hasCropBox, c.hasCrop);
    EXPECT_EQ(a->rotation, c.rotation);
    EXPECT_EQ(a->userUnit, c.userUnit);
  }
}

TEST_F(PdfDocTest, PageBoxesAndUnits) {
  ASSERT_EQ(Open(OnePagesNode({"<< /Type /Page /Rotate 90 >>",
                               "<< /Type /Page /MediaBox [0 0 612 792] /CropBox [36 36 576 756] >>",
                               "<< /Type /Page /UserUnit 2 >>"})),
            0);
  QV_BOX b;
  DLPage* p1 = Page(1);
  ASSERT_EQ(p1->GetPageBox(QVP_BOX_SIZE, &b), 1);
  EXPECT_EQ(b.y0, 612);  // height after the turn
  EXPECT_EQ(b.x1, 792);
  ASSERT_EQ(p1->GetPageBox(QVP_BOX_CROP, &b), 1);
  EXPECT_EQ(b.y0, 792);
  EXPECT_EQ(b.x1, 612);
  DLPage* p2 = Page(2);
  p2->GetPageBox(QVP_BOX_SIZE, &b);
  EXPECT_EQ(b.x0, 0);
  EXPECT_EQ(b.y0, 720);
  EXPECT_EQ(b.x1, 540);
  EXPECT_EQ(b.y1, 0);
  p2->GetPageBox(QVP_BOX_MEDIA, &b);
  EXPECT_EQ(b.x0, -36);
  EXPECT_EQ(b.y0, 756);
  EXPECT_EQ(b.x1, 576);
  EXPECT_EQ(b.y1, -36);
  DLPage* p3 = Page(3);
  EXPECT_DOUBLE_EQ(p3->GetResolutionScale(), 2.0 / 72);
  double v = 72;
  p3->PageLengthToDevice(&v);
  EXPECT_DOUBLE_EQ(v, 2);
  p3->DeviceLengthToPage(&v);
  EXPECT_DOUBLE_EQ(v, 72);
  // The page index is answered, not 0 for every page.
  EXPECT_EQ(p3->GetPageIndex(), 2);
}

TEST_F(PdfDocTest, BlendFlagGoesWithTheResources) {
  const char* multiply = "/Resources << /ExtGState << /G << /BM [/Multiply /Normal] >> >> >>";
  const char* normal = "/Resources << /ExtGState << /G << /BM /Normal >> >> >>";
  ASSERT_EQ(Open(OnePagesNode({std::string("<< /Type /Page ") + multiply + " >>",
                               std::string("<< /Type /Page ") + normal + " >>", "<< /Type /Page >>"},
                              multiply)),
            0);
  EXPECT_TRUE(Page(1)->IsTransparent());
  EXPECT_FALSE(Page(2)->IsTransparent());
  EXPECT_TRUE(Page(3)->IsTransparent());  // inherits the node's resources
}

TEST_F(PdfDocTest, NestedPagesNodesAndFindNode) {
  std::vector<std::string> bodies = {kCatalog, "<< /Type /Pages /Count 5 /Kids [3 0 R 4 0 R] >>",
                                     "<< /Type /Pages /Count 3 /Kids [5 0 R 6 0 R 7 0 R] >>",
                                     "<< /Type /Pages /Count 2 /Kids [8 0 R 9 0 R] /Rotate 180 >>"};
  for (int i = 0; i < 5; ++i) bodies.push_back("<< /Type /Page >>");
  ASSERT_EQ(Open(BuildPdf(bodies)), 0);
  EXPECT_EQ(doc_->GetPageCount(), 5);
  DLPageTree* tree = Doc()->GetCatalog()->GetPageTree();
  ASSERT_EQ(tree->GetSubtrees().size(), 2u);
  EXPECT_EQ(tree->GetSubtrees()[1]->GetFirst(), 3);
  EXPECT_EQ(tree->GetSubtrees()[1]->GetLast(), 4);
  EXPECT_EQ(tree->FindNode(4), tree->GetSubtrees()[1]);
  EXPECT_EQ(Page(5)->GetRotation(), 180);
  EXPECT_EQ(Page(1)->GetRotation(), 0);
  EXPECT_EQ(Doc()->GetCatalog()->FindPageIndex(9, 0), 4);
  EXPECT_EQ(Page(0), nullptr);
  EXPECT_EQ(Page(6), nullptr);
}

TEST_F(PdfDocTest, PagesAreCachedAndReleased) {
  ASSERT_EQ(Open(OnePagesNode({"<< /Type /Page >>", "<< /Type /Page >>"})), 0);
  IQVPPage* a = doc_->GetPage(1);
  EXPECT_EQ(doc_->GetPage(1), a);
  EXPECT_EQ(doc_->ReleasePage(a, 0), 1);  // unload only: the page stays
  EXPECT_EQ(doc_->GetPage(1), a);
  EXPECT_EQ(doc_->ReleasePage(a, 1), 0);  // the last reference: gone
  EXPECT_EQ(Doc()->GetCatalog()->GetLoadedPage(0), nullptr);
  ASSERT_NE(doc_->GetPage(1), nullptr);
  doc_->ReleaseAllPages();
  EXPECT_EQ(Doc()->GetCatalog()->GetLoadedPage(0), nullptr);
  EXPECT_EQ(doc_->ReleasePage(nullptr, 1), 0);
}

TEST_F(PdfDocTest, PageWithoutContentsDoesNotLoadContent) {
  ASSERT_EQ(Open(OnePagesNode({"<< /Type /Page /Resources << >> >>"})), 0);
  EXPECT_EQ(Page(1)->LoadContent(), 0);
  EXPECT_FALSE(Page(1)->IsContentLoaded());
  // Drawn blank, and not tried again.
  EXPECT_EQ(Page(1)->BuildDisplayList(0), 0);
  EXPECT_TRUE(Page(1)->IsDisplayListDone());
  EXPECT_NE(Page(1)->GetDisplayList(), nullptr);
}

TEST_F(PdfDocTest, ContentIsInterpretedOnceUntilUnloaded) {
  ASSERT_EQ(Open(BuildPdf({kCatalog, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                           "<< /Type /Page /Contents 4 0 R /Resources << >> >>",
                           "<< /Length 20 >>\nstream\n0 0 m 10 10 l S\n    \nendstream"})),
            0);
  DLPage* page = Page(1);
  EXPECT_EQ(page->BuildDisplayList(0), 1);
  EXPECT_TRUE(page->IsDisplayListDone());
  EXPECT_EQ(page->BuildDisplayList(0), 0);  // already built
  EXPECT_EQ(page->UnloadContent(), 1);
  EXPECT_FALSE(page->IsDisplayListDone());
  EXPECT_EQ(page->BuildDisplayList(0), 1);
}

// Hostile trees: each opens (or answers 1), stays bounded and clean.
TEST_F(PdfDocTest, HostilePageTrees) {
  struct Case {
    const char* what;
    std::vector<std::string> bodies;
    int32_t open;
    int32_t pages;  // -1: not checked
  } cases[] = {
      {"/Count 2147483647",
       {kCatalog, "<< /Type /Pages /Count 2147483647 /Kids [3 0 R] >>", "<< /Type /Page >>"}, 0, 1},
      {"negative /Count", {kCatalog, "<< /Type /Pages /Count -5 /Kids [3 0 R] >>", "<< /Type /Page >>"}, 0, 1},
      {"/Kids cycle",
       {kCatalog, "<< /Type /Pages /Count 2147483647 /Kids [3 0 R 2 0 R] >>", "<< /Type /Page >>"}, 0, 1},
      {"two nodes naming each other",
       {kCatalog, "<< /Type /Pages /Count 99 /Kids [3 0 R] >>",
        "<< /Type /Pages /Count 99 /Kids [2 0 R 4 0 R] >>", "<< /Type /Page >>"}, 0, -1},
      {"a page its own parent and kid",
       {kCatalog, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        "<< /Type /Page /Parent 3 0 R /Kids [3 0 R] >>"}, 0, 1},
      // A missing or wrong /Count is counted again.
      {"no /Count", {kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Page >>"}, 0, 1},
      {"/Count too small",
       {kCatalog, "<< /Type /Pages /Count 1 /Kids [3 0 R 4 0 R] >>", "<< /Type /Page >>",
        "<< /Type /Page >>"}, 0, 2},
      {"kids without /Type",
       {kCatalog, "<< /Type /Pages /Count 7 /Kids [3 0 R] >>", "<< /Kids [4 0 R 4 0 R] >>",
        "<< /MediaBox [0 0 10 10] >>"}, 0, 2},
      {"no root", {"<< /Type /Catalog >>"}, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Open(BuildPdf(c.bodies)), c.open);
    if (c.open != 0) continue;
    if (c.pages >= 0) {
      EXPECT_EQ(doc_->GetPageCount(), c.pages);
    }
    for (int32_t i = 1; i <= doc_->GetPageCount() && i <= 200; ++i) doc_->GetPage(i);
  }
}

// Deep chains: nodes under 64 levels are walked, deeper ones skipped.
TEST_F(PdfDocTest, DeepTreeIsCut) {
  std::vector<std::string> bodies = {kCatalog};
  const int levels = 200;
  for (int i = 0; i < levels; ++i)
    bodies.push_back("<< /Type /Pages /Count 1 /Kids [" + std::to_string(i + 3) + " 0 R] >>");
  bodies.push_back("<< /Type /Page >>");
  ASSERT_EQ(Open(BuildPdf(bodies)), 0);
  // The page lies past the walk: the document has none it can show.
  EXPECT_EQ(doc_->GetPageCount(), 0);
  EXPECT_EQ(doc_->GetPage(1), nullptr);
}

TEST_F(PdfDocTest, HundredThousandPagesInOneNode) {
  std::string pages;
  std::vector<std::string> bodies = {kCatalog, "", "<< /Type /Page >>"};
  for (int i = 0; i < 100000; ++i) pages += "3 0 R ";
  bodies[1] = "<< /Type /Pages /Count 2147483647 /Kids [" + pages + "] >>";
  ASSERT_EQ(Open(BuildPdf(bodies)), 0);
  // Not more pages than the file has objects; every one of them reads.
  EXPECT_EQ(doc_->GetPageCount(), 4);
  for (int32_t i = 1; i <= 4; ++i) EXPECT_NE(doc_->GetPage(i), nullptr);
}

// Encrypted by a handler the engine does not have: its pages would be
// ciphertext, so it does not open.
TEST_F(PdfDocTest, UnsupportedEncryptionDoesNotOpen) {
  std::vector<std::string> bodies = {kCatalog, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                                     "<< /Type /Page >>"};
  EXPECT_EQ(Open(BuildPdf(bodies, "/Encrypt << /Filter /Other /V 1 /R 2 >>")), 1);
  EXPECT_EQ(Open(BuildPdf(bodies, "/Encrypt << /Filter /Standard /V 1 /R 9 >>")), 1);
  EXPECT_EQ(Open(BuildPdf(bodies)), 0);
}

TEST_F(PdfDocTest, NameTreeLookupsAndCycles) {
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R /Dests << /a [3 0 R /Fit] >> /Names << /Dests 4 0 R >> >>",
      "<< /Type /Pages /Count 1 /Kids [3 0 R] >>", "<< /Type /Page >>",
      "<< /Kids [5 0 R 6 0 R] >>",
      "<< /Limits [(a) (m)] /Names [(a) 1 (c) 2 (k) 3 (odd)] >>",
      "<< /Limits [(n) (z)] /Kids [6 0 R] >>"};
  ASSERT_EQ(Open(BuildPdf(bodies)), 0);
  DLCatalog* cat = Doc()->GetCatalog();
  OLObject* a = cat->FindNamedDestination("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetType(), OL_ARRAY);  // /Dests wins over the tree
  OLObject* k = cat->FindNamedDestination("k");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(static_cast<OLInteger*>(k)->GetValue(), 3);
  EXPECT_EQ(cat->FindNamedDestination("odd"), nullptr);
  EXPECT_EQ(cat->FindNamedDestination("b"), nullptr);
  EXPECT_EQ(cat->FindNamedDestination("q"), nullptr);  // a node that is its own kid
}

TEST_F(PdfDocTest, DocumentInformationAndXmp) {
  std::string xmp =
      "<x:xmpmeta><rdf:Description pdf:Producer='Prod &amp; Co' pdf:CreatorTool=\"Tool\">"
      "<pdf:Creator>Au&#x4E2D;thor</pdf:Creator><pdf:Keywords/></rdf:Description></x:xmpmeta>";
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
      "<< /Type /Page >>",
      "<< /Type /Metadata /Length " + std::to_string(xmp.size()) + " >>\nstream\n" + xmp + "\nendstream",
      "<< /Title (A title) /Author <FEFF00410042> >>"};
  ASSERT_EQ(Open(BuildPdf(bodies, "/Info 5 0 R")), 0);
  QVP_DOCINFO* info = nullptr;
  ASSERT_EQ(doc_->GetDocInfo(&info), 1);
  EXPECT_EQ(Narrow(info->Title), "A title");
  EXPECT_EQ(Narrow(info->Author), "AB");
  QVP_DOCINFO* again = nullptr;
  ASSERT_EQ(doc_->GetDocInfo(&again), 1);
  EXPECT_EQ(again, info);
  EXPECT_EQ(doc_->FreeDocInfo(), 1);
  EXPECT_EQ(doc_->FreeDocInfo(), 1);

  QVP_DOCINFO* x = nullptr;
  ASSERT_TRUE(Doc()->GetCatalog()->ReadXmpInfo(&x));
  EXPECT_EQ(Narrow(x->Producer), "Prod & Co");
  EXPECT_EQ(Narrow(x->Creator), "Tool");            // double quotes close with double quotes
  EXPECT_EQ(Narrow(x->Author), "Au\xE4\xB8\xADthor");  // pdf:Creator, not pdf:CreatorTool
  EXPECT_EQ(x->Keywords, nullptr);
  EXPECT_EQ(x->Title, nullptr);
  for (wchar_t* s : {x->Title, x->Author, x->Subject, x->Keywords, x->Creator, x->Producer,
                     x->CreationDate, x->ModDate})
    std::free(s);
  std::free(x);

  // Without /Info the XMP answers.
  bodies.pop_back();
  ASSERT_EQ(Open(BuildPdf(bodies)), 0);
  ASSERT_EQ(doc_->GetDocInfo(&info), 1);
  EXPECT_EQ(Narrow(info->Producer), "Prod & Co");
}

TEST_F(PdfDocTest, TwoReadersAndAReleaserStayClean) {
  std::vector<std::string> pages(50, "<< /Type /Page /MediaBox [0 0 300 400] >>");
  ASSERT_EQ(Open(OnePagesNode(pages)), 0);
  DLCatalog* cat = Doc()->GetCatalog();
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  auto reader = [&](int start) {
    for (int round = 0; round < 400; ++round) {
      int32_t index = (start + round) % 50;
      DLPage* page = cat->AcquirePage(index);
      if (page == nullptr) {
        ++bad;
        continue;
      }
      QV_BOX b;
      page->GetPageBox(QVP_BOX_SIZE, &b);
      if (b.x1 != 300 || b.y0 != 400) ++bad;
      page->Release();
    }
  };
  std::thread r1(reader, 0), r2(reader, 25);
  std::thread releaser([&] {
    while (!stop.load()) doc_->ReleaseAllPages();
  });
  r1.join();
  r2.join();
  stop = true;
  releaser.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
