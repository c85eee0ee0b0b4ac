// A page's annotations: one typed object per /Annots dictionary, read once
// when the page's list is built; accessors answer the stored values.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Engine/Pdf/Header/OLObject.h"

class DLAction;
class DLDoc;
class SLState;
class SLGraphicsList;
class SLDisplayList;
class SLResourceCache;
class SLResources;
class PDFParser;
class QVPAppearanceStream;

enum QVPAnnotSubtype : uint32_t {
  QVP_ANNOT_UNKNOWN = 0,
  QVP_ANNOT_TEXT = 1,
  QVP_ANNOT_POPUP = 2,
  QVP_ANNOT_LINK = 3,
  QVP_ANNOT_FREETEXT = 4,
  QVP_ANNOT_HIGHLIGHT = 5,
  QVP_ANNOT_UNDERLINE = 6,
  QVP_ANNOT_SQUIGGLY = 7,
  QVP_ANNOT_STRIKEOUT = 8,
  QVP_ANNOT_CARET = 9,
  QVP_ANNOT_STAMP = 10,
  QVP_ANNOT_INK = 11,
  QVP_ANNOT_LINE = 12,
  QVP_ANNOT_FILEATTACHMENT = 13,
  QVP_ANNOT_SOUND = 14,
  QVP_ANNOT_MOVIE = 15,
  QVP_ANNOT_SCREEN = 16,
  QVP_ANNOT_WATERMARK = 17,
  QVP_ANNOT_POLYGON = 18,
  QVP_ANNOT_POLYLINE = 19,
  QVP_ANNOT_SQUARE = 20,
  QVP_ANNOT_CIRCLE = 21,
};

// Left, top, right, bottom in page space, as stored.
struct QVP_ANNOT_RECT {
  double left;
  double top;
  double right;
  double bottom;
};

struct QVP_FILE_DATA {
  uint64_t length;
  const uint8_t* data;
};

// An annotation list holds at most this many annotations; further
// elements of /Annots are ignored.
inline constexpr int32_t kMaxAnnotations = 1 << 20;
// Longest array an entry reader takes (quad points, vertices, ink paths).
inline constexpr int32_t kMaxAnnotArray = 1 << 20;
// Embedded file data kept per file dictionary.
inline constexpr uint64_t kMaxEmbeddedFileBytes = 256ull << 20;
// First allocation for embedded file data, whatever /Size claims.
inline constexpr uint32_t kEmbeddedFileInitialCap = 1u << 20;

class IQVPAnnotation {
 public:
  virtual uint32_t GetSubtype() = 0;
  virtual int64_t GetFlags() = 0;
  virtual const wchar_t* GetName() = 0;
  virtual const wchar_t* GetContents() = 0;
  virtual void GetRect(QVP_ANNOT_RECT* out) = 0;
  virtual double GetBorderWidth() = 0;
  virtual uint32_t GetBorderDash(const double** out) = 0;
  virtual uint32_t GetColor(const double** out) = 0;
  virtual const wchar_t* GetModDate() = 0;
  virtual ~IQVPAnnotation() = default;
};

class IQVPAnnotList {
 public:
  virtual uint32_t GetCount() = 0;
  virtual IQVPAnnotation* GetAnnotation(uint32_t index) = 0;
  virtual int32_t IndexOf(IQVPAnnotation* annotation) = 0;
  virtual ~IQVPAnnotList() = default;
};

// A malloc'd NUL-terminated copy of a PDF text string; null when empty.
wchar_t* DecodeTextField(const uint8_t* bytes, int32_t length);
wchar_t* DecodeTextField(OLObject* string);
// 1, 3 or 4 numbers clamped to 0..1; anything else gives no colour.
void ReadColorComponents(OLArray* array, double** out, uint32_t* count);
// Numbers not below 0; any other element gives no dash.
void ReadDashArray(OLArray* array, double** out, uint32_t* count);
// key = the components as reals when they are 1, 3 or 4; else nothing
// is written and an existing entry stays.
void WriteColorComponents(OLDict* dict, const char* key, const double* components,
                          uint32_t count);
// A text entry: PDFDocEncoding when every character has a code there, else
// UTF-16BE after FE FF.
void WriteTextField(OLDict* dict, const char* key, const wchar_t* text);
// True when an /ExtGState of the resources blends other than Normal.
bool HasNonNormalBlend(OLDict* resources);

// A point of an appearance's path.
struct QVP_APPEARANCE_POINT {
  double x;
  double y;
};
// A content matrix a b c d e f.
struct QVP_APPEARANCE_MATRIX {
  double a, b, c, d, e, f;
};
// Up to four colour components (gray; r g b; c m y k).
struct QVP_APPEARANCE_COLOR {
  double c[4];
};

