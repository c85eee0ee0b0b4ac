// CCITT Group 3 (ITU-T T.4, 1-D and 2-D) and Group 4 (ITU-T T.6) fax decoder
// for the PDF CCITTFaxDecode filter (PDF 32000-1 7.4.6).
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "Engine/Codecs/Filters/FilterLimits.h"

namespace filters {
namespace {

constexpr uint32_t kReadSize = 8192;
constexpr uint32_t kCarry = 2;  // unread bytes kept in front of a refill

// Run code lookups. A value >= 0 is a run length, kInvalid no code, kEol the
// end-of-line code.
constexpr int16_t kInvalid = -1;
constexpr int16_t kEol = -2;

struct CodeEntry {
  int16_t value;
  uint8_t length;
};

struct CodeWord {
  const char* bits;
  int16_t value;
};

// T.4 tables 2 and 3: terminating and make-up codes.
constexpr CodeWord kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},
    {"1011", 4},         {"1100", 5},         {"1110", 6},         {"1111", 7},
    {"10011", 8},        {"10100", 9},        {"00111", 10},       {"01000", 11},
    {"001000", 12},      {"000011", 13},      {"110100", 14},      {"110101", 15},
    {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},
    {"0101000", 24},     {"0101011", 25},     {"0010011", 26},     {"0100100", 27},
    {"0011000", 28},     {"00000010", 29},    {"00000011", 30},    {"00011010", 31},
    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},    {"00010100", 35},
    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},
    {"00101101", 44},    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},
    {"00001011", 48},    {"01010010", 49},    {"01010011", 50},    {"01010100", 51},
    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},    {"01011000", 55},
    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},
    {"00110110", 320},   {"00110111", 384},   {"01100100", 448},   {"01100101", 512},
    {"01101000", 576},   {"01100111", 640},   {"011001100", 704},  {"011001101", 768},
    {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728},
};

constexpr CodeWord kBlackCodes[] = {
    {"0000110111", 0},
    {"010", 1},
    {"11", 2},
    {"10", 3},
    {"011", 4},
    {"0011", 5},
    {"0010", 6},
    {"00011", 7},
    {"000101", 8},
    {"000100", 9},
    {"0000100", 10},
    {"0000101", 11},
    {"0000111", 12},
    {"00000100", 13},
    {"00000111", 14},
    {"000011000", 15},
    {"0000010111", 16},
    {"0000011000", 17},
    {"0000001000", 18},
    {"00001100111", 19},
    {"00001101000", 20},
    {"00001101100", 21},
    {"00000110111", 22},
    {"00000101000", 23},
    {"00000010111", 24},
    {"00000011000", 25},
    {"000011001010", 26},
    {"000011001011", 27},
    {"000011001100", 28},
    {"000011001101", 29},
    {"000001101000", 30},
    {"000001101001", 31},
    {"000001101010", 32},
    {"000001101011", 33},
    {"000011010010", 34},
    {"000011010011", 35},
    {"000011010100", 36},
    {"000011010101", 37},
    {"000011010110", 38},
    {"000011010111", 39},
    {"000001101100", 40},
    {"000001101101", 41},
    {"000011011010", 42},
    {"000011011011", 43},
    {"000001010100", 44},
    {"000001010101", 45},
    {"000001010110", 46},
    {"000001010111", 47},
    {"000001100100", 48},
    {"000001100101", 49},
    {"000001010010", 50},
    {"000001010011", 51},
    {"000000100100", 52},
    {"000000110111", 53},
    {"000000111000", 54},
    {"000000100111", 55},
    {"000000101000", 56},
    {"000001011000", 57},
    {"000001011001", 58},
    {"000000101011", 59},
    {"000000101100", 60},
    {"000001011010", 61},
    {"000001100110", 62},
    {"000001100111", 63},
    {"0000001111", 64},
    {"000011001000", 128},
    {"000011001001", 192},
    {"000001011011", 256},
    {"000000110011", 320},
    {"000000110100", 384},
    {"000000110101", 448},
    {"0000001101100", 512},
    {"0000001101101", 576},
    {"0000001001010", 640},
    {"0000001001011", 704},
    {"0000001001100", 768},
    {"0000001001101", 832},
    {"0000001110010", 896},
    {"0000001110011", 960},
    {"0000001110100", 1024},
    {"0000001110101", 1088},
    {"0000001110110", 1152},
    {"0000001110111", 1216},
    {"0000001010010", 1280},
    {"0000001010011", 1344},
    {"0000001010100", 1408},
    {"0000001010101", 1472},
    {"0000001011010", 1536},
    {"0000001011011", 1600},
    {"0000001100100", 1664},
    {"0000001100101", 1728},
};

