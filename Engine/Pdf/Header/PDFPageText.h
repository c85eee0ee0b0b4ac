// A PDF page's text: lines of positioned characters in creation order and
// in reading order, filled glyph by glyph by the distiller pass and read by
// extraction and search.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

struct SLMatrix;

// Where a character was shown: page index + 1 in the low 32 bits and the
// pass's operation counter in the high 32 bits, and the glyph's index in
// its string.
struct PDFTextPos {
  uint64_t position = 0;
  int32_t index = 0;
};

// One of a line's per-character arrays: the first N elements in place, as
// most lines are a word or two and a page makes thousands of them, the
// rest on the heap.
template <typename T, size_t N>
class PDFTextArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PDFTextArray() = default;
  PDFTextArray(const PDFTextArray& other) { CopyFrom(other); }
  PDFTextArray& operator=(const PDFTextArray& other) {
    if (this != &other) {
      size_ = 0;
      CopyFrom(other);
    }
    return *this;
  }
  PDFTextArray(PDFTextArray&& other) noexcept { TakeFrom(&other); }
  PDFTextArray& operator=(PDFTextArray&& other) noexcept {
    if (this != &other) {
      Release();
      TakeFrom(&other);
    }
    return *this;
  }
  ~PDFTextArray() { Release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return capacity_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  void push_back(const T& value) {
    if (size_ == capacity_) Grow(std::max<size_t>(N, capacity_ * 2));
    data_[size_++] = value;
  }
  void reserve(size_t n) {
    if (n > capacity_) Grow(n);
  }
  void clear() { size_ = 0; }
  void shrink_to_fit() {
    if (size_ == 0) Release();
  }

 private:
  T* Inline() { return reinterpret_cast<T*>(storage_); }
  void Grow(size_t n) {
    T* grown = static_cast<T*>(::operator new(n * sizeof(T)));
    if (size_ > 0) std::memcpy(static_cast<void*>(grown), data_, size_ * sizeof(T));
    if (data_ != Inline()) ::operator delete(data_);
    data_ = grown;
    capacity_ = n;
  }
  void Release() {
    if (data_ != Inline()) ::operator delete(data_);
    data_ = Inline();
    capacity_ = N;
    size_ = 0;
  }
  void CopyFrom(const PDFTextArray& other) {
    reserve(other.size_);
    if (other.size_ > 0) std::memcpy(static_cast<void*>(data_), other.data_, other.size_ * sizeof(T));
    size_ = other.size_;
  }
  void TakeFrom(PDFTextArray* other) {
    if (other->data_ == other->Inline()) {
      data_ = Inline();
      capacity_ = N;
      if (other->size_ > 0) {
        std::memcpy(static_cast<void*>(data_), other->data_, other->size_ * sizeof(T));
      }
    } else {
      data_ = other->data_;
      capacity_ = other->capacity_;
    }
    size_ = other->size_;
    other->data_ = other->Inline();
    other->capacity_ = N;
    other->size_ = 0;
  }

  alignas(T) unsigned char storage_[N * sizeof(T)];
  T* data_ = Inline();
  size_t size_ = 0;
  size_t capacity_ = N;
};

inline uint64_t PDFMakePosition(uint32_t pagePlusOne, uint32_t counter) {
  return static_cast<uint64_t>(pagePlusOne) | (static_cast<uint64_t>(counter) << 32);
}

struct PDFTextLine {
  double height = 0;
  // 0 toward +x, 0.5 toward -x, 0.25 toward +y, 0.75 toward -y.
  double direction = 0;
  double left = 0, right = 0, bottom = 0, top = 0;
  PDFTextArray<int32_t, 16> chars;
  PDFTextArray<PDFTextPos, 16> positions;
  // Where each character ends along the writing direction.
  PDFTextArray<double, 16> boundaries;
  PDFTextLine* nextInReading = nullptr;
  PDFTextLine* nextLine = nullptr;
  PDFTextLine* previousLine = nullptr;
  bool leftward = false;