// Writes content operators into an annotation's normal appearance, with the
// graphics-state and font resources they name. Only an appearance built in
// memory can be written; on a stream read from the file every operation
// does nothing.
class IQVPAppearanceStream {
 public:
  virtual void SetLineWidth(double width) = 0;
  virtual void SetLineCap(uint32_t cap) = 0;
  virtual void SetLineJoin(uint32_t join) = 0;
  virtual void SetMiterLimit(double limit) = 0;
  // Nothing at all for more than 10 values.
  virtual void SetDash(const double* values, uint32_t count, double phase) = 0;
  virtual void SetFlatness(int32_t flatness) = 0;
  virtual void SetOpacity(double alpha) = 0;
  // 1 Multiply, anything else Normal.
  virtual void SetBlendMode(int32_t mode) = 0;
  virtual void SaveState() = 0;
  virtual void RestoreState() = 0;
  virtual void ConcatMatrix(const QVP_APPEARANCE_MATRIX& m) = 0;
  virtual void MoveTo(double x, double y) = 0;
  virtual void LineTo(double x, double y) = 0;
  virtual void AddPolyline(const QVP_APPEARANCE_POINT* points, uint32_t count) = 0;
  virtual void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
  virtual void ClosePath() = 0;
  virtual void AddRect(const QVP_ANNOT_RECT& rect) = 0;
  virtual void Stroke() = 0;
  virtual void Fill(int32_t nonZero) = 0;
  virtual void FillStroke(int32_t nonZero) = 0;
  virtual void EndPath() = 0;
  virtual void Clip(int32_t nonZero) = 0;
  // Count 1, 3 or 4; any other count writes nothing.
  virtual void SetStrokeColor(const QVP_APPEARANCE_COLOR& color, uint32_t count) = 0;
  virtual void SetFillColor(const QVP_APPEARANCE_COLOR& color, uint32_t count) = 0;
  virtual void BeginText() = 0;
  virtual void EndText() = 0;
  // "Song" (a GBK Type0 font) when cjk is not 0, else "Helv".
  virtual void SetFont(int32_t cjk, int32_t size) = 0;
  virtual void MoveText(double x, double y) = 0;
  virtual void ShowText(const wchar_t* text) = 0;
  virtual void ShowTextAt(const wchar_t* text, double x, double y) = 0;
  virtual void Reset() = 0;
  virtual ~IQVPAppearanceStream() = default;
};

// Longest appearance content the builder keeps; an operation that would
// pass it writes nothing.
inline constexpr int32_t kMaxAppearanceContent = 1 << 30;

// The normal appearance of an annotation: its stream, blend marker and the
// builder of new content for it.
class QVPAppearanceStream : public IQVPAppearanceStream {
 public:
  QVPAppearanceStream(OLStream* stream, class DLAnnotation* annotation)
      : stream_(stream), annotation_(annotation) {}
  QVPAppearanceStream(const QVPAppearanceStream&) = delete;
  QVPAppearanceStream& operator=(const QVPAppearanceStream&) = delete;
  ~QVPAppearanceStream() override;

  OLStream* GetStream() { return stream_; }
  DLAnnotation* GetAnnotation() { return annotation_; }
  bool UsesBlend() const { return blend_ != 0; }
  void SetBlend(bool blend) { blend_ = blend ? 1 : 0; }
  // The matrix that fits /BBox (after /Matrix) into the annotation's
  // rectangle, then /Matrix itself: 1 and both, or 0 when the box is
  // missing, empty or the scale is not finite (nothing is drawn then).
  int32_t GetFittingMatrix(double fit[6], double matrix[6]);
  // Interprets the appearance with its own resources under the fitting
  // matrix into the list (or the display list); takes the state, a copy of
  // the page's. 0 when nothing can be drawn.
  int32_t Draw(SLDisplayList* displayList, SLGraphicsList* list, SLState* state,
               PDFParser* document, SLResourceCache* cache, SLResources* pageScope);

  void SetLineWidth(double width) override;
  void SetLineCap(uint32_t cap) override;
  void SetLineJoin(uint32_t join) override;
  void SetMiterLimit(double limit) override;
  void SetDash(const double* values, uint32_t count, double phase) override;
  void SetFlatness(int32_t flatness) override;
  void SetOpacity(double alpha) override;
  void SetBlendMode(int32_t mode) override;
  void SaveState() override;
  void RestoreState() override;
  void ConcatMatrix(const QVP_APPEARANCE_MATRIX& m) override;
  void MoveTo(double x, double y) override;
  void LineTo(double x, double y) override;
  void AddPolyline(const QVP_APPEARANCE_POINT* points, uint32_t count) override;
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
  void ClosePath() override;
  void AddRect(const QVP_ANNOT_RECT& rect) override;
  void Stroke() override;
  void Fill(int32_t nonZero) override;
  void FillStroke(int32_t nonZero) override;
  void EndPath() override;
  void Clip(int32_t nonZero) override;
  void SetStrokeColor(const QVP_APPEARANCE_COLOR& color, uint32_t count) override;
  void SetFillColor(const QVP_APPEARANCE_COLOR& color, uint32_t count) override;
  void BeginText() override;
  void EndText() override;
  void SetFont(int32_t cjk, int32_t size) override;
  void MoveText(double x, double y) override;
  void ShowText(const wchar_t* text) override;
  void ShowTextAt(const wchar_t* text, double x, double y) override;
  void Reset() override;

