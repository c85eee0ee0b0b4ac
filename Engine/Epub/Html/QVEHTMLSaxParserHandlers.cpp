// The product's block classes (image blocks, galleries, callouts, hanging
// blocks, divided cells, exercises) and the option lists of fill-in
// exercises. Media, 3D models and exercise inputs are handled elsewhere.
#include <cstring>

#include "Engine/Epub/Css/Header/QVECSSLexer.h"
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"

namespace {

// What BeginBlockClass did for one element.
enum BlockUndo : uint32_t {
  kUndoPushed = 1u << 0,
  kUndoImageBlock = 1u << 1,
  kUndoGallery = 1u << 2,
  kUndoMultiCallout = 1u << 3,
  kUndoFullscreen = 1u << 4,
  kUndoMainTitle = 1u << 5,
  kUndoSubTitle = 1u << 6,
  kUndoHanging = 1u << 7,
  kUndoHangingContent = 1u << 8,
  kUndoDividedCell = 1u << 9,
  kUndoExerciseForm = 1u << 10,
  kUndoExercise = 1u << 11,
  kUndoFillIn = 1u << 12,
  kUndoExerciseTitle = 1u << 13,
  kUndoExerciseItem = 1u << 14,
  kUndoExerciseText = 1u << 15,
  kUndoImageKind = 1u << 16,
};

// The value of the last occurrence of an attribute, or null.
const char* LastAttribute(const QVEHTMLElementStyle* e, int32_t id) {
  const uint64_t key = QVEHTMLAttributes::GetKey(id);
  const char* value = nullptr;
  for (const QVEHTMLAttributeEntry& a : e->matchContext.attributes) {
    if (a.value && a.nameKey == key) value = a.value;
  }
  return value;
}

double AnswerWeight(const QVEHTMLElementStyle* e) {
  double weight = 0;
  const char* text = LastAttribute(e, QVE_ATTR_SORVEL_EXERCISE_ANSWER_WEIGHT);
  if (!text || !QVECSSLexer::ReadNumber(text, &weight)) weight = 0;
  return weight;
}

}  // namespace

void QVEHTMLSaxParser::ResetHandlerState() {
  blockClassUndo.clear();
  colgroupSpan = 0;
  colgroupWidthValue = 0;
  colgroupWidthUnit = QVE_CSS_UNIT_PX;
  colgroupHasCols = 0;
}

void QVEHTMLSaxParser::BeginBlockClass(const QVEHTMLElementStyle* e) {
  if (!e) return;
  // One record per call, so that every end finds its own.
  try {
    blockClassUndo.push_back(0);
  } catch (const std::bad_alloc&) {
    return;
  }
  const size_t before = nodeTypeStack.size();
  try {
    if (BeginImageBlockClass(e)) return;
    if (e->tagId == QVE_TAG_P && dividedCellDepth == 0) {
      BeginExerciseClass(e);
      return;
    }
    uint32_t& undo = blockClassUndo.back();
    const int32_t t = e->nodeType;
    bool handled = true;
    switch (t) {
      case 15:
        ++hangingDepth;
        undo |= kUndoHanging;
        break;
      case 16:
        handled = hangingDepth > 0;
        break;
      case 17:
        handled = hangingDepth > 0;
        if (handled) {
          ++hangingContentDepth;
          undo |= kUndoHangingContent;
        }
        break;
      case 31:
        handled = dividedCellDepth > 0;
        break;
      case 32:
      case 33:
      case 34:
      case 35:
      case 37:
        break;
      case 36:
        handled = tableDepth > 0;
        if (handled) {
          ++dividedCellDepth;
          undo |= kUndoDividedCell;
        }
        break;
      default:
        handled = false;
        break;
    }
    if (!handled) {
      BeginExerciseClass(e);
      return;
    }
    nodeTypeStack.push_back(t);
    undo |= kUndoPushed;
  } catch (const std::bad_alloc&) {
    // Nothing was pushed when the push itself failed.
    if (nodeTypeStack.size() == before) blockClassUndo.back() &= ~kUndoPushed;
  }
}

