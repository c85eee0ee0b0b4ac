// The display pass's operators on test-written pages: what each leaves in
// the collected entries, their states and the text objects.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "Engine/Pdf/Graphics/SLPageTestUtil.h"
#include "Engine/Pdf/Header/ISLGraphics.h"
#include "Engine/Pdf/Header/SLColorSpace.h"
#include "Engine/Pdf/Header/SLDisplayList.h"
#include "Engine/Pdf/Header/SLPath.h"
#include "Engine/Pdf/Header/SLState.h"
#include "Engine/Pdf/Header/SLText.h"

namespace {

const char* const kFontResources =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
    "/ExtGState << /M << /BM [/Multiply /Normal] /ca 0.5 /LW 3 >> >> >>";

// The page's collected entries (layer 0) after its display pass.
class Entries {
 public:
  Entries(const std::string& content, const std::string& resources = kFontResources,
          const std::vector<std::string>& extra = {}) {
    EXPECT_TRUE(doc_.OpenBytes(slpage::OnePage(content, resources, extra)));
    page_ = static_cast<DLPage*>(doc_.Get()->GetPage(1));
    if (page_ == nullptr) return;
    page_->BuildDisplayList(0);
    SLGraphicsList* layer = page_->GetDisplayList()->GetLayer(0);
    if (layer != nullptr) list_ = layer->Entries();
  }
  const std::vector<SLGraphicsEntry>& All() const { return list_; }
  // The n-th entry of the type, or an empty one.
  SLGraphicsEntry Nth(int32_t type, int n = 0) const {
    for (const auto& e : list_) {
      if (e.object != nullptr && e.object->GetType() == type && n-- == 0) return e;
    }
    return {};
  }
  int Count(int32_t type) const {
    int n = 0;
    for (const auto& e : list_) n += e.object != nullptr && e.object->GetType() == type;
    return n;
  }
  SLText* Text(int n = 0) const { return static_cast<SLText*>(Nth(SL_TEXT, n).object); }
  SLPath* Path(int n = 0) const { return static_cast<SLPath*>(Nth(SL_PATH, n).object); }