  // True when the stream is built in memory and so takes new content.
  bool IsWritable();
  bool IsModified() const { return modified_ != 0; }
  const uint8_t* GetContent() const { return content_; }
  int32_t GetContentLength() const { return length_; }
  int32_t GetCapacity() const { return capacity_; }
  // The graphics-state dictionary in effect (in the stream's resources).
  OLDict* GetCurrentGraphicsState() { return currentGS_; }
  size_t GetSavedStateCount() const { return savedGS_.size(); }
  bool HasTextPosition() const { return textPos_ != nullptr; }
  // Makes the content written so far the stream's decoded data; false when
  // the stream is not writable or memory runs out.
  bool StoreContent();
  // Operators written as they stand, with a line feed after them (a field's
  // default appearance string, text in a font's own encoding).
  void AppendOperators(const std::string& text);

 private:
  class Line;
  // Appends a finished operator line; nothing when memory runs out or the
  // content would pass kMaxAppearanceContent.
  void Append(const char* text, size_t length);
  void Append(const Line& line);
  // The stream's /Resources, made when missing.
  OLDict* Resources();
  // resources[key] as a dictionary, made when missing.
  OLDict* SubDict(OLDict* resources, const char* key);
  // A new TarvoGS_n graphics state made current; null when there is no
  // dictionary to hold it.
  OLDict* NewGraphicsState(const char** name);
  void WriteGraphicsState(const char* name);
  void WriteColor(const QVP_APPEARANCE_COLOR& color, uint32_t count, bool stroke);

  struct TextPosition {
    double x;
    double y;
  };

  OLStream* stream_;
  OLDict* currentGS_ = nullptr;
  std::vector<OLDict*> savedGS_;
  DLAnnotation* annotation_;
  TextPosition* textPos_ = nullptr;
  uint32_t nextGS_ = 0;
  uint8_t blend_ = 0;
  uint8_t modified_ = 0;
  uint8_t* content_ = nullptr;
  int32_t length_ = 0;
  int32_t capacity_ = 0;
};

class DLAnnotation : public DLObject, public IQVPAnnotation {
 public:
  DLAnnotation(DLDoc* document, OLArray* annots, uint32_t subtype);
  ~DLAnnotation() override;

  virtual int32_t IsMarkup() { return 0; }
  // Writes the common entries back into the dictionary (the classes write
  // their own first); 0 without a dictionary, else 1.
  virtual int32_t Save();
  // Records the change of the annotation's state on the document.
  virtual int32_t Commit();

  uint32_t GetSubtype() override { return subtype_; }
  int64_t GetFlags() override { return flags_; }
  const wchar_t* GetName() override { return name_; }
  const wchar_t* GetContents() override { return contents_; }
  void GetRect(QVP_ANNOT_RECT* out) override;
  double GetBorderWidth() override { return borderWidth_; }
  uint32_t GetBorderDash(const double** out) override;
  uint32_t GetColor(const double** out) override;
  const wchar_t* GetModDate() override { return modDate_; }

  // Draws the annotation without an appearance into the list, in the page
  // space of `page` (its base matrix); 0 when it draws nothing.
  virtual int32_t AppendGraphics(SLGraphicsList* /*list*/, const SLState* /*page*/) { return 0; }
  virtual void ApplyState(SLState* state);

  // The factory: a new annotation of the class /Subtype names, or null.
  static DLAnnotation* Create(DLDoc* document, OLDict* dict, OLArray* annots);
  // 1 and the rectangle when the annotation has the wanted subtype and the
  // point lies in its rectangle (edges included, corners in any order).
  static int32_t HitTestLink(DLAnnotation* annotation, double x, double y, QVP_ANNOT_RECT* out,
                             uint32_t wanted);

  OLDict* GetDict() { return dict_; }
  DLDoc* GetDocument() { return document_; }
  QVPAppearanceStream* GetAppearance() { return appearance_; }
  void LoadAppearance();

 protected:
  friend class DLAnnotList;
  virtual void Load();
  void LoadCommonEntries();
  // Border style (/BS): width, and dash for style D.
  void ReadBorderStyle(OLObject* bs);

  DLDoc* document_;
  QVPAppearanceStream* appearance_ = nullptr;
  OLDict* dict_ = nullptr;
  OLArray* annots_;
  double* color_ = nullptr;
  double borderWidth_ = 1.0;
  double* dash_ = nullptr;
  uint32_t colorCount_ = 0;
  uint32_t dashCount_ = 0;
  int64_t flags_ = 0;
  wchar_t* contents_ = nullptr;
  wchar_t* name_ = nullptr;
  wchar_t* modDate_ = nullptr;
  QVP_ANNOT_RECT rect_{0, 0, 0, 0};
  uint32_t subtype_;
};

class DLAnnotList : public DLObject, public IQVPAnnotList {
 public:
  DLAnnotList(DLDoc* document, OLArray* annots, int32_t mode);
  ~DLAnnotList() override;

