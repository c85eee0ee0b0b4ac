// Type 4 functions: a calculator program compiled once into a flat code
// array whose if/ifelse items carry their jumps, run on a 100-entry stack.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFFunction.h"

const char* const kPSOperatorNames[kPSOperatorNameCount] = {
    "abs",   "add", "and",  "atan",  "bitshift", "ceiling", "copy",  "cos",  "cvi",      "cvr",
    "div",   "dup", "eq",   "exch",  "exp",      "false",   "floor", "ge",   "gt",       "idiv",
    "index", "le",  "ln",   "log",   "lt",       "mod",     "mul",   "ne",   "neg",      "not",
    "or",    "pop", "roll", "round", "sin",      "sqrt",    "sub",   "true", "truncate", "xor"};

namespace {

constexpr double kPi = 3.14159265358979323846;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNumberChar(char c) { return IsDigit(c) || c == '-' || c == '.'; }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool Is(const char* token, int32_t length, const char* text) {
  return static_cast<size_t>(length) == std::strlen(text) && std::memcmp(token, text, length) == 0;
}

// The operator code of a name, or -1.
int32_t FindOperator(const char* token, int32_t length) {
  int32_t lo = 0, hi = kPSOperatorNameCount - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const char* name = kPSOperatorNames[mid];
    const size_t nameLength = std::strlen(name);
    int c = std::memcmp(token, name, std::min<size_t>(length, nameLength));
    if (c == 0)
      c = length < static_cast<int32_t>(nameLength)
              ? -1
              : (length > static_cast<int32_t>(nameLength) ? 1 : 0);
    if (c == 0) return mid;
    if (c < 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return -1;
}

PSObject Number(const char* token, int32_t length) {
  PSObject o;
  const char* end = token + length;
  if (std::memchr(token, '.', length) == nullptr) {
    int32_t v = 0;
    auto [ptr, ec] = std::from_chars(token, end, v);
    if (ec != std::errc::result_out_of_range) {
      o.type = PS_INT;
      o.integer = ec == std::errc() ? v : 0;  // "-" alone is 0
      return o;
    }
  }
  double d = 0;
  auto [ptr, ec] = std::from_chars(token, end, d);
  if (ec != std::errc() && ec != std::errc::result_out_of_range) d = 0;
  o.type = PS_REAL;
  o.real = d;
  return o;
}

// Stack access as the operators need it: missing or mistyped operands give
// defined values and leave the stack as it was. The index is held here,
// in a local, while a run works on it.
struct Stack {
  PSObject* e;
  int32_t index;
  int32_t Count() const { return PSStack::kSize - index; }
  PSObject& Top(int32_t below = 0) { return e[index + below]; }
  bool TopIs(int32_t type) const { return index < PSStack::kSize && e[index].type == type; }
  bool TwoInts() const {
    return index <= PSStack::kSize - 2 && e[index].type == PS_INT && e[index + 1].type == PS_INT;
  }
  bool TwoReals() const {
    return index <= PSStack::kSize - 2 && e[index].type == PS_REAL && e[index + 1].type == PS_REAL;
  }
  static bool IsNum(const PSObject& o) { return o.type == PS_INT || o.type == PS_REAL; }
  bool TwoNums() const {
    return index <= PSStack::kSize - 2 && IsNum(e[index]) && IsNum(e[index + 1]);
  }
  double PopNumber() {
    if (index >= PSStack::kSize) return 0;
    const PSObject& o = e[index];
    if (o.type == PS_REAL) {
      ++index;
      return o.real;
    }
    if (o.type == PS_INT) {
      ++index;
      return o.integer;
    }
    return 0;
  }
  int32_t PopInt() {
    if (index >= PSStack::kSize || e[index].type != PS_INT) return 0;
    return e[index++].integer;
  }
  bool PopBool() {
    if (index >= PSStack::kSize || e[index].type != PS_BOOL) return false;
    return e[index++].boolean;
  }
  void Push(const PSObject& o) {
    if (index > 0) e[--index] = o;
  }
  void PushReal(double v) {
    if (index <= 0) return;
    PSObject& o = e[--index];
    o.type = PS_REAL;
    o.real = v;
  }
  void PushInt(int32_t v) {
    if (index <= 0) return;
    PSObject& o = e[--index];
    o.type = PS_INT;
    o.integer = v;
  }
  void PushBool(bool v) {
    if (index <= 0) return;
    PSObject& o = e[--index];
    o.type = PS_BOOL;
    o.boolean = v;
  }
};

int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

// Truncation toward zero into int32, clamped; NaN gives 0.
int32_t ToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

double Round(double x) { return x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5); }
double Truncate(double x) { return x >= 0 ? std::floor(x) : std::ceil(x); }

}  // namespace