// T.4 table 3b: extended make-up codes shared by both colours, and EOL.
constexpr CodeWord kSharedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560}, {"000000000001", kEol},
};

enum Mode : int16_t {
  kPass,
  kHorizontal,
  kV0,
  kVR1,
  kVR2,
  kVR3,
  kVL1,
  kVL2,
  kVL3,
};

// T.4 table 4: two-dimensional mode codes.
constexpr CodeWord kModeCodes[] = {
    {"0001", kPass},   {"001", kHorizontal}, {"1", kV0},       {"011", kVR1},     {"000011", kVR2},
    {"0000011", kVR3}, {"010", kVL1},        {"000010", kVL2}, {"0000010", kVL3},
};

constexpr int kWhiteBits = 12;
constexpr int kBlackBits = 13;
constexpr int kModeBits = 7;

template <size_t N>
void AddCodes(CodeEntry* table, int bits, const CodeWord (&codes)[N]) {
  for (const CodeWord& c : codes) {
    int len = static_cast<int>(std::strlen(c.bits));
    uint32_t prefix = 0;
    for (int i = 0; i < len; ++i) prefix = prefix << 1 | (c.bits[i] == '1' ? 1u : 0u);
    uint32_t first = prefix << (bits - len);
    for (uint32_t i = 0; i < (1u << (bits - len)); ++i) {
      table[first + i].value = c.value;
      table[first + i].length = static_cast<uint8_t>(len);
    }
  }
}

struct CodeTables {
  CodeEntry white[1 << kWhiteBits];
  CodeEntry black[1 << kBlackBits];
  CodeEntry mode[1 << kModeBits];
  CodeTables() {
    for (CodeEntry& e : white) e = {kInvalid, 1};
    for (CodeEntry& e : black) e = {kInvalid, 1};
    for (CodeEntry& e : mode) e = {kInvalid, 1};
    AddCodes(white, kWhiteBits, kWhiteCodes);
    AddCodes(white, kWhiteBits, kSharedCodes);
    AddCodes(black, kBlackBits, kBlackCodes);
    AddCodes(black, kBlackBits, kSharedCodes);
    AddCodes(mode, kModeBits, kModeCodes);
  }
};

const CodeTables& Tables() {
  static const CodeTables* tables = new CodeTables;
  return *tables;
}

class CcittFaxDecode final : public IQvDecode {
 public:
  ~CcittFaxDecode() override { End(); }
  int32_t Init(void* source, CodecReadProc read, const CodecParams* params) override;
  int32_t GetOutputSize(uint32_t inputSize, void* out) override;
  int32_t Process(void* buffer, uint32_t capacity, uint32_t* count) override;
  int32_t End() override;

 private:
  // Bit reader.
  uint32_t UnreadBits() const { return left_ == 0 ? 0 : left_ * 8 - bit_; }
  void Refill();
  uint32_t Available() {
    Refill();
    return UnreadBits();
  }
  uint32_t Peek(int bits);  // zero bits beyond the data
  void Skip(uint32_t bits);
  bool NextIsEol() { return Available() >= 12 && Peek(12) == 1; }
  void SkipFill();

  // Row decoding.
  int64_t DecodeRun(bool white);
  bool Append(int64_t position);
  bool DecodeRow1D();
  bool DecodeRow2D();
  bool DecodeRow();
  void RenderRow();

  bool initialised_ = false;
  void* source_ = nullptr;
  CodecReadProc read_ = nullptr;
  int32_t k_ = 0;
  bool endOfLine_ = false, byteAlign_ = false, endOfBlock_ = true, blackIs1_ = false;
  int32_t columns_ = 1728;
  int32_t rows_ = 0;

  std::unique_ptr<uint8_t[]> input_;
  uint32_t pos_ = 0, left_ = 0;
  int bit_ = 0;
  bool inputDone_ = false;

