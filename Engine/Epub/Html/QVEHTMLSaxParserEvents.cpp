// Push-parser events: the element stack, the counters, text runs,
// boundaries, breaks, anchors, inline boxes and the element dispatch.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "Engine/Epub/Html/Header/QVEHTMLInlineBoxFill.h"
#include "Engine/Epub/Html/Header/QVEHTMLMathML.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Html/Header/QVEHTMLValues.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"

// The engine settings the default records start from (the settings header
// carries a second media record that clashes with the CSS one).
extern "C" {
double QVE_GetDefaultFontSize();
QVARGB QVE_GetDefaultTextColor();
double QVE_GetDefaultFirstLineIndent();
double QVE_GetDefaultIndentEm();
double QVE_GetDefaultLineGap();
}

namespace {

// An element name without its namespace prefix (m:math is math).
std::string_view LocalName(const char* name) {
  std::string_view n(name ? name : "");
  const size_t colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}


void StartHandler(void* user, const unsigned char* name, const unsigned char** attributes) {
  if (!user || !name || !*name) return;
  static_cast<QVEHTMLSaxParser*>(user)->OnStartElement(
      reinterpret_cast<const char*>(name), reinterpret_cast<const char* const*>(attributes));
}

void EndHandler(void* user, const unsigned char* name) {
  if (!user || !name || !*name) return;
  static_cast<QVEHTMLSaxParser*>(user)->OnEndElement(reinterpret_cast<const char*>(name));
}

void CharactersHandler(void* user, const unsigned char* text, int length) {
  if (!user || !text || length <= 0) return;
  static_cast<QVEHTMLSaxParser*>(user)->OnCharacters(reinterpret_cast<const char*>(text), length);
}

bool IsInlineFlow(const QVEHTMLElementStyle* e) {
  return e->display == 2 && e->floatValue != 1 && e->floatValue != 2;
}

// An end tag names the element when it agrees with the kept part of the
// element's name, letter case ignored.
bool SameTagName(const char* name, const char* kept) {
  const size_t cut = QVEHTMLElementStyle::kTagNameSize - 1;
  size_t n = std::strlen(name);
  if (n > cut) n = cut;
  return std::strlen(kept) == n && strncasecmp(name, kept, n) == 0;
}

bool IsHeadingTag(int32_t tag) {
  return tag == QVE_TAG_H1 || tag == QVE_TAG_H2 || tag == QVE_TAG_H3 || tag == QVE_TAG_H4 ||
         tag == QVE_TAG_H5 || tag == QVE_TAG_H6;
}

}  // namespace

QVEHTMLSaxParser::QVEHTMLSaxParser() : styleSheetCache(&ownCache) { ResetPiece(); }

QVEHTMLSaxParser::~QVEHTMLSaxParser() { Reset(); }

void QVEHTMLSaxParser::Reset() {
  pushParser.reset();
  begun = false;
  document = nullptr;
  chapterPath.Clear();
  // The driver hands these over again after every Begin.
  resolveHref = nullptr;
  openResource = nullptr;
  hasResource = nullptr;
  getImageSize = nullptr;
  fontEngine = nullptr;
  options = QVEHTMLParseOptions();
  emitContent = 1;
  // Children before parents: a record frees the contexts of its children.
  while (!elements.empty()) elements.pop_back();
  raised.clear();
  textBuffer.clear();
  tagStart = tagEnd = 0;
  lastSourceOffset = 0;
  headDepth = headingDepth = anchorDepth = superDepth = subDepth = 0;
  superBaseSize = subBaseSize = 0;
  rubyOpen = 0;
  mathml.reset();
  inlineSvg.reset();
  rtDepth = rpDepth = hiddenDepth = colgroupDepth = tableDepth = selectDepth = optionDepth = 0;
  rowGroup = videoDepth = audioDepth = modelDepth = footnoteMarkDepth = overflowDepth = 0;
  footnoteContentDepth = footnoteItemCount = 0;
  footnoteAnchor.Clear();
  footnoteFragment = nullptr;
  mediaTag = 0;
  rubyStyle.Reset();
  optionTexts.Clear();
  nodeTypeStack.clear();
  imageBlockDepth = imageKind = 0;
  galleryOpen = multiCalloutOpen = fullscreenImageOpen = 0;
  imagePosition = QV_FLOWPOSITION();
  mainTitleDepth = subTitleDepth = 0;
  mainTitles.Clear();
  subTitles.Clear();
  hangingDepth = hangingContentDepth = dividedCellDepth = exerciseFormDepth = 0;
  exerciseCount = fillInCount = exerciseTitleDepth = exerciseItemDepth = exerciseTextDepth = 0;
  pendingNode = QVEHTMLStructureNode();
  ResetHandlerState();
  ResetPiece();
  stringPool.Reset();
  ResetStyles();
}

