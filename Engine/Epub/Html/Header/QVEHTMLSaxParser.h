#pragma once
// Turns the push parser's events for one chapter into the content of a
// structure document: every element gets its computed style from the
// chapter's sheets, and becomes boundaries, breaks, text runs, structure
// nodes, ruby groups, inline boxes and anchors. Every handler that adds to a
// paragraph starts the parser's one pending piece, styles it from an element
// and flushes it into the target fragment.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Engine/Epub/Css/Header/QVECSSMediaQuery.h"
#include "Engine/Epub/Css/Header/QVECSSRuleSet.h"
#include "Engine/Epub/Css/Header/QVECSSStyleSheet.h"
#include "Engine/Epub/Css/Header/QVECSSStyleSheetCache.h"
#include "Engine/Epub/Css/Header/QVECSSValues.h"
#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLInlineSvg.h"
#include "Engine/Epub/Html/Header/QVEHTMLMathML.h"
#include "Engine/Epub/Html/Header/QVEHTMLElementStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLParseOptions.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Kernel/Lang/Header/TextPieceList.h"

class HTMLSaxParser;

// Whether the book has a resource at a path.
using QVEHTMLHasResourceFunction = std::function<bool(const UnicodeString& path)>;
// The pixel size of an image resource; false when it is not known.
using QVEHTMLImageSizeFunction =
    std::function<bool(const UnicodeString& path, unsigned* width, unsigned* height)>;

class QVEHTMLSaxParser {
 public:
  // Open elements kept; deeper ones are counted and their text goes to the
  // innermost kept one.
  static constexpr size_t kMaxElementDepth = 256;

  // --- Parse ---
  // 0, 6 for a null document, or the push parser's code.
  int32_t Begin(QVEHTMLStructureDoc* document, const QVEHTMLParseOptions& options,
                const UnicodeString& chapterPath);
  // 4 before Begin, 5 for bad arguments, 1 when the push parser refuses the
  // chunk (the document is finished first).
  int32_t Feed(const char* data, int32_t length, bool last);
  void Reset();
  void OnStartElement(const char* name, const char* const* attributes);
  void OnEndElement(const char* name);
  void OnCharacters(const char* bytes, int32_t length);

  QVEHTMLSaxParser();
  virtual ~QVEHTMLSaxParser();
  QVEHTMLSaxParser(const QVEHTMLSaxParser&) = delete;
  QVEHTMLSaxParser& operator=(const QVEHTMLSaxParser&) = delete;

  // --- Pending piece ---
  // Starts the parser's piece unless one is pending already.
  void BeginPiece(int32_t kind, int32_t subKind);
  // Fills the template from an element's computed style; null runs only the
  // heading and link steps.
  void ApplyPieceStyle(const QVEHTMLElementStyle* element);
  void SetPieceBoxSize(const QVECSSLength& width, const QVECSSLength& height, double boxWidth,
                       double boxHeight);
  // Appends the pending piece to the target fragment and resets the template.
  void FlushPiece();
  // The collapsed text of textBuffer (malloc'd UTF-8, the caller frees it),
  // or null when there is nothing to collapse or memory runs out. next is the
  // element whose tag ends the character data.
  char* CollapseWhiteSpace(const QVEHTMLElementStyle* next);

  // The fragment pieces go to: the chapter's outside footnote content, the
  // open footnote item's inside it, else none.
  QVEHTMLStructureFrag* GetTargetFragment() const;
  const QVEHTMLElementStyle* CurrentElement() const {
    return elements.empty() ? nullptr : elements.back().get();
  }
  bool HasPendingPiece() const { return pendingPiece != nullptr; }
  HTMLContentPiece* PendingPiece() { return pendingPiece; }
  const HTMLPieceStyle& PieceTemplate() const { return pieceTemplate; }

  // --- Chapter style sheets and the cascade ---
  // A linked sheet larger than this is not loaded.
  static constexpr int64_t kMaxLinkedSheetBytes = 32LL * 1024 * 1024;
  // Nesting the sheet walks follow, as deep as the CSS reader nests.
  static constexpr int32_t kMaxImportWalkDepth = QVECSSStyleSheet::kMaxImportDepth;
  static constexpr int32_t kMaxMediaWalkDepth = QVECSSStyleSheet::kMaxMediaDepth;

  // Gives the parser's own cache the parser's resource callbacks, so that
  // @import in the sheets made there loads its targets.
  void InstallCacheCallbacks();
  // A link element started inside head.
  void HandleLinkElement(const QVEHTMLElementStyle* element);
  void LoadLinkedStyleSheet(const UnicodeString& path, const char* media);
  // The collected text of a style element that ended (UTF-8).
  void ParseStyleElementText(const char* text);
  // The cascade for one element outside head, before ResolveInherit.
  void ApplyStyleRules(QVEHTMLElementStyle* element);
  // Forgets the chapter's sheets; the caches keep theirs.
  void ResetStyles();
  std::vector<const QVECSSStyleSheet*> LinkedSheets() const {
    return {linkedSheets.begin(), linkedSheets.end()};
  }

