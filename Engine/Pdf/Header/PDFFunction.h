// PDF functions: m inputs to n outputs (tint transforms, shading colours,
// soft-mask transfers). Built once by PDFFunction::Parse, immutable after.
#pragma once

#include <cstdint>

class OLObject;
class OLDict;
class OLStream;

// Inputs and outputs of a function (and colour components) are at most this.
inline constexpr int32_t kMaxFunctionValues = 8;
// Colour spaces and functions nest (alternates, bases, sub-functions); a
// parse this many levels below the outermost object gives null.
inline constexpr int32_t kMaxColorDepth = 8;
// Sample values (and calculator code items) one parse may hold, summed
// over every function of the tree (a stitching function may name one big
// table many times), and the sample and program bytes it may read.
inline constexpr int64_t kMaxFunctionSamples = int64_t{1} << 22;
inline constexpr int64_t kMaxFunctionDataBytes = int64_t{1} << 24;
// Functions one parse may build (stitching fans out at every level).
inline constexpr int32_t kMaxFunctionNodes = 4096;
// Longest calculator program read, and deepest block nesting compiled.
inline constexpr int32_t kMaxCalculatorBytes = 1 << 20;
inline constexpr int32_t kMaxCalculatorNesting = 100;

// What one parse of nested colour spaces and functions has used so far.
struct PDFParseBudget {
  int32_t depth = 0;
  int32_t functions = 0;
  int64_t samples = 0;
  int64_t bytes = 0;
};

class PDFFunction {
 public:
  PDFFunction() = default;
  PDFFunction(const PDFFunction&) = default;
  PDFFunction& operator=(const PDFFunction&) = delete;
  virtual ~PDFFunction() = default;
  virtual PDFFunction* Clone() const = 0;
  // in holds at least m values, out has room for n (eight always do).
  virtual void Transform(const double* in, double* out) const = 0;
  virtual bool IsOK() const = 0;

  // A new function owned by the caller, or null. Accepts the name
  // "Identity", a dictionary (types 2 and 3) or a stream (all types).
  static PDFFunction* Parse(OLObject* object);
  // The same inside a larger parse, sharing its depth and budget.
  static PDFFunction* Parse(OLObject* object, PDFParseBudget* budget);

  int32_t GetInputCount() const { return m_; }
  int32_t GetOutputCount() const { return n_; }
  bool HasRange() const { return hasRange_; }
  const double* GetDomain(int32_t i) const { return domain_[i]; }
  const double* GetRange(int32_t i) const { return range_[i]; }

 protected:
  // /Domain (required) and /Range (optional); false on a malformed one.
  bool ReadDomainRange(OLDict* dict);
  // v clipped to output j's range (NaN gives the lower bound).
  double ClipToRange(int32_t j, double v) const;

  int32_t m_ = 0;
  int32_t n_ = 0;
  double domain_[kMaxFunctionValues][2] = {};
  double range_[kMaxFunctionValues][2] = {};
  bool hasRange_ = false;
};

class PDFIdentityFunction : public PDFFunction {
 public:
  PDFIdentityFunction();
  PDFFunction* Clone() const override { return new PDFIdentityFunction; }
  void Transform(const double* in, double* out) const override;
  bool IsOK() const override { return true; }
};

// Type 0.
class PDFSampledFunction : public PDFFunction {
 public:
  PDFSampledFunction(OLObject* object, PDFParseBudget* budget);
  PDFSampledFunction(const PDFSampledFunction& other);
  ~PDFSampledFunction() override;
  PDFFunction* Clone() const override;
  void Transform(const double* in, double* out) const override;
  bool IsOK() const override { return ok_; }

 private:
  bool Build(OLObject* object, PDFParseBudget* budget);
  bool ReadSamples(OLStream* stream, int32_t bits, int64_t count);

  int32_t size_[kMaxFunctionValues] = {};
  double encode_[kMaxFunctionValues][2] = {};
  double decode_[kMaxFunctionValues][2] = {};
  // (encode1 - encode0) / (domain1 - domain0), 0 for an empty domain.
  double scale_[kMaxFunctionValues] = {};
  double* samples_ = nullptr;
  int64_t sampleCount_ = 0;
  bool ok_ = false;
};

// Type 2.
class PDFExponentialFunction : public PDFFunction {
 public:
  explicit PDFExponentialFunction(OLObject* object);
  PDFFunction* Clone() const override { return new PDFExponentialFunction(*this); }
  void Transform(const double* in, double* out) const override;
  bool IsOK() const override { return ok_; }

