#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/DLAction.h"
#include "Engine/Pdf/Header/DLCatalog.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLOutline.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Graphics/SLPageTestUtil.h"

namespace {

// A PDF of the given object bodies (object 1 the catalog).
using slpage::BuildPdf;

// Objects: 1 catalog (with `catalogExtra`), 2 pages, 3..2+pageCount pages,
// then `extra` from object 3+pageCount on.
std::vector<std::string> Skeleton(int pageCount, const std::string& catalogExtra,
                                  const std::string& pageExtra = "") {
  std::string kids;
  for (int i = 0; i < pageCount; ++i) kids += std::to_string(3 + i) + " 0 R ";
  std::vector<std::string> b = {"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
                                "<< /Type /Pages /Count " + std::to_string(pageCount) + " /Kids [" + kids + "] >>"};
  for (int i = 0; i < pageCount; ++i)
    b.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + pageExtra + " >>");
  return b;
}

class OutlineTest : public ::testing::Test {
 protected:
  void SetUp() override { QVP_Initialize(nullptr); }
  void TearDown() override {
    QVP_CloseDoc(&doc_);
    stream_.reset();
    QVP_Destroy();
  }
  int32_t Open(const std::string& bytes) {
    bytes_ = bytes;
    stream_.reset(CreateMemoryStream(bytes_.data(), static_cast<int64_t>(bytes_.size()),
                                     static_cast<int64_t>(bytes_.size())));
    QVP_CloseDoc(&doc_);
    EXPECT_EQ(QVP_OpenDoc(&doc_), 0);
    return doc_->Open(stream_.get());
  }
  DLCatalog* Cat() { return static_cast<DLDoc*>(doc_)->GetCatalog(); }
  PDFParser* Parser() { return Cat()->GetParser(); }
  IQVPOutline* Outline() { return doc_->GetOutline(); }

  // Object `number` of the open document.
  OLObject* Obj(int32_t number) { return Parser()->GetObject(number, 0); }

  std::string bytes_;
  std::unique_ptr<IQvStream> stream_;
  IQVPDoc* doc_ = nullptr;
};

struct DestCase {
  const char* dest;
  int32_t ok;
  int32_t fit;
  int32_t page;  // 1-based, through DLDestinationPage
  uint8_t hasLeft, hasTop, hasRight, hasBottom;
  double top;
};

