// The formula engine: a TeX-like notation parsed into a tree of nodes, laid
// out through the kit's font engine into glyph items and pen strokes. It has
// no messages and no files; a parse either succeeds or leaves an empty tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/LayoutForge/Complex/Header/ComplexLayoutTypes.h"
#include "Engine/LayoutForge/Complex/Header/ComplexParaProcessor.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"

// Longer formulas fail to parse: a book formula is a few hundred characters.
constexpr size_t kMaxFormulaLength = 16384;
// Nesting of groups and commands; deeper formulas fail instead of
// exhausting the stack.
constexpr int kMaxFormulaDepth = 256;

// Command word to code point, and the code points that get operator spacing.
// One table per process, built on first use and read-only afterwards.
class FormulaSymbolTable {
 public:
  static const FormulaSymbolTable& Instance();

  // `pos` is just after a backslash. Found only when the whole run of ASCII
  // letters there is a word; `length` is the run's length.
  bool Lookup(const wchar_t* pos, size_t* length, uint32_t* code) const;
  bool IsSpaced(uint32_t code) const { return spaced_.count(code) != 0; }
  size_t WordCount() const { return words_.size(); }

  // Used while building: the first entry of a word wins; the spaced flag
  // marks the code point either way.
  void AddSymbol(const char* word, uint32_t code, bool spaced);

 private:
  FormulaSymbolTable();
  std::map<std::string, uint32_t, std::less<>> words_;
  std::set<uint32_t> spaced_;
  size_t longest_ = 0;
};

// What an OpenType math face's MATH table tells the layout, in ems.
struct FormulaMathFace {
  std::wstring path;
  double displayOperatorMinHeight = 0;
  double delimitedSubFormulaMinHeight = 0;
  double axisHeight = 0;
  // The heights of the big operators' vertical variants, smallest first.
  std::map<uint32_t, std::vector<double>> verticalVariants;
  // A display operator's height: its first variant as tall as the face's
  // display operators, else its tallest, else that least height.
  double DisplayHeight(uint32_t code) const;
};
// Font files and MATH tables larger than these are not read.
constexpr size_t kMaxMathFaceBytes = 64u << 20;
constexpr size_t kMaxMathTableBytes = 4u << 20;
// The face's head and MATH tables; false when they are not a math face's.
bool ReadFormulaMathTables(const uint8_t* head, size_t headLength, const uint8_t* math,
                           size_t mathLength, FormulaMathFace* out);
// The big operators' vertical variants by the face's cmap and MATH tables.
void ReadFormulaMathVariants(const uint8_t* cmap, size_t cmapLength, const uint8_t* math,
                             size_t mathLength, double unitsPerEm, FormulaMathFace* out);
// The same from an OpenType file.
bool ReadFormulaMathFace(const std::wstring& path, FormulaMathFace* out);
// The face display operators are drawn from: the one set here (null or a
// file that is no math face: none), else the first of Debian's TeX Gyre
// math faces that is installed.
void LG_SetFormulaMathFace(const wchar_t* path);
std::shared_ptr<const FormulaMathFace> LG_FormulaMathFace();

struct FormulaContext {
  ILigareFontEngine* engine = nullptr;
  double size = 0;
  const LG_FONTLIST* fontSet = nullptr;
  double ascentFactor = 1.0;
  double descentFactor = 1.0;
  int32_t style = 0;  // 0 automatic, 1 upright, 2 italic
  uint8_t bold = 0;
  uint8_t display = 0;  // a display formula: big operators at display size
};

enum FormulaItemKind : int32_t {
  FORMULA_ITEM_GLYPH = 0,
  FORMULA_ITEM_LINE = 14,   // straight stroke point
  FORMULA_ITEM_CURVE = 15,  // cubic curve point
};