PDFPostScriptFunction::PDFPostScriptFunction(OLObject* object, PDFParseBudget* budget) {
  ok_ = budget != nullptr && Build(object, budget);
}

PDFPostScriptFunction::PDFPostScriptFunction(const PDFPostScriptFunction& other)
    : PDFFunction(other), ok_(other.ok_) {
  if (other.size_ == 0) return;
  code_ = static_cast<PSObject*>(std::malloc(sizeof(PSObject) * other.size_));
  if (code_ == nullptr) {
    ok_ = false;
    return;
  }
  std::memcpy(code_, other.code_, sizeof(PSObject) * other.size_);
  size_ = capacity_ = other.size_;
}

PDFPostScriptFunction::~PDFPostScriptFunction() { std::free(code_); }

bool PDFPostScriptFunction::Build(OLObject* object, PDFParseBudget* budget) {
  if (object == nullptr || object->GetType() != OL_STREAM) return false;
  auto* stream = static_cast<OLStream*>(object);
  if (!ReadDomainRange(stream->GetDict()) || !hasRange_) return false;
  ICommonStream* data = stream->GetDecodedStream(1.0);
  if (data == nullptr) return false;
  data->Rewind();
  // One byte past the cap tells a program that is too long.
  std::vector<char> text;
  int64_t have = 0;
  while (have <= kMaxCalculatorBytes) {
    const int64_t room =
        std::min<int64_t>(have < 4096 ? 4096 : have, kMaxCalculatorBytes + 1 - have);
    text.resize(static_cast<size_t>(have + room));
    int64_t got = 0;
    if (!data->Read(text.data() + have, room, &got) || got <= 0) break;
    have += got;
  }
  if (have > kMaxCalculatorBytes || budget->bytes + have > kMaxFunctionDataBytes) return false;
  budget->bytes += have;
  const auto size = static_cast<int32_t>(have);
  int32_t at = 0;
  const char* token = nullptr;
  int32_t length = 0;
  if (!ReadToken(text.data(), size, &at, &token, &length) || !Is(token, length, "{")) return false;
  if (!ParseCode(text.data(), size, &at, 1)) return false;
  if (budget->samples + size_ > kMaxFunctionSamples) return false;
  budget->samples += size_;
  return true;
}

bool PDFPostScriptFunction::ReadToken(const char* data, int32_t size, int32_t* at,
                                      const char** token, int32_t* length) {
  int32_t i = *at;
  while (i < size && IsSpace(data[i])) ++i;
  if (i >= size) {
    *at = i;
    return false;
  }
  const int32_t start = i;
  const char c = data[i++];
  if (c != '{' && c != '}') {
    if (IsNumberChar(c)) {
      while (i < size && IsNumberChar(data[i])) ++i;
    } else {
      while (i < size && IsAlnum(data[i])) ++i;
    }
  }
  *token = data + start;
  *length = i - start;
  *at = i;
  return true;
}

bool PDFPostScriptFunction::Append(const PSObject& item) {
  if (size_ == capacity_) {
    const int32_t grown = capacity_ < 64 ? 64 : capacity_ * 2;
    void* bigger = std::realloc(code_, sizeof(PSObject) * static_cast<size_t>(grown));
    if (bigger == nullptr) return false;
    code_ = static_cast<PSObject*>(bigger);
    capacity_ = grown;
  }
  code_[size_++] = item;
  return true;
}