 private:
  bool Build(OLObject* object);

  double c0_[kMaxFunctionValues] = {};
  double c1_[kMaxFunctionValues] = {1, 1, 1, 1, 1, 1, 1, 1};
  double exponent_ = 1;
  bool ok_ = false;
};

// Type 3.
class PDFStitchingFunction : public PDFFunction {
 public:
  PDFStitchingFunction(OLObject* object, PDFParseBudget* budget);
  PDFStitchingFunction(const PDFStitchingFunction& other);
  ~PDFStitchingFunction() override;
  PDFFunction* Clone() const override;
  void Transform(const double* in, double* out) const override;
  bool IsOK() const override { return ok_; }
  int32_t GetCount() const { return k_; }

 private:
  bool Build(OLObject* object, PDFParseBudget* budget);
  void Free();

  int32_t k_ = 0;
  // One block: k sub-functions, then k + 1 bounds and 2k encode values.
  void* block_ = nullptr;
  PDFFunction** functions_ = nullptr;
  double* bounds_ = nullptr;
  double* encode_ = nullptr;
  bool ok_ = false;
};

// Calculator values and code items.
enum PSObjectType : int32_t {
  PS_BOOL = 0,
  PS_INT = 1,
  PS_REAL = 2,
  PS_OPERATOR = 3,
  PS_JUMP = 4,
};

// Operator codes: the 40 names in byte order, then three internal codes.
enum PSOperator : int32_t {
  PS_OP_ABS,
  PS_OP_ADD,
  PS_OP_AND,
  PS_OP_ATAN,
  PS_OP_BITSHIFT,
  PS_OP_CEILING,
  PS_OP_COPY,
  PS_OP_COS,
  PS_OP_CVI,
  PS_OP_CVR,
  PS_OP_DIV,
  PS_OP_DUP,
  PS_OP_EQ,
  PS_OP_EXCH,
  PS_OP_EXP,
  PS_OP_FALSE,
  PS_OP_FLOOR,
  PS_OP_GE,
  PS_OP_GT,
  PS_OP_IDIV,
  PS_OP_INDEX,
  PS_OP_LE,
  PS_OP_LN,
  PS_OP_LOG,
  PS_OP_LT,
  PS_OP_MOD,
  PS_OP_MUL,
  PS_OP_NE,
  PS_OP_NEG,
  PS_OP_NOT,
  PS_OP_OR,
  PS_OP_POP,
  PS_OP_ROLL,
  PS_OP_ROUND,
  PS_OP_SIN,
  PS_OP_SQRT,
  PS_OP_SUB,
  PS_OP_TRUE,
  PS_OP_TRUNCATE,
  PS_OP_XOR,
  PS_OP_IF,
  PS_OP_IFELSE,
  PS_OP_RETURN,
};
inline constexpr int32_t kPSOperatorNameCount = 40;
// The names by code (for the sorted-table test).
extern const char* const kPSOperatorNames[kPSOperatorNameCount];

struct PSObject {
  int32_t type;
  union {
    bool boolean;
    int32_t integer;
    double real;
    int32_t op;
    int32_t jump;
  };
};

// The operand stack: the index counts down, 100 empty, 0 full.
struct PSStack {
  static constexpr int32_t kSize = 100;
  PSObject entries[kSize];
  int32_t index = kSize;
};

// Type 4.
class PDFPostScriptFunction : public PDFFunction {
 public:
  PDFPostScriptFunction(OLObject* object, PDFParseBudget* budget);
  PDFPostScriptFunction(const PDFPostScriptFunction& other);
  ~PDFPostScriptFunction() override;
  PDFFunction* Clone() const override { return new PDFPostScriptFunction(*this); }
  void Transform(const double* in, double* out) const override;
  bool IsOK() const override { return ok_; }
  int32_t GetCodeSize() const { return size_; }

 private:
  bool Build(OLObject* object, PDFParseBudget* budget);
  // The next token of the program from *at (start and length, pointing into
  // data); false at the end of the data.
  static bool ReadToken(const char* data, int32_t size, int32_t* at, const char** token,
                        int32_t* length);
  bool ParseCode(const char* data, int32_t size, int32_t* at, int32_t nesting);
  bool Append(const PSObject& item);
  void Exec(PSStack* stack, int32_t start) const;

  PSObject* code_ = nullptr;
  int32_t size_ = 0;
  int32_t capacity_ = 0;
  bool ok_ = false;
};
