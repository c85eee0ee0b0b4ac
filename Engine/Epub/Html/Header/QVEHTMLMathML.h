#pragma once
// MathML as the chapter parser meets it: the elements of one <math> are
// collected into a small tree, then written as the formula engine's TeX
// (fractions, roots, scripts, under and over scripts, fences, tables), or,
// for what it cannot say, read as text with a space between its tokens.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class QVEHTMLMathML {
 public:
  // Formulas larger or deeper than these are read as text.
  static constexpr size_t kMaxNodes = 4096;
  static constexpr size_t kMaxDepth = 64;
  static constexpr size_t kMaxTextBytes = 64u << 10;

  QVEHTMLMathML();
  ~QVEHTMLMathML();
  QVEHTMLMathML(const QVEHTMLMathML&) = delete;
  QVEHTMLMathML& operator=(const QVEHTMLMathML&) = delete;

  // Elements inside the math element (its own start is not fed); names may
  // carry a prefix. attributes: name, value pairs, null-terminated.
  void Start(const char* name, const char* const* attributes);
  // False when this end closes the math element itself.
  bool End();
  void Characters(const char* bytes, size_t length);

  // A formula shown as a block of its own: its big operators take their
  // display size.
  void SetDisplayBlock(bool block) { displayBlock_ = block; }

  // The formula as TeX (UTF-8); empty when it holds something the formula
  // engine cannot draw or the caps were passed.
  std::string ToTex() const;
  // The tokens' text in reading order, one space between tokens, without
  // the annotations.
  std::string ToText() const;

  struct Node;

 private:
  std::unique_ptr<Node> root_;
  Node* open_ = nullptr;
  size_t nodes_ = 0;
  size_t depth_ = 0;
  size_t skipped_ = 0;  // levels past the depth cap, not kept
  size_t textBytes_ = 0;
  bool overflow_ = false;
  bool displayBlock_ = false;
};
