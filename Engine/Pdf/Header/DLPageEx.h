// A reflowed PDF page: the laid-out characters and images of one screen
// page as positioned elements, its begin and end position in the PDF text,
// drawing and text queries that never touch the PDF again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Kernel/Text/Header/QvBoxInfo.h"
#include "Engine/Kernel/Text/Header/QvFlowPosition.h"
#include "Engine/Output/Header/QvOutputTypes.h"

class IQVFontEngine;
class SLFont;
struct QV_BITMAP;

enum QVPElementType : int32_t { QVP_ELEMENT_TEXT = 1, QVP_ELEMENT_IMAGE = 2 };

class QVPElement {
 public:
  virtual ~QVPElement() = default;
  virtual int32_t GetType() const = 0;
  virtual QV_FLOWPOSITION GetPosition() const { return position; }
  virtual void SetPosition(const QV_FLOWPOSITION& p) { position = p; }
  virtual QV_BOX GetBox() const { return box; }
  virtual void SetBox(const QV_BOX& b) { box = b; }

  QV_FLOWPOSITION position;
  // x0, y0 (top), x1, y1 (bottom), view coordinates, y downwards.
  QV_BOX box;
};

// A decoded character's glyph record, for drawing embedded glyphs.
struct QVPGlyphRecord {
  uint32_t code = 0;
  int32_t glyphId = 0;
  std::string glyphName;
  int32_t w0 = 0, w1 = 0;
};

class QVPTextElement : public QVPElement {
 public:
  int32_t GetType() const override { return QVP_ELEMENT_TEXT; }

  uint8_t drawable = 0;
  // Added by the typesetting core (a hyphen at a line end): never in text.
  uint8_t inserted = 0;
  // The pen position; y is the baseline, equal y the same line.
  double originX = 0, originY = 0;
  int32_t character = 0;
  int32_t charset = 134;
  uint8_t embedded = 0;
  SLFont* font = nullptr;
  void* fontHandle = nullptr;
  int32_t fontKey = 0;
  std::wstring fontName;
  double fontSize = 0;  // pixels
  int32_t style = 0;
  int32_t color[4] = {255, 0, 0, 0};  // alpha, red, green, blue
  QVPGlyphRecord glyph;
};

class QVPImageElement : public QVPElement {
 public:
  int32_t GetType() const override { return QVP_ELEMENT_IMAGE; }

  int32_t subKind = 2;  // 1 a scanned line drawn inline, 2 a block image
  uint8_t flipped = 0;
  // Own copies: a 40-byte header (and palette below 24 bits) and the rows.
  std::vector<uint8_t> header;
  std::vector<uint8_t> pixels;
};

// A colour whose red + green + blue exceeds 499 becomes black (light text
// would vanish on white paper).
void QVPSetTextColor(QVPTextElement* element, int32_t red, int32_t green, int32_t blue);
// Copies a bitmap (header with palette, rows) into an image element; false
// when the header cannot be read.
bool QVPCopyImageBitmap(QVPImageElement* element, const uint8_t* header, const uint8_t* pixels,
                        bool flipped);

enum QVPColorMode : int32_t { QVP_COLOR_NORMAL = 0, QVP_COLOR_NIGHT = 1, QVP_COLOR_DEEP = 3 };

struct QVP_REFLOW_RENDER_REQUEST {
  int32_t paintKind = 1;
  QV_BITMAP* bitmap = nullptr;
  double gamma = 1.0;
  int32_t glyphOption = 0;
  int32_t colorMode = QVP_COLOR_NORMAL;
  int32_t nightColor[4] = {255, 255, 255, 255};
  double deepOpacity = 1.0;
};

class IQVPTextIterator {
 public:
  virtual int32_t MoveNext() = 0;
  virtual int32_t MovePrev() = 0;
  virtual int32_t MoveToPrevLine() = 0;
  virtual int32_t MoveToNextLine() = 0;
  // 0 with the current element; 1 for an invalid index or a null record.
  virtual int32_t GetCurrentBoxInfo(QVE_BOX_INFO* out) = 0;
  virtual ~IQVPTextIterator() = default;
};

class QVPTextIterator : public IQVPTextIterator {
 public:
  // Walks `elements` (borrowed) or, with `copy`, its own copy of them.
  QVPTextIterator(const std::vector<QVPTextElement>* elements, bool copy);
  int32_t MoveNext() override;
  int32_t MovePrev() override;
  int32_t MoveToPrevLine() override;
  int32_t MoveToNextLine() override;
  int32_t GetCurrentBoxInfo(QVE_BOX_INFO* out) override;
  int32_t GetIndex() const { return index_; }

 private:
  bool Walkable(int32_t i) const;
  int32_t MoveLine(int32_t direction);

  std::unique_ptr<std::vector<QVPTextElement>> copy_;
  const std::vector<QVPTextElement>* elements_;
  int32_t index_ = -1;
};