int32_t QVEHTMLSaxParser::Begin(QVEHTMLStructureDoc* doc, const QVEHTMLParseOptions& parseOptions,
                                const UnicodeString& path) {
  Reset();
  if (!doc) return 6;
  options = parseOptions;
  document = doc;
  chapterPath = path;
  pushParser.reset(new (std::nothrow) HTMLSaxParser());
  if (!pushParser) return 8;
  const int32_t rc = pushParser->Begin(options.inputEncoding);
  if (rc != 0) {
    pushParser.reset();
    return rc;
  }
  pushParser->SetUserData(this);
  pushParser->SetStartElementHandler(StartHandler);
  pushParser->SetEndElementHandler(EndHandler);
  pushParser->SetCharactersHandler(CharactersHandler);

  fontDefaults = QVECSSFontValues();
  fontDefaults.style = 0;
  fontDefaults.variant = 0;
  fontDefaults.weight = 400;
  fontDefaults.size = {QVE_GetDefaultFontSize(), QVE_CSS_UNIT_PX};
  // line-height: normal, the font's own height, until a sheet sets one.
  fontDefaults.lineHeight = {0, QVE_CSS_UNIT_UNSET};
  textDefaults = QVECSSTextValues();
  textDefaults.color = {0, QVE_GetDefaultTextColor()};
  textDefaults.textIndent = {QVE_GetDefaultFirstLineIndent(), QVE_CSS_UNIT_EM};
  textDefaults.sorvelTextIndent = {QVE_GetDefaultIndentEm(), QVE_CSS_UNIT_EM};
  textDefaults.textAlign = 0;  // start, as a browser's default sheet has it
  textDefaults.textDecoration = 0;
  textDefaults.sorvelTextDecorationWidth = {1.0, QVE_CSS_UNIT_PX};
  textDefaults.whiteSpace = 0;
  emphasisDefaults = QVECSSTextEmphasisValues();
  emphasisDefaults.textEmphasisStyle = {0, -1, -1, 0};
  listDefaults = QVECSSListValues();
  listDefaults.type = 1;
  listDefaults.start = 1;
  listDefaults.position = 1;
  tableDefaults = QVECSSTableValues();
  tableDefaults.borderSpacingH = tableDefaults.borderSpacingV = {1.0, QVE_CSS_UNIT_PX};
  tableDefaults.borderCollapse = 0;
  tableDefaults.captionSide = 0;
  tableDefaults.emptyCells = 1;
  rubyDefaults = QVECSSRubyValues();
  rubyDefaults.align = 0;
  rubyDefaults.position = 1;
  begun = true;
  return 0;
}

void QVEHTMLSaxParser::CloseOpenElements(size_t keep) {
  while (elements.size() > keep) {
    char name[QVEHTMLElementStyle::kTagNameSize];
    std::memcpy(name, elements.back()->tagName, sizeof name);
    name[sizeof name - 1] = '\0';
    const size_t before = elements.size();
    if (*name) OnEndElement(name);
    if (elements.size() == before) PopElement();
  }
}

void QVEHTMLSaxParser::FinishDocument() {
  // The push parser leaves some elements of a broken file without an end
  // event; they end here, so that their text and counters are settled.
  overflowDepth = 0;
  CloseOpenElements(0);
  if (!document) return;
  document->TrimTrailingBreak();
  document->CloseOpenNodes();
}

int32_t QVEHTMLSaxParser::Feed(const char* data, int32_t length, bool last) {
  if (!begun || !pushParser) return 4;
  if (!data || length < 0) return 5;
  if (length > 0 && pushParser->Feed(data, length, last) != 0) {
    FinishDocument();
    return 1;
  }
  if (last) FinishDocument();
  return 0;
}