  int32_t Count() const { return static_cast<int32_t>(chars.size()); }
  bool IsVertical() const;
  // The line's own fields and arrays, unlinked.
  PDFTextLine* Copy() const;
  // rotation: the page rotation of the graphics state.
  void AddChar(int32_t c, uint64_t position, int32_t index, double x, double y, double dx,
               double dy, int32_t rotation);
  void PushChar(int32_t c, const PDFTextPos& pos, double boundary);
  void FreeArrays();

  // Where the first character starts along the writing direction.
  double StartEdge() const;
  // Start of character i along the writing direction.
  double CharStart(int32_t i) const { return i == 0 ? StartEdge() : boundaries[i - 1]; }
  // The character under a point strictly inside the line, or -1.
  int32_t HitChar(double x, double y) const;
  // The character at t along the writing direction, or -1.
  int32_t HitCharAlong(double t) const;
  // The character after the caret at a point strictly inside the line, or
  // -1; the flags say which way the drag runs (x: leftward, y: upward).
  int32_t HitCaret(double x, double y, bool flagX, bool flagY) const;
  // Outside the line along its direction, inside it across: past its far
  // end (past) or before its start edge.
  bool IsBeyondEnd(double x, double y, bool past) const;
  // Inside the line along its direction, on one side of it across.
  bool IsBeside(double x, double y, bool flag) const;
  // The characters inside a rectangle (x0 < x1, top y0 > bottom y1).
  void RangeInRect(double x0, double y0, double x1, double y1, int32_t* first, int32_t* last) const;
};

// One piece of a search hit (or of a selection): the box is
// (x0, top, x1, bottom) in page space.
struct PDFSelectedText {
  double x0 = 0, top = 0, x1 = 0, bottom = 0;
  double direction = 0;
  int32_t resumeLine = 0;
  int32_t resumeChar = 0;
  int32_t snippetStart = 0;
  int32_t snippetEnd = 0;
  uint32_t start[3] = {};
  uint32_t end[3] = {};
  // UTF-16 units, one per cell.
  std::wstring text;
};
using PDFSelTextArray = std::vector<PDFSelectedText>;

// Lines of one page at most: a hostile page showing millions of scattered
// glyphs stops growing the structure here.
inline constexpr int32_t kMaxPageTextLines = 200000;
// Characters of one page at most.
inline constexpr int64_t kMaxPageTextChars = 4000000;

class PDFPageText {
 public:
  PDFPageText() = default;
  PDFPageText(const PDFPageText&) = delete;
  PDFPageText& operator=(const PDFPageText&) = delete;
  ~PDFPageText();

  void Clear();
  // A string begins: fontHeight is its font size in page units.
  void BeginString(double fontHeight);
  void EndString() { CloseLine(); }
  // One glyph: its characters, position, origin in page space and advance
  // in user space (mapped through ctm's linear part).
  void AddGlyph(const SLMatrix* ctm, int32_t rotation, const int32_t* chars, int32_t count,
                uint64_t position, int32_t index, double x, double y, double ax, double ay);
  void CloseLine();
  void MergeReadingOrder();
  void MergeLines();
  // 1, or 0 for a null out or no line.
  int32_t GetFirstPosition(uint32_t out[3]);
  int32_t GetLastPosition(uint32_t out[3]);

  // UTF-16 units, one per cell.
  void GetAllText(bool breaks, std::wstring* out) const;
  void GetTextInRect(std::wstring* out, double left, double bottom, double right, double top) const;

  // The first hit at or after (startLine, startChar) in creation order;
  // the pieces go into the page's result array, which is returned (empty
  // for no hit), or null for an empty pattern.
  PDFSelTextArray* FindText(const uint32_t* pattern, int32_t length, bool matchCase, bool wholeWord,
                            bool anyWord, int32_t startLine, int32_t startChar, int32_t context);