  // Commits every annotation, then records the list's own change: 1 when
  // the annotation array is a direct object (nothing recorded), else 0.
  virtual int32_t Commit();
  virtual int32_t Save() { return 0; }
  uint32_t GetCount() override { return static_cast<uint32_t>(annotations_.size()); }
  IQVPAnnotation* GetAnnotation(uint32_t index) override;
  int32_t IndexOf(IQVPAnnotation* annotation) override;

  DLAnnotation* At(uint32_t index) {
    return index < annotations_.size() ? annotations_[index] : nullptr;
  }
  bool UsesBlend() const { return blend_ != 0; }
  int32_t GetMode() const { return static_cast<int32_t>(modState_); }
  // The first annotation of the given subtype hit at (x, y), its index, or -1.
  int32_t HitTest(double x, double y, uint32_t wanted, QVP_ANNOT_RECT* out);

 private:
  DLAnnotation* FindByObject(OLObject* ref);

  // Set while the constructor links the annotations.
  std::unordered_map<uint64_t, DLAnnotation*>* byObject_ = nullptr;

  DLDoc* document_;
  OLArray* annots_;
  std::vector<DLAnnotation*> annotations_;
  uint8_t blend_ = 0;
};

// Line-ending codes 0-9: None, Square, Circle, Diamond, OpenArrow,
// ClosedArrow, Butt, ROpenArrow, RClosedArrow, Slash.
const char* LineEndingName(uint32_t code);

struct DLBorderEffect {
  uint8_t cloudy = 0;
  double intensity = 0;
  void Read(OLObject* be);
};

// Four doubles like the rectangle: /RD elements 0, 3, 2, 1.
void ReadRectDifferences(OLObject* rd, QVP_ANNOT_RECT* out);
void ReadLineEndings(OLObject* le, uint32_t* start, uint32_t* end);
// Quads of eight numbers that must lie within the rectangle; else none.
void ReadQuadPoints(OLObject* qp, const QVP_ANNOT_RECT& rect, double** out, uint32_t* count);

class DLFileSpec {
 public:
  DLFileSpec() = default;
  DLFileSpec(const DLFileSpec&) = delete;
  DLFileSpec& operator=(const DLFileSpec&) = delete;
  ~DLFileSpec();
  void Read(OLObject* fileDict);

  const wchar_t* GetFileName() { return fileName_; }
  const wchar_t* GetUnicodeFileName() { return unicodeName_; }
  const wchar_t* GetSubtype() { return subtype_; }
  const wchar_t* GetCreationDate() { return creationDate_; }
  const wchar_t* GetModDate() { return modDate_; }
  const uint8_t* GetCheckSum() { return checksum_; }
  int32_t HasEmbeddedFile() { return hasFile_; }
  int32_t GetSize() { return size_; }
  void GetFileData(QVP_FILE_DATA* out) {
    out->length = dataLength_;
    out->data = data_;
  }

 private:
  wchar_t* fileName_ = nullptr;
  wchar_t* unicodeName_ = nullptr;
  wchar_t* subtype_ = nullptr;
  wchar_t* creationDate_ = nullptr;
  wchar_t* modDate_ = nullptr;
  uint8_t* checksum_ = nullptr;
  uint8_t hasFile_ = 0;
  int32_t size_ = 0;
  uint32_t dataLength_ = 0;
  uint8_t* data_ = nullptr;
};

class IQVPMarkupAnnot {
 public:
  virtual IQVPAnnotation* GetPopup() = 0;
  virtual const wchar_t* GetTitle() = 0;
  virtual double GetOpacity() = 0;
  virtual const wchar_t* GetCreationDate() = 0;
  virtual IQVPAnnotation* GetInReplyTo() = 0;
  virtual uint32_t GetReplyType() = 0;
  virtual const wchar_t* GetIntent() = 0;
  virtual ~IQVPMarkupAnnot() = default;
};

class DLMarkupAnnotation : public DLAnnotation, public IQVPMarkupAnnot {
 public:
  int32_t Save() override;
  using DLAnnotation::DLAnnotation;
  ~DLMarkupAnnotation() override;
  int32_t IsMarkup() override { return 1; }
  void ApplyState(SLState* state) override;

  IQVPAnnotation* GetPopup() override { return popup_; }
  const wchar_t* GetTitle() override { return title_; }
  double GetOpacity() override { return opacity_; }
  const wchar_t* GetCreationDate() override { return creationDate_; }
  IQVPAnnotation* GetInReplyTo() override { return inReplyTo_; }
  uint32_t GetReplyType() override { return replyType_; }
  const wchar_t* GetIntent() override { return intent_; }

 protected:
  friend class DLAnnotList;
  void Load() override;

  uint32_t replyType_ = 0;
  DLAnnotation* popup_ = nullptr;
  DLAnnotation* inReplyTo_ = nullptr;
  wchar_t* title_ = nullptr;
  wchar_t* creationDate_ = nullptr;
  wchar_t* intent_ = nullptr;
  double opacity_ = 1.0;
};

