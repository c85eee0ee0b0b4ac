// A page's text distiller: owns the page text the distiller pass fills and
// answers the page's text questions.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Engine/Pdf/Header/PDFPageText.h"

class DLAnnotation;
class DLPage;
struct QVP_ANNOT_RECT;
class OLDict;
class OLObject;
class PDFParser;
class ISLContentPage;
class SLFont;
class SLFontFileCache;
class SLFaceCache;
class SLState;

class IQVPPageDistiller {
 public:
  virtual int32_t IsTextInRect(int64_t x1, int64_t y1, int64_t x2, int64_t y2) = 0;
  virtual double GetFirstTextInRect(int64_t x1, int64_t y1, int64_t x2, int64_t y2) = 0;
  virtual int32_t IsPointOnText(int64_t x, int64_t y) = 0;
  virtual int32_t IsPointOnImage(int64_t x, int64_t y) = 0;
  virtual int32_t GetImageAt(int64_t x, int64_t y, void* record) = 0;
  virtual int32_t HitTestLink(int64_t x, int64_t y, void* record) = 0;
  virtual int32_t HitTestLinkEx(int64_t x, int64_t y, void* ignored, void* record) = 0;
  virtual ~IQVPPageDistiller() = default;
};

class PDFTextDistiller : public IQVPPageDistiller {
 public:
  explicit PDFTextDistiller(DLPage* page);
  PDFTextDistiller(const PDFTextDistiller&) = delete;
  PDFTextDistiller& operator=(const PDFTextDistiller&) = delete;
  ~PDFTextDistiller() override;

  int32_t IsTextInRect(int64_t x1, int64_t y1, int64_t x2, int64_t y2) override;
  double GetFirstTextInRect(int64_t x1, int64_t y1, int64_t x2, int64_t y2) override;
  int32_t IsPointOnText(int64_t x, int64_t y) override;
  // 1 when an image of the page's drawn display list takes the point; 0
  // before the page has run its drawing pass.
  int32_t IsPointOnImage(int64_t x, int64_t y) override;
  // record: a 64-bit field left alone, the image's device box (four
  // doubles), its upright bitmap header and pixels (the image's).
  int32_t GetImageAt(int64_t x, int64_t y, void* record) override;
  // record: the link's rectangle (four doubles), int32 1 and 3, then the
  // kind of its action when it has one.
  int32_t HitTestLink(int64_t x, int64_t y, void* record) override;
  // 1 when a link with an action is under the point and the action filled
  // the record (its info record, by the action's kind); the third argument
  // is not used.
  int32_t HitTestLinkEx(int64_t x, int64_t y, void* ignored, void* record) override;

  void BeginPage() { text_.Clear(); }
  void EndPage() {
    text_.MergeReadingOrder();
    text_.MergeLines();
  }
  void BeginString(SLState* state, double fontHeight);
  void EndString() { text_.EndString(); }
  void AddGlyph(SLState* state, const int32_t* unicode, int32_t count, uint64_t position,
                int32_t index, double x, double y, double ax, double ay);
  // pattern: UTF-16 units, one per cell.
  PDFSelTextArray* FindText(const uint32_t* pattern, int32_t length, bool matchCase, bool wholeWord,
                            bool anyWord, int32_t startLine, int32_t startChar, int32_t context) {
    return text_.FindText(pattern, length, matchCase, wholeWord, anyWord, startLine, startChar,
                          context);
  }

  // Runs the distiller pass of `page` into this distiller between the
  // begin-page and end-page steps; 0 when the content could not be read.
  int32_t Distill(ISLContentPage* page);

  // The font of a /Font resource entry, made once per distiller.
  SLFont* FontFor(PDFParser* document, OLObject* entry, OLDict* dict);

  PDFPageText* GetPageText() { return &text_; }
  DLPage* GetPage() { return page_; }

 private:
  PDFTextLine* FirstLineInRect(int64_t x1, int64_t y1, int64_t x2, int64_t y2);
  // The first link annotation under the point once the page is drawn.
  DLAnnotation* LinkAt(int64_t x, int64_t y, QVP_ANNOT_RECT* rect);

  DLPage* page_;
  PDFPageText text_;
  std::unique_ptr<SLFontFileCache> files_;
  std::unique_ptr<SLFaceCache> faces_;
  std::map<const void*, SLFont*> fonts_;
};
