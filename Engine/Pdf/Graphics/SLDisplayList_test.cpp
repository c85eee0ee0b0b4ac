// Display-list containers: entries and their references, the pending list
// of a painting job (forms bracketed, images decoded, the visible box), and
// the image queries.
#include <gtest/gtest.h>

#include "Engine/Pdf/Graphics/SLTestDoubles.h"
#include "Engine/Pdf/Header/SLDisplayList.h"
#include "Engine/Pdf/Header/SLState.h"

using sltest::FakeGraphics;

namespace {

// A state whose CTM moves by (dx, dy).
SLState* MovedState(double dx = 0, double dy = 0) {
  auto* state = new SLState;
  state->SetMatrix(1, 0, 0, 1, dx, dy);
  return state;
}

void AddToPage(SLDisplayList* list, ISLGraphics* object, SLState* state) {
  std::vector<SLGraphicsEntry> entries{{object, state, 0}};
  list->AddEntries(entries);
}

std::vector<ISLGraphics*> Pending(const SLDisplayList& list) {
  std::vector<ISLGraphics*> out;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    SLGraphicsEntry entry;
    list.GetEntry(i, &entry);
    out.push_back(entry.object);
  }
  return out;
}

TEST(SLGraphicsListTest, EntriesAndReferences) {
  SLGraphicsList list(3);
  SLGraphicsEntry none;
  EXPECT_EQ(list.Append(nullptr, nullptr), 0);
  EXPECT_EQ(list.Append(nullptr, &none), 0);
  auto* object = new FakeGraphics(SL_PATH);
  SLGraphicsEntry entry{object, new SLState, SL_ENTRY_PAGE};
  EXPECT_EQ(list.Append(nullptr, &entry), 1);
  EXPECT_EQ(object->GetRefCount(), 1);
  SLGraphicsEntry out;
  list.GetEntry(0, &out);
  EXPECT_EQ(out.kind, SL_ENTRY_NESTED);
  EXPECT_EQ(out.object, object);
  for (int32_t index : {-1, 1}) {
    out = SLGraphicsEntry{object, entry.state, 1};
    list.GetEntry(index, &out);
    EXPECT_EQ(out.object, nullptr) << index;
    EXPECT_EQ(out.state, nullptr) << index;
  }
  EXPECT_EQ(list.GetPageIndex(), 3);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(FakeGraphics::live, 0);
}

TEST(SLDisplayListTest, AddEntriesSkipsNullObjectsAndKeepsStates) {
  SLDisplayList list(0);
  auto* object = new FakeGraphics(SL_PATH);
  auto* state = new SLState;
  std::vector<SLGraphicsEntry> entries{{nullptr, nullptr, 2}, {object, state, 2}};
  EXPECT_EQ(list.AddEntries(entries), 1);
  SLGraphicsList* layer = list.GetLayer(0);
  ASSERT_EQ(layer->GetCount(), 1);
  EXPECT_EQ(layer->Entries()[0].kind, SL_ENTRY_PAGE);
  EXPECT_EQ(layer->Entries()[0].state, state);
  EXPECT_EQ(object->GetRefCount(), 1);
  EXPECT_EQ(list.AddGraphicsList(nullptr), 0);
}