// A glyph at a baseline origin, or one point of a pen stroke. Coordinates
// from the formula's top-left corner, y down.
struct FormulaDrawItem {
  int32_t kind;
  uint32_t code;
  LG_FONTENTRY font;
  double size;
  double left, top, right, bottom;
  double originX, originY;
  uint8_t italic;
  uint8_t bold;
  double thickness;
  uint8_t pen;  // 0 starts a stroke, 1 continues it
};

enum FormulaNodeType : int32_t {
  FORMULA_ARRAY = 0,
  FORMULA_ARROW = 1,
  FORMULA_FRAC = 2,
  FORMULA_LEFTRIGHT = 3,
  FORMULA_LINEAR = 4,
  FORMULA_OVER = 5,
  FORMULA_SQRT = 6,
  FORMULA_STYLE = 7,
  FORMULA_SUPSUB = 8,
  FORMULA_TEXT = 9,
};

class FormulaNode {
 public:
  explicit FormulaNode(int32_t type) : type_(type) {}
  virtual ~FormulaNode() = default;
  FormulaNode(const FormulaNode&) = delete;
  FormulaNode& operator=(const FormulaNode&) = delete;

  // Reads the node's construct at `pos`; the position after it, or null.
  virtual const wchar_t* Parse(const wchar_t* pos) = 0;
  virtual void Reset();
  virtual void Place(const FormulaContext& context);
  virtual void Measure();
  virtual void ClearLayout();
  // Appends the subtree's items, moved by (dx, dy), in drawing order.
  virtual void AppendItems(std::vector<FormulaDrawItem>* out, double dx, double dy) const;

  int32_t Type() const { return type_; }
  bool IsParsed() const { return parsed_; }
  double Width() const { return width_; }
  double Ascent() const { return ascent_; }
  double Descent() const { return descent_; }
  double Height() const { return ascent_ - descent_; }
  const FormulaContext& Context() const { return context_; }
  // The node's own items (glyphs of a text, strokes of the others).
  const std::vector<FormulaDrawItem>& OwnItems() const { return items_; }
  size_t ChildCount() const { return children_.size(); }
  FormulaNode* Child(size_t i) const { return children_[i].get(); }

 protected:
  struct Placed {
    const FormulaNode* node;
    double x, y;
  };
  // False when the node cannot be measured (no engine, no size).
  bool BeginMeasure();
  void SetEngineSize() const;
  double Axis() const;
  void PlaceChild(const FormulaNode* child, double x, double y) {
    placed_.push_back({child, x, y});
  }
  void AddPoint(int32_t kind, double x, double y, double thickness, uint8_t pen);
  void AddLine(std::initializer_list<std::pair<double, double>> points, double thickness);
  void AddCurve(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                double y3, double thickness);

  int32_t type_;
  bool parsed_ = false;
  FormulaContext context_;
  std::vector<FormulaDrawItem> items_;
  std::vector<Placed> placed_;
  double width_ = 0, ascent_ = 0, descent_ = 0;
  // Owned children; a missing optional child is null.
  std::vector<std::unique_ptr<FormulaNode>> children_;
};

class FormulaText : public FormulaNode {
 public:
  FormulaText();
  const wchar_t* Parse(const wchar_t* pos) override;
  // One token only: an argument or a delimiter.
  const wchar_t* ParseToken(const wchar_t* pos);
  void Reset() override;
  void Place(const FormulaContext& context) override;
  void Measure() override;

  const std::u32string& Text() const { return text_; }
  int32_t OwnStyle() const { return style_; }
  bool IsOperatorName() const { return operatorName_ != 0; }
  bool EndsItalic() const { return !items_.empty() && items_.back().italic != 0; }
  // Operator spacing due before the first and after the last character.
  double LeadingSpace() const;
  double TrailingSpace() const;

 private:
  const wchar_t* Token(const wchar_t* pos);
  bool ChooseFont(uint32_t c);
  // A lone big operator of a display formula: drawn from the math face
  // (or the text's font) as tall as the face's display operators, centred
  // on the axis. False when it is not one.
  bool MeasureDisplayOperator();