class IQVPPageEx {
 public:
  virtual ~IQVPPageEx() = default;
  // 0, or 1 when the document has no glyph engine (nothing drawn).
  virtual int32_t Render(const QVP_REFLOW_RENDER_REQUEST* request) = 0;
  virtual void SetBeginPosition(const QV_FLOWPOSITION* position) = 0;
  virtual void SetEndPosition(const QV_FLOWPOSITION* position) = 0;
  virtual int32_t GetBeginPosition(QV_FLOWPOSITION* out) = 0;
  virtual int32_t GetEndPosition(QV_FLOWPOSITION* out) = 0;
  virtual wchar_t* GetText() = 0;
  // A heap copy, zero-terminated, or null for no text; FreeText frees it.
  virtual wchar_t* GetTextBetween(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end) = 0;
  virtual void FreeText(wchar_t* text) = 0;
  // 0 (possibly no rectangles), 5 bad range, 8 no memory.
  virtual int32_t GetTextRects(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                               QV_BOX** rects, int32_t* count) = 0;
  virtual void FreeTextRects(QV_BOX* rects) = 0;
  virtual IQVPTextIterator* CreateTextIterator() = 0;
  virtual void DestroyTextIterator(IQVPTextIterator* iterator) = 0;
  virtual int32_t HitTestText(const QV_POS* point, QV_FLOWPOSITION* start,
                              QV_FLOWPOSITION* end) = 0;
  // mode 2 narrows the word run by the word segmenter. 0, 1 nothing hit, 5.
  virtual int32_t HitTestTextEx(const QV_POS* point, int32_t mode, QV_FLOWPOSITION* start,
                                QV_FLOWPOSITION* end) = 0;
  // mode 1 characters, 3 whole words. 0, 1 nothing selected, 5 null outputs.
  virtual int32_t GetRangeBetweenPoints(const QV_POS* from, const QV_POS* to, int32_t mode,
                                        QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) = 0;
};

class DLPageEx : public IQVPPageEx {
 public:
  // `fontEngineCell` is the document's (may be null); mode 1 text, 2 image
  // segments. The page must not outlive its document.
  DLPageEx(IQVFontEngine** fontEngineCell, int32_t mode);
  ~DLPageEx() override;
  DLPageEx(const DLPageEx&) = delete;
  DLPageEx& operator=(const DLPageEx&) = delete;

  int32_t Render(const QVP_REFLOW_RENDER_REQUEST* request) override;
  void SetBeginPosition(const QV_FLOWPOSITION* position) override;
  void SetEndPosition(const QV_FLOWPOSITION* position) override;
  int32_t GetBeginPosition(QV_FLOWPOSITION* out) override;
  int32_t GetEndPosition(QV_FLOWPOSITION* out) override;
  wchar_t* GetText() override;
  wchar_t* GetTextBetween(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end) override;
  void FreeText(wchar_t* text) override;
  int32_t GetTextRects(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end, QV_BOX** rects,
                       int32_t* count) override;
  void FreeTextRects(QV_BOX* rects) override;
  IQVPTextIterator* CreateTextIterator() override;
  void DestroyTextIterator(IQVPTextIterator* iterator) override;
  int32_t HitTestText(const QV_POS* point, QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) override;
  int32_t HitTestTextEx(const QV_POS* point, int32_t mode, QV_FLOWPOSITION* start,
                        QV_FLOWPOSITION* end) override;
  int32_t GetRangeBetweenPoints(const QV_POS* from, const QV_POS* to, int32_t mode,
                                QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) override;

  int32_t GetMode() const { return mode_; }
  std::vector<QVPTextElement>& TextElements() { return text_; }
  std::vector<std::unique_ptr<QVPImageElement>>& ImageElements() { return images_; }

  // The query steps, by element index.
  std::wstring TextBetween(const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end) const;
  std::vector<QV_BOX> LineRects(const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end) const;
  // The word run around element a: [*s, *e).
  void ExpandToRun(int32_t a, int32_t* s, int32_t* e) const;
  // 0 with the run narrowed to the segmenter's word holding a; 1 for no text.
  int32_t RefineByWordSegmentation(int32_t a, int32_t* s, int32_t* e) const;
  // Element index or -1 (none, or the end marker).
  int32_t HitTestElements(const QV_POS& point) const;
  // 0 with [first, last] selected; 1 nothing.
  int32_t SelectBetweenPoints(QV_POS p, QV_POS q, int32_t edgeMode, int32_t* first,
                              int32_t* last) const;

 private:
  QV_FLOWPOSITION PositionAfter(int32_t last) const;

  IQVFontEngine** fontEngineCell_;
  int32_t mode_;
  std::vector<QVPTextElement> text_;
  std::vector<std::unique_ptr<QVPImageElement>> images_;
  QV_FLOWPOSITION begin_;
  QV_FLOWPOSITION end_;
};
