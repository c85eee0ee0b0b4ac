#pragma once
// The computed style of one element while the parser has it open: identity,
// the digest of its attributes that selectors match, and the value of every
// property the engine knows, grouped as the CSS declarations group them.
// Inherited groups are copied from the parent when the record is made; the
// others start not set (-1 codes and kinds, unit 0 lengths, empty lists).
#include <cstdint>
#include <vector>

#include "Engine/Epub/Css/Header/QVECSSBorderDecl.h"
#include "Engine/Epub/Css/Header/QVECSSDeclaration.h"
#include "Engine/Epub/Css/Header/QVECSSFontDecl.h"
#include "Engine/Epub/Css/Header/QVECSSListDecl.h"
#include "Engine/Epub/Css/Header/QVECSSPositioningDecl.h"
#include "Engine/Epub/Css/Header/QVECSSSelector.h"
#include "Engine/Epub/Css/Header/QVECSSTextDecl.h"
#include "Engine/Epub/Css/Header/QVECSSValues.h"
#include "Engine/Epub/Css/Header/QVECSSVisualDecl.h"
#include "Engine/Epub/Html/Header/QVEHTMLResolvedFont.h"
#include "Engine/Epub/Html/Header/QVEHTMLStringPool.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

class IQVFontEngineLite;

// The font group (inherited). fontSize is in px (unit 10) once anything set
// it; lineHeight stays as written (unit 1 for a plain multiplier).
struct QVEHTMLFontGroup {
  std::vector<UnicodeString> fontFamilies;
  std::vector<QVEHTMLResolvedFont> resolvedFonts;
  int32_t fontStyle = -1;    // 0 normal, 1 italic, 2 oblique
  int32_t fontVariant = -1;
  int32_t fontWeight = -1;   // 400 normal, 700 bold, 0 lighter, 401 bolder
  QVECSSLength fontSize;
  QVECSSLength lineHeight;
};

// A border-image slice: kind 2 is inherit.
typedef QVECSSBorderImageSlice QVEHTMLBorderImageSlice;

class QVEHTMLElementStyle {
 public:
  // Bytes of an element name kept, with its NUL.
  static constexpr int32_t kTagNameSize = 64;
  // Attribute entries (class tokens included) one element keeps, and the
  // attributes it reads: every record is copied for its siblings' selectors,
  // so a hostile element must not carry an unbounded list. The rest of a
  // longer list is dropped.
  static constexpr size_t kMaxAttributeEntries = 1024;
  static constexpr size_t kMaxAttributes = 4096;

  // The first element of a document: the inherited groups come from the
  // parser's default records, and the record is its own root. attributes is
  // the push parser's array (name, value, ..., null name), or null.
  QVEHTMLElementStyle(QVEHTMLStringPool* stringPool, const char* tagName,
                      const char* const* attributes, const QVECSSFontValues& fontDefaults,
                      const QVECSSTextValues& textDefaults, const QVECSSListValues& listDefaults,
                      const QVECSSTableValues& tableDefaults,
                      const QVECSSTextEmphasisValues& textEmphasisDefaults,
                      const QVECSSRubyValues& rubyDefaults, int64_t tagStartOffset,
                      int64_t tagEndOffset);
  // Every later element; without a parent nothing is inherited.
  QVEHTMLElementStyle(QVEHTMLStringPool* stringPool, const char* tagName,
                      const char* const* attributes, QVEHTMLElementStyle* parent,
                      int64_t tagStartOffset, int64_t tagEndOffset);
  // Frees the match contexts made for the children; pool texts stay.
  ~QVEHTMLElementStyle();
  QVEHTMLElementStyle(const QVEHTMLElementStyle&) = delete;
  QVEHTMLElementStyle& operator=(const QVEHTMLElementStyle&) = delete;