  std::u32string text_;
  int32_t style_ = 0;
  uint8_t operatorName_ = 0;
  float operatorSpacing_ = 0.2f;
  uint32_t fontIndex_ = 0;
  const FormulaSymbolTable* symbols_;
};

class FormulaLinear : public FormulaNode {
 public:
  FormulaLinear() : FormulaNode(FORMULA_LINEAR) {}
  const wchar_t* Parse(const wchar_t* pos) override;
  void Reset() override;
  void Measure() override;
  float ColumnSeparation() const { return columnSeparation_; }
  float RowStretch() const { return rowStretch_; }

 private:
  float columnSeparation_ = 0.5f;
  float rowStretch_ = 1.0f;
};

class FormulaSupSub : public FormulaNode {
 public:
  FormulaSupSub();
  const wchar_t* Parse(const wchar_t* pos) override;
  void Place(const FormulaContext& context) override;
  void Measure() override;
  void SetBase(std::unique_ptr<FormulaNode> base) { children_[0] = std::move(base); }
  FormulaNode* Base() const { return children_[0].get(); }
  FormulaNode* Superscript() const { return children_[1].get(); }
  FormulaNode* Subscript() const { return children_[2].get(); }
  bool Limits() const { return limits_ != 0; }
  void Reset() override;

 private:
  uint8_t limits_ = 0;
  float superScale_ = 0.618f, subScale_ = 0.618f;
  double raise_ = 1.0 / 12, drop_ = 1.0 / 12;
};

class FormulaFrac : public FormulaNode {
 public:
  FormulaFrac();
  const wchar_t* Parse(const wchar_t* pos) override;
  void Reset() override;
  void Place(const FormulaContext& context) override;
  void Measure() override;
  void SetChildScale(double scale) { childScale_ = scale; }
  double ChildScale() const { return childScale_; }

 private:
  double childScale_ = 0.809;
};

class FormulaSqrt : public FormulaNode {
 public:
  FormulaSqrt();
  const wchar_t* Parse(const wchar_t* pos) override;
  void Place(const FormulaContext& context) override;
  void Measure() override;
  FormulaNode* Radicand() const { return children_[0].get(); }
  FormulaNode* Index() const { return children_[1].get(); }
  void Reset() override;

 private:
  float indexScale_ = 0.618f;
};

class FormulaLeftRight : public FormulaNode {
 public:
  FormulaLeftRight() : FormulaNode(FORMULA_LEFTRIGHT) {}
  const wchar_t* Parse(const wchar_t* pos) override;
  void Reset() override;
  void Measure() override;
  void AppendItems(std::vector<FormulaDrawItem>* out, double dx, double dy) const override;
  uint32_t LeftDelimiter() const { return left_; }
  uint32_t RightDelimiter() const { return right_; }

 private:
  void Delimiter(uint32_t c, double x0, double x1, double h, double t);
  uint32_t left_ = '.', right_ = '.';
  size_t leftItems_ = 0;  // own items drawn before the body
};

class FormulaStyle : public FormulaNode {
 public:
  FormulaStyle() : FormulaNode(FORMULA_STYLE) {}
  const wchar_t* Parse(const wchar_t* pos) override;
  void Reset() override;
  void Place(const FormulaContext& context) override;
  void Measure() override;
  int32_t Style() const { return style_; }
  bool Bold() const { return bold_ != 0; }
  bool Display() const { return display_ != 0; }

 private:
  int32_t style_ = 0;
  uint8_t bold_ = 0;
  uint8_t display_ = 0;  // \displaystyle: keeps the style and bold flag
};

class FormulaOver : public FormulaNode {
 public:
  FormulaOver() : FormulaNode(FORMULA_OVER) {}
  const wchar_t* Parse(const wchar_t* pos) override;
  void Reset() override;
  void Measure() override;
  int32_t Kind() const { return kind_; }