  // --- Configuration ---
  UnicodeString chapterPath;
  QVECSSResolveHrefFunction resolveHref;
  QVECSSOpenResourceFunction openResource;
  QVEHTMLHasResourceFunction hasResource;
  QVEHTMLImageSizeFunction getImageSize;
  IQVFontEngineLite* fontEngine = nullptr;           // borrowed
  QVECSSStyleSheetCache* styleSheetCache = nullptr;  // borrowed; own cache until replaced
  // inputEncoding is taken by Begin; the rest is read as the parse goes.
  QVEHTMLParseOptions options;

  // --- State the handlers share ---
  QVEHTMLStructureDoc* document = nullptr;  // borrowed
  uint8_t emitContent = 1;
  std::vector<std::unique_ptr<QVEHTMLElementStyle>> elements;  // outermost first
  std::string textBuffer;
  int64_t tagStart = 0;
  int64_t tagEnd = 0;
  // Start of the last text run's source range: ranges never go back.
  int64_t lastSourceOffset = 0;

  int32_t headDepth = 0;
  int32_t headingDepth = 0;
  int32_t anchorDepth = 0;
  int32_t superDepth = 0;
  int32_t subDepth = 0;
  double superBaseSize = 0;
  double subBaseSize = 0;
  uint8_t rubyOpen = 0;
  int32_t rtDepth = 0;
  int32_t rpDepth = 0;
  int32_t hiddenDepth = 0;
  // The elements of the <math> being read, while one is open.
  std::unique_ptr<QVEHTMLMathML> mathml;
  // The inline <svg> being written out, while one is open.
  std::unique_ptr<QVEHTMLInlineSvg> inlineSvg;
  int32_t colgroupDepth = 0;
  int32_t tableDepth = 0;
  int32_t selectDepth = 0;
  int32_t optionDepth = 0;
  int32_t rowGroup = 0;
  int32_t videoDepth = 0;
  int32_t audioDepth = 0;
  int32_t modelDepth = 0;
  int32_t footnoteMarkDepth = 0;
  int32_t overflowDepth = 0;  // elements past kMaxElementDepth still open
  int32_t footnoteContentDepth = 0;
  int32_t footnoteItemCount = 0;
  UnicodeString footnoteAnchor;
  QVEHTMLStructureFrag* footnoteFragment = nullptr;  // owned by the document
  int32_t mediaTag = 0;
  // Style of the open ruby group's pieces.
  HTMLPieceStyle rubyStyle;
  TextPieceList optionTexts{false};

  // --- Product block classes (their handlers fill these) ---
  std::vector<int32_t> nodeTypeStack;  // innermost last
  int32_t imageBlockDepth = 0;
  int32_t imageKind = 0;
  uint8_t galleryOpen = 0;
  uint8_t multiCalloutOpen = 0;
  uint8_t fullscreenImageOpen = 0;
  QV_FLOWPOSITION imagePosition;
  int32_t mainTitleDepth = 0;
  int32_t subTitleDepth = 0;
  TextPieceList mainTitles{false};
  TextPieceList subTitles{false};
  int32_t hangingDepth = 0;
  int32_t hangingContentDepth = 0;
  int32_t dividedCellDepth = 0;
  int32_t exerciseFormDepth = 0;
  int32_t exerciseCount = 0;
  int32_t fillInCount = 0;
  int32_t exerciseTitleDepth = 0;
  int32_t exerciseItemDepth = 0;
  int32_t exerciseTextDepth = 0;

  // --- Structure nodes ---
  // phase 1 at the start tag, 2 at the end tag.
  void SubmitNode(int32_t phase, const QVEHTMLElementStyle* element);
  // The layout's copy of an element's style for a node of the given kind.
  void FillNodeStyle(const QVEHTMLElementStyle& element, int32_t kind,
                     QVEHTMLNodeStyle* style) const;
  // Filled before each OpenNode, cleared after it.
  QVEHTMLStructureNode pendingNode;
  void BeginRuby(const QVEHTMLElementStyle* element);