  // --- Attributes and tag defaults (run by the constructors) ---
  void ParseAttributes(const char* const* attributes);
  // One attribute other than class and style; attributeId is the table id
  // of its name (0 for a name the table lacks).
  void ApplyAttribute(const QVEHTMLAttributeEntry& entry, int32_t attributeId);
  void ApplyTagDefaults();
  // The block margins a browser's default sheet gives, for books laid out
  // by their own CSS.
  void ApplyBookMarginDefaults();
  void ApplyLinkDefaults();
  void ApplyFontAttributes();
  void ApplyListAttributes();
  void ApplyTableAttributes();
  void ApplyPresentationAttributes();
  // Records a copy of this element's match context under its parent, for
  // the selectors of later siblings; nothing for the first element.
  void LinkMatchContext();

  // --- Cascade and resolution ---
  void ApplyDeclarations(const std::vector<IQVECSSDeclaration*>& declarations);
  // A null declaration is ignored.
  void ApplyDeclaration(IQVECSSDeclaration* declaration);
  // Values that say inherit in the non-inherited groups take the parent's.
  void ResolveInherit();
  // Fills font.resolvedFonts from the family names; nothing without an
  // engine or families.
  void ResolveFontFamilies(IQVFontEngineLite* fontEngine);

  // --- Queries ---
  // The parent's (root's) font size in px, or the default font size.
  double GetParentFontSize() const;
  double GetRootFontSize() const;
  // A background colour, a visible border, or white-space nowrap/pre-wrap.
  bool HasVisibleBox() const;
  // A horizontal margin or padding: it moves the text whatever the box's paint.
  bool HasInlineSpacing() const;
  // The match context selectors test for this element.
  const QVEHTMLMatchContext* GetMatchContext() const { return &matchContext; }

  // --- Identity and tree ---
  int32_t tagId = 0;
  char tagName[kTagNameSize] = {};
  int32_t headingLevel = -1;
  QVEHTMLElementStyle* parent = nullptr;
  QVEHTMLElementStyle* root = nullptr;
  // Set by the parser each time a child starts.
  uint8_t lastChildInline = 0;
  int64_t contentOffset = 0;
  int64_t tagStartOffset = 0;
  int64_t tagEndOffset = 0;

  // --- Inherited groups ---
  QVEHTMLFontGroup font;
  QVECSSTextValues text;
  QVECSSTextEmphasisValues textEmphasis;
  QVECSSListValues list;
  QVECSSTableValues table;
  QVECSSRubyValues ruby;

  // --- Box groups ---
  QVECSSLengthValue marginLeft;
  QVECSSLengthValue marginRight;
  QVECSSLengthValue marginTop;
  QVECSSLengthValue marginBottom;
  QVECSSBorderSide borderLeft;
  QVECSSBorderSide borderRight;
  QVECSSBorderSide borderTop;
  QVECSSBorderSide borderBottom;
  QVECSSBorderCorner radiusTopLeft;
  QVECSSBorderCorner radiusTopRight;
  QVECSSBorderCorner radiusBottomRight;
  QVECSSBorderCorner radiusBottomLeft;
  int32_t borderImageKind = -1;  // 0 url, 1 inherit
  UnicodeString borderImageSource;
  QVEHTMLBorderImageSlice borderImageSlices[4];  // top, right, bottom, left
  int32_t borderImageRepeatH = -1;
  int32_t borderImageRepeatV = -1;
  QVECSSLength borderLengthTopLeft;
  QVECSSLength borderLengthTopRight;
  QVECSSLength borderLengthBottomLeft;
  QVECSSLength borderLengthBottomRight;
  QVECSSLength borderLengthLeftTop;
  QVECSSLength borderLengthLeftBottom;
  QVECSSLength borderLengthRightTop;
  QVECSSLength borderLengthRightBottom;
  uint8_t boxShadowInset = 0;
  QVECSSLengthValue boxShadowH;
  QVECSSLengthValue boxShadowV;
  QVECSSLengthValue boxShadowBlur;
  QVECSSLengthValue boxShadowSpread;
  QVECSSColorValue boxShadowColor;
  QVECSSLengthValue paddingLeft;
  QVECSSLengthValue paddingRight;
  QVECSSLengthValue paddingTop;
  QVECSSLengthValue paddingBottom;