void QVEHTMLSaxParser::OnCharacters(const char* bytes, int32_t length) {
  if (!bytes || length <= 0 || elements.empty()) return;
  if (mathml) {
    mathml->Characters(bytes, static_cast<size_t>(length));
    return;
  }
  if (inlineSvg) {
    inlineSvg->Characters(bytes, static_cast<size_t>(length));
    return;
  }
  if (QVEHTMLIsIgnoredTag(elements.back()->tagId)) return;
  try {
    textBuffer.append(bytes, static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
  }
}

void QVEHTMLSaxParser::EmitBoundary(const QVEHTMLElementStyle* styleFrom) {
  if (pendingPiece || videoDepth == 1 || audioDepth == 1) return;
  BeginPiece(QVE_PIECE_BOUNDARY, 0);
  ApplyPieceStyle(styleFrom);
  FlushPiece();
}

void QVEHTMLSaxParser::ResolveElementStyle(const char* name, const char* const* attributes) {
  std::unique_ptr<QVEHTMLElementStyle> e;
  QVEHTMLElementStyle* parent = elements.empty() ? nullptr : elements.back().get();
  // The html element started before the head's sheets were read: its rules
  // (a writing-mode, a line-height for the whole book) apply once the body
  // starts, before the body takes what it inherits.
  if (parent && parent->tagId == QVE_TAG_HTML && !htmlRestyled && name &&
      strcasecmp(name, "body") == 0) {
    htmlRestyled = true;
    ApplyStyleRules(parent);
    parent->ResolveInherit();
  }
  if (parent) {
    e.reset(new (std::nothrow)
                QVEHTMLElementStyle(&stringPool, name, attributes, parent, tagStart, tagEnd));
  } else {
    e.reset(new (std::nothrow) QVEHTMLElementStyle(
        &stringPool, name, attributes, fontDefaults, textDefaults, listDefaults, tableDefaults,
        emphasisDefaults, rubyDefaults, tagStart, tagEnd));
  }
  if (!e) return;
  raised.reserve(elements.size() + 1);
  uint32_t flags = 0;
  if (e->tagId == QVE_TAG_HEAD) {
    ++headDepth;
    flags |= kRaisedHead;
  }
  if (headDepth > 0) {
    if (e->tagId == QVE_TAG_LINK) HandleLinkElement(e.get());
    if (parent) parent->contentOffset = tagStart;
    elements.push_back(std::move(e));
    raised.push_back(flags);
    return;
  }
  e->LinkMatchContext();
  ApplyStyleRules(e.get());
  e->ResolveInherit();
  ResolveFonts(e.get());
  // A formula runs inline with the text around it unless a style says more;
  // display="block" makes it a block of its own, centred as readers do.
  if (LocalName(e->tagName) == "math") {
    const char* mode = nullptr;
    for (size_t i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2)
      if (LocalName(attributes[i]) == "display") mode = attributes[i + 1];
    const bool block = mode && strcasecmp(mode, "block") == 0;
    if (e->display == -1) e->display = block ? 1 : 2;
    if (block && e->display == 1) e->text.textAlign = 2;
  }
  if (!textBuffer.empty()) {
    if (videoDepth != 1 && audioDepth != 1 && modelDepth == 0) FlushText(e.get());
    textBuffer.clear();
  }
  if (parent) {
    parent->lastChildInline = IsInlineFlow(e.get()) ? 1 : 0;
    parent->contentOffset = tagStart;
  }
  elements.push_back(std::move(e));
  raised.push_back(0);
  QVEHTMLElementStyle* el = elements.back().get();
  const int32_t tag = el->tagId;
  if (tag == QVE_TAG_A) {
    ++anchorDepth;
    flags |= kRaisedAnchor;
  } else if (tag == QVE_TAG_COLGROUP) {
    ++colgroupDepth;
    flags |= kRaisedColgroup;
  } else if (IsHeadingTag(tag)) {
    ++headingDepth;
    flags |= kRaisedHeading;
  } else if (tag == QVE_TAG_OPTION && selectDepth > 0) {
    ++optionDepth;
    flags |= kRaisedOption;
  } else if (tag == QVE_TAG_SELECT) {
    ++selectDepth;
    flags |= kRaisedSelect;
  } else if (tag == QVE_TAG_TABLE) {
    ++tableDepth;
    flags |= kRaisedTable;
  } else if (tag == QVE_TAG_TBODY || tag == QVE_TAG_THEAD || tag == QVE_TAG_TFOOT) {
    rowGroup = tableDepth > 0 ? (tag == QVE_TAG_THEAD ? 1 : tag == QVE_TAG_TFOOT ? 2 : 0) : 0;
  } else if (tag == QVE_TAG_RUBY && !rubyOpen) {
    rubyOpen = 1;
    flags |= kRaisedRuby;
    BeginRuby(el);
  } else if ((tag == QVE_TAG_RT || tag == QVE_TAG_RP) && parent && parent->tagId == QVE_TAG_RUBY) {
    if (tag == QVE_TAG_RT) {
      ++rtDepth;
      flags |= kRaisedRt;
    } else {
      ++rpDepth;
      flags |= kRaisedRp;
    }
  }
  if (el->display == 0) {
    ++hiddenDepth;
    flags |= kRaisedHidden;
  }
  if (IsInlineFlow(el)) {
    if (superDepth == 0 && subDepth == 0) {
      double base = el->GetParentFontSize();
      if (base < 0.0001) base = QVE_GetDefaultFontSize();
      if (el->verticalAlign.kind == 2) {
        superBaseSize = base;
        superDepth = 1;
        flags |= kRaisedSuper;
      } else if (el->verticalAlign.kind == 1) {
        subBaseSize = base;
        subDepth = 1;
        flags |= kRaisedSub;
      }
    }
    // A picture on a page laid out by its own CSS draws its own box.
    const bool ownBox = tag == QVE_TAG_IMG && QVE_GetUseBookStyle();
    if ((el->HasVisibleBox() || el->HasInlineSpacing()) && emitContent && !ownBox) {
      if (QVEHTMLStructureFrag* frag = GetTargetFragment()) {
        QVEHTMLInlineBox box;
        QVEHTMLFillInlineBox(*el, &box);
        frag->OpenInlineBox(box);
        flags |= kRaisedInlineBox;
      }
    }
  }
  raised.back() = flags;
  switch (el->objectCode) {
    case 0:
      if (el->nodeType != 0) {
        raised.back() |= kRaisedBlockClass;
        BeginBlockClass(el);
      }
      break;
    case 1:
      if (tag == QVE_TAG_A) {
        ++footnoteMarkDepth;
        raised.back() |= kRaisedFootnoteMark;
      }
      break;
    case 2:
      ++footnoteContentDepth;
      raised.back() |= kRaisedFootnoteContent;
      break;
    case 3:
      ++footnoteItemCount;
      raised.back() |= kRaisedFootnoteItem;
      BeginFootnoteItem(el->idText);
      break;
    case 4:
      ++videoDepth;
      mediaTag = tag;
      raised.back() |= kRaisedVideo;
      break;
    case 5:
      ++audioDepth;
      mediaTag = tag;
      raised.back() |= kRaisedAudio;
      break;
    case 6:
      ++modelDepth;
      raised.back() |= kRaisedModel;
      break;
    default:
      break;
  }
  if (imageBlockDepth > 0 || hangingContentDepth > 0) {
    el->text.sorvelTextIndent = {0.0, QVE_CSS_UNIT_EM};
    if (hangingContentDepth > 0) el->text.textAlign = 1;
  }
}

void QVEHTMLSaxParser::OnStartElement(const char* name, const char* const* attributes) {
  if (!name || !*name) return;
  if (mathml) {
    mathml->Start(name, attributes);
    return;
  }
  if (inlineSvg) {
    inlineSvg->Start(name, attributes);
    return;
  }
  if (pushParser) {
    tagStart = pushParser->GetElementStartOffset(0);
    tagEnd = pushParser->GetElementEndOffset(0);
  }
  if (elements.size() >= kMaxElementDepth) {
    ++overflowDepth;
    return;
  }
  const size_t before = elements.size();
  try {
    ResolveElementStyle(name, attributes);
  } catch (const std::bad_alloc&) {
  }
  if (elements.size() == before) {
    // A record that could not be made still needs its end tag matched.
    ++overflowDepth;
    return;
  }
  const QVEHTMLElementStyle* e = elements.back().get();
  if (QVEHTMLIsIgnoredTag(e->tagId) || hiddenDepth > 0) return;
  if (e->display == 1 || (footnoteContentDepth > 0 && e->objectCode == 3)) {
    EmitBoundary(e);
  } else if (e->tagId == QVE_TAG_BR) {
    EmitBreak(QVE_TAG_BR);
  }
  if (!IsInlineFlow(e) || e->position == 1) SubmitNode(1, e);
  if (e->idText && *e->idText && footnoteContentDepth == 0 && emitContent && document) {
    UnicodeString id;
    if (id.SetUtf8(e->idText)) document->AddAnchor(id);
  }
  Dispatch(e);
  // The formula's elements are gathered until it ends.
  if (LocalName(e->tagName) == "math") {
    mathml = std::make_unique<QVEHTMLMathML>();
    mathml->SetDisplayBlock(e->display == 1);
  }
  // A drawing inside the chapter is drawn whole, as a picture.
  if (e->tagId == QVE_TAG_SVG) {
    inlineSvg = std::make_unique<QVEHTMLInlineSvg>(
        [this](const std::string& href) { return CarryPicture(chapterPath, href); });
    inlineSvg->Start(name, attributes);
  }
}

void QVEHTMLSaxParser::Dispatch(const QVEHTMLElementStyle* e) {
  const int32_t tag = e->tagId;
  if (QVEHTMLIsImageTag(tag)) {
    OnImageElement();
  } else if (QVEHTMLIsMediaTag(tag)) {
    OnMediaElement();
  } else if (QVEHTMLIsObjectTag(tag)) {
    if (videoDepth == 1 || audioDepth == 1) {
      OnMediaElement();
    } else if (modelDepth > 0) {
      On3dModelElement();
    }
  } else if (tag == QVE_TAG_A) {
    OnLinkElement();
  } else if (tag == QVE_TAG_AREA || tag == QVE_TAG_MAP) {
    OnImageMapElement(e);
  } else if (tag == QVE_TAG_DATALIST || tag == QVE_TAG_OPTION) {
    OnOptionElement(e);
  } else if (tag == QVE_TAG_INPUT) {
    OnExerciseInput();
  } else if (tag == QVE_TAG_SELECT) {
    if (footnoteContentDepth == 0 && fillInCount > 0 && !e->matchContext.attributes.empty())
      OnExerciseInput();
  }
}

void QVEHTMLSaxParser::OnEndElement(const char* name) {
  if (!name || !*name) return;
  if (overflowDepth > 0) {
    --overflowDepth;
    return;
  }
  if (mathml && mathml->End()) return;
  if (inlineSvg && inlineSvg->End()) return;
  if (elements.empty()) return;
  QVEHTMLElementStyle* e = elements.back().get();
  if (pushParser) {
    tagStart = pushParser->GetElementStartOffset(0);
    tagEnd = pushParser->GetElementEndOffset(0);
  }
  if (mathml) FinishFormula();
  if (inlineSvg) FinishInlineSvg();
  if (!textBuffer.empty()) {
    if (e->isStyleElement) {
      ParseStyleElementText(textBuffer.c_str());
    } else if (videoDepth != 1 && audioDepth != 1 && modelDepth == 0) {
      FlushText(e);
    }
    textBuffer.clear();
  }
  if (!SameTagName(name, e->tagName)) {
    // The push parser may end an element before the ones it holds (an
    // empty element it never ended, a row ended inside its cell): those
    // end with it, or they would stay open for the rest of the chapter.
    size_t k = elements.size() - 1;
    while (k > 0 && !SameTagName(name, elements[k - 1]->tagName)) --k;
    if (k == 0) {
      e->contentOffset = tagEnd;
      return;
    }
    CloseOpenElements(k);
    e = elements.back().get();
  }
  if (hiddenDepth == 0) {
    if (e->display == 1) {
      const QVEHTMLElementStyle* block = nullptr;
      for (const QVEHTMLElementStyle* a = e->parent; a; a = a->parent) {
        if (a->display == 1) {
          block = a;
          break;
        }
      }
      EmitBoundary(block);
    }
    const int32_t tag = e->tagId;
    if (tag == QVE_TAG_LI && e->display != 1) {
      EmitBreak(QVE_TAG_LI);
    } else if (tag == QVE_TAG_OPTION && selectDepth > 0) {
      EndOptionElement(e);
    } else if (tag == QVE_TAG_RT && e->display != 1) {
      QVEHTMLStructureFrag* frag = GetTargetFragment();
      if (rubyOpen && rpDepth == 0 && rtDepth > 0 && headDepth == 0 && emitContent && frag) {
        const int values[2] = {e->ruby.align, e->ruby.position};
        frag->EndRuby(values, rubyStyle);
      }
    } else if (tag == QVE_TAG_A) {
      QVEHTMLStructureFrag* frag = GetTargetFragment();
      if (emitContent && footnoteMarkDepth == 0 && frag) frag->EndLink();
    }
    if (!IsInlineFlow(e) || e->position == 1) SubmitNode(2, e);
    if (e->idText && *e->idText && footnoteContentDepth == 0 && emitContent && document) {
      UnicodeString id;
      if (id.SetUtf8(e->idText)) document->EndAnchor(id);
    }
  }
  const int32_t tag = e->tagId;
  const bool objectEnd = (videoDepth == 1 && (tag == QVE_TAG_OBJECT || tag == QVE_TAG_VIDEO)) ||
                         (audioDepth == 1 && (tag == QVE_TAG_AUDIO || tag == QVE_TAG_OBJECT)) ||
                         (tag == QVE_TAG_OBJECT && modelDepth > 0) ||
                         (exerciseTextDepth > 0 && tag == QVE_TAG_SELECT && e->inputType == 4);
  if (objectEnd && emitContent) {
    // Only a piece that has a range of its own grows to the end tag: one
    // without would claim the file from its start.
    QVEHTMLStructureFrag* frag = GetTargetFragment();
    const QVEHTMLParagraphList* paras = frag ? &frag->GetParagraphs() : nullptr;
    if (paras && !paras->empty() && !paras->back().empty() &&
        paras->back().back().sourceLength > 0) {
      frag->ExtendLastPieceSource(tagEnd);
    }
  }
  PopElement();
  if (!elements.empty()) elements.back()->contentOffset = tagEnd;
}

void QVEHTMLSaxParser::PopElement() {
  if (elements.empty()) return;
  QVEHTMLElementStyle* e = elements.back().get();
  const uint32_t flags = raised.empty() ? 0 : raised.back();
  if (flags & kRaisedHead) --headDepth;
  if (flags & kRaisedAnchor) --anchorDepth;
  if (flags & kRaisedHeading) --headingDepth;
  if (flags & kRaisedColgroup) --colgroupDepth;
  if (flags & kRaisedTable) --tableDepth;
  if (flags & kRaisedOption) --optionDepth;
  // An option open inside the select was popped before it with its own
  // flag; one still open encloses this select and stays open.
  if (flags & kRaisedSelect) --selectDepth;
  if (flags & kRaisedRuby) {
    rubyOpen = 0;
    rubyStyle.Reset();
  }
  if (flags & kRaisedRt) --rtDepth;
  if (flags & kRaisedRp) --rpDepth;
  const int32_t tag = e->tagId;
  if (tag == QVE_TAG_TBODY || tag == QVE_TAG_THEAD || tag == QVE_TAG_TFOOT) rowGroup = 0;
  if (flags & kRaisedHidden) --hiddenDepth;
  if (flags & kRaisedSuper) {
    superBaseSize = 0;
    superDepth = 0;
  }
  if (flags & kRaisedSub) {
    subBaseSize = 0;
    subDepth = 0;
  }
  // Closed where it was opened, so that boxes stay paired.
  if (flags & kRaisedInlineBox) {
    if (QVEHTMLStructureFrag* frag = GetTargetFragment()) frag->CloseInlineBox();
  }
  if (flags & kRaisedFootnoteMark) {
    --footnoteMarkDepth;
    footnoteAnchor.Clear();
  }
  if (flags & kRaisedFootnoteContent) --footnoteContentDepth;
  if (flags & kRaisedFootnoteItem) {
    --footnoteItemCount;
    footnoteAnchor.Clear();
    if (footnoteFragment) {
      footnoteFragment->CloseOpenNodes();
      footnoteFragment->TrimTrailingBreak();
      footnoteFragment = nullptr;
    }
  }
  if (flags & kRaisedVideo) {
    --videoDepth;
    mediaTag = 0;
  }
  if (flags & kRaisedAudio) {
    --audioDepth;
    mediaTag = 0;
  }
  if (flags & kRaisedModel) --modelDepth;
  if (flags & kRaisedBlockClass) EndBlockClass(e);
  elements.pop_back();
  if (!raised.empty()) raised.pop_back();
}

void QVEHTMLSaxParser::FlushText(const QVEHTMLElementStyle* next) {
  if (elements.empty() || pendingPiece || hiddenDepth > 0) return;
  const QVEHTMLElementStyle* c = elements.back().get();
  UnicodeString text;
  if (c->text.whiteSpace == 1 || c->text.whiteSpace == 3) {
    if (!text.SetUtf8(textBuffer.c_str(), textBuffer.size())) return;
  } else {
    char* collapsed = CollapseWhiteSpace(next);
    if (!collapsed) return;
    const bool ok = *collapsed && text.SetUtf8(collapsed);
    std::free(collapsed);
    if (!ok) return;
  }
  if (text.GetLength() == 0) return;
  QVEHTMLStructureFrag* frag = GetTargetFragment();
  if (!emitContent || !frag) return;
  std::wstring shown(text.GetBuffer(), static_cast<size_t>(text.GetLength()));
  QVEHTMLTransformText(c->text.textTransform, &shown);
  if (c->font.fontVariant == 1 && selectDepth == 0 && mainTitleDepth == 0 &&
      subTitleDepth == 0 && FlushSmallCaps(c, frag, shown)) {
    return;
  }
  const wchar_t* stored = frag->StoreText(shown.c_str(), static_cast<unsigned>(shown.size()));
  if (!stored) return;
  if (selectDepth > 0) {
    if (optionDepth > 0) optionTexts.Append(TextPiece{stored});
    return;
  }
  if (mainTitleDepth > 0) {
    mainTitles.Append(TextPiece{stored});
  } else if (subTitleDepth > 0) {
    subTitles.Append(TextPiece{stored});
  }
  BeginPiece(QVE_PIECE_TEXT, 3);
  piece.text = stored;
  pieceTemplate.charset = QVEHTMLDetectTextCharset(stored);
  ApplyPieceStyle(c);
  // Offsets the push parser guesses for repaired markup can lie before text
  // already placed; such a run keeps no range rather than one out of order.
  if (c->contentOffset < tagStart && c->contentOffset >= lastSourceOffset) {
    piece.sourceOffset = static_cast<uint64_t>(c->contentOffset);
    piece.sourceLength = static_cast<uint64_t>(tagStart - c->contentOffset);
    lastSourceOffset = c->contentOffset;
  }
  FlushPiece();
}

bool QVEHTMLSaxParser::FlushSmallCaps(const QVEHTMLElementStyle* c, QVEHTMLStructureFrag* frag,
                                      const std::wstring& text) {
  // Small capitals as a browser makes them without the font's own: the
  // lower-case runs in capitals at 70% of the size, each run its piece.
  size_t i = 0;
  bool first = true;
  while (i < text.size()) {
    const bool lower = QVEHTMLIsLowerCase(text[i]);
    size_t j = i + 1;
    while (j < text.size() && QVEHTMLIsLowerCase(text[j]) == lower) ++j;
    std::wstring part = text.substr(i, j - i);
    if (lower) QVEHTMLTransformText(2, &part);
    const wchar_t* stored = frag->StoreText(part.c_str(), static_cast<unsigned>(part.size()));
    if (!stored) return !first;
    BeginPiece(QVE_PIECE_TEXT, 3);
    piece.text = stored;
    pieceTemplate.charset = QVEHTMLDetectTextCharset(stored);
    ApplyPieceStyle(c);
    if (lower) {
      pieceTemplate.fontSize *= 0.7;
      if (pieceTemplate.scriptFontSize > 0) pieceTemplate.scriptFontSize *= 0.7;
    }
    // The source range goes with the first run.
    if (first && c->contentOffset < tagStart && c->contentOffset >= lastSourceOffset) {
      piece.sourceOffset = static_cast<uint64_t>(c->contentOffset);
      piece.sourceLength = static_cast<uint64_t>(tagStart - c->contentOffset);
      lastSourceOffset = c->contentOffset;
    }
    FlushPiece();
    first = false;
    i = j;
  }
  return true;
}

void QVEHTMLSaxParser::EmitBreak(int32_t tag) {
  if (pendingPiece || !document || audioDepth == 1 || videoDepth == 1) return;
  if (tag == QVE_TAG_LI) {
    if (document->LastParagraphIsBoundaryOnly()) return;
    BeginPiece(QVE_PIECE_BREAK, 15);
  } else {
    if (mainTitleDepth > 0) {
      mainTitles.Append(TextPiece{L"\n"});
    } else if (subTitleDepth > 0) {
      subTitles.Append(TextPiece{L"\n"});
    }
    BeginPiece(QVE_PIECE_BREAK, 16);
  }
  ApplyPieceStyle(CurrentElement());
  FlushPiece();
}