  // --- Element handlers ---
  // Images, links, image maps, footnotes, media, 3D models, tables, exercise
  // inputs, option lists and the product's block classes. Until they are
  // built each answers "not handled".
  void OnImageElement();
  // At the end of a <math>: its formula piece, or its tokens' text.
  void FinishFormula();
  // An image item's piece at the current position.
  void EmitPicturePiece(QVEHTMLImageItem& item);
  // At the end of an inline <svg>: the drawing as one picture.
  void FinishInlineSvg();
  // A picture of the book a drawing places (href resolved against base,
  // the chapter or the drawing's own file), as a data: URI.
  std::string CarryPicture(const UnicodeString& base, const std::string& href);
  // An SVG file an img shows, when it places pictures of the book: the
  // file with those pictures carried inside, as the item's own stream.
  void CarrySvgFilePictures(QVEHTMLImageItem& item);
  void OnMediaElement();
  void On3dModelElement();
  void OnLinkElement();
  void OnImageMapElement(const QVEHTMLElementStyle* element);
  void BeginFootnoteItem(const char* id);
  void OnOptionElement(const QVEHTMLElementStyle* element);
  void EndOptionElement(const QVEHTMLElementStyle* element);
  void OnExerciseInput();
  void BeginBlockClass(const QVEHTMLElementStyle* element);
  void EndBlockClass(const QVEHTMLElementStyle* element);
  bool HandleTableElement(int32_t phase, int32_t tagId, uint64_t idKey,
                          QVEHTMLNodeStyle* nodeStyle);

  // --- Steps of the element handlers ---
  // Spans beyond these are clamped, as browsers clamp them: a hostile span
  // must not make the table layout allocate a huge grid.
  static constexpr int32_t kMaxColumnSpan = 1000;
  static constexpr int32_t kMaxRowSpan = 65534;
  bool BeginImageBlockClass(const QVEHTMLElementStyle* element);
  bool BeginExerciseClass(const QVEHTMLElementStyle* element);
  void FillImageItem(QVEHTMLImageItem& item);
  void ReadImageAttributes(QVEHTMLImageItem& item);
  void ReadImageStyle(QVEHTMLImageItem& item, QVECSSClipValue& clip);
  void LoadDataUriImage(QVEHTMLImageItem& item, const char* uri);
  void ResolveImagePath(QVEHTMLImageItem& item, const char* href);
  void ResolveImageClip(const QVECSSClipValue& clip, QVEHTMLImageItem& item);
  void ResolveImageSize(QVEHTMLImageItem& item);
  // The alignment code 0-3 of a computed vertical-align; the offset for 3.
  static int32_t ConvertVerticalAlign(const QVECSSLengthValue& verticalAlign,
                                      QVECSSLength* offset, double fontSizePx);
  static void KeepAspectRatio(QVECSSLength& width, QVECSSLength& height, double boxWidth,
                              double boxHeight, double fontSizePx);
  static void ReadCalloutAttributes(const QVEHTMLElementStyle* element,
                                    QVE_CALLOUT_INFO& callout);
  // 1 when href holds anything but blanks (outputs set), else 0.
  int32_t SplitHref(const char* href, UnicodeString* targetPath, UnicodeString* anchor);
  void ReadCellSpans();
  void AddColumns(int32_t span, double value, int32_t unit);
  // Back to the state of a new parser; run by Reset.
  void ResetHandlerState();

  // What BeginBlockClass did for each open element of a block class, so
  // that its end undoes exactly that; innermost last.
  std::vector<uint32_t> blockClassUndo;
  // The column a colgroup declares, and whether it has col children.
  int32_t colgroupSpan = 0;
  double colgroupWidthValue = 0;
  int32_t colgroupWidthUnit = QVE_CSS_UNIT_PX;
  uint8_t colgroupHasCols = 0;

  // --- Media, 3D models and exercise inputs ---
  void ReadMediaAttributes(QVEHTMLMediaItem& item);
  void ReadMediaStyle(QVEHTMLMediaItem& item);
  void ResolveMediaSize(QVEHTMLMediaItem& item);
  // False when the element has no attributes.
  bool ReadMediaSource(QVEHTMLMediaSource& source);
  bool ReadMediaTrack(QVEHTMLMediaTrack& track);
  void OnMediaParam(const QVECSSLength& objectWidth, const QVECSSLength& objectHeight,
                    double objectFontSizePx);
  void Read3dModelAttributes(QVEHTML3dModelItem& item);
  void On3dModelParam(const QVECSSLength& objectWidth, const QVECSSLength& objectHeight,
                      double objectFontSizePx);
  void ReadExerciseInput(QVEHTMLInputItem& item);
  // Resolved against the chapter with resolveHref, else as written.
  UnicodeString ResolveMediaPath(const char* value);
  // Items of media and inputs go to the chapter's fragment only.
  bool MediaRecording() const;
  // Flushes the pending piece; true when it went into the chapter's
  // paragraphs, where its item is keyed.
  bool FlushMediaPiece();
  void PlaceMediaPiece(int32_t floatSide, int32_t verticalAlign,
                       const QVECSSLength& verticalOffset);
  // The poster's path and size; false when the template is in use and no
  // box was set.
  bool ApplyMediaPoster(const char* value, const QVECSSLength& objectWidth,
                        const QVECSSLength& objectHeight, double fontSizePx, UnicodeString* path,
                        unsigned* width, unsigned* height);
  // The template's object box and placement back at their reset values.
  void ResetTemplateObjectBox();