  // --- Visual group ---
  int32_t floatValue = -1;  // 0 none, 1 left, 2 right, 3 inherit
  int32_t clear = -1;
  int32_t display = -1;     // 0 none, 1 block, 2 inline, 3 inherit
  int32_t overflow = -1;
  int32_t tableLayout = -1;
  QVECSSClipValue clip;
  // kind: the vertical-align code (9 with the length, 10 inherit).
  QVECSSLengthValue verticalAlign;
  int32_t zIndexKind = -1;
  int32_t zIndex = 0;
  int32_t dropCapsStyle = -1;
  int32_t bleed = 0;
  int32_t hangingStyle = -1;

  // --- Size group ---
  QVECSSLengthValue width;
  QVECSSLengthValue height;
  QVECSSLengthValue maxWidth;
  QVECSSLengthValue maxHeight;
  QVECSSLengthValue minWidth;
  QVECSSLengthValue minHeight;

  // --- Background group ---
  QVECSSColorValue backgroundColor;
  int32_t backgroundImageKind = -1;
  UnicodeString backgroundImage;
  QVECSSLengthValue backgroundPositionX;
  QVECSSLengthValue backgroundPositionY;
  int32_t backgroundRepeat = -1;
  int32_t backgroundAttachment = -1;
  int32_t backgroundSizeKind = -1;  // 0 the two lengths, 1 contain, 2 cover
  QVECSSLengthValue backgroundSizeWidth;
  QVECSSLengthValue backgroundSizeHeight;

  // --- Positioning group ---
  int32_t position = -1;
  QVECSSLengthValue top;
  QVECSSLengthValue bottom;
  QVECSSLengthValue left;
  QVECSSLengthValue right;
  QVECSSPointList polygonLeft;
  QVECSSPointList polygonRight;

  // --- Transform group ---
  std::vector<QVECSSTransformFunction> transforms;
  int32_t transformStyle = 0;
  QVECSSLengthValue transformOriginX;
  QVECSSLengthValue transformOriginY;
  QVECSSLength perspective;
  QVECSSLengthValue perspectiveOriginX;
  QVECSSLengthValue perspectiveOriginY;
  int32_t backfaceVisibility = 0;

  // --- Divide group ---
  int32_t divideType = -1;
  int32_t divideStyle = -1;
  int32_t divideLineStyle = -1;
  QVECSSColorValue divideLineColor;
  QVECSSBorderWidthValue divideLineWidth;
  double divideRatio = 0;

  // --- Page-break group ---
  int32_t pageBreakBefore = -1;
  int32_t pageBreakInside = -1;
  int32_t pageBreakAfter = -1;

  // --- Element classification ---
  int32_t nodeType = 0;
  int32_t objectCode = 0;
  int32_t inputType = 0;
  int32_t exerciseInputKind = 0;
  int32_t isStyleElement = 0;
  int32_t language = 0;
  QVECSSLength tableBorderWidth;  // of the enclosing table; inherited
  QVECSSLength tableCellPadding;  // of the enclosing table; inherited
  int32_t navRole = -1;           // 0 for a table-of-contents nav

  // --- Selector matching ---
  // parentContext, previousSiblingContext, childContexts (owned), nameKey,
  // attributes (one entry per attribute but style, one per class token),
  // classKeys and idKey.
  QVEHTMLMatchContext matchContext;
  const char* idText = nullptr;     // in the pool
  const char* styleText = nullptr;  // in the pool, null when none
  uint8_t hasOtherAttributes = 0;
  QVEHTMLStringPool* stringPool = nullptr;

 private:
  void Construct(QVEHTMLStringPool* pool, const char* name, int64_t start, int64_t end);
  void AddEntry(const char* value, uint64_t nameKey, uint64_t valueKey, int32_t attributeId);
  // The value of the first entry of an attribute, or null.
  const char* FindAttribute(int32_t attributeId) const;
  void SetFontSizePx(double px);
  void ApplyFontValues(const QVECSSFontValues& values);

  // The table id of each entry's name, in the order of matchContext.attributes.
  std::vector<int32_t> attributeIds_;
  bool linked_ = false;
};
