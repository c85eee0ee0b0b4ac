// The graphics state, clip lists across q and Q, counted display-list
// objects and the q/Q replay record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Pdf/Header/ISLGraphics.h"
#include "Engine/Pdf/Header/SLState.h"
#include "Engine/Pdf/Graphics/SLTestDoubles.h"

namespace {

TEST(SLStateTest, PageStateByRotation) {
  const QV_BOX box(0, 792, 612, 0);  // x0, y0 (upper), x1, y1
  struct Case {
    int32_t rotation;
    int32_t stored;
    SLMatrix ctm;
  } cases[] = {
      {0, 0, {1, 0, 0, 1, 0, 0}},
      {90, 90, {0, -1, 1, 0, 0, 792}},
      {180, 180, {-1, 0, 0, -1, 612, 792}},
      {270, 270, {0, 1, -1, 0, 612, 0}},
      {450, 90, {0, -1, 1, 0, 0, 792}},
      // Negative turns name the same rotation as their positive remainder.
      {-90, 270, {0, 1, -1, 0, 612, 0}},
      {-270, 90, {0, -1, 1, 0, 0, 792}},
      {45, 45, {1, 0, 0, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    SLState state(c.rotation, box);
    EXPECT_EQ(state.rotation, c.stored) << c.rotation;
    const SLMatrix& m = *state.GetMatrix();
    EXPECT_EQ(m.a, c.ctm.a) << c.rotation;
    EXPECT_EQ(m.b, c.ctm.b) << c.rotation;
    EXPECT_EQ(m.c, c.ctm.c) << c.rotation;
    EXPECT_EQ(m.d, c.ctm.d) << c.rotation;
    EXPECT_EQ(m.e, c.ctm.e) << c.rotation;
    EXPECT_EQ(m.f, c.ctm.f) << c.rotation;
    EXPECT_EQ(state.GetBaseMatrix()->f, c.ctm.f);
  }
  // The usual box order (y0 the lower edge as stored by a page): rotation 0
  // of (0, 0, 612, 792) moves by -792.
  SLState upright(0, QV_BOX(0, 0, 612, 792));
  EXPECT_EQ(upright.GetMatrix()->f, -792);
  SLState turned(90, QV_BOX(0, 0, 612, 792));
  EXPECT_EQ(turned.GetMatrix()->e, 0);
  EXPECT_EQ(turned.GetMatrix()->f, 0);
}

TEST(SLStateTest, ConcatAndResetMatrix) {
  SLState state(0, QV_BOX(0, 0, 100, 100));
  state.Concat(2, 0, 0, 2, 10, 10);
  double x, y;
  SLMatrix::TransformPoint(state.GetMatrix(), 1, 1, &x, &y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 12 - 100);
  state.ResetMatrix();
  EXPECT_EQ(state.GetMatrix()->a, 1);
  EXPECT_EQ(state.GetMatrix()->f, -100);
}

TEST(SLStateTest, BlendModeNames) {
  struct Case {
    const char* name;
    int32_t code;
  } cases[] = {{"Normal", 1},     {"Multiply", 2},    {"HardLight", 9},
               {"Exclusion", 12}, {"Luminosity", 16}, {"luminosity", 0},
               {"", 0}};
  SLState state;
  for (const auto& c : cases) {
    state.SetBlendMode(c.name);
    EXPECT_EQ(state.blendMode, c.code) << c.name;
  }
  state.SetBlendMode("Screen");
  state.SetBlendMode(nullptr);
  EXPECT_EQ(state.blendMode, 3);
}

TEST(SLStateTest, CopiesOwnTheirDashAndShareCountedObjects) {
  SLState source;
  const double dash[3] = {1, 2, 3};
  source.SetDash(dash, 3, 0.5);
  auto* pattern = new sltest::FakeGraphics(SL_TILING);
  source.SetFillPattern(pattern);
  SLClipNode node;
  source.AddClip(&node);
  {
    SLState copy(source);
    EXPECT_NE(copy.dashArray, source.dashArray);
    EXPECT_EQ(copy.dashArray[2], 3);
    EXPECT_EQ(copy.clipList, source.clipList);
    EXPECT_EQ(source.clipList->GetRefCount(), 2);
    EXPECT_EQ(pattern->GetRefCount(), 2);
    EXPECT_EQ(copy.GetParent(), nullptr);
  }
  EXPECT_EQ(source.dashArray[1], 2);
  EXPECT_EQ(pattern->GetRefCount(), 1);
  EXPECT_EQ(source.clipList->GetRefCount(), 1);
  SLState defaults(static_cast<const SLState*>(nullptr));
  EXPECT_EQ(defaults.miterLimit, 10.0);
  EXPECT_EQ(defaults.fontSize, 1.0);
}

TEST(SLStateTest, ClipsMadeAfterAPushGoAtItsPop) {
  // q W n q W* n Q Q
  SLState* state = new SLState(0, QV_BOX(0, 0, 10, 10));
  state = SLState::Push(state);
  SLClipNode nonzero;
  nonzero.kind = SL_CLIP_NONZERO;
  state->AddClip(&nonzero);
  EXPECT_EQ(state->changeMask & SL_CHANGE_CLIP, SL_CHANGE_CLIP);
  state = SLState::Push(state);
  EXPECT_EQ(state->changeMask, 0u);
  SLClipNode evenOdd;
  evenOdd.kind = SL_CLIP_EVENODD;
  state->AddClip(&evenOdd);
  ASSERT_NE(state->clipList, nullptr);
  EXPECT_EQ(state->clipList->GetCount(), 2);
  state = state->Pop();
  ASSERT_NE(state->clipList, nullptr);
  EXPECT_EQ(state->clipList->GetCount(), 1);
  EXPECT_EQ(state->clipList->GetHead()->kind, SL_CLIP_NONZERO);
  state = state->Pop();
  EXPECT_EQ(state->clipList, nullptr);
  EXPECT_TRUE(state->modified);
  // Without a parent the state stays in force.
  EXPECT_EQ(state->Pop(), state);
  delete state;
}

TEST(SLStateTest, DeepSaveStackIsFreedWithoutRecursion) {
  SLState* state = new SLState;
  for (int i = 0; i < 50000; ++i) state = SLState::Push(state);
  delete state;
}

TEST(SLStateTest, ResetTextState) {
  SLState state;
  auto* font = new sltest::FakeFont;
  state.SetFont(font);
  state.fontSize = 12;
  state.charSpacing = 3;
  state.ResetTextState(false, true);
  EXPECT_EQ(state.changeMask & SL_CHANGE_TEXT, SL_CHANGE_TEXT);
  EXPECT_EQ(state.fontSize, 12);
  state.ResetTextState(true, false);
  EXPECT_EQ(state.changeMask & SL_CHANGE_TEXT, 0u);
  EXPECT_EQ(state.font, nullptr);
  EXPECT_EQ(state.fontSize, 1.0);
  EXPECT_EQ(state.charSpacing, 0);
  EXPECT_EQ(sltest::FakeFont::live, 0);
}

TEST(ISLGraphicsTest, CountedReferences) {
  EXPECT_EQ(ISLGraphics::Create(1), nullptr);
  EXPECT_EQ(ISLGraphics::Create(5), nullptr);
  ISLGraphics* special = ISLGraphics::Create(SL_SPECIAL);
  ASSERT_NE(special, nullptr);
  EXPECT_EQ(special->GetType(), SL_SPECIAL);
  EXPECT_EQ(special->GetRefCount(), 0);
  EXPECT_EQ(ISLGraphics::Retain(special), 1);
  EXPECT_EQ(ISLGraphics::Retain(special), 2);
  EXPECT_EQ(ISLGraphics::Release(special), 1);
  EXPECT_EQ(ISLGraphics::Release(special), 0);  // deleted (ASan checks)

  auto* fake = new sltest::FakeGraphics(SL_PATH);
  ISLGraphics::Retain(fake);
  ISLGraphics::Retain(fake);
  ISLGraphics::Destroy(fake);
  EXPECT_EQ(sltest::FakeGraphics::live, 0);
  QV_BOX box(1, 2, 3, 4);
  ISLGraphics* other = ISLGraphics::Create(SL_SPECIAL);
  other->GetBBox(&box);
  EXPECT_EQ(box.x1, 0);
  EXPECT_FALSE(other->HitTest(0, 0, nullptr));
  other->SetStatus(7);
  EXPECT_EQ(other->GetStatus(), 7);
  ISLGraphics::Destroy(other);
}

TEST(SLSpecialOPTest, ReplaysSavesAndRestores) {
  for (bool finished : {true, false}) {
    SLSpecialOP op;
    EXPECT_FALSE(op.AddRestore());  // no save yet
    EXPECT_EQ(op.GetOperationCount(), 0);
    op.AddSave();
    op.AddSave();
    EXPECT_TRUE(op.AddRestore());
    EXPECT_TRUE(op.AddRestore());
    EXPECT_FALSE(op.AddRestore());
    if (finished) op.SetFinished();
    sltest::RecordingOutput output;
    for (int painting = 0; painting < 2; ++painting) {
      for (int i = 0; i < 4; ++i) op.Draw(&output, nullptr, nullptr, nullptr, 0, 0, nullptr);
    }
    const std::string once = "save save restore restore ";
    EXPECT_EQ(output.calls, finished ? once + once : once) << finished;
    op.Draw(nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr);
  }
}

TEST(SLSpecialOPTest, ARestoreWithoutTokenIsSkipped) {
  // Replay that starts mid-way (a second list walking the same record).
  SLSpecialOP op;
  op.AddSave();
  EXPECT_TRUE(op.AddRestore());
  sltest::RecordingOutput output;
  op.Draw(&output, nullptr, nullptr, nullptr, 0, 0, nullptr);
  op.Draw(&output, nullptr, nullptr, nullptr, 0, 0, nullptr);
  EXPECT_EQ(output.calls, "save restore ");
  EXPECT_EQ(op.GetCursor(), 2);
  op.Draw(&output, nullptr, nullptr, nullptr, 0, 0, nullptr);  // past the end: nothing
  EXPECT_EQ(output.calls, "save restore ");
}

}  // namespace