bool QVEHTMLSaxParser::BeginImageBlockClass(const QVEHTMLElementStyle* e) {
  const int32_t t = e->nodeType;
  if (e->tagId == 0 || t == 0) return false;
  if (e->tagId == QVE_TAG_P && imageBlockDepth == 0 && !multiCalloutOpen) return false;
  if ((t >= 15 && t <= 26) || t > 30) return false;
  uint32_t& undo = blockClassUndo.back();
  switch (t) {
    case 1:
    case 10:
    case 11:
    case 12:
      imageKind = 1;
      ++imageBlockDepth;
      undo |= kUndoImageBlock;
      break;
    case 2:
    case 3:
    case 4:
      imageKind = t + 1;
      ++imageBlockDepth;
      undo |= kUndoImageBlock;
      break;
    case 5:
      if (!galleryOpen) {
        galleryOpen = 1;
        imageKind = 0;
        undo |= kUndoGallery | kUndoImageKind;
      }
      break;
    case 6:
      if (galleryOpen) {
        imageKind = 6;
        ++imageBlockDepth;
        undo |= kUndoImageBlock;
      }
      break;
    case 7:
      if (!multiCalloutOpen) {
        multiCalloutOpen = 1;
        imageKind = 0;
        undo |= kUndoMultiCallout | kUndoImageKind;
      }
      break;
    case 8:
      if (multiCalloutOpen) {
        imageKind = 7;
        ++imageBlockDepth;
        undo |= kUndoImageBlock;
      }
      break;
    case 9:
      if (multiCalloutOpen) {
        QVE_CALLOUT_INFO callout;
        ReadCalloutAttributes(e, callout);
        QVEHTMLStructureFrag* frag = GetTargetFragment();
        if (emitContent && frag) frag->AddCalloutItem(callout);
        imageKind = 0;
        undo |= kUndoImageKind;
      }
      break;
    case 13:
      if (!fullscreenImageOpen) {
        fullscreenImageOpen = 1;
        imageKind = 0;
        undo |= kUndoFullscreen | kUndoImageKind;
      }
      break;
    case 14:
      if (fullscreenImageOpen) {
        imageKind = 0;
        undo |= kUndoImageKind;
      }
      break;
    case 27:
      ++mainTitleDepth;
      undo |= kUndoMainTitle;
      break;
    case 28:
      ++subTitleDepth;
      undo |= kUndoSubTitle;
      break;
    default:  // 29, 30
      break;
  }
  nodeTypeStack.push_back(t);
  undo |= kUndoPushed;
  return true;
}

bool QVEHTMLSaxParser::BeginExerciseClass(const QVEHTMLElementStyle* e) {
  const int32_t t = e->nodeType;
  if (e->tagId == 0 || t < 18 || t > 26) return false;
  uint32_t& undo = blockClassUndo.back();
  switch (t) {
    case 26:
      ++exerciseFormDepth;
      undo |= kUndoExerciseForm;
      break;
    case 18:
    case 19:
    case 20:
      if (exerciseFormDepth <= 0) return false;
      ++exerciseCount;
      undo |= kUndoExercise;
      break;
    case 21:
      if (exerciseFormDepth <= 0) return false;
      ++fillInCount;
      undo |= kUndoFillIn;
      break;
    case 22:
      if (exerciseCount <= 0) return false;
      ++exerciseTitleDepth;
      undo |= kUndoExerciseTitle;
      break;
    case 23:
      if (exerciseCount <= 0) return false;
      ++exerciseItemDepth;
      undo |= kUndoExerciseItem;
      break;
    case 24:
      if (exerciseCount <= 0 && fillInCount <= 0) return false;
      break;
    default:  // 25
      if (fillInCount <= 0) return false;
      ++exerciseTextDepth;
      undo |= kUndoExerciseText;
      break;
  }
  nodeTypeStack.push_back(t);
  undo |= kUndoPushed;
  return true;
}