  std::unique_ptr<int32_t[]> current_, reference_;
  uint32_t elementCap_ = 0;
  uint32_t currentCount_ = 0;
  bool next2D_ = false;
  bool started_ = false;
  int32_t rowCount_ = 0;
  bool ended_ = false;

  std::unique_ptr<uint8_t[]> row_;
  uint32_t rowBytes_ = 0;
  uint32_t rowPos_ = 0;  // == rowBytes_ when the row is delivered
  DecodedBudget budget_;
};

int32_t CcittFaxDecode::Init(void* source, CodecReadProc read, const CodecParams* params) {
  if (source == nullptr || read == nullptr || params == nullptr) return CODEC_BADARG;
  if (initialised_) return CODEC_CCITT_REINIT;
  k_ = CodecParamInt(*params, PARAM_CCITT_K);
  endOfLine_ = CodecParamFlag(*params, PARAM_CCITT_END_OF_LINE);
  byteAlign_ = CodecParamFlag(*params, PARAM_CCITT_ENCODED_BYTE_ALIGN);
  columns_ = std::max(1, CodecParamInt(*params, PARAM_CCITT_COLUMNS));
  rows_ = std::max(0, CodecParamInt(*params, PARAM_CCITT_ROWS));
  endOfBlock_ = CodecParamFlag(*params, PARAM_CCITT_END_OF_BLOCK);
  blackIs1_ = CodecParamFlag(*params, PARAM_CCITT_BLACK_IS_1);
  if (columns_ > kMaxCcittColumns) return CODEC_BADARG;

  // A row has at most Columns + 2 changing elements; the slack lets damaged
  // rows with zero-length runs be cut instead of overrunning.
  elementCap_ = static_cast<uint32_t>(columns_) + 8;
  rowBytes_ = (static_cast<uint32_t>(columns_) + 7) / 8;
  input_.reset(new (std::nothrow) uint8_t[kReadSize + kCarry]());
  current_.reset(new (std::nothrow) int32_t[elementCap_]());
  reference_.reset(new (std::nothrow) int32_t[elementCap_ + 2]());
  row_.reset(new (std::nothrow) uint8_t[rowBytes_]());
  if (!input_ || !current_ || !reference_ || !row_) {
    End();
    return CODEC_NOMEM;
  }
  source_ = source;
  read_ = read;
  pos_ = left_ = 0;
  bit_ = 0;
  inputDone_ = false;
  current_[0] = 0;
  current_[1] = columns_;
  currentCount_ = 2;  // an all-white reference for the first 2-D row
  next2D_ = k_ < 0;
  started_ = false;
  rowCount_ = 0;
  ended_ = false;
  rowPos_ = rowBytes_;
  budget_.Reset();
  initialised_ = true;
  return CODEC_OK;
}

int32_t CcittFaxDecode::GetOutputSize(uint32_t, void* out) {
  if (!initialised_ || out == nullptr) return CODEC_BADARG;
  static_cast<uint32_t*>(out)[0] = SaturatedSize(uint64_t(rows_) * rowBytes_);
  return CODEC_OK;
}

void CcittFaxDecode::Refill() {
  // Short reads may need several rounds to get past the 13 bits of the
  // longest code.
  while (!inputDone_ && UnreadBits() <= 12) {
    std::memmove(input_.get(), input_.get() + pos_, left_);
    pos_ = 0;
    uint32_t n = 0;
    if (read_(source_, input_.get() + left_, kReadSize, &n) != 0 || n == 0) {
      inputDone_ = true;
      return;
    }
    left_ += std::min(n, kReadSize);
  }
}

uint32_t CcittFaxDecode::Peek(int bits) {
  Refill();
  uint32_t v = 0;
  uint32_t p = pos_;
  int b = bit_;
  for (int got = 0; got < bits;) {
    uint32_t byte = p < pos_ + left_ ? input_[p] : 0;
    int take = std::min(8 - b, bits - got);
    v = v << take | ((byte >> (8 - b - take)) & ((1u << take) - 1));
    got += take;
    b += take;
    if (b == 8) {
      b = 0;
      ++p;
    }
  }
  return v;
}

void CcittFaxDecode::Skip(uint32_t bits) {
  bits = std::min(bits, UnreadBits());
  uint32_t total = static_cast<uint32_t>(bit_) + bits;
  pos_ += total / 8;
  left_ -= total / 8;
  bit_ = static_cast<int>(total % 8);
}