  // One piece per line in reading order for the characters inside the
  // rectangle; null when none.
  PDFSelTextArray* SelectInRect(double x1, double y1, double x2, double y2);
  // The characters from (startLine, startIndex) to (endLine, endIndex) in
  // creation order, one piece per line; -1 is the line's first character at
  // the start and its last at the end.
  PDFSelTextArray* BuildSelection(PDFTextLine* startLine, int32_t startIndex, PDFTextLine* endLine,
                                  int32_t endIndex);
  // Mode 1: the text from the start point to the end point; any other mode
  // the text in the rectangle they span. Snap 1 puts each point between
  // characters, snap 3 widens both ends to whole words. Null when none.
  PDFSelTextArray* Select(int32_t mode, int32_t snap, double x1, double y1, double x2, double y2);
  // The text from the character at position start to the one before end.
  PDFSelTextArray* SelectBetween(const uint32_t start[3], const uint32_t end[3], int32_t mode);
  // 1 when a selection from (x1, y1) toward (x2, y2) would find a start.
  int32_t IsTextNear(double x1, double y1, double x2, double y2) const;
  // The word under the point, or null.
  PDFSelTextArray* HitTest(int32_t kind, double x, double y);
  // The word around character `index` of the line; kind 2 divides a CJK
  // run with the engine's word segmenter.
  static void WordAt(const PDFTextLine* line, int32_t index, int32_t kind, int32_t* first,
                     int32_t* last);
  // Narrows the run first..last to the segmenter's word holding `hit`; the
  // run stays when the segmenter gives nothing.
  static void SegmentWord(const PDFTextLine* line, int32_t hit, int32_t* first, int32_t* last);

  PDFTextLine* FirstLine() const { return firstLine_; }
  PDFTextLine* FirstInReading() const { return firstInReading_; }
  PDFTextLine* CurrentLine() const { return currentLine_; }
  PDFSelTextArray* Selection() { return selection_; }
  int32_t LineCount() const;
  int32_t LineCountInReading() const;

 private:
  struct Hit {
    int32_t line = -1;
    int32_t ch = 0;
    int32_t endLine = -1;
    int32_t endChar = 0;  // one past the last character on endLine
  };
  void OpenLine(double height);
  // The line near a point that a selection would start (or end) on.
  PDFTextLine* FindNearLine(double x, double y, bool* flagX, bool* flagY, int32_t* index,
                            double* nearest, PDFTextLine** nearestLine) const;
  void InsertReading(PDFTextLine* line);
  bool IsOverprint(int32_t c) const;
  bool SearchOne(const std::vector<int32_t>& pattern, bool matchCase, bool wholeWord,
                 int32_t startLine, int32_t startChar, Hit* hit) const;
  void BuildHit(const Hit& hit, int32_t length, int32_t context);
  void MergeSpace(PDFTextLine* r, PDFTextLine* q, double gap, double extent, double boundary);

  PDFTextLine* currentLine_ = nullptr;
  double fontHeight_ = 0;
  PDFTextLine* firstInReading_ = nullptr;
  PDFTextLine* firstLine_ = nullptr;
  PDFTextLine* anchor_ = nullptr;
  PDFTextLine* anchorNext_ = nullptr;
  PDFTextLine* lastLine_ = nullptr;
  int32_t hold_ = 0;
  PDFSelTextArray* selection_ = nullptr;
  uint32_t firstPosition_[3] = {};
  uint32_t lastPosition_[3] = {};
  int32_t lines_ = 0;
  int64_t charsAdded_ = 0;
  // The reading order's bounds while lines are added, and the anchor's
  // place in it.
  struct ReadingBox {
    double left, right, bottom, top;
    PDFTextLine* line;
  };
  std::vector<ReadingBox> reading_;
  int32_t anchorIndex_ = -1;
  bool readingIndexValid_ = true;
};