// Geometric annotations.
class IQVPLineAnnot {
 public:
  virtual const double* GetLinePoints() = 0;
  virtual uint32_t GetInteriorColor(const double** out) = 0;
  virtual uint32_t GetLineEnding(int32_t start) = 0;
  virtual ~IQVPLineAnnot() = default;
};
class IQVPPolyAnnot {
 public:
  virtual uint32_t GetVertices(const double** out) = 0;
  virtual uint32_t GetInteriorColor(const double** out) = 0;
  virtual int32_t IsCloudy() = 0;
  virtual double GetCloudIntensity() = 0;
  virtual uint32_t GetLineEnding(int32_t start) = 0;
  virtual ~IQVPPolyAnnot() = default;
};
class IQVPRectAnnot {
 public:
  virtual uint32_t GetInteriorColor(const double** out) = 0;
  virtual int32_t IsCloudy() = 0;
  virtual double GetCloudIntensity() = 0;
  virtual void GetRectDifferences(QVP_ANNOT_RECT* out) = 0;
  virtual ~IQVPRectAnnot() = default;
};
class IQVPInkAnnot {
 public:
  virtual uint32_t GetPathCount() = 0;
  virtual uint32_t GetPath(uint32_t index, const double** out) = 0;
  virtual ~IQVPInkAnnot() = default;
};

class DLLineAnnotation : public DLMarkupAnnotation, public IQVPLineAnnot {
 public:
  int32_t Save() override;
  DLLineAnnotation(DLDoc* document, OLArray* annots)
      : DLMarkupAnnotation(document, annots, QVP_ANNOT_LINE) {}
  ~DLLineAnnotation() override;
  const double* GetLinePoints() override { return points_; }
  uint32_t GetInteriorColor(const double** out) override {
    *out = interior_;
    return interiorCount_;
  }
  uint32_t GetLineEnding(int32_t start) override { return start != 0 ? startEnd_ : endEnd_; }
  int32_t AppendGraphics(SLGraphicsList* list, const SLState* page) override;

 protected:
  void Load() override;
  double* points_ = nullptr;
  double* interior_ = nullptr;
  uint32_t interiorCount_ = 0;
  uint32_t startEnd_ = 0;
  uint32_t endEnd_ = 0;
};

class DLPolyAnnotation : public DLMarkupAnnotation, public IQVPPolyAnnot {
 public:
  int32_t Save() override;
  using DLMarkupAnnotation::DLMarkupAnnotation;
  ~DLPolyAnnotation() override;
  uint32_t GetVertices(const double** out) override {
    *out = vertices_;
    return vertexCount_;
  }
  uint32_t GetInteriorColor(const double** out) override {
    *out = interior_;
    return interiorCount_;
  }
  int32_t IsCloudy() override { return effect_.cloudy; }
  double GetCloudIntensity() override { return effect_.intensity; }
  uint32_t GetLineEnding(int32_t start) override { return start != 0 ? startEnd_ : endEnd_; }

 protected:
  void Load() override;
  uint32_t startEnd_ = 0;
  uint32_t endEnd_ = 0;
  double* vertices_ = nullptr;
  uint32_t vertexCount_ = 0;
  double* interior_ = nullptr;
  uint32_t interiorCount_ = 0;
  DLBorderEffect effect_;
};

class DLRectAnnotation : public DLMarkupAnnotation, public IQVPRectAnnot {
 public:
  int32_t Save() override;
  using DLMarkupAnnotation::DLMarkupAnnotation;
  ~DLRectAnnotation() override;
  uint32_t GetInteriorColor(const double** out) override {
    *out = interior_;
    return interiorCount_;
  }
  int32_t IsCloudy() override { return effect_.cloudy; }
  double GetCloudIntensity() override { return effect_.intensity; }
  void GetRectDifferences(QVP_ANNOT_RECT* out) override { *out = differences_; }
  int32_t AppendGraphics(SLGraphicsList* list, const SLState* page) override;

 protected:
  void Load() override;
  double* interior_ = nullptr;
  uint32_t interiorCount_ = 0;
  DLBorderEffect effect_;
  QVP_ANNOT_RECT differences_{0, 0, 0, 0};
};

class DLInkAnnotation : public DLMarkupAnnotation, public IQVPInkAnnot {
 public:
  int32_t Save() override;
  DLInkAnnotation(DLDoc* document, OLArray* annots)
      : DLMarkupAnnotation(document, annots, QVP_ANNOT_INK) {}
  ~DLInkAnnotation() override;
  uint32_t GetPathCount() override { return static_cast<uint32_t>(paths_.size()); }
  uint32_t GetPath(uint32_t index, const double** out) override;

 protected:
  void Load() override;
  void FreePaths();
  std::vector<double*> paths_;
  std::vector<uint32_t> counts_;
};