bool PDFPostScriptFunction::ParseCode(const char* data, int32_t size, int32_t* at,
                                      int32_t nesting) {
  if (nesting > kMaxCalculatorNesting) return false;
  const char* token = nullptr;
  int32_t length = 0;
  PSObject item{};
  for (;;) {
    if (!ReadToken(data, size, at, &token, &length)) return false;
    if (IsNumberChar(token[0])) {
      if (!Append(Number(token, length))) return false;
      continue;
    }
    if (token[0] == '}') {
      item.type = PS_OPERATOR;
      item.op = PS_OP_RETURN;
      return Append(item);
    }
    if (token[0] == '{') {
      const int32_t p = size_;
      item.type = PS_JUMP;
      item.jump = 0;
      for (int32_t i = 0; i < 3; ++i)
        if (!Append(item)) return false;
      if (!ParseCode(data, size, at, nesting + 1)) return false;
      int32_t blocks = 1, second = 0;
      if (!ReadToken(data, size, at, &token, &length)) return false;
      if (Is(token, length, "{")) {
        second = size_;
        if (!ParseCode(data, size, at, nesting + 1)) return false;
        blocks = 2;
        if (!ReadToken(data, size, at, &token, &length)) return false;
      }
      if (blocks == 1 && Is(token, length, "if")) {
        code_[p].type = PS_OPERATOR;
        code_[p].op = PS_OP_IF;
      } else if (blocks == 2 && Is(token, length, "ifelse")) {
        code_[p].type = PS_OPERATOR;
        code_[p].op = PS_OP_IFELSE;
        code_[p + 1].jump = second;
      } else {
        return false;
      }
      code_[p + 2].jump = size_;
      continue;
    }
    const int32_t op = FindOperator(token, length);
    if (op < 0) return false;
    item.type = PS_OPERATOR;
    item.op = op;
    if (!Append(item)) return false;
  }
}

void PDFPostScriptFunction::Transform(const double* in, double* out) const {
  PSStack stack;
  Stack s{stack.entries, stack.index};
  for (int32_t i = 0; i < m_; ++i) s.PushReal(in[i]);
  stack.index = s.index;
  if (size_ > 0) Exec(&stack, 0);
  s.index = stack.index;
  for (int32_t j = n_ - 1; j >= 0; --j) out[j] = ClipToRange(j, s.PopNumber());
}