 private:
  struct MatchedRule {
    QVECSSRuleSet* rule;
    uint32_t specificity;
    uint32_t order;
  };
  using SheetList = std::list<const QVECSSStyleSheet*>;

  void ResetPiece();
  void ResolveElementStyle(const char* name, const char* const* attributes);
  void PopElement();
  void FlushText(const QVEHTMLElementStyle* next);
  bool htmlRestyled = false;  // the html element's rules applied at the body
  // font-variant: small-caps text as pieces; false when nothing was stored.
  bool FlushSmallCaps(const QVEHTMLElementStyle* c, QVEHTMLStructureFrag* frag,
                      const std::wstring& text);
  void EmitBreak(int32_t tag);
  void EmitBoundary(const QVEHTMLElementStyle* styleFrom);
  void FinishDocument();
  // Ends the open elements above the first keep ones, innermost first.
  void CloseOpenElements(size_t keep);
  void Dispatch(const QVEHTMLElementStyle* e);
  // Of the innermost open element with a level; -1 outside headings.
  int32_t InnermostHeadingLevel() const;
  // What an open element raised, so that its end lowers only that.
  enum Raised : uint32_t {
    kRaisedHead = 1u << 0,
    kRaisedAnchor = 1u << 1,
    kRaisedHeading = 1u << 2,
    kRaisedColgroup = 1u << 3,
    kRaisedTable = 1u << 4,
    kRaisedSelect = 1u << 5,
    kRaisedOption = 1u << 6,
    kRaisedRuby = 1u << 7,
    kRaisedRt = 1u << 8,
    kRaisedRp = 1u << 9,
    kRaisedHidden = 1u << 10,
    kRaisedSuper = 1u << 11,
    kRaisedSub = 1u << 12,
    kRaisedFootnoteMark = 1u << 13,
    kRaisedFootnoteContent = 1u << 14,
    kRaisedFootnoteItem = 1u << 15,
    kRaisedVideo = 1u << 16,
    kRaisedAudio = 1u << 17,
    kRaisedModel = 1u << 18,
    kRaisedInlineBox = 1u << 19,
    kRaisedBlockClass = 1u << 20,
    kOpenedNode = 1u << 21,
  };

  std::unique_ptr<HTMLSaxParser> pushParser;
  bool begun = false;
  std::vector<uint32_t> raised;  // one per open element
  QVEHTMLStringPool stringPool;
  QVECSSFontValues fontDefaults;
  QVECSSTextValues textDefaults;
  QVECSSListValues listDefaults;
  QVECSSTableValues tableDefaults;
  QVECSSTextEmphasisValues emphasisDefaults;
  QVECSSRubyValues rubyDefaults;
  int32_t FontRegistrationMode() const;
  void RegisterFontFaces(const QVECSSStyleSheet* sheet);
  // The element's font list resolved once per family list and face: most
  // elements share a handful of styles, and each lookup asks the font
  // engines under their locks.
  void ResolveFonts(QVEHTMLElementStyle* element);
  std::unordered_map<std::wstring, std::vector<QVEHTMLResolvedFont>> resolvedFonts;
  void CollectMediaSheets(const QVECSSStyleSheet* sheet);
  void CollectMediaBlocks(const QVECSSStyleSheet* sheet, std::vector<const QVECSSStyleSheet*>* out,
                          int32_t depth);
  void AddImportedSheets(const QVECSSStyleSheet* sheet, int32_t depth);
  void MatchSheetRules(QVEHTMLElementStyle* element, const QVECSSStyleSheet* sheet, uint32_t base);
  void MatchKeyedRules(uint64_t key, const QVECSSRuleMap& map, uint32_t base);
  void InsertMatchedRule(QVECSSRuleSet* rule, uint32_t base);
  // Inserts a rule taken without a match test and raises its hit count.
  void InsertCountedRule(QVECSSRuleSet* rule, uint32_t base);
  void AddStyleAttributeRule(QVEHTMLElementStyle* element);

  QVECSSStyleSheetCache ownCache;
  SheetList linkedSheets;
  SheetList::iterator insertCursor = linkedSheets.end();
  std::unique_ptr<QVECSSStyleSheet> styleElementSheet;
  bool styleElementSheetPrepared = false;
  std::unordered_map<const QVECSSStyleSheet*, std::vector<const QVECSSStyleSheet*>> mediaBlocks;
  std::vector<MatchedRule> matchedRules;
  std::unique_ptr<QVECSSRuleSet> styleAttributeRule;

  HTMLContentPiece* pendingPiece = nullptr;
  HTMLContentPiece piece;
  HTMLPieceStyle pieceTemplate;
};