TEST_F(OutlineTest, DestinationForms) {
  // Object 6 holds the case's destination; page objects are 3 to 5.
  const DestCase cases[] = {
      {"[3 0 R /XYZ null 700 0]", 1, DL_FIT_XYZ, 1, 0, 1, 0, 0, 700},
      {"[2 /FitH]", 1, DL_FIT_H, 3, 0, 0, 0, 0, 0},
      {"[3 0 R /FitR 0 0 100]", 0, 0, 0, 0, 0, 0, 0, 0},
      {"[4 0 R /FitR 1 2 3.5 4]", 1, DL_FIT_R, 2, 1, 1, 1, 1, 4},
      {"[5 0 R /FitBV 10]", 1, DL_FIT_BV, 3, 1, 0, 0, 0, 0},
      {"[5 0 R /FitB]", 1, DL_FIT_B, 3, 0, 0, 0, 0, 0},
      {"[5 0 R /XYZ (x) 1 1]", 0, 0, 0, 0, 0, 0, 0, 0},
      {"[5 0 R /Zoom]", 0, 0, 0, 0, 0, 0, 0, 0},
      {"[(p) /Fit]", 0, 0, 0, 0, 0, 0, 0, 0},
      {"<< /D [4 0 R /Fit] >>", 1, DL_FIT_FIT, 2, 0, 0, 0, 0, 0},
      {"[9 /Fit]", 1, DL_FIT_FIT, 0, 0, 0, 0, 0, 0},  // no such page
      {"[-2 /Fit]", 1, DL_FIT_FIT, 0, 0, 0, 0, 0, 0},
      {"[]", 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const DestCase& c : cases) {
    SCOPED_TRACE(c.dest);
    auto b = Skeleton(3, "");
    b.push_back(c.dest);
    ASSERT_EQ(Open(BuildPdf(b)), 0);
    DLDestination d;
    d.hasLeft = 1;
    EXPECT_EQ(DLDestination::Parse(&d, Obj(6)), c.ok);
    EXPECT_EQ(d.valid, c.ok);
    if (c.ok == 0) {
      EXPECT_EQ(d.hasLeft + d.hasTop + d.hasRight + d.hasBottom, 0);
      continue;
    }
    EXPECT_EQ(d.fit, c.fit);
    EXPECT_EQ(DLDestinationPage(&d, Cat()), c.page);
    EXPECT_EQ(d.hasLeft, c.hasLeft);
    EXPECT_EQ(d.hasTop, c.hasTop);
    EXPECT_EQ(d.hasRight, c.hasRight);
    EXPECT_EQ(d.hasBottom, c.hasBottom);
    EXPECT_DOUBLE_EQ(d.top, c.top);
    EXPECT_EQ(d.zoom, 0);
  }
}

TEST_F(OutlineTest, ActionKinds) {
  std::string longUri(3000, 'u');
  auto b = Skeleton(1, "/Dests << /ch1 << /D [3 0 R /XYZ 100 700 2] >> /ch2 [0 /Fit] >>");
  const char* actions[] = {
      "<< /S /GoTo /D /ch1 >>",                                           // 4
      "<< /S /GoTo /D (ch2) >>",                                          // 5
      "<< /S /GoTo /D /missing >>",                                       // 6
      "<< /S /GoToR /F << /Type /Filespec /F (a.pdf) /UF <FEFF00E9002E007000640066> >> /D [0 /Fit] /NewWindow false >>",  // 7
      "<< /S /GoToR /F (other.pdf) /D [1 /FitH 5] >>",                    // 8
      "<< /S /Launch /Win << /F (run.exe) /P (-x) >> >>",                 // 9
      "<< /S /Launch /F << /F (doc.txt) >> >>",                           // 10
      "<< /S /URI /URI (http://example.com/a) >>",                        // 11
      "<< /S /Named /N /NextPage >>",                                     // 12
      "<< /S /JavaScript /JS (app.alert(1)) >>",                          // 13
      "<< /D [3 0 R /Fit] >>",                                            // 14: no /S
  };
  for (const char* a : actions) b.push_back(a);
  b.push_back("<< /S /URI /URI (" + longUri + ") >>");  // 15
  ASSERT_EQ(Open(BuildPdf(b)), 0);
  auto make = [&](int n) { return std::unique_ptr<DLAction>(DLAction::Create(Obj(n), Cat(), "")); };

  QVP_DEST_INFO dest{};
  auto goto1 = make(4);
  ASSERT_NE(goto1, nullptr);
  EXPECT_EQ(goto1->GetType(), DL_ACTION_GOTO);
  ASSERT_EQ(goto1->GetInfo(&dest), 1);  // through the /D of a dictionary
  EXPECT_EQ(dest.page, 1);
  EXPECT_EQ(dest.hasLeft, 1);
  EXPECT_DOUBLE_EQ(dest.left, 100);
  EXPECT_FLOAT_EQ(dest.zoom, 2);
  auto goto2 = make(5);
  ASSERT_NE(goto2->GetDestination(), nullptr);
  EXPECT_EQ(goto2->GetDestination()->fit, DL_FIT_FIT);
  auto missing = make(6);
  EXPECT_EQ(missing->GetDestination(), nullptr);
  EXPECT_EQ(missing->GetInfo(&dest), 0);

  auto gotor = make(7);
  EXPECT_EQ(gotor->GetType(), DL_ACTION_GOTOR);
  auto record = std::make_unique<QVP_GOTOR_INFO>();
  ASSERT_EQ(gotor->GetInfo(record.get()), 1);
  EXPECT_EQ(record->newWindow, 0);
  EXPECT_STREQ(record->file, L"\u00e9.pdf");  // /UF before /F
  auto gotor2 = make(8);
  ASSERT_EQ(gotor2->GetInfo(record.get()), 0);  // page 2 is not in this document
  EXPECT_EQ(record->newWindow, 1);
  EXPECT_STREQ(record->file, L"other.pdf");

  auto launch = std::make_unique<QVP_LAUNCH_INFO>();
  auto l1 = make(9);
  EXPECT_EQ(l1->GetType(), DL_ACTION_LAUNCH);
  ASSERT_EQ(l1->GetInfo(launch.get()), 1);
  EXPECT_STREQ(launch->file, L"run.exe");
  EXPECT_STREQ(launch->parameters, L"-x");
  ASSERT_EQ(make(10)->GetInfo(launch.get()), 1);
  EXPECT_STREQ(launch->file, L"doc.txt");

  auto uri = std::make_unique<QVP_URI_INFO>();
  auto u = make(11);
  EXPECT_EQ(u->GetType(), DL_ACTION_URI);
  ASSERT_EQ(u->GetInfo(uri.get()), 1);
  EXPECT_STREQ(uri->uri, L"http://example.com/a");
  EXPECT_STREQ(uri->text, L"http://example.com/a");
  EXPECT_EQ(make(15)->GetInfo(uri.get()), 0);  // too long: never truncated

  auto named = make(12);
  EXPECT_EQ(named->GetType(), DL_ACTION_NAMED);
  EXPECT_EQ(static_cast<DLActionNamed*>(named.get())->GetName(), "NextPage");
  EXPECT_EQ(named->GetInfo(&dest), 1);
  EXPECT_EQ(named->GetInfo(nullptr), 0);
  auto js = make(13);
  EXPECT_EQ(js->GetType(), DL_ACTION_UNKNOWN);
  EXPECT_EQ(static_cast<DLActionUnknown*>(js.get())->GetKind(), "JavaScript");
  EXPECT_EQ(js->GetDestination(), nullptr);
  EXPECT_EQ(make(14), nullptr);
}

TEST_F(OutlineTest, CropBoxTranslation) {
  auto b = Skeleton(1, "", "/CropBox [36 36 576 756]");
  b.push_back("<< /S /GoTo /D [3 0 R /XYZ 100 700 null] >>");
  ASSERT_EQ(Open(BuildPdf(b)), 0);
  std::unique_ptr<DLAction> a(DLAction::Create(Obj(4), Cat(), ""));
  QVP_DEST_INFO d{};
  ASSERT_EQ(a->GetInfo(&d), 1);
  EXPECT_DOUBLE_EQ(d.left, 64);
  EXPECT_DOUBLE_EQ(d.top, 664);
}


TEST_F(OutlineTest, TreeWalkAndLookups) {
  // 10 pages: objects 3..12; the outline from 13 on.
  auto b = Skeleton(10, "/Outlines 13 0 R");
  b.push_back("<< /Type /Outlines /First 14 0 R /Last 15 0 R /Count -3 >>");         // 13
  b.push_back("<< /Title (A) /Parent 13 0 R /Next 15 0 R /First 16 0 R /Count 2 /Dest [3 0 R /Fit] >>");  // 14
  b.push_back("<< /Title (B) /Parent 13 0 R /Prev 14 0 R /A << /S /GoTo /D [7 0 R /Fit] >> >>");        // 15
  b.push_back("<< /Title (C) /Parent 14 0 R /Next 17 0 R /Dest [11 0 R /Fit] >>");    // 16
  b.push_back("<< /Parent 14 0 R /Dest [13 0 R /Fit] >>");  // 17: not a page
  ASSERT_EQ(Open(BuildPdf(b)), 0);
  IQVPOutline* o = Outline();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetCount(), 3);
  QVPOUTLINEITEMINFO info{};
  ASSERT_EQ(o->GetRelated(0, &info, 0), 1);
  EXPECT_EQ(info.index, 1);
  EXPECT_STREQ(info.title, L"A");
  EXPECT_TRUE(info.hasChildren);
  EXPECT_TRUE(info.open);
  ASSERT_EQ(o->GetRelated(0, &info, 0), 1);  // expanded once
  EXPECT_EQ(static_cast<DLOutline*>(o)->GetItemCount(), 3);
  ASSERT_EQ(o->GetRelated(1, &info, 1), 1);
  EXPECT_STREQ(info.title, L"B");
  EXPECT_EQ(o->GetRelated(2, &info, 1), 0);
  ASSERT_EQ(o->GetRelated(1, &info, 0), 1);
  EXPECT_EQ(info.index, 3);
  EXPECT_STREQ(info.title, L"C");
  ASSERT_EQ(o->GetRelated(3, &info, 1), 1);
  EXPECT_EQ(info.title, nullptr);
  EXPECT_EQ(o->GetRelated(4, &info, 1), 0);  // the last child
  EXPECT_EQ(o->GetRelated(4, &info, 2), 0);
  EXPECT_EQ(o->GetItem(5, &info), 0);
  EXPECT_EQ(o->GetItem(-1, &info), 0);

  EXPECT_EQ(o->GetDestPageIndex(1), 1);
  EXPECT_EQ(o->GetDestPageIndex(2), 5);
  EXPECT_EQ(o->GetDestPageIndex(3), 9);
  EXPECT_EQ(o->GetDestPageIndex(4), 0);
  EXPECT_EQ(o->GetDestPageIndex(0), 0);
  int32_t type = -1;
  EXPECT_EQ(o->GetDestination(2, 0, &type, nullptr), 1);
  EXPECT_EQ(type, DL_ACTION_GOTO);
  EXPECT_EQ(o->HasAction(4), 1);
  EXPECT_EQ(o->HasAction(0), 0);

  EXPECT_EQ(o->FindItemForPage(5), 2);
  EXPECT_EQ(o->FindItemForPage(7), 2);
  EXPECT_EQ(o->FindItemForPage(10), 3);
  EXPECT_EQ(o->FindItemForPage(0), 4);  // the unfound page counts as 0
}