// Links, pop-ups, media and the rest.
class IQVPLinkAnnot {
 public:
  virtual uint32_t GetHighlightMode() = 0;
  virtual uint32_t GetQuadPoints(const double** out) = 0;
  virtual ~IQVPLinkAnnot() = default;
};
class IQVPPopupAnnot {
 public:
  virtual IQVPAnnotation* GetParent() = 0;
  virtual int32_t IsOpen() = 0;
  virtual ~IQVPPopupAnnot() = default;
};
// The seventh 64-bit member is the poster image (never produced).
struct QVP_POSTER_INFO {
  uint64_t reserved[6];
  void* image;
};
class IQVPMovieAnnot {
 public:
  virtual const wchar_t* GetTitle() = 0;
  virtual const int32_t* GetAspect() = 0;
  virtual int32_t GetRotation() = 0;
  virtual int32_t GetPoster(QVP_POSTER_INFO* out) = 0;
  virtual const wchar_t* GetFileName() = 0;
  virtual const wchar_t* GetUnicodeFileName() = 0;
  virtual int32_t HasEmbeddedFile() = 0;
  virtual const wchar_t* GetFileSubtype() = 0;
  virtual int32_t GetFileSize() = 0;
  virtual const wchar_t* GetFileCreationDate() = 0;
  virtual const wchar_t* GetFileModDate() = 0;
  virtual const uint8_t* GetFileCheckSum() = 0;
  virtual void GetFileData(QVP_FILE_DATA* out) = 0;
  virtual ~IQVPMovieAnnot() = default;
};
class IQVPScreenAnnot {
 public:
  virtual int32_t HasEmbeddedFile() = 0;
  virtual const wchar_t* GetFileSubtype() = 0;
  virtual int32_t GetFileSize() = 0;
  virtual const wchar_t* GetFileCreationDate() = 0;
  virtual const wchar_t* GetFileModDate() = 0;
  virtual const uint8_t* GetFileCheckSum() = 0;
  virtual void GetFileData(QVP_FILE_DATA* out) = 0;
  virtual ~IQVPScreenAnnot() = default;
};
class IQVPWatermarkAnnot {
 public:
  virtual const double* GetMatrix() = 0;
  virtual double GetHorizontalOffset() = 0;
  virtual double GetVerticalOffset() = 0;
  virtual ~IQVPWatermarkAnnot() = default;
};

class DLLinkAnnotation : public DLAnnotation, public IQVPLinkAnnot {
 public:
  int32_t Save() override;
  DLLinkAnnotation(DLDoc* document, OLArray* annots)
      : DLAnnotation(document, annots, QVP_ANNOT_LINK) {}
  ~DLLinkAnnotation() override;
  uint32_t GetHighlightMode() override { return highlight_; }
  uint32_t GetQuadPoints(const double** out) override {
    *out = quads_;
    return quadCount_;
  }
  // The link's action (from /Dest, else /A), borrowed; null when none.
  DLAction* GetAction() { return action_; }

 protected:
  void Load() override;
  DLAction* action_ = nullptr;
  double* quads_ = nullptr;
  uint32_t quadCount_ = 0;
  uint32_t highlight_ = 0;
};

class DLPopupAnnotation : public DLAnnotation, public IQVPPopupAnnot {
 public:
  int32_t Save() override;
  DLPopupAnnotation(DLDoc* document, OLArray* annots)
      : DLAnnotation(document, annots, QVP_ANNOT_POPUP) {}
  IQVPAnnotation* GetParent() override { return parent_; }
  int32_t IsOpen() override { return open_; }

 protected:
  friend class DLAnnotList;
  void Load() override;
  DLAnnotation* parent_ = nullptr;
  uint8_t open_ = 0;
};

#define QVP_FILE_ACCESSORS(file)                                                     \
  int32_t HasEmbeddedFile() override { return (file).HasEmbeddedFile(); }            \
  const wchar_t* GetFileSubtype() override { return (file).GetSubtype(); }           \
  int32_t GetFileSize() override { return (file).GetSize(); }                        \
  const wchar_t* GetFileCreationDate() override { return (file).GetCreationDate(); } \
  const wchar_t* GetFileModDate() override { return (file).GetModDate(); }           \
  const uint8_t* GetFileCheckSum() override { return (file).GetCheckSum(); }         \
  void GetFileData(QVP_FILE_DATA* out) override { (file).GetFileData(out); }

class DLMovieAnnotation : public DLAnnotation, public IQVPMovieAnnot {
 public:
  DLMovieAnnotation(DLDoc* document, OLArray* annots)
      : DLAnnotation(document, annots, QVP_ANNOT_MOVIE) {}
  ~DLMovieAnnotation() override;
  const wchar_t* GetTitle() override { return title_; }
  const int32_t* GetAspect() override { return aspect_; }
  int32_t GetRotation() override { return rotation_; }
  int32_t GetPoster(QVP_POSTER_INFO* out) override {
    if (out != nullptr) out->image = nullptr;
    return poster_;
  }
  const wchar_t* GetFileName() override { return file_.GetFileName(); }
  const wchar_t* GetUnicodeFileName() override { return file_.GetUnicodeFileName(); }
  QVP_FILE_ACCESSORS(file_)