// Fill bits before an end-of-line code.
void CcittFaxDecode::SkipFill() {
  while (Available() > 0 && Peek(12) == 0) Skip(1);
}

int64_t CcittFaxDecode::DecodeRun(bool white) {
  const CodeTables& t = Tables();
  int64_t run = 0;
  for (;;) {
    const CodeEntry& e = white ? t.white[Peek(kWhiteBits)] : t.black[Peek(kBlackBits)];
    if (e.value >= 0 && e.length > Available()) {
      Skip(1);
      return kInvalid;
    }
    Skip(e.value == kEol ? 12 : e.length);
    if (e.value < 0) return e.value;
    // Make-up codes sum up; the bound keeps hostile chains from overflowing.
    run = std::min<int64_t>(run + e.value, int64_t{kMaxCcittColumns} * 2);
    if (e.value < 64) return run;
  }
}

bool CcittFaxDecode::Append(int64_t position) {
  if (currentCount_ + 1 >= elementCap_) return false;  // keep room to close the row
  current_[currentCount_++] = static_cast<int32_t>(std::min<int64_t>(position, columns_ + 1));
  return true;
}

bool CcittFaxDecode::DecodeRow1D() {
  currentCount_ = 1;
  current_[0] = 0;
  int64_t position = 0;
  bool white = true;
  while (position < columns_) {
    int64_t run = DecodeRun(white);
    if (run == kInvalid && endOfLine_) {
      // A damaged row: with EOLs in the data, the next row starts at the
      // next EOL, so skip to it rather than decode the rest as a row.
      while (Available() >= 12 && Peek(12) != 1) Skip(1);
    }
    if (run < 0) break;  // a damaged row ends where it is
    position += run;
    if (!Append(position)) break;
    white = !white;
  }
  return true;
}

bool CcittFaxDecode::DecodeRow2D() {
  const int32_t columns = columns_;
  uint32_t refCount = 0;
  for (uint32_t i = 0; i < currentCount_; ++i)
    if (current_[i] < columns) reference_[refCount++] = current_[i];
  reference_[refCount++] = columns;
  reference_[refCount++] = columns;
  const int32_t* ref = reference_.get();

  currentCount_ = 1;
  current_[0] = 0;
  int64_t a0 = 0;
  uint32_t b1 = 1;
  const CodeTables& t = Tables();
  while (current_[currentCount_ - 1] < columns) {
    const CodeEntry& e = t.mode[Peek(kModeBits)];
    if (UnreadBits() == 0) {
      ended_ = true;
      return false;
    }
    if (e.value == kInvalid || e.length > UnreadBits()) {
      ended_ = true;
      return false;
    }
    Skip(e.length);
    bool full = false;
    switch (e.value) {
      case kPass:
        if (ref[b1] < columns) {
          a0 = ref[b1 + 1];
          b1 += 2;
        }
        break;
      case kHorizontal: {
        bool white = (currentCount_ - 1) % 2 == 0;
        int64_t r1 = DecodeRun(white);
        int64_t r2 = r1 < 0 ? kInvalid : DecodeRun(!white);
        if (r1 < 0 || r2 < 0) {
          ended_ = true;
          return false;
        }
        if (r1 > 0 || r2 > 0) {
          full = !Append(a0 + r1) || !Append(a0 + r1 + r2);
          a0 = current_[currentCount_ - 1];
        }
        break;
      }
      case kV0:
      case kVR1:
      case kVR2:
      case kVR3: {
        int64_t a1 = int64_t{ref[b1]} + (e.value - kV0);
        full = !Append(a1);
        a0 = a1;
        if (a1 < columns) ++b1;
        break;
      }
      default: {  // kVL1..kVL3
        int64_t a1 = int64_t{ref[b1]} - (e.value - kVL1 + 1);
        bool atStart = currentCount_ == 1 && a0 == 0;
        if (a1 > a0 || (atStart && a1 == 0)) {
          if (b1 > 0) --b1;
          full = !Append(a1);
          a0 = a1;
        }
        break;
      }
    }
    if (full) break;
    while (ref[b1] <= a0 && ref[b1] < columns) b1 += 2;
  }
  return true;
}