TEST_F(OutlineTest, FarPagesAndNoOutline) {
  auto b = Skeleton(1, "/Outlines 4 0 R");
  b.push_back("<< /First 5 0 R >>");
  b.push_back("<< /Title (x) /Next 6 0 R /Dest [0 /Fit] >>");
  b.push_back("<< /Title (y) /Dest [1499 /Fit] >>");
  ASSERT_EQ(Open(BuildPdf(b)), 0);
  IQVPOutline* o = Outline();
  ASSERT_NE(o, nullptr);
  QVPOUTLINEITEMINFO info{};
  ASSERT_EQ(o->GetRelated(0, &info, 0), 1);
  EXPECT_EQ(o->GetCount(), 3);  // no /Count: the items made
  EXPECT_EQ(o->FindItemForPage(1200), -1);
  EXPECT_EQ(o->FindItemForPage(1), 1);

  auto bare = Skeleton(1, "/Outlines 4 0 R");
  bare.push_back("<< /Type /Outlines >>");
  ASSERT_EQ(Open(BuildPdf(bare)), 0);
  EXPECT_EQ(Outline(), nullptr);
}

TEST_F(OutlineTest, HostileTrees) {
  struct Case {
    const char* name;
    std::vector<std::string> outline;  // objects 4...
    int32_t items;
  };
  const Case cases[] = {
      {"next loop", {"<< /First 5 0 R /Count 2 >>", "<< /Title (a) /Next 6 0 R >>", "<< /Title (b) /Next 5 0 R >>"}, 3},
      {"self next", {"<< /First 5 0 R >>", "<< /Title (a) /Next 5 0 R >>"}, 2},
      {"first to root", {"<< /First 5 0 R >>", "<< /Title (a) /First 4 0 R /Next 4 0 R >>"}, 2},
      {"first to ancestor", {"<< /First 5 0 R >>", "<< /First 6 0 R >>", "<< /First 5 0 R /Next 6 0 R >>"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = Skeleton(1, "/Outlines 4 0 R");
    for (const std::string& s : c.outline) b.push_back(s);
    ASSERT_EQ(Open(BuildPdf(b)), 0);
    IQVPOutline* o = Outline();
    ASSERT_NE(o, nullptr);
    // The bridge's depth-first walk, bounded by a generous step count.
    std::vector<int32_t> stack = {0};
    int steps = 0;
    while (!stack.empty() && steps < 1000) {
      int32_t i = stack.back();
      stack.pop_back();
      ++steps;
      QVPOUTLINEITEMINFO info{};
      if (o->GetRelated(i, &info, 1) == 1) stack.push_back(info.index);
      if (o->GetRelated(i, &info, 0) == 1) stack.push_back(info.index);
    }
    EXPECT_TRUE(stack.empty());
    EXPECT_EQ(static_cast<DLOutline*>(o)->GetItemCount(), c.items);
  }
}

// Just past 65,536 items: the file's own reading dominates the time here;
// the bench walks larger outlines.
TEST_F(OutlineTest, ManySiblingsWrapIndices) {
  constexpr int kItems = 65540;
  auto b = Skeleton(1, "/Outlines 4 0 R");
  b.push_back("<< /First 5 0 R /Count " + std::to_string(kItems) + " >>");
  for (int i = 0; i < kItems; ++i) {
    std::string next = i + 1 < kItems ? " /Next " + std::to_string(6 + i) + " 0 R" : "";
    b.push_back("<< /Title (t) /Dest [0 /Fit]" + next + " >>");
  }
  ASSERT_EQ(Open(BuildPdf(b)), 0);
  IQVPOutline* o = Outline();
  ASSERT_NE(o, nullptr);
  QVPOUTLINEITEMINFO info{};
  ASSERT_EQ(o->GetRelated(0, &info, 0), 1);
  EXPECT_EQ(static_cast<DLOutline*>(o)->GetItemCount(), kItems + 1);
  ASSERT_EQ(o->GetItem(65537, &info), 1);
  EXPECT_EQ(info.index, 1);  // modulo 65,536
  EXPECT_EQ(o->GetDestPageIndex(kItems), 1);
}

}  // namespace
