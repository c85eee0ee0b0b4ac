#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Pdf/Annot/AnnotTestUtil.h"
#include "Engine/Pdf/Header/CodeConvert.h"
#include "Engine/Pdf/Header/DLAnnotation.h"
#include "Engine/Pdf/Header/PDFNameTable.h"

namespace {

using namespace annottest;

class AnnotWriteBack : public DocFixture {
 protected:
  const std::vector<std::unique_ptr<DLChangeRecord>>& Records() {
    return Doc()->GetChangeRecords();
  }
};

OLArray* NumberArray(PDFParser* owner, std::initializer_list<double> values) {
  auto* a = new OLArray(owner, 0, -1, -1);
  for (double v : values) a->Push(new OLDouble(v));
  return a;
}

TEST_F(AnnotWriteBack, BorderRectAndColour) {
  struct Case {
    const char* dict;
    std::vector<std::pair<const char*, std::string>> want;
  } cases[] = {
      {"<< /Subtype /Square /Rect [10 20 110 220] >>",
       {{"BS", "-"}, {"Border", "-"}, {"Rect", "[10 20 110 220]"}, {"F", "-"}, {"C", "-"}}},
      {"<< /Subtype /Square /Rect [0 0 1 1] /BS << /W 3 /S /S /X 1 >> >>",
       {{"BS", "<< /S /S /W 3 /X 1 >>"}, {"Border", "-"}}},
      {"<< /Subtype /Square /Rect [0 0 1 1] /BS << /W 1.00005 >> >>", {{"BS", "<< /W 1.00005 >>"}}},
      {"<< /Subtype /Circle /Rect [0 0 1 1] /BS << /S /D /D [2 1] >> >>",
       {{"BS", "<< /D [2 1] /S /D >>"}}},
      {"<< /Subtype /FreeText /Rect [0 0 1 1] /Border [0 0 2] >>",
       {{"BS", "<< /W 2 >>"}, {"Border", "[0 0 2]"}}},
      {"<< /Subtype /Ink /Rect [0 0 1 1] /BS << /W 0 >> >>", {{"BS", "<< /W 0 >>"}}},
      {"<< /Subtype /Text /Rect [0 0 1 1] /Border [0 0 0] >>", {{"Border", "[0 0 0]"}}},
      {"<< /Subtype /Highlight /Rect [0 0 1 1] /Border [0 0 1 []] >>",
       {{"Border", "[0 0 1 []]"}, {"BS", "-"}}},
      {"<< /Subtype /Widget /Rect [5 6 7 8] /F 4 /C [0.5] >>",
       {{"F", "4"}, {"C", "[0.5]"}, {"Rect", "[5 6 7 8]"}}},
      {"<< /Subtype /Link /Rect [0 0 1 1] /F -2 /C [1 0 0 0] >>",
       {{"F", "-2"}, {"C", "[1 0 0 0]"}}},
      {"<< /Subtype /Link /Rect [0 0 1 1] /C [1 0] >>", {{"C", "[1 0]"}}},  // stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    DLAnnotList* list = Open({c.dict});
    ASSERT_NE(list, nullptr);
    DLAnnotation* a = list->At(0);
    EXPECT_EQ(a->Save(), 1);
    for (const auto& w : c.want)
      EXPECT_EQ(Show(a->GetDict()->GetByName(w.first)), w.second) << w.first;
  }
}

TEST_F(AnnotWriteBack, BorderReplacedAndDashInPlace) {
  DLAnnotList* list =
      Open({"<< /Subtype /Link /Rect [0 0 1 1] /Border [0 0 2 [3]] >>",
            "<< /Subtype /Square /Rect [0 0 1 1] /BS << /S /D /D [2] /W 1 >> >>"});
  ASSERT_NE(list, nullptr);
  OLDict* link = list->At(0)->GetDict();
  link->Set(pdfname::Border, NumberArray(Parser(), {0, 0, 1}));
  list->At(0)->Save();
  EXPECT_EQ(Show(link->Get(pdfname::Border)), "[0 0 2 [3]]");

  OLDict* bs = static_cast<OLDict*>(list->At(1)->GetDict()->Get(pdfname::BS));
  auto* d = static_cast<OLArray*>(bs->Get(pdfname::D));
  d->Remove(0);
  for (double v : {4, 4, 4}) d->Push(new OLDouble(v));
  list->At(1)->Save();
  EXPECT_EQ(list->At(1)->GetDict()->Get(pdfname::BS), bs);
  EXPECT_EQ(bs->Get(pdfname::D), d);
  EXPECT_EQ(Show(bs), "<< /D [2] /S /D /W 1 >>");
}

// Entries held by reference belong to the parser: saving edits the objects
// they name and keeps the references (storing the objects themselves gave
// them a second owner, freed twice when the document closed).
TEST_F(AnnotWriteBack, ReferencedEntriesAreEditedWhereTheyLie) {
  DLAnnotList* list = Open({"<< /Subtype /Square /Rect [0 0 1 1] /BS 7 0 R >>",
                            "<< /Subtype /Line /Rect [0 0 1 1] /L [0 0 1 1] /BS 9 0 R >>",
                            "<< /Subtype /Circle /Rect [0 0 1 1] /AP 10 0 R >>"},
                           {"<< /W 3 /S /D /D 8 0 R >>", "[4 4 4]", "<< /W 2 /S /S >>",
                            "<< /N << >> >>"});
  ASSERT_NE(list, nullptr);
  DLAnnotation* square = list->At(0);
  OLObject* bsRef = square->GetDict()->GetRaw(pdfname::BS);
  auto* bs = static_cast<OLDict*>(square->GetDict()->Get(pdfname::BS));
  OLObject* dRef = bs->GetRaw(pdfname::D);
  ASSERT_EQ(dRef->GetType(), OL_REF);
  // Changed behind the object's back: the save writes its values again.
  auto* dash = static_cast<OLArray*>(bs->Get(pdfname::D));
  while (dash->GetCount() > 0) dash->Remove(0);
  dash->Push(new OLInteger(9));
  bs->Set(pdfname::W, new OLInteger(1));
  square->Save();
  EXPECT_EQ(bs->Get(pdfname::D), dash);
  EXPECT_EQ(square->GetDict()->GetRaw(pdfname::BS), bsRef);
  EXPECT_EQ(bs->GetRaw(pdfname::D), dRef);
  EXPECT_EQ(Show(bs), "<< /D 8 R /S /D /W 3 >>");
  EXPECT_EQ(Show(bs->Get(pdfname::D)), "[4 4 4]");

  DLAnnotation* line = list->At(1);
  line->Save();
  EXPECT_EQ(Show(line->GetDict()->GetRaw(pdfname::BS)), "9 R");
  EXPECT_EQ(Show(line->GetDict()->Get(pdfname::BS)), "<< /S /S /W 2 >>");

  // An /AP held by reference whose /N is a stream built in memory.
  OLDict* circleDict = list->At(2)->GetDict();
  auto* ap = static_cast<OLDict*>(circleDict->Get(pdfname::AP));
  OLStream* normal = NewMemoryStream(Parser());
  ap->Set(pdfname::N, normal);
  DLAnnotation* circle = Make(circleDict);
  ASSERT_NE(circle->GetAppearance(), nullptr);
  circle->GetAppearance()->SetLineWidth(2);
  circle->Save();
  EXPECT_EQ(Show(circleDict->GetRaw(pdfname::AP)), "10 R");
  EXPECT_EQ(ap->GetRaw(pdfname::N), normal);
  EXPECT_EQ(StreamData(normal), "2 w\n");
  // Closing the document (TearDown) frees each object once.
}

TEST_F(AnnotWriteBack, TextEntriesReadBack) {
  struct Case {
    const wchar_t* text;
    const char* bytes;  // as saved; null: UTF-16BE
  } cases[] = {
      {L"Ab c", "Ab c"},
      {L"Ab\x4E2D", nullptr},
      {L"\x00FE\x00FF", nullptr},  // PDFDocEncoding bytes that would read as a mark
      {L"\U0001F600", nullptr},
  };
  ASSERT_EQ(PDFDocEncoding::Instance(PdfEncodingMutex())->Map('A'), 'A') << "no code tables";
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    OLDict* d = NewDict();
    d->Set(pdfname::Subtype, new OLName(pdfname::FreeText));
    DLAnnotation* a = Make(d);
    WriteTextField(d, pdfname::Contents, c.text);
    DLAnnotation* b = Make(d);
    EXPECT_EQ(Narrow(b->GetContents()), Narrow(c.text));
    auto* s = static_cast<OLString*>(d->Get(pdfname::Contents));
    std::string saved(reinterpret_cast<const char*>(s->GetBytes()),
                      static_cast<size_t>(s->GetLength()));
    if (c.bytes != nullptr)
      EXPECT_EQ(saved, c.bytes);
    else
      EXPECT_EQ(saved.substr(0, 2), "\xFE\xFF");
    (void)a;
  }
  // Every text entry of the common and markup saves, and the dates as
  // GB18030 bytes.
  DLAnnotList* list = Open({"<< /Subtype /FreeText /Rect [0 0 1 1] /NM <FEFF00414E2D> "
                            "/Contents <FEFF4E2D> /T <FEFF8BC4> /IT <FEFF0049> "
                            "/DA (/Helv 9 Tf) /M <FEFF0044003A4E2D> "
                            "/CreationDate <FEFF0044003A0032> >>"});
  ASSERT_NE(list, nullptr);
  OLDict* d = list->At(0)->GetDict();
  for (const char* key : {"NM", "Contents", "T", "IT", "DA", "M", "CreationDate"})
    d->Remove(d->GetNameTable()->Lookup(key));
  list->At(0)->Save();
  EXPECT_EQ(Show(d->Get(pdfname::NM)).substr(0, 3), "(\xFE\xFF");
  DLAnnotation* again = Make(d);
  auto* m = dynamic_cast<DLMarkupAnnotation*>(again);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Narrow(again->GetName()), "A\xE4\xB8\xAD");
  EXPECT_EQ(Narrow(again->GetContents()), "\xE4\xB8\xAD");
  EXPECT_EQ(Narrow(m->GetTitle()), "\xE8\xAF\x84");
  EXPECT_EQ(Narrow(m->GetIntent()), "I");
  EXPECT_EQ(Show(d->Get(pdfname::M)), "(D:\xD6\xD0)");
  EXPECT_EQ(Show(d->Get(pdfname::CreationDate)), "(D:2)");
  EXPECT_EQ(Show(d->Get(pdfname::DA)), "(/Helv 9 Tf)");
}