void PDFPostScriptFunction::Exec(PSStack* stack, int32_t start) const {
  Stack s{stack->entries, stack->index};
  const PSObject* code = code_;
  const int32_t size = size_;
  for (int32_t i = start; i < size;) {
    const PSObject& item = code[i];
    if (item.type != PS_OPERATOR) {
      // Numbers; jump slots are stepped over by their if or ifelse.
      if (item.type != PS_JUMP && s.index > 0) s.e[--s.index] = item;
      ++i;
      continue;
    }
    switch (item.op) {
      case PS_OP_IF:
      case PS_OP_IFELSE: {
        const bool condition = s.PopBool();
        const int32_t block = condition ? i + 3 : (item.op == PS_OP_IFELSE ? code[i + 1].jump : -1);
        if (block >= 0) {
          stack->index = s.index;
          Exec(stack, block);
          s.index = stack->index;
        }
        i = code[i + 2].jump;
        continue;
      }
      case PS_OP_RETURN:
        stack->index = s.index;
        return;
      case PS_OP_ABS:
      case PS_OP_NEG:
        if (s.TopIs(PS_REAL)) {
          double& v = s.Top().real;
          v = item.op == PS_OP_ABS ? std::fabs(v) : -v;
        } else if (s.TopIs(PS_INT)) {
          int32_t& v = s.Top().integer;
          if (item.op == PS_OP_NEG || v < 0) v = Wrap(0u - U(v));
        } else {
          const double v = s.PopNumber();
          s.PushReal(item.op == PS_OP_ABS ? std::fabs(v) : -v);
        }
        break;
      case PS_OP_ADD:
      case PS_OP_SUB:
      case PS_OP_MUL:
        if (s.TwoReals()) {
          // Both reals, the common case: the result takes the lower's place.
          const double b = s.e[s.index].real;
          double& a = s.e[s.index + 1].real;
          a = item.op == PS_OP_ADD ? a + b : item.op == PS_OP_SUB ? a - b : a * b;
          ++s.index;
        } else if (s.TwoInts()) {
          const int32_t b = s.PopInt(), a = s.PopInt();
          const uint32_t r = item.op == PS_OP_ADD   ? U(a) + U(b)
                             : item.op == PS_OP_SUB ? U(a) - U(b)
                                                    : U(a) * U(b);
          s.PushInt(Wrap(r));
        } else {
          const double b = s.PopNumber(), a = s.PopNumber();
          s.PushReal(item.op == PS_OP_ADD ? a + b : item.op == PS_OP_SUB ? a - b : a * b);
        }
        break;
      case PS_OP_DIV: {
        const double b = s.PopNumber(), a = s.PopNumber();
        s.PushReal(a / b);
        break;
      }
      // Whole reals (floor's results) divide as the integers they hold.
      case PS_OP_IDIV: {
        const int32_t b = ToInt(s.PopNumber()), a = ToInt(s.PopNumber());
        s.PushInt(b == 0 ? 0 : (b == -1 ? Wrap(0u - U(a)) : a / b));
        break;
      }
      case PS_OP_MOD: {
        const int32_t b = ToInt(s.PopNumber()), a = ToInt(s.PopNumber());
        s.PushInt(b == 0 ? a : (b == -1 ? 0 : a % b));
        break;
      }
      case PS_OP_EXP: {
        const double b = s.PopNumber(), a = s.PopNumber();
        s.PushReal(std::pow(a, b));
        break;
      }
      case PS_OP_SQRT:
        if (s.TopIs(PS_REAL)) {
          s.Top().real = std::sqrt(s.Top().real);
        } else {
          s.PushReal(std::sqrt(s.PopNumber()));
        }
        break;
      case PS_OP_LN:
        s.PushReal(std::log(s.PopNumber()));
        break;
      case PS_OP_LOG:
        s.PushReal(std::log10(s.PopNumber()));
        break;
      case PS_OP_SIN:
        s.PushReal(std::sin(s.PopNumber() * kPi / 180));
        break;
      case PS_OP_COS:
        s.PushReal(std::cos(s.PopNumber() * kPi / 180));
        break;
      case PS_OP_ATAN: {
        const double den = s.PopNumber(), num = s.PopNumber();
        double angle = std::atan2(num, den) * 180 / kPi;
        if (angle < 0) angle += 360;
        if (angle >= 360) angle = 0;
        s.PushReal(angle);
        break;
      }
      case PS_OP_CEILING:
      case PS_OP_FLOOR:
      case PS_OP_ROUND:
      case PS_OP_TRUNCATE:
        if (!s.TopIs(PS_INT)) {
          const double x = s.PopNumber();
          s.PushReal(item.op == PS_OP_CEILING ? std::ceil(x)
                     : item.op == PS_OP_FLOOR ? std::floor(x)
                     : item.op == PS_OP_ROUND ? Round(x)
                                              : Truncate(x));
        }
        break;
      case PS_OP_CVI:
        if (!s.TopIs(PS_INT)) s.PushInt(ToInt(s.PopNumber()));
        break;
      case PS_OP_CVR:
        if (!s.TopIs(PS_REAL)) s.PushReal(s.PopNumber());
        break;
      case PS_OP_EQ:
      case PS_OP_NE: {
        bool equal;
        if (s.TwoInts()) {
          const int32_t b = s.PopInt(), a = s.PopInt();
          equal = a == b;
        } else if (s.TwoNums()) {
          const double b = s.PopNumber(), a = s.PopNumber();
          equal = a == b;
        } else {
          const bool b = s.PopBool(), a = s.PopBool();
          equal = a == b;
        }
        s.PushBool(item.op == PS_OP_EQ ? equal : !equal);
        break;
      }
      case PS_OP_GE:
      case PS_OP_GT:
      case PS_OP_LE:
      case PS_OP_LT: {
        int c;
        if (s.TwoReals()) {
          const double b = s.e[s.index].real, a = s.e[s.index + 1].real;
          s.index += 2;
          c = a < b ? -1 : (a > b ? 1 : (a == b ? 0 : 2));
        } else if (s.TwoInts()) {
          const int32_t b = s.PopInt(), a = s.PopInt();
          c = a < b ? -1 : (a > b ? 1 : 0);
        } else {
          const double b = s.PopNumber(), a = s.PopNumber();
          // NaN compares false every way.
          c = a < b ? -1 : (a > b ? 1 : (a == b ? 0 : 2));
        }
        bool r = false;
        if (c != 2) {
          r = item.op == PS_OP_GE   ? c >= 0
              : item.op == PS_OP_GT ? c > 0
              : item.op == PS_OP_LE ? c <= 0
                                    : c < 0;
        }
        s.PushBool(r);
        break;
      }
      case PS_OP_AND:
      case PS_OP_OR:
      case PS_OP_XOR:
        if (s.TwoInts()) {
          const int32_t b = s.PopInt(), a = s.PopInt();
          s.PushInt(item.op == PS_OP_AND ? (a & b) : item.op == PS_OP_OR ? (a | b) : (a ^ b));
        } else {
          const bool b = s.PopBool(), a = s.PopBool();
          s.PushBool(item.op == PS_OP_AND ? (a && b) : item.op == PS_OP_OR ? (a || b) : (a != b));
        }
        break;
      case PS_OP_NOT:
        if (s.TopIs(PS_INT)) {
          s.Top().integer = ~s.Top().integer;
        } else {
          s.PushBool(!s.PopBool());
        }
        break;
      case PS_OP_BITSHIFT: {
        const int64_t shift = s.PopInt();
        const uint32_t a = U(s.PopInt());
        uint32_t r = a;
        if (shift >= 32 || shift <= -32) {
          r = 0;
        } else if (shift > 0) {
          r = a << shift;
        } else if (shift < 0) {
          r = a >> -shift;
        }
        s.PushInt(Wrap(r));
        break;
      }
      case PS_OP_TRUE:
      case PS_OP_FALSE:
        s.PushBool(item.op == PS_OP_TRUE);
        break;
      case PS_OP_POP:
        if (s.Count() > 0) ++s.index;
        break;
      case PS_OP_DUP:
        if (s.Count() > 0 && s.index > 0) {
          const PSObject top = s.Top();
          s.Push(top);
        }
        break;
      case PS_OP_EXCH:
        if (s.Count() >= 2) std::swap(s.Top(0), s.Top(1));
        break;
      case PS_OP_COPY: {
        const int32_t n = s.PopInt();
        if (n > 0 && n <= s.Count() && n <= s.index) {
          PSObject* from = &s.e[s.index];
          for (int32_t k = 0; k < n; ++k) from[k - n] = from[k];
          s.index -= n;
        }
        break;
      }
      case PS_OP_INDEX: {
        const int32_t n = s.PopInt();
        if (n >= 0 && n < s.Count()) {
          const PSObject copy = s.Top(n);
          s.Push(copy);
        }
        break;
      }
      case PS_OP_ROLL: {
        const int32_t j = s.PopInt();
        const int32_t n = s.PopInt();
        if (n > 0 && n <= s.Count()) {
          int32_t shift = j % n;
          if (shift < 0) shift += n;
          // Top first in memory: moving the top entry down j places is a
          // left turn of the n entries by j.
          if (shift != 0) {
            PSObject* first = &s.e[s.index];
            PSObject moved[PSStack::kSize];
            for (int32_t k = 0; k < shift; ++k) moved[k] = first[k];
            for (int32_t k = shift; k < n; ++k) first[k - shift] = first[k];
            for (int32_t k = 0; k < shift; ++k) first[n - shift + k] = moved[k];
          }
        }
        break;
      }
      default:
        break;
    }
    ++i;
  }
  stack->index = s.index;
}
