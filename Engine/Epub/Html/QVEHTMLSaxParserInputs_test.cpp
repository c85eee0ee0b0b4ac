// Exercise inputs of whole small chapters. The exercise counters are the
// block-class handler's; the tests raise them as an open exercise form,
// title or item would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureCheck.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"

namespace {

std::string Narrow(const UnicodeString& s) {
  std::string out;
  for (uint64_t i = 0; i < s.GetLength(); ++i) out += static_cast<char>(s.GetBuffer()[i]);
  return out;
}

struct Counters {
  int32_t form = 0;
  int32_t title = 0;
  int32_t item = 0;
  int32_t fillIn = 0;
  int32_t text = 0;
};

class InputsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitXmlLibrary(); }
  static void TearDownTestSuite() { CleanupXmlLibrary(); }

  // Each chunk is fed after the counters that go with it are raised.
  void Parse(const std::vector<std::pair<std::string, Counters>>& chunks) {
    doc = std::make_unique<QVEHTMLStructureDoc>(0);
    parser = std::make_unique<QVEHTMLSaxParser>();
    ASSERT_EQ(parser->Begin(doc.get(), QVEHTMLParseOptions(), L"OEBPS/ch.xhtml"), 0);
    for (size_t i = 0; i < chunks.size(); ++i) {
      const Counters& c = chunks[i].second;
      parser->exerciseFormDepth = c.form;
      parser->exerciseTitleDepth = c.title;
      parser->exerciseItemDepth = c.item;
      parser->fillInCount = c.fillIn;
      parser->exerciseTextDepth = c.text;
      const std::string& bytes = chunks[i].first;
      ASSERT_EQ(parser->Feed(bytes.data(), static_cast<int32_t>(bytes.size()),
                             i + 1 == chunks.size()),
                0);
    }
    std::string problem;
    EXPECT_TRUE(ValidateStructure(*doc, &problem)) << problem;
  }
  void ParseBody(const std::string& body, Counters c) {
    Parse({{"<html><head></head><body><p>" + body + " end</p></body></html>", c}});
  }
  std::vector<const HTMLContentPiece*> InputPieces() const {
    std::vector<const HTMLContentPiece*> out;
    for (const QVEHTMLParagraph& p : doc->GetParagraphs())
      for (const HTMLContentPiece& piece : p)
        if (piece.kind == QVE_PIECE_INPUT) out.push_back(&piece);
    return out;
  }

  std::unique_ptr<QVEHTMLStructureDoc> doc;
  std::unique_ptr<QVEHTMLSaxParser> parser;
};