void QVEHTMLSaxParser::EndBlockClass(const QVEHTMLElementStyle*) {
  if (blockClassUndo.empty()) return;
  const uint32_t undo = blockClassUndo.back();
  blockClassUndo.pop_back();
  if (undo & kUndoImageBlock) {
    // The block's titles go to its image before the block is gone.
    QVEHTMLStructureFrag* frag = GetTargetFragment();
    if (emitContent && frag) {
      frag->SetImageTitle(imagePosition, mainTitles, 0, imageKind);
      frag->SetImageTitle(imagePosition, subTitles, 1, imageKind);
    }
    mainTitles.Clear();
    subTitles.Clear();
    imageKind = 0;
    --imageBlockDepth;
  }
  if (undo & kUndoGallery) galleryOpen = 0;
  if (undo & kUndoMultiCallout) multiCalloutOpen = 0;
  if (undo & kUndoFullscreen) fullscreenImageOpen = 0;
  if (undo & kUndoImageKind) imageKind = 0;
  if (undo & kUndoMainTitle) --mainTitleDepth;
  if (undo & kUndoSubTitle) --subTitleDepth;
  if (undo & kUndoHanging) --hangingDepth;
  if (undo & kUndoHangingContent) --hangingContentDepth;
  if (undo & kUndoDividedCell) --dividedCellDepth;
  if (undo & kUndoExerciseForm) --exerciseFormDepth;
  if (undo & kUndoExercise) --exerciseCount;
  if (undo & kUndoFillIn) --fillInCount;
  if (undo & kUndoExerciseTitle) --exerciseTitleDepth;
  if (undo & kUndoExerciseItem) --exerciseItemDepth;
  if (undo & kUndoExerciseText) --exerciseTextDepth;
  if ((undo & kUndoPushed) && !nodeTypeStack.empty()) nodeTypeStack.pop_back();
}

void QVEHTMLSaxParser::OnOptionElement(const QVEHTMLElementStyle* e) {
  if (!e || footnoteContentDepth > 0 || fillInCount <= 0 || e->matchContext.attributes.empty())
    return;
  if (!emitContent || !document) return;
  if (e->tagId == QVE_TAG_OPTION) {
    if (!e->parent || e->parent->tagId != QVE_TAG_DATALIST) return;
    UnicodeString text;
    const char* value = LastAttribute(e, QVE_ATTR_VALUE);
    if (!value || !text.SetUtf8(value)) return;
    document->AddDataListOption(e->parent->matchContext.idKey, text, AnswerWeight(e));
  } else if (e->tagId == QVE_TAG_DATALIST) {
    const char* ref = LastAttribute(e, QVE_ATTR_SORVEL_EXERCISE_COMMENTREF);
    if (!ref) return;
    if (*ref == '#') ++ref;
    if (e->matchContext.idKey == 0 || !*ref) return;
    QVEHTMLDataList list;
    if (!list.commentRef.SetUtf8(ref)) return;
    document->AddDataList(e->matchContext.idKey, list);
  }
}

void QVEHTMLSaxParser::EndOptionElement(const QVEHTMLElementStyle* e) {
  // The text of an option that records nothing must not run into the next.
  if (!e || footnoteContentDepth > 0 || fillInCount <= 0 || e->matchContext.attributes.empty() ||
      e->tagId != QVE_TAG_OPTION || !e->parent || e->parent->tagId != QVE_TAG_SELECT) {
    optionTexts.Clear();
    return;
  }
  const double weight = AnswerWeight(e);
  UnicodeString text;
  if (const wchar_t* joined = optionTexts.GetText()) text = joined;
  optionTexts.Clear();
  if (emitContent && document) document->AddInputOption(text, weight);
}