TEST(SLDisplayListTest, FormHoldingAnImageIsBracketed) {
  SLDisplayList list(0);
  auto* form = new FakeGraphics(SL_FORM);
  auto* image = new FakeGraphics(SL_IMAGE);
  form->Add(image, MovedState());
  AddToPage(&list, form, MovedState());
  list.LoadImages(true);
  EXPECT_EQ(Pending(list), (std::vector<ISLGraphics*>{form, image, form}));
  EXPECT_EQ(form->builds, 1);
  SLGraphicsEntry first, last;
  list.GetEntry(0, &first);
  list.GetEntry(2, &last);
  EXPECT_EQ(first.kind, SL_ENTRY_NESTED);
  EXPECT_EQ(first.state, last.state);
  list.ClearPending();
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(SLDisplayListTest, NestedFormsAndType3TextExpand) {
  SLDisplayList list(0);
  auto* outer = new FakeGraphics(SL_FORM);
  auto* inner = new FakeGraphics(SL_FORM);
  auto* path = new FakeGraphics(SL_PATH);
  inner->Add(path, MovedState());
  outer->Add(inner, MovedState());
  auto* text = new FakeGraphics(SL_TEXT);
  auto* glyph = new FakeGraphics(SL_PATH);
  text->Add(glyph, MovedState());
  AddToPage(&list, outer, MovedState());
  AddToPage(&list, text, MovedState());
  list.LoadImages(true);
  EXPECT_EQ(Pending(list),
            (std::vector<ISLGraphics*>{outer, inner, path, inner, outer, text, glyph, text}));
}

TEST(SLDisplayListTest, FormDrawingItselfIsEnteredOnce) {
  SLDisplayList list(0);
  auto* form = new FakeGraphics(SL_FORM);
  auto* path = new FakeGraphics(SL_PATH);
  form->Add(path, MovedState());
  form->Add(form, MovedState());  // the form's content draws the form
  AddToPage(&list, form, MovedState());
  list.LoadImages(true);
  EXPECT_EQ(Pending(list), (std::vector<ISLGraphics*>{form, path, form, form, form}));
  // Break the cycle so the fixture frees.
  SLGraphicsEntry self = form->content->Entries().back();
  form->content->Entries().pop_back();
  delete self.state;
  ISLGraphics::Release(form);
}

TEST(SLDisplayListTest, ImagesDecodeOrStayAsNullEntries) {
  SLDisplayList list(0);
  auto* good = new FakeGraphics(SL_IMAGE);
  auto* bad = new FakeGraphics(SL_IMAGE);
  bad->decodes = false;
  AddToPage(&list, good, MovedState());
  AddToPage(&list, bad, MovedState());
  list.LoadImages(true);
  ASSERT_EQ(list.GetCount(), 2);
  SLGraphicsEntry entry;
  list.GetEntry(0, &entry);
  EXPECT_EQ(entry.object, good);
  EXPECT_EQ(entry.kind, SL_ENTRY_PAGE);
  list.GetEntry(1, &entry);
  EXPECT_EQ(entry.object, nullptr);
  EXPECT_NE(entry.state, nullptr);
}

TEST(SLDisplayListTest, VisibleBoxSelectsImagesAndForms) {
  // Visible: x 0..100, y 0..100 (y-up: y0 = 100). Each image is the unit
  // box (0, 10, 10, 0) moved by its state.
  struct Case {
    double dx, dy;
    bool kept;
  } cases[] = {
      {50, 50, true},    // inside
      {101, 50, false},  // wholly to the right
      {99, 50, true},    // overlapping by one unit
      {-11, 50, false},  // wholly to the left
      {50, 101, false},  // above
      {50, -11, false},  // below
      {50, -9, true},    // one unit into the bottom
  };
  for (const auto& c : cases) {
    SLDisplayList list(0);
    list.visibleBox = QV_BOX(0, 100, 100, 0);
    auto* image = new FakeGraphics(SL_IMAGE);
    auto* path = new FakeGraphics(SL_PATH);  // paths are never culled
    path->bounds = QV_BOX(500, 500, 600, 400);
    AddToPage(&list, image, MovedState(c.dx, c.dy));
    AddToPage(&list, path, MovedState(c.dx, c.dy));
    list.LoadImages(false);
    EXPECT_EQ(list.GetCount(), c.kept ? 2 : 1) << c.dx << "," << c.dy;
    list.LoadImages(true);
    EXPECT_EQ(list.GetCount(), 2);
  }
  // A soft-mask form is kept wherever it lies.
  SLDisplayList list(0);
  list.visibleBox = QV_BOX(0, 100, 100, 0);
  auto* mask = new FakeGraphics(SL_FORM);
  mask->softMask = true;
  auto* form = new FakeGraphics(SL_FORM);
  AddToPage(&list, mask, MovedState(500, 0));
  AddToPage(&list, form, MovedState(500, 0));
  list.LoadImages(false);
  EXPECT_EQ(Pending(list), (std::vector<ISLGraphics*>{mask, mask}));
}

TEST(SLDisplayListTest, ImageQueries) {
  SLDisplayList list(0);
  EXPECT_FALSE(list.FirstImage());
  EXPECT_FALSE(list.NextImage());
  int32_t count = -1;
  list.CollectImageInfos(nullptr, &count);
  EXPECT_EQ(count, 0);

  auto* a = new FakeGraphics(SL_IMAGE);
  auto* form = new FakeGraphics(SL_FORM);
  auto* b = new FakeGraphics(SL_IMAGE);
  auto* c = new FakeGraphics(SL_IMAGE);
  auto* stateless = new FakeGraphics(SL_IMAGE);
  form->Add(b, MovedState(20, 0));
  form->Add(c, MovedState(40, 0));
  AddToPage(&list, a, MovedState(0, 0));
  AddToPage(&list, new FakeGraphics(SL_PATH), MovedState());
  AddToPage(&list, form, MovedState());
  AddToPage(&list, stateless, nullptr);
  a->SetStatus(1);  // has a mask

  SLImageInfo infos[3];
  list.CollectImageInfos(nullptr, &count);
  EXPECT_EQ(count, 3);
  list.CollectImageInfos(infos, &count);
  EXPECT_EQ(infos[0].bitmap, a);
  EXPECT_EQ(infos[0].hasMask, 1);
  EXPECT_EQ(infos[1].bitmap, b);
  EXPECT_EQ(infos[1].matrix[4], 20);  // tx of the decomposition
  EXPECT_EQ(infos[2].box.x0, 40);
  EXPECT_EQ(infos[2].hasMask, 0);

  std::vector<void*> walked;
  SLImageInfo info;
  for (bool more = list.FirstImage(); more; more = list.NextImage()) {
    ASSERT_TRUE(list.GetCurrentImage(&info));
    walked.push_back(info.bitmap);
  }
  EXPECT_EQ(walked, (std::vector<void*>{a, b, c}));
  EXPECT_FALSE(list.NextImage());
  EXPECT_FALSE(list.GetCurrentImage(&info));

  EXPECT_EQ(list.FindObjectAt(SL_IMAGE, 45, 5), c);
  EXPECT_EQ(list.FindObjectAt(SL_IMAGE, 5, 5), a);
  EXPECT_NE(list.FindObjectAt(SL_PATH, 5, 5), nullptr);
  EXPECT_EQ(list.FindObjectAt(SL_TEXT, 5, 5), nullptr);
  EXPECT_EQ(list.FindObjectAt(SL_IMAGE, 500, 5), nullptr);
}

}  // namespace