 private:
  int32_t kind_ = 0;
};

class FormulaArrow : public FormulaNode {
 public:
  FormulaArrow();
  const wchar_t* Parse(const wchar_t* pos) override;
  void Reset() override;
  void Place(const FormulaContext& context) override;
  void Measure() override;
  int32_t Kind() const { return kind_; }
  FormulaNode* Above() const { return children_[0].get(); }
  FormulaNode* Below() const { return children_[1].get(); }

 private:
  int32_t kind_ = 9;
  float childScale_ = 0.618f;
};

class FormulaArray : public FormulaNode {
 public:
  struct Column {
    int32_t align;  // 0 left, 1 centre, 2 right
    double width;
    std::vector<FormulaLinear*> cells;  // top row first; owned by the node
  };
  FormulaArray() : FormulaNode(FORMULA_ARRAY) {}
  const wchar_t* Parse(const wchar_t* pos) override;
  void Reset() override;
  void Measure() override;
  void SetSpacing(float columnSeparation, float rowStretch) {
    columnSeparation_ = columnSeparation;
    rowStretch_ = rowStretch;
  }
  const std::vector<Column>& Columns() const { return columns_; }
  size_t Rows() const { return rows_.size(); }
  float ColumnSeparation() const { return columnSeparation_; }

 private:
  std::vector<Column> columns_;
  std::vector<std::pair<double, double>> rows_;  // ascent, descent
  float columnSeparation_ = 0.5f;
  float rowStretch_ = 1.0f;
};

// The entry point of the paragraph layout: one per paragraph processor,
// serving one formula after the other.
class FormulaProcessor {
 public:
  FormulaProcessor();
  ~FormulaProcessor();
  FormulaProcessor(const FormulaProcessor&) = delete;
  FormulaProcessor& operator=(const FormulaProcessor&) = delete;

  // 1 when the formula was read, else 0 with an empty tree.
  int32_t Parse(const wchar_t* formula);
  void Place(ILigareFontEngine* engine, const LG_FONTLIST* fontSet, double size);
  void Measure();
  void Scale(double factor);
  // Appends one layout cell per item, placed from the formula's top-left
  // corner: the origin in x and y (fixed), the box in objectBox, the pen
  // flag in formulaFlags[0] and the stroke thickness (fixed) in offset.
  // Answers the number appended.
  int32_t GetItems(std::vector<LG_LAYOUTCELL>* out) const;

  const FormulaLinear* Root() const { return root_.get(); }
  double Width() const { return width_; }
  double Ascent() const { return ascent_; }
  double Descent() const { return descent_; }
  // The root's items as Measure and Scale left them.
  const std::vector<FormulaDrawItem>& Items() const { return items_; }

 private:
  std::unique_ptr<FormulaLinear> root_;
  std::vector<FormulaDrawItem> items_;
  double width_ = 0, ascent_ = 0, descent_ = 0;
};

// The paragraph layout's formula pieces go through a FormulaProcessor.
class FormulaParagraphLayout final : public ILgFormulaLayout {
 public:
  bool Parse(const wchar_t* text) override { return processor_.Parse(text) != 0; }
  void Measure(ILigareFontEngine* engine, const LG_FONTLIST& fonts, double size) override {
    processor_.Place(engine, &fonts, size);
    processor_.Measure();
  }
  void Scale(double factor) override { processor_.Scale(factor); }
  double GetWidth() const override { return processor_.Width(); }
  double GetAscent() const override { return processor_.Ascent(); }
  double GetDescent() const override { return processor_.Descent(); }
  int32_t AppendCells(std::vector<LG_LAYOUTCELL>* cells) override {
    return processor_.GetItems(cells);
  }
  const FormulaProcessor& Processor() const { return processor_; }

 private:
  FormulaProcessor processor_;
};

// Makes every paragraph processor created afterwards lay formulas out
// through the formula engine.
void LG_InstallFormulaLayout();
