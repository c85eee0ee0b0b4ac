// The parser's command words and character helpers, shared with the layout.
#pragma once

#include <cstdint>
#include <memory>

class FormulaNode;

namespace formula {

enum WordKind : int32_t {
  WORD_NONE,
  WORD_BEGIN,
  WORD_END,
  WORD_ARRAY,
  WORD_FRAC,
  WORD_DFRAC,
  WORD_SQRT,
  WORD_LIMITS,
  WORD_FUNCTION,
  WORD_LEFT,
  WORD_RIGHT,
  WORD_SETLENGTH,
  WORD_ARRAYCOLSEP,
  WORD_RENEWCOMMAND,
  WORD_ARRAYSTRETCH,
  WORD_STYLE,
  WORD_ARROW,
  WORD_ACCENT,
  WORD_BIGOP,
};

struct Word {
  WordKind kind;
  int32_t index;       // style, arrow or accent number
  const wchar_t* end;  // after the word
};

bool IsWhite(wchar_t c);
const wchar_t* SkipWhite(const wchar_t* p);
// The command at `p` (a backslash), matched by its whole run of letters.
Word Classify(const wchar_t* p);
const wchar_t* MatchCommand(const wchar_t* p, WordKind kind);
bool IsStructural(WordKind kind);
const wchar_t* ReadNumber(const wchar_t* p, float* value);
const wchar_t* ReadArgument(const wchar_t* p, std::unique_ptr<FormulaNode>* out);

}  // namespace formula
