// Exercise inputs: each answer field of an exercise form becomes one
// form-input piece and one input item, which the exercise layout and the
// page's input iterator read back.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Engine/Epub/Css/Header/QVECSSLexer.h"
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Html/Header/QVEHTMLValues.h"
#include "Engine/Epub/Html/QVEHTMLSaxParserMediaSteps.h"

namespace {

bool IsAttribute(const QVEHTMLAttributeEntry& a, int32_t id) {
  return a.value && QVEHTMLAttributes::GetKey(id) != 0 && a.nameKey == QVEHTMLAttributes::GetKey(id);
}

// A weight that is not a finite number counts as not given.
void ReadWeight(const char* text, double* weight) {
  const char c = text[0];
  if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return;
  double v = 0;
  if (!QVECSSLexer::ReadNumber(text, &v) || !std::isfinite(v)) return;
  *weight = v;
}

}  // namespace

void QVEHTMLSaxParser::OnExerciseInput() {
  if (elements.empty() || footnoteContentDepth > 0 || exerciseFormDepth == 0) return;
  const QVEHTMLElementStyle* e = elements.back().get();
  if (!e) return;
  QVEHTMLInputItem item;
  ReadExerciseInput(item);
  if (pendingPiece || item.inputType == 0) return;
  // Fill-in fields stand in the exercise's text, which has no items.
  const bool inQuestion = exerciseTitleDepth != 0 || exerciseItemDepth != 0 ||
                          (item.exerciseKind == 4 && exerciseTextDepth != 0);
  if ((item.exerciseKind != 0) != inQuestion) return;
  BeginPiece(QVE_PIECE_INPUT, 0);
  ApplyPieceStyle(e);
  SetPieceBoxSize(item.cssWidth, item.cssHeight, 0, 0);
  pieceTemplate.placement = 2;
  pieceTemplate.verticalAlign = item.verticalAlign;
  pieceTemplate.verticalOffset = item.verticalOffset;
  if (tagStart < tagEnd && tagStart >= lastSourceOffset) {
    piece.sourceOffset = static_cast<uint64_t>(tagStart);
    piece.sourceLength = static_cast<uint64_t>(tagEnd - tagStart);
    lastSourceOffset = tagStart;
  }
  if (FlushMediaPiece()) document->AddInputItem(item);
}

void QVEHTMLSaxParser::ReadExerciseInput(QVEHTMLInputItem& item) {
  const QVEHTMLElementStyle* e = elements.back().get();
  item.exerciseKind = e->exerciseInputKind;
  item.inputType = e->tagId == QVE_TAG_SELECT ? 4 : e->inputType;
  const double fontSize = qve_media::MediaFontSizePx(e);
  item.verticalAlign =
      ConvertVerticalAlign(e->verticalAlign, &item.verticalOffset, fontSize);
  item.cssWidth = e->width.length;
  item.cssHeight = e->height.length;
  const bool fillIn = item.exerciseKind == 4;
  const bool weighted = item.exerciseKind >= 1 && item.exerciseKind <= 3;
  for (const QVEHTMLAttributeEntry& a : e->matchContext.attributes) {
    if (!a.value) continue;
    if (fillIn && IsAttribute(a, QVE_ATTR_LIST)) {
      item.listId.SetUtf8(a.value);
    } else if (IsAttribute(a, QVE_ATTR_VALUE)) {
      QVEHTMLJudgmentCode(a.value, &item.judgment, &item.nameOrValue);
    } else if (IsAttribute(a, QVE_ATTR_NAME)) {
      item.nameOrValue.SetUtf8(a.value);
    } else if (weighted && IsAttribute(a, QVE_ATTR_SORVEL_EXERCISE_ANSWER_WEIGHT)) {
      ReadWeight(a.value, &item.answerWeight);
    } else if (fillIn && e->tagId == QVE_TAG_SELECT &&
               IsAttribute(a, QVE_ATTR_SORVEL_EXERCISE_COMMENTREF)) {
      item.commentRef.SetUtf8(a.value[0] == '#' ? a.value + 1 : a.value);
    }
  }
}