TEST_F(AnnotWriteBack, ColourWriter) {
  Open({});
  OLDict* d = NewDict();
  const double rgb[] = {0.25, 0.5, 1};
  d->Set(pdfname::IC, NumberArray(Parser(), {1}));
  WriteColorComponents(d, pdfname::IC, rgb, 2);
  EXPECT_EQ(Show(d->Get(pdfname::IC)), "[1]");
  WriteColorComponents(d, pdfname::IC, nullptr, 3);
  EXPECT_EQ(Show(d->Get(pdfname::IC)), "[1]");
  WriteColorComponents(d, pdfname::IC, rgb, 3);
  EXPECT_EQ(Show(d->Get(pdfname::IC)), "[0.25 0.5 1]");
  EXPECT_EQ(static_cast<OLArray*>(d->Get(pdfname::IC))->GetRaw(0)->GetType(), OL_DOUBLE);
}

TEST_F(AnnotWriteBack, CommitRecordsByState) {
  struct Case {
    uint32_t state;
    int32_t kind;  // -1: no record
    bool saved;
    bool numbered;
  } cases[] = {{0, -1, false, false},
               {1, 1, true, false},
               {2, 2, true, true},
               {3, 3, false, false},
               {7, 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    DLAnnotList* list = Open({"<< /Subtype /Square /Rect [10 20 110 220] >>"});
    ASSERT_NE(list, nullptr);
    DLAnnotation* a = list->At(0);
    a->SetModState(c.state);
    int32_t next = -1, generation = -1;
    Doc()->AllocateObjectNumber(&next, &generation);
    a->Commit();
    if (c.kind < 0) {
      EXPECT_TRUE(Records().empty());
    } else {
      ASSERT_EQ(Records().size(), 1u);
      EXPECT_EQ(Records()[0]->object, a->GetDict());
      EXPECT_EQ(Records()[0]->kind, c.kind);
      EXPECT_EQ(Records()[0]->reserved, 0);
    }
    // The file's /Rect holds integers; a save writes reals.
    auto* rect = static_cast<OLArray*>(a->GetDict()->Get(pdfname::Rect));
    EXPECT_EQ(rect->GetRaw(0)->GetType(), c.saved ? OL_DOUBLE : OL_INTEGER);
    EXPECT_EQ(a->GetDict()->GetObjNum(), c.numbered ? next + 1 : 4);
    EXPECT_EQ(a->GetDict()->GetGenNum(), 0);
  }
}

TEST_F(AnnotWriteBack, ListCommit) {
  // A direct /Annots array: the annotations are committed, the list is not.
  DLAnnotList* list = Open({"<< /Subtype /Square /Rect [0 0 1 1] >>",
                            "<< /Subtype /Text /Rect [0 0 1 1] >>"});
  ASSERT_NE(list, nullptr);
  list->At(0)->SetModState(1);
  list->At(1)->SetModState(3);
  list->SetModState(2);
  EXPECT_EQ(list->Commit(), 1);
  ASSERT_EQ(Records().size(), 2u);
  EXPECT_EQ(Records()[0]->kind, 1);
  EXPECT_EQ(Records()[1]->kind, 3);
  EXPECT_EQ(Records()[1]->object, list->At(1)->GetDict());

  struct Case {
    uint32_t state;
    int32_t answer;
    int32_t kind;  // -1: no record
  } cases[] = {{0, 0, -1}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {9, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    DLAnnotList* held = Open({"<< /Subtype /Square /Rect [0 0 1 1] >>"}, {}, false);
    ASSERT_NE(held, nullptr);
    held->At(0)->SetModState(1);
    held->SetModState(c.state);
    EXPECT_EQ(held->Commit(), c.answer);
    ASSERT_EQ(Records().size(), c.kind < 0 ? 1u : 2u);
    EXPECT_EQ(Records()[0]->object, held->At(0)->GetDict());
    if (c.kind >= 0) {
      EXPECT_EQ(Records()[1]->kind, c.kind);
      EXPECT_TRUE(Records()[1]->object->IsIndirect());
      EXPECT_EQ(Records()[1]->object->GetType(), OL_ARRAY);
    }
  }
}

TEST_F(AnnotWriteBack, BuiltAppearanceBecomesTheStreamData) {
  DLAnnotation* a = MakeSquareWithAppearance();
  ASSERT_NE(a, nullptr);
  QVPAppearanceStream* b = a->GetAppearance();
  ASSERT_NE(b, nullptr);
  OLStream* stream = b->GetStream();
  OLDict* streamDict = stream->GetDict();
  b->SetStrokeColor({{0, 0, 1, 0}}, 3);
  b->SetLineWidth(2);
  b->AddRect({1, 49, 99, 1});
  b->Stroke();
  b->BeginText();
  b->SetFont(0, 12);
  b->ShowTextAt(L"Ab\x4E2D", 10, 20);
  b->SetFont(1, 12);
  b->ShowTextAt(L"Ab\x4E2D", 10, 35);
  b->EndText();
  const std::string want =
      "0 0 1 RG\n2 w\n1 1 98 48 re\nS\nBT\n/Helv 12 Tf\n10 20 Td\n(Ab\xD6\xD0) Tj\n"
      "/Song 12 Tf\n0 15 Td\n(Ab\xD6\xD0) Tj\nET\n";
  int32_t next = -1, generation = -1;
  Doc()->AllocateObjectNumber(&next, &generation);
  EXPECT_EQ(a->Save(), 1);
  OLDict* ap = static_cast<OLDict*>(a->GetDict()->Get(pdfname::AP));
  EXPECT_EQ(ap->GetRaw(pdfname::N), stream);
  EXPECT_EQ(stream->GetDict(), streamDict);
  EXPECT_EQ(StreamData(stream), want);
  EXPECT_EQ(stream->GetObjNum(), next + 1);
  EXPECT_EQ(stream->GetGenNum(), 0);
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records()[0]->object, stream);
  EXPECT_EQ(Records()[0]->kind, 2);
  // The builder keeps its content: a later save stores it again.
  b->ClosePath();
  a->Save();
  EXPECT_EQ(StreamData(stream), want + "h\n");
  EXPECT_EQ(Records().size(), 2u);
  // After a reset nothing is modified and nothing is recorded.
  b->Reset();
  a->Save();
  EXPECT_EQ(Records().size(), 2u);
  EXPECT_EQ(StreamData(stream), want + "h\n");
}

}  // namespace