bool CcittFaxDecode::DecodeRow() {
  if (ended_) return false;
  if (!started_) {
    started_ = true;
    // T.4 puts an EOL before the first line; it starts no row.
    SkipFill();
    if (NextIsEol()) {
      Skip(12);
      if (k_ > 0) {
        next2D_ = Peek(1) == 0;
        Skip(1);
      }
    }
  }
  // Rows still decode from bits already read after the input ran out; only
  // when none are left is the data over.
  if (Available() == 0) {
    ended_ = true;
    return false;
  }
  bool twoD = next2D_;
  if (!(twoD ? DecodeRow2D() : DecodeRow1D())) return false;

  // Close the row at Columns: a short row goes on in its last colour, a long
  // one is cut.
  while (currentCount_ > 1 && current_[currentCount_ - 1] > columns_) --currentCount_;
  if (current_[currentCount_ - 1] != columns_) current_[currentCount_++] = columns_;

  if (byteAlign_ && bit_ != 0) Skip(static_cast<uint32_t>(8 - bit_));
  bool lastRow = rows_ > 0 && rowCount_ + 1 >= rows_;
  if (!endOfBlock_ && lastRow) {
    ended_ = true;
  } else {
    bool eolSeen = false;
    SkipFill();
    if (NextIsEol()) {
      Skip(12);
      eolSeen = true;
    }
    if (k_ > 0) {
      next2D_ = Peek(1) == 0;
      Skip(1);
    }
    if (eolSeen && endOfBlock_ && NextIsEol()) {
      // End of block: EOFB, or the six EOLs of RTC when K >= 0.
      Skip(12);
      if (k_ > 0) Skip(1);
      for (int i = 0; k_ >= 0 && i < 4 && NextIsEol(); ++i) {
        Skip(12);
        if (k_ > 0) Skip(1);
      }
      ended_ = true;
    }
  }
  RenderRow();
  ++rowCount_;
  if (rows_ > 0 && rowCount_ >= rows_) ended_ = true;
  return true;
}

void CcittFaxDecode::RenderRow() {
  uint8_t* row = row_.get();
  std::memset(row, 0, rowBytes_);
  // Runs drawn as 1 bits: white ones unless BlackIs1.
  for (uint32_t i = blackIs1_ ? 1 : 0; i + 1 < currentCount_; i += 2) {
    uint32_t from = static_cast<uint32_t>(current_[i]);
    uint32_t to = static_cast<uint32_t>(current_[i + 1]);
    while (from < to && (from & 7) != 0) {
      row[from >> 3] |= static_cast<uint8_t>(0x80 >> (from & 7));
      ++from;
    }
    if (to - from >= 8) {
      std::memset(row + (from >> 3), 0xFF, (to - from) >> 3);
      from += (to - from) & ~7u;
    }
    while (from < to) {
      row[from >> 3] |= static_cast<uint8_t>(0x80 >> (from & 7));
      ++from;
    }
  }
  rowPos_ = 0;
}

int32_t CcittFaxDecode::Process(void* buffer, uint32_t capacity, uint32_t* count) {
  if (buffer == nullptr) return CODEC_BADARG;
  if (!initialised_) return CODEC_WRONGSTATE;
  if (count != nullptr) *count = 0;
  if (capacity == 0) return CODEC_OK;
  // The rest of a row already decoded is still delivered after the data ended.
  if (ended_ && rowPos_ == rowBytes_) return CODEC_FAIL;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t allowed = budget_.Allow(capacity);
  uint32_t done = 0;
  while (done < allowed) {
    if (rowPos_ == rowBytes_ && !DecodeRow()) break;
    uint32_t n = std::min(rowBytes_ - rowPos_, allowed - done);
    std::memcpy(out + done, row_.get() + rowPos_, n);
    rowPos_ += n;
    done += n;
  }
  return ProcessResult(budget_.Spend(capacity, allowed, done), done, capacity, count);
}

int32_t CcittFaxDecode::End() {
  initialised_ = false;
  input_.reset();
  current_.reset();
  reference_.reset();
  row_.reset();
  source_ = nullptr;
  read_ = nullptr;
  pos_ = left_ = 0;
  return CODEC_OK;
}

}  // namespace

IQvDecode* NewCcittFaxDecode() { return new (std::nothrow) CcittFaxDecode; }

}  // namespace filters