 protected:
  void Load() override;
  wchar_t* title_ = nullptr;
  int32_t* aspect_ = nullptr;
  int32_t rotation_ = 0;
  uint8_t poster_ = 0;
  DLFileSpec file_;
};

class DLScreenAnnotation : public DLAnnotation, public IQVPScreenAnnot {
 public:
  DLScreenAnnotation(DLDoc* document, OLArray* annots)
      : DLAnnotation(document, annots, QVP_ANNOT_SCREEN) {}
  const wchar_t* GetFileName() { return file_.GetFileName(); }
  const wchar_t* GetUnicodeFileName() { return file_.GetUnicodeFileName(); }
  QVP_FILE_ACCESSORS(file_)

 protected:
  void Load() override;
  DLFileSpec file_;
};

class DLWatermarkAnnotation : public DLAnnotation, public IQVPWatermarkAnnot {
 public:
  int32_t Save() override;
  DLWatermarkAnnotation(DLDoc* document, OLArray* annots)
      : DLAnnotation(document, annots, QVP_ANNOT_WATERMARK) {}
  ~DLWatermarkAnnotation() override;
  const double* GetMatrix() override { return matrix_; }
  double GetHorizontalOffset() override { return h_; }
  double GetVerticalOffset() override { return v_; }

 protected:
  void Load() override;
  double* matrix_ = nullptr;
  double h_ = 0;
  double v_ = 0;
};

class DLUnknownAnnotation : public DLAnnotation {
 public:
  DLUnknownAnnotation(DLDoc* document, OLArray* annots)
      : DLAnnotation(document, annots, QVP_ANNOT_UNKNOWN) {}
};

// Text and other markup.
class IQVPTextAnnot {
 public:
  virtual int32_t IsOpen() = 0;
  virtual uint32_t GetIcon() = 0;
  virtual uint32_t GetState() = 0;
  virtual uint32_t GetStateModel() = 0;
  virtual ~IQVPTextAnnot() = default;
};
class IQVPFreeTextAnnot {
 public:
  virtual const wchar_t* GetDefaultAppearance() = 0;
  virtual uint32_t GetQuadding() = 0;
  virtual uint32_t GetCalloutLine(const double** out) = 0;
  virtual void GetRectDifferences(QVP_ANNOT_RECT* out) = 0;
  virtual int32_t IsCloudy() = 0;
  virtual double GetCloudIntensity() = 0;
  virtual uint32_t GetLineEnding(int32_t start) = 0;
  virtual ~IQVPFreeTextAnnot() = default;
};
class IQVPTextMarkupAnnot {
 public:
  virtual uint32_t GetQuadPoints(const double** out) = 0;
  virtual ~IQVPTextMarkupAnnot() = default;
};
class IQVPCaretAnnot {
 public:
  virtual uint32_t GetSymbol() = 0;
  virtual void GetRectDifferences(QVP_ANNOT_RECT* out) = 0;
  virtual ~IQVPCaretAnnot() = default;
};
class IQVPStampAnnot {
 public:
  virtual uint32_t GetIcon() = 0;
  virtual ~IQVPStampAnnot() = default;
};
class IQVPFileAttAnnot {
 public:
  virtual uint32_t GetIcon() = 0;
  virtual const wchar_t* GetFileName() = 0;
  virtual const wchar_t* GetUnicodeFileName() = 0;
  virtual int32_t HasEmbeddedFile() = 0;
  virtual const wchar_t* GetFileSubtype() = 0;
  virtual int32_t GetFileSize() = 0;
  virtual const wchar_t* GetFileCreationDate() = 0;
  virtual const wchar_t* GetFileModDate() = 0;
  virtual const uint8_t* GetFileCheckSum() = 0;
  virtual void GetFileData(QVP_FILE_DATA* out) = 0;
  virtual ~IQVPFileAttAnnot() = default;
};
class IQVPSoundAnnot {
 public:
  virtual uint32_t GetIcon() = 0;
  virtual double GetSamplingRate() = 0;
  virtual int32_t GetChannels() = 0;
  virtual int32_t GetBitsPerSample() = 0;
  virtual uint32_t GetEncoding() = 0;
  virtual ~IQVPSoundAnnot() = default;
};

class DLTextAnnotation : public DLMarkupAnnotation, public IQVPTextAnnot {
 public:
  int32_t Save() override;
  DLTextAnnotation(DLDoc* document, OLArray* annots)
      : DLMarkupAnnotation(document, annots, QVP_ANNOT_TEXT) {}
  int32_t IsOpen() override { return open_; }
  uint32_t GetIcon() override { return icon_; }
  uint32_t GetState() override { return state_; }
  uint32_t GetStateModel() override { return stateModel_; }

 protected:
  void Load() override;
  uint32_t icon_ = 0;
  uint32_t state_ = 0;
  uint32_t stateModel_ = 0;
  uint8_t open_ = 0;
};