TEST_F(InputsTest, InputsRecordedWhereTheirKindBelongs) {
  const Counters item{1, 0, 1, 0};
  const Counters form{1, 0, 0, 0};
  const Counters none{};
  const Counters text{1, 0, 0, 1, 1};
  struct Case {
    const char* body;
    Counters counters;
    bool recorded;
    int32_t kind, type, judgment;
    const char* nameOrValue;
    double weight;
  } cases[] = {
      {"<input type='radio' class='sorvel-exercise-input-singlechoice' name='q1' "
       "sorvel-exercise-answer-weight='2.5'/>",
       item, true, 1, 2, 0, "q1", 2.5},
      {"<input type='radio' class='sorvel-exercise-input-singlechoice' name='q1'/>", form,
       false},
      {"<input type='text' class='sorvel-exercise-input-singlechoice' name='q1'/>", item,
       false},
      {"<input type='submit'/>", form, true, 0, 5, 0, "", 0},
      {"<input type='submit'/>", item, false},
      {"<input type='radio' class='sorvel-exercise-input-singlechoice' name='q1'/>", none,
       false},
      {"<input type='checkbox' class='sorvel-exercise-input-judgment' name='a' "
       "value='SORVEL-judgment-cross'/>",
       item, true, 3, 1, 2, "a", 0},
      {"<input type='checkbox' class='sorvel-exercise-input-judgment' "
       "value='sorvel-judgment-tick' name='a'/>",
       item, true, 3, 1, 1, "a", 0},
      {"<input type='submit' name='a' value='b'/>", form, true, 0, 5, 0, "b", 0},
      {"<input type='submit' value='b' name='a'/>", form, true, 0, 5, 0, "a", 0},
      {"<input type='reset' sorvel-exercise-answer-weight='3'/>", form, true, 0, 3, 0, "", 0},
      // A fill-in field stands in the exercise's text; a choice does not.
      {"<input type='sorvel-droplist' class='sorvel-exercise-input-cloze' list='l' "
       "sorvel-exercise-answer-weight='3'/>",
       text, true, 4, 4, 0, "", 0},
      {"<input type='radio' class='sorvel-exercise-input-singlechoice'/>", text, false},
      // A weight that is no number counts as not given.
      {"<input type='radio' class='sorvel-exercise-input-multichoice' "
       "sorvel-exercise-answer-weight='abc'/>",
       item, true, 2, 2, 0, "", 0},
      {"<input type='radio' class='sorvel-exercise-input-multichoice' "
       "sorvel-exercise-answer-weight='nan'/>",
       item, true, 2, 2, 0, "", 0},
      {"<input type='radio' class='sorvel-exercise-input-multichoice' "
       "sorvel-exercise-answer-weight='-.5'/>",
       item, true, 2, 2, 0, "", -0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ParseBody(c.body, c.counters);
    if (HasFatalFailure()) return;
    const auto& items = doc->GetInputItems();
    ASSERT_EQ(items.size(), c.recorded ? 1u : 0u);
    ASSERT_EQ(InputPieces().size(), c.recorded ? 1u : 0u);
    if (!c.recorded) continue;
    const QVEHTMLInputItem& in = items.begin()->second;
    EXPECT_EQ(in.exerciseKind, c.kind);
    EXPECT_EQ(in.inputType, c.type);
    EXPECT_EQ(in.judgment, c.judgment);
    EXPECT_EQ(Narrow(in.nameOrValue), c.nameOrValue);
    EXPECT_DOUBLE_EQ(in.answerWeight, c.weight);
    EXPECT_TRUE(in.text.GetLength() == 0);
    EXPECT_EQ(doc->FindInputItem(items.begin()->first), &in);
  }
}

TEST_F(InputsTest, PieceTakesTheFieldBox) {
  ParseBody("<input type='radio' class='sorvel-exercise-input-singlechoice'/>"
            "<input type='submit'/>",
            Counters{1, 0, 1, 0});
  if (HasFatalFailure()) return;
  // Only the radio belongs inside an item.
  const auto pieces = InputPieces();
  ASSERT_EQ(pieces.size(), 1u);
  const HTMLPieceStyle& s = *pieces[0]->style;
  EXPECT_EQ(pieces[0]->subKind, 0);
  EXPECT_EQ(s.placement, 2);
  EXPECT_EQ(s.verticalAlign, 1);
  EXPECT_DOUBLE_EQ(s.objectWidth.value, s.fontSize);
  EXPECT_DOUBLE_EQ(s.objectHeight.value, s.fontSize);
  EXPECT_EQ(s.objectWidth.unit, QVE_CSS_UNIT_PX);
  EXPECT_GT(pieces[0]->sourceLength, 0u);

  ParseBody("<input type='submit' style='vertical-align:4px'/>", Counters{1, 0, 0, 0});
  if (HasFatalFailure()) return;
  ASSERT_EQ(InputPieces().size(), 1u);
  const HTMLPieceStyle& t = *InputPieces()[0]->style;
  EXPECT_DOUBLE_EQ(t.objectWidth.value, 4 * t.fontSize);
  EXPECT_EQ(t.verticalAlign, 3);
  EXPECT_DOUBLE_EQ(t.verticalOffset.value, 4);
  const QVEHTMLInputItem& in = doc->GetInputItems().begin()->second;
  EXPECT_EQ(in.verticalAlign, 3);
  EXPECT_EQ(in.cssWidth.unit, QVE_CSS_UNIT_EM);
}

TEST_F(InputsTest, NothingInsideFootnoteContent) {
  ParseBody("<ol class='sorvel-footnote-content'><li class='sorvel-footnote-item' id='n1'>"
            "<input type='submit'/></li></ol>",
            Counters{1, 0, 0, 0});
  if (HasFatalFailure()) return;
  EXPECT_TRUE(doc->GetInputItems().empty());
  for (const auto& note : doc->GetFootnoteFragments())
    EXPECT_TRUE(note.second->GetInputItems().empty());
}

TEST_F(InputsTest, InputWhosePieceIsDroppedKeepsNoItem) {
  // The piece inside rp is dropped; its item must not take the key of the
  // input before it.
  ParseBody("<input type='submit' name='a'/><ruby>x<rp><input type='submit' name='b'/></rp>"
            "<rt>y</rt></ruby>",
            Counters{1, 0, 0, 0});
  if (HasFatalFailure()) return;
  ASSERT_EQ(doc->GetInputItems().size(), 1u);
  EXPECT_EQ(Narrow(doc->GetInputItems().begin()->second.nameOrValue), "a");
}

TEST_F(InputsTest, FillInSelect) {
  ParseBody("<select class='sorvel-exercise-input-cloze' sorvel-exercise-commentref='#c1' "
            "list='l1' name='s'><option>one</option><option>two</option></select>",
            Counters{1, 0, 0, 1, 1});
  if (HasFatalFailure()) return;
  ASSERT_EQ(doc->GetInputItems().size(), 1u);
  const QVEHTMLInputItem& in = doc->GetInputItems().begin()->second;
  EXPECT_EQ(in.exerciseKind, 4);
  EXPECT_EQ(in.inputType, 4);
  EXPECT_EQ(Narrow(in.commentRef), "c1");
  EXPECT_EQ(Narrow(in.listId), "l1");
  EXPECT_EQ(Narrow(in.nameOrValue), "s");
  EXPECT_EQ(InputPieces().size(), 1u);
}

// The exercise classes themselves raise the counters and open the form's
// nodes; these run once the block-class handler is in.
TEST_F(InputsTest, FormKeepsSubmitResetAndAnswerPositions) {
  std::string html =
      "<html><head></head><body><form action='sorvel-exercise-submit'>"
      "<p><input type='submit'/> <input type='reset'/></p>";
  for (int q = 1; q <= 2; ++q) {
    html += "<div class='sorvel-exercise-singlechoice'><div class='sorvel-exercise-item'>";
    for (int a = 0; a < 2; ++a)
      html += "<p><input type='radio' class='sorvel-exercise-input-singlechoice' name='q" +
              std::to_string(q) + "'/> answer</p>";
    html += "</div></div>";
  }
  html += "</form><p><input type='submit'/></p></body></html>";
  Parse({{html, Counters{}}});
  if (HasFatalFailure()) return;
  // The submit after the form is no exercise input.
  ASSERT_EQ(doc->GetInputItems().size(), 6u);
  const auto& forms = doc->GetExerciseForms();
  ASSERT_EQ(forms.size(), 1u);
  const QVEHTMLExerciseForm& f = forms[0];
  const QVEHTMLInputItem* submit = doc->FindInputItem(f.submit);
  const QVEHTMLInputItem* reset = doc->FindInputItem(f.reset);
  ASSERT_NE(submit, nullptr);
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(submit->inputType, 5);
  EXPECT_EQ(reset->inputType, 3);
  ASSERT_EQ(f.questions.size(), 2u);
  for (const QVEHTMLExerciseQuestion& q : f.questions) {
    ASSERT_EQ(q.answers.size(), 2u);
    for (const QV_FLOWPOSITION& at : q.answers) {
      const QVEHTMLInputItem* in = doc->FindInputItem(at);
      ASSERT_NE(in, nullptr);
      EXPECT_EQ(in->exerciseKind, 1);
    }
  }
  EXPECT_EQ(f.answers.size(), 4u);
  EXPECT_EQ(Narrow(doc->FindInputItem(f.questions[1].answers[0])->nameOrValue), "q2");
}

TEST_F(InputsTest, FillInSelectTakesItsOptions) {
  Parse({{"<html><head></head><body><form action='sorvel-exercise-submit'>"
          "<div class='sorvel-exercise-cloze'><div class='sorvel-exercise-text'>"
          "<p>pick <select class='sorvel-exercise-input-cloze'>"
          "<option sorvel-exercise-answer-weight='1'>one</option>"
          "<option sorvel-exercise-answer-weight='0.5'>two</option></select></p>"
          "</div></div></form></body></html>",
          Counters{}}});
  if (HasFatalFailure()) return;
  ASSERT_EQ(doc->GetInputItems().size(), 1u);
  const QVEHTMLInputItem& in = doc->GetInputItems().begin()->second;
  EXPECT_EQ(in.exerciseKind, 4);
  EXPECT_EQ(in.inputType, 4);
  ASSERT_EQ(in.options.size(), 2u);
  EXPECT_EQ(Narrow(in.options[0].text), "one");
  EXPECT_DOUBLE_EQ(in.options[0].value, 1);
  EXPECT_EQ(Narrow(in.options[1].text), "two");
  EXPECT_DOUBLE_EQ(in.options[1].value, 0.5);
}

}  // namespace