 private:
  slpage::Doc doc_;
  DLPage* page_ = nullptr;
  std::vector<SLGraphicsEntry> list_;
};

TEST(SLContentOperators, TextParameters) {
  struct Case {
    const char* content;
    std::function<void(const Entries&)> check;
  } cases[] = {
      // Tz outside a text object is a percentage on the stack; the next BT
      // takes it as a fraction.
      {"50 Tz BT /F1 10 Tf (a) Tj ET",
       [](const Entries& e) {
         ASSERT_NE(e.Text(), nullptr);
         EXPECT_DOUBLE_EQ(e.Text()->horizontalScaling, 0.5);
       }},
      // Tc inside changes the object and the state; outside only the stack.
      {"BT 5 Tc /F1 10 Tf (a) Tj ET 7 Tc BT (b) Tj ET",
       [](const Entries& e) {
         ASSERT_NE(e.Text(0), nullptr);
         EXPECT_DOUBLE_EQ(e.Text(0)->charSpacing, 5);
         EXPECT_DOUBLE_EQ(e.Nth(SL_TEXT, 0).state->charSpacing, 5);
         SLText* second = nullptr;
         for (int i = 0; e.Text(i) != nullptr; ++i) {
           if (!e.Text(i)->GetStrings().empty() && e.Text(i)->GetStrings()[0].bytes == "b") {
             second = e.Text(i);
           }
         }
         ASSERT_NE(second, nullptr);
         EXPECT_DOUBLE_EQ(second->charSpacing, 7);
       }},
      // Two numbers in a row: the second is the adjustment.
      {"BT /F1 10 Tf [(a) 100 200 (b) 300] TJ ET",
       [](const Entries& e) {
         ASSERT_NE(e.Text(), nullptr);
         const auto& s = e.Text()->GetStrings();
         ASSERT_EQ(s.size(), 2u);
         EXPECT_EQ(s[0].bytes, "a");
         EXPECT_EQ(s[0].adjustment, 0);
         EXPECT_EQ(s[1].bytes, "b");
         EXPECT_EQ(s[1].adjustment, 200);
       }},
      // An unknown font leaves the previous font and size.
      {"BT /F1 10 Tf /Nope 30 Tf (a) Tj ET",
       [](const Entries& e) {
         ASSERT_NE(e.Text(), nullptr);
         EXPECT_NE(e.Text()->GetFont(), nullptr);
         EXPECT_DOUBLE_EQ(e.Text()->fontSize, 10);
       }},
      // Without a font nothing is shown.
      {"BT (a) Tj ET",
       [](const Entries& e) {
         ASSERT_NE(e.Text(), nullptr);
         EXPECT_TRUE(e.Text()->GetStrings().empty());
       }},
      // Td, TD, T* and Tm move the origin; TD sets the leading.
      {"BT /F1 10 Tf 10 20 Td 5 -12 TD T* (a) Tj ET",
       [](const Entries& e) {
         ASSERT_NE(e.Text(), nullptr);
         EXPECT_DOUBLE_EQ(e.Text()->leading, 12);
         EXPECT_DOUBLE_EQ(e.Text()->tx, 15);
         EXPECT_DOUBLE_EQ(e.Text()->ty, -4);
         EXPECT_DOUBLE_EQ(e.Text()->GetOriginX(), 15);
         EXPECT_DOUBLE_EQ(e.Text()->GetOriginY(), -4);
       }},
      {"BT /F1 10 Tf 2 0 0 2 30 40 Tm 1 1 Td (a) Tj ET",
       [](const Entries& e) {
         ASSERT_NE(e.Text(), nullptr);
         EXPECT_DOUBLE_EQ(e.Text()->GetOriginX(), 32);
         EXPECT_DOUBLE_EQ(e.Text()->GetOriginY(), 42);
       }},
      // " sets word and character spacing of the object only.
      {"BT /F1 10 Tf 4 2 (a) \" ET",
       [](const Entries& e) {
         ASSERT_NE(e.Text(), nullptr);
         EXPECT_DOUBLE_EQ(e.Text()->wordSpacing, 4);
         EXPECT_DOUBLE_EQ(e.Text()->charSpacing, 2);
         EXPECT_DOUBLE_EQ(e.Nth(SL_TEXT).state->charSpacing, 0);
         ASSERT_EQ(e.Text()->GetStrings().size(), 1u);
       }},
      // Tr in and out of a text object; ET keeps the mode on the stack.
      {"BT 7 Tr /F1 10 Tf (a) Tj ET BT (b) Tj ET",
       [](const Entries& e) {
         ASSERT_NE(e.Text(), nullptr);
         EXPECT_EQ(e.Text()->renderMode, 7);
         int blockEnds = 0;
         for (int i = 0; e.Text(i) != nullptr; ++i) {
           EXPECT_EQ(e.Text(i)->renderMode, 7);
           blockEnds += e.Text(i)->IsBlockEnd();
         }
         EXPECT_EQ(blockEnds, 2);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    Entries e(c.content);
    c.check(e);
  }
}

TEST(SLContentOperators, PathsStateAndColour) {
  struct Case {
    const char* content;
    std::function<void(const Entries&)> check;
  } cases[] = {
      {"[3] 0 d 0 0 m 10 0 l S",
       [](const Entries& e) {
         SLGraphicsEntry p = e.Nth(SL_PATH);
         ASSERT_NE(p.state, nullptr);
         ASSERT_EQ(p.state->dashCount, 2);
         EXPECT_EQ(p.state->dashArray[0], 3);
         EXPECT_EQ(p.state->dashArray[1], 3);
       }},
      {"[3 2 1] 4 d 0 0 m 10 0 l S",
       [](const Entries& e) {
         SLGraphicsEntry p = e.Nth(SL_PATH);
         ASSERT_NE(p.state, nullptr);
         EXPECT_EQ(p.state->dashCount, 3);
         EXPECT_EQ(p.state->dashPhase, 4);
       }},
      // Too many lengths, a negative one, or a one-entry array of a
      // non-number: solid.
      {"[1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1] 0 d 0 0 m 9 0 l S",
       [](const Entries& e) { EXPECT_EQ(e.Nth(SL_PATH).state->dashCount, 0); }},
      {"[3 -1] 0 d 0 0 m 9 0 l S",
       [](const Entries& e) { EXPECT_EQ(e.Nth(SL_PATH).state->dashCount, 0); }},
      {"[/a] 0 d 0 0 m 9 0 l S",
       [](const Entries& e) { EXPECT_EQ(e.Nth(SL_PATH).state->dashCount, 0); }},
      // Paint codes, clip rules and segments.
      {"0 0 m 10 0 l 10 10 l h f* 0 0 5 5 re W* n 1 1 m 2 2 l s",
       [](const Entries& e) {
         ASSERT_EQ(e.Count(SL_PATH), 3);
         EXPECT_EQ(e.Path(0)->GetPaintCode(), 2);
         EXPECT_EQ(e.Path(1)->GetPaintCode(), 9);
         EXPECT_EQ(e.Path(1)->GetClipRule(), 2);
         EXPECT_EQ(e.Path(2)->GetPaintCode(), 6);
         // re: move, four lines, close.
         int closes = 0;
         for (const auto& r : e.Path(1)->GetSegments()) closes += r.kind == SL_SEG_CLOSE;
         EXPECT_EQ(closes, 1);
         EXPECT_EQ(e.Path(1)->GetSegments().size(), 5u * 3 + 1);
       }},
      // A path without a paint code is dropped; n after W keeps a clip.
      {"0 0 m 10 10 l n 0 0 m 5 5 l W n",
       [](const Entries& e) {
         ASSERT_EQ(e.Count(SL_PATH), 1);
         EXPECT_EQ(e.Path()->GetPaintCode(), 9);
       }},
      // re inside a text object sets it aside; the paint brings it back.
      {"BT /F1 10 Tf 0 0 10 10 re f (a) Tj ET",
       [](const Entries& e) {
         EXPECT_EQ(e.Count(SL_PATH), 1);
         ASSERT_NE(e.Text(), nullptr);
         EXPECT_EQ(e.Text()->GetStrings().size(), 1u);
       }},
      // A path left open at ET is dropped and the text object ends.
      {"BT /F1 10 Tf (a) Tj 0 0 m 10 10 l ET (b) Tj",
       [](const Entries& e) {
         EXPECT_EQ(e.Count(SL_PATH), 0);
         int blockEnds = 0;
         for (int i = 0; e.Text(i) != nullptr; ++i) blockEnds += e.Text(i)->IsBlockEnd();
         EXPECT_EQ(blockEnds, 1);
       }},
      // Q without q changes nothing and appends nothing.
      {"Q 2 0 0 2 0 0 cm 0 0 m 1 1 l S",
       [](const Entries& e) {
         EXPECT_EQ(e.Count(SL_SPECIAL), 0);
         EXPECT_DOUBLE_EQ(e.Nth(SL_PATH).state->ctm.a, 2);
       }},
      {"q 2 0 0 2 0 0 cm Q 0 0 m 1 1 l S",
       [](const Entries& e) {
         EXPECT_EQ(e.Count(SL_SPECIAL), 2);
         EXPECT_DOUBLE_EQ(e.Nth(SL_PATH).state->ctm.a, 1);
       }},
      // gs: a blend array's first name, fill alpha and line width.
      {"/M gs 0 0 m 1 1 l S",
       [](const Entries& e) {
         const SLState* s = e.Nth(SL_PATH).state;
         EXPECT_EQ(s->blendMode, 2);
         EXPECT_DOUBLE_EQ(s->fillAlpha, 0.5);
         EXPECT_DOUBLE_EQ(s->lineWidth, 3);
       }},
      // Colour operators and each space's initial colour.
      {"0.5 g 1 0 0 RG /DeviceCMYK CS 0 0 m 1 1 l B",
       [](const Entries& e) {
         const SLState* s = e.Nth(SL_PATH).state;
         ASSERT_NE(s->fillSpace, nullptr);
         EXPECT_EQ(s->fillSpace->GetFamily(), SL_CS_DEVICEGRAY);
         EXPECT_DOUBLE_EQ(s->fillColor[0], 0.5);
         ASSERT_NE(s->strokeSpace, nullptr);
         EXPECT_EQ(s->strokeSpace->GetFamily(), SL_CS_DEVICECMYK);
         EXPECT_DOUBLE_EQ(s->strokeColor[3], 1);
         EXPECT_TRUE(s->changeMask & SL_CHANGE_STROKE_SPACE);
       }},
      {"/Nope cs 0.25 sc 0 0 m 1 1 l f",
       [](const Entries& e) {
         const SLState* s = e.Nth(SL_PATH).state;
         EXPECT_EQ(s->fillSpace, nullptr);
         EXPECT_DOUBLE_EQ(s->fillColor[0], 0.25);
       }},
      // Coordinates past the int32 range saturate the bounds.
      {"0 0 m 1000000000000000000000000000000 -1000000000000000000000000000000 l 5 5 l S",
       [](const Entries& e) {
         const int32_t* b = e.Path()->GetIntBounds();
         EXPECT_EQ(b[0], 0);
         EXPECT_EQ(b[1], INT32_MIN);
         EXPECT_EQ(b[2], INT32_MAX);
         EXPECT_EQ(b[3], 5);
       }},
      // An open path at Do, sh or BI is appended once and ended there; an
      // open text object stays current and still shows.
      {"0 0 m 10 10 l /X Do S BT /F1 10 Tf /X Do (a) Tj ET",
       [](const Entries& e) {
         EXPECT_EQ(e.Count(SL_PATH), 1);
         ASSERT_NE(e.Text(), nullptr);
         EXPECT_EQ(e.Text()->GetStrings().size(), 1u);
       }},
      {"0 0 m 10 10 l BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI f 1 w",
       [](const Entries& e) {
         EXPECT_EQ(e.Count(SL_PATH), 1);
         EXPECT_EQ(e.Path()->GetPaintCode(), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    Entries e(c.content);
    c.check(e);
  }
}

TEST(SLContentOperators, HostileContentStaysBounded) {
  // A million-entry dash array strokes solid: no state copy carries it.
  std::string dash = "[";
  for (int i = 0; i < 1000000; ++i) dash += "1 ";
  dash += "] 0 d";
  for (int i = 0; i < 100; ++i) dash += " 0 0 m 10 10 l S";
  {
    Entries e(dash);
    ASSERT_EQ(e.Count(SL_PATH), 100);
    EXPECT_EQ(e.Nth(SL_PATH, 99).state->dashCount, 0);
  }
  // Saves far deeper than any page needs: counted, matched, no state each.
  std::string saves(20000 * 2, ' ');
  for (size_t i = 0; i < saves.size(); i += 2) saves[i] = 'q';
  std::string restores(saves);
  for (size_t i = 0; i < restores.size(); i += 2) restores[i] = 'Q';
  {
    Entries e(saves + " 2 0 0 2 0 0 cm" + restores + " 0 0 m 1 1 l S");
    EXPECT_DOUBLE_EQ(e.Nth(SL_PATH).state->ctm.a, 1);
  }
}

}  // namespace