class DLFreeTextAnnotation : public DLMarkupAnnotation, public IQVPFreeTextAnnot {
 public:
  int32_t Save() override;
  DLFreeTextAnnotation(DLDoc* document, OLArray* annots)
      : DLMarkupAnnotation(document, annots, QVP_ANNOT_FREETEXT) {}
  ~DLFreeTextAnnotation() override;
  const wchar_t* GetDefaultAppearance() override { return da_; }
  uint32_t GetQuadding() override { return quadding_; }
  uint32_t GetCalloutLine(const double** out) override {
    *out = callout_;
    return calloutCount_;
  }
  void GetRectDifferences(QVP_ANNOT_RECT* out) override { *out = differences_; }
  int32_t IsCloudy() override { return effect_.cloudy; }
  double GetCloudIntensity() override { return effect_.intensity; }
  uint32_t GetLineEnding(int32_t start) override { return start != 0 ? startEnd_ : endEnd_; }

 protected:
  void Load() override;
  double* callout_ = nullptr;
  uint32_t calloutCount_ = 0;
  uint32_t calloutCapacity_ = 0;
  DLBorderEffect effect_;
  QVP_ANNOT_RECT differences_{0, 0, 0, 0};
  wchar_t* da_ = nullptr;
  uint32_t startEnd_ = 0;
  uint32_t endEnd_ = 0;
  uint32_t quadding_ = 0;
};

class DLTextMarkupAnnotation : public DLMarkupAnnotation, public IQVPTextMarkupAnnot {
 public:
  int32_t Save() override;
  DLTextMarkupAnnotation(DLDoc* document, OLArray* annots, uint32_t kind)
      : DLMarkupAnnotation(document, annots, kind), kind_(kind) {}
  ~DLTextMarkupAnnotation() override;
  uint32_t GetSubtype() override { return kind_; }
  uint32_t GetQuadPoints(const double** out) override {
    *out = quads_;
    return quadCount_;
  }
  int32_t AppendGraphics(SLGraphicsList* list, const SLState* page) override;

 protected:
  void Load() override;
  uint32_t kind_;
  double* quads_ = nullptr;
  uint32_t quadCount_ = 0;
};

class DLCaretAnnotation : public DLMarkupAnnotation, public IQVPCaretAnnot {
 public:
  int32_t Save() override;
  DLCaretAnnotation(DLDoc* document, OLArray* annots)
      : DLMarkupAnnotation(document, annots, QVP_ANNOT_CARET) {}
  uint32_t GetSymbol() override { return symbol_; }
  void GetRectDifferences(QVP_ANNOT_RECT* out) override { *out = differences_; }

 protected:
  void Load() override;
  uint32_t symbol_ = 0;
  QVP_ANNOT_RECT differences_{0, 0, 0, 0};
};

class DLStampAnnotation : public DLMarkupAnnotation, public IQVPStampAnnot {
 public:
  int32_t Save() override;
  DLStampAnnotation(DLDoc* document, OLArray* annots)
      : DLMarkupAnnotation(document, annots, QVP_ANNOT_STAMP) {}
  uint32_t GetIcon() override { return icon_; }

 protected:
  void Load() override;
  uint32_t icon_ = 0;
};

class DLFileAttAnnotation : public DLMarkupAnnotation, public IQVPFileAttAnnot {
 public:
  DLFileAttAnnotation(DLDoc* document, OLArray* annots)
      : DLMarkupAnnotation(document, annots, QVP_ANNOT_FILEATTACHMENT) {}
  uint32_t GetIcon() override { return icon_; }
  const wchar_t* GetFileName() override { return file_.GetFileName(); }
  const wchar_t* GetUnicodeFileName() override { return file_.GetUnicodeFileName(); }
  QVP_FILE_ACCESSORS(file_)

 protected:
  void Load() override;
  uint32_t icon_ = 0;
  DLFileSpec file_;
};

class DLSoundAnnotation : public DLMarkupAnnotation, public IQVPSoundAnnot {
 public:
  DLSoundAnnotation(DLDoc* document, OLArray* annots)
      : DLMarkupAnnotation(document, annots, QVP_ANNOT_SOUND) {}
  uint32_t GetIcon() override { return icon_; }
  double GetSamplingRate() override { return rate_; }
  int32_t GetChannels() override { return channels_; }
  int32_t GetBitsPerSample() override { return bits_; }
  uint32_t GetEncoding() override { return encoding_; }

 protected:
  void Load() override;
  uint32_t icon_ = 0;
  uint32_t encoding_ = 0;
  double rate_ = 0;
  int32_t channels_ = 1;
  int32_t bits_ = 8;
};

#undef QVP_FILE_ACCESSORS

// Text and choice field widgets: whether their appearance is built from
// the value (the form's /NeedAppearances, or no appearance of their own).
bool WidgetNeedsBuiltAppearance(DLAnnotation* widget, OLDict* acroForm);
// Builds that appearance with the appearance builder and appends it as
// QVPAppearanceStream::Draw does; 0 when nothing is drawn.
int32_t AppendWidgetValue(DLAnnotation* widget, OLDict* acroForm, SLDisplayList* displayList,
                          SLGraphicsList* list, const SLState* pageState, PDFParser* document,
                          SLResourceCache* cache, SLResources* pageScope);
