// The appearance builder: content operators appended to a buffer of its own,
// with the graphics-state and font resources they name kept in the stream's
// /Resources.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "Engine/Kernel/Text/Header/KernelEncoding.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"
#include "Engine/Pdf/Header/DLAnnotation.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/PDFNameTable.h"

namespace {

constexpr int32_t kFirstCapacity = 256;
// Reals beyond this cannot be written in plain decimal with three fraction
// digits; they are written as this bound.
constexpr double kMaxWritableReal = 1e15;

OLDict* AsDict(OLObject* o) {
  return o != nullptr && o->GetType() == OL_DICT ? static_cast<OLDict*>(o) : nullptr;
}

bool Number(OLObject* o, double* out) {
  if (o == nullptr) return false;
  if (o->GetType() == OL_INTEGER) {
    *out = static_cast<OLInteger*>(o)->GetValue();
    return true;
  }
  if (o->GetType() == OL_DOUBLE) {
    *out = static_cast<OLDouble*>(o)->GetValue();
    return true;
  }
  return false;
}

OLName* Name(OLDict* in, const char* text) {
  return new OLName(in->GetNameTable()->Intern(text));
}

}  // namespace

// One operator line: operands, each followed by a blank, then the operator
// and a line feed. Long enough for the widest numeric line (a dash of ten
// values); text goes through Append directly.
class QVPAppearanceStream::Line {
 public:
  void Real(double v) {
    Value(v);
    buf_[n_++] = ' ';
  }
  // A real without the blank after it.
  void Value(double v) {
    if (v != v) v = 0;  // NaN has no decimal form
    if (v > kMaxWritableReal) v = kMaxWritableReal;
    if (v < -kMaxWritableReal) v = -kMaxWritableReal;
    FastF2A(v, buf_ + n_, sizeof buf_ - n_, 3);
    n_ += std::strlen(buf_ + n_);
  }
  void Int(int64_t v) {
    char digits[24];
    size_t k = 0;
    bool negative = v < 0;
    uint64_t u = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    do {
      digits[k++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0);
    if (negative) buf_[n_++] = '-';
    while (k > 0) buf_[n_++] = digits[--k];
    buf_[n_++] = ' ';
  }
  void Raw(const char* text) {
    size_t k = std::strlen(text);
    std::memcpy(buf_ + n_, text, k);
    n_ += k;
  }
  void Op(const char* op) {
    Raw(op);
    buf_[n_++] = '\n';
  }
  const char* Data() const { return buf_; }
  size_t Size() const { return n_; }

 private:
  char buf_[512];
  size_t n_ = 0;
};

QVPAppearanceStream::~QVPAppearanceStream() {
  std::free(content_);
  delete textPos_;
}

bool QVPAppearanceStream::IsWritable() { return stream_ != nullptr && stream_->IsInMemory(); }

void QVPAppearanceStream::Append(const Line& line) { Append(line.Data(), line.Size()); }

void QVPAppearanceStream::Append(const char* text, size_t length) {
  if (length > static_cast<size_t>(kMaxAppearanceContent - length_)) return;
  if (content_ == nullptr) {
    content_ = static_cast<uint8_t*>(std::calloc(kFirstCapacity, 1));
    if (content_ == nullptr) return;
    capacity_ = kFirstCapacity;
  }
  int64_t need = static_cast<int64_t>(length_) + static_cast<int64_t>(length);
  if (need > capacity_) {
    int64_t grown = capacity_;
    while (grown < need) grown *= 2;
    if (grown > kMaxAppearanceContent) grown = kMaxAppearanceContent;
    auto* bigger = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(grown)));
    if (bigger == nullptr) return;
    std::memcpy(bigger, content_, static_cast<size_t>(length_));
    std::free(content_);
    content_ = bigger;
    capacity_ = static_cast<int32_t>(grown);
  }
  std::memcpy(content_ + length_, text, length);
  length_ += static_cast<int32_t>(length);
  modified_ = 1;
}

void QVPAppearanceStream::SetLineWidth(double width) {
  if (!IsWritable()) return;
  Line l;
  l.Real(width);
  l.Op("w");
  Append(l);
}

void QVPAppearanceStream::SetLineCap(uint32_t cap) {
  if (!IsWritable()) return;
  Line l;
  l.Int(cap > 2 ? 0 : cap);
  l.Op("J");
  Append(l);
}

void QVPAppearanceStream::SetLineJoin(uint32_t join) {
  if (!IsWritable()) return;
  Line l;
  l.Int(join > 2 ? 0 : join);
  l.Op("j");
  Append(l);
}

void QVPAppearanceStream::SetMiterLimit(double limit) {
  if (!IsWritable()) return;
  Line l;
  l.Real(limit);
  l.Op("M");
  Append(l);
}

void QVPAppearanceStream::SetDash(const double* values, uint32_t count, double phase) {
  if (count > 10 || (values == nullptr && count > 0)) return;
  if (!IsWritable()) return;
  Line l;
  l.Raw("[");
  for (uint32_t i = 0; i < count; ++i) {
    l.Raw(" ");
    l.Value(values[i]);
  }
  l.Raw("] ");
  l.Real(phase);
  l.Op("d");
  Append(l);
}

void QVPAppearanceStream::SetFlatness(int32_t flatness) {
  if (!IsWritable()) return;
  Line l;
  l.Int(flatness);
  l.Op("i");
  Append(l);
}

OLDict* QVPAppearanceStream::Resources() {
  OLDict* dict = stream_ != nullptr ? stream_->GetDict() : nullptr;
  if (dict == nullptr) return nullptr;
  if (OLDict* res = AsDict(dict->Get(pdfname::Resources))) return res;
  PDFParser* owner = annotation_ != nullptr && annotation_->GetDocument() != nullptr
                         ? annotation_->GetDocument()->GetParser()
                         : dict->GetOwner();
  auto* res = new OLDict(owner, 0, -1, -1);
  dict->Set(pdfname::Resources, res);
  return res;
}

OLDict* QVPAppearanceStream::SubDict(OLDict* resources, const char* key) {
  if (OLDict* d = AsDict(resources->Get(key))) return d;
  auto* d = new OLDict(resources->GetOwner(), 0, -1, -1);
  resources->Set(key, d);
  return d;
}

OLDict* QVPAppearanceStream::NewGraphicsState(const char** name) {
  OLDict* res = Resources();
  if (res == nullptr) return nullptr;
  OLDict* states = SubDict(res, pdfname::ExtGState);
  char text[32];
  std::snprintf(text, sizeof text, "TarvoGS_%u", nextGS_++);
  *name = states->GetNameTable()->Intern(text);
  auto* gs = new OLDict(states->GetOwner(), 0, -1, -1);
  gs->Set(pdfname::Type, new OLName(pdfname::ExtGState));
  gs->Set(pdfname::AIS, new OLBoolean(false));
  if (currentGS_ != nullptr) {
    OLObject* bm = currentGS_->Get(pdfname::BM);
    if (bm != nullptr && bm->GetType() == OL_NAME)
      gs->Set(pdfname::BM, new OLName(static_cast<OLName*>(bm)->GetName()));
    double v = 0;
    if (Number(currentGS_->Get(pdfname::CA), &v)) gs->Set(pdfname::CA, new OLDouble(v));
    if (Number(currentGS_->Get(pdfname::ca), &v)) gs->Set(pdfname::ca, new OLDouble(v));
  }
  states->Set(*name, gs);
  currentGS_ = gs;
  return gs;
}

void QVPAppearanceStream::WriteGraphicsState(const char* name) {
  std::string line = "/";
  line += name;
  line += " gs\n";
  Append(line.data(), line.size());
}

void QVPAppearanceStream::SetOpacity(double alpha) {
  if (!IsWritable()) return;
  const char* name = nullptr;
  OLDict* gs = NewGraphicsState(&name);
  if (gs == nullptr) return;
  double a = alpha > 1 ? 1 : (alpha >= 0 ? alpha : 0);
  gs->Set(pdfname::CA, new OLDouble(a));
  gs->Set(pdfname::ca, new OLDouble(a));
  WriteGraphicsState(name);
}

void QVPAppearanceStream::SetBlendMode(int32_t mode) {
  if (!IsWritable()) return;
  const char* name = nullptr;
  OLDict* gs = NewGraphicsState(&name);
  if (gs == nullptr) return;
  gs->Set(pdfname::BM, new OLName(mode == 1 ? pdfname::Multiply : pdfname::Normal));
  WriteGraphicsState(name);
}

void QVPAppearanceStream::SaveState() {
  if (!IsWritable()) return;
  savedGS_.push_back(currentGS_);
  Append("q\n", 2);
}

void QVPAppearanceStream::RestoreState() {
  if (!IsWritable()) return;
  if (!savedGS_.empty()) {
    currentGS_ = savedGS_.back();
    savedGS_.pop_back();
  }
  Append("Q\n", 2);
}

void QVPAppearanceStream::ConcatMatrix(const QVP_APPEARANCE_MATRIX& m) {
  if (!IsWritable()) return;
  Line l;
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) l.Real(v);
  l.Op("cm");
  Append(l);
}

void QVPAppearanceStream::MoveTo(double x, double y) {
  if (!IsWritable()) return;
  Line l;
  l.Real(x);
  l.Real(y);
  l.Op("m");
  Append(l);
}

void QVPAppearanceStream::LineTo(double x, double y) {
  if (!IsWritable()) return;
  Line l;
  l.Real(x);
  l.Real(y);
  l.Op("l");
  Append(l);
}

void QVPAppearanceStream::AddPolyline(const QVP_APPEARANCE_POINT* points, uint32_t count) {
  if (!IsWritable() || points == nullptr || count == 0) return;
  MoveTo(points[0].x, points[0].y);
  for (uint32_t i = 1; i < count; ++i) LineTo(points[i].x, points[i].y);
}

void QVPAppearanceStream::CurveTo(double x1, double y1, double x2, double y2, double x3,
                                  double y3) {
  if (!IsWritable()) return;
  Line l;
  for (double v : {x1, y1, x2, y2, x3, y3}) l.Real(v);
  l.Op("c");
  Append(l);
}

void QVPAppearanceStream::ClosePath() {
  if (!IsWritable()) return;
  Append("h\n", 2);
}

void QVPAppearanceStream::AddRect(const QVP_ANNOT_RECT& r) {
  if (!IsWritable()) return;
  Line l;
  l.Real(r.left);
  l.Real(r.bottom);
  l.Real(r.right - r.left);
  l.Real(r.top - r.bottom);
  l.Op("re");
  Append(l);
}

void QVPAppearanceStream::Stroke() {
  if (!IsWritable()) return;
  Append("S\n", 2);
}

void QVPAppearanceStream::Fill(int32_t nonZero) {
  if (!IsWritable()) return;
  if (nonZero != 0)
    Append("f\n", 2);
  else
    Append("f*\n", 3);
}

void QVPAppearanceStream::FillStroke(int32_t nonZero) {
  if (!IsWritable()) return;
  if (nonZero != 0)
    Append("B\n", 2);
  else
    Append("B*\n", 3);
}

void QVPAppearanceStream::EndPath() {
  if (!IsWritable()) return;
  Append("n\n", 2);
}

void QVPAppearanceStream::Clip(int32_t nonZero) {
  if (!IsWritable()) return;
  if (nonZero != 0)
    Append("W\n", 2);
  else
    Append("W*\n", 3);
}

void QVPAppearanceStream::WriteColor(const QVP_APPEARANCE_COLOR& color, uint32_t count,
                                     bool stroke) {
  if (count != 1 && count != 3 && count != 4) return;
  if (!IsWritable()) return;
  Line l;
  for (uint32_t i = 0; i < count; ++i) l.Real(color.c[i]);
  if (count == 1)
    l.Op(stroke ? "G" : "g");
  else if (count == 3)
    l.Op(stroke ? "RG" : "rg");
  else
    l.Op(stroke ? "K" : "k");
  Append(l);
}

void QVPAppearanceStream::SetStrokeColor(const QVP_APPEARANCE_COLOR& color, uint32_t count) {
  WriteColor(color, count, true);
}

void QVPAppearanceStream::SetFillColor(const QVP_APPEARANCE_COLOR& color, uint32_t count) {
  WriteColor(color, count, false);
}

void QVPAppearanceStream::BeginText() {
  if (textPos_ == nullptr) {
    textPos_ = new (std::nothrow) TextPosition{0, 0};
  }
  if (!IsWritable()) return;
  Append("BT\n", 3);
}

void QVPAppearanceStream::EndText() {
  if (!IsWritable()) return;
  delete textPos_;
  textPos_ = nullptr;
  Append("ET\n", 3);
}

void QVPAppearanceStream::SetFont(int32_t cjk, int32_t size) {
  if (!IsWritable()) return;
  OLDict* res = Resources();
  if (res == nullptr) return;
  OLDict* fonts = SubDict(res, pdfname::Font);
  PDFParser* owner = fonts->GetOwner();
  auto* font = new OLDict(owner, 0, -1, -1);
  font->Set(pdfname::Type, new OLName(pdfname::Font));
  if (cjk != 0) {
    font->Set(pdfname::Subtype, new OLName(pdfname::Type0));
    font->Set(pdfname::BaseFont, new OLName(pdfname::SimSun));
    font->Set(pdfname::Encoding, Name(font, "GBK-EUC-H"));
    auto* cid = new OLDict(owner, 0, -1, -1);
    cid->Set(pdfname::Type, new OLName(pdfname::Font));
    cid->Set(pdfname::Subtype, new OLName(pdfname::CIDFontType2));
    cid->Set(pdfname::BaseFont, new OLName(pdfname::SimSun));
    cid->Set(pdfname::DW, new OLInteger(1000));
    auto* info = new OLDict(owner, 0, -1, -1);
    info->Set(pdfname::Ordering, new OLString(owner, 0, -1, -1, "GB1", 3));
    info->Set(pdfname::Registry, new OLString(owner, 0, -1, -1, "Adobe", 5));
    info->Set(pdfname::Supplement, new OLInteger(2));
    cid->Set(pdfname::CIDSystemInfo, info);
    auto* desc = new OLDict(owner, 0, -1, -1);
    desc->Set(pdfname::Type, new OLName(pdfname::FontDescriptor));
    desc->Set(pdfname::Flags, new OLInteger(32));
    desc->Set(pdfname::FontName, new OLName(pdfname::SimSun));
    auto* bbox = new OLArray(owner, 0, -1, -1);
    for (int32_t v : {-8, -145, 1000, 859}) bbox->Push(new OLInteger(v));
    desc->Set(pdfname::FontBBox, bbox);
    desc->Set(pdfname::Ascent, new OLInteger(859));
    desc->Set(pdfname::Descent, new OLInteger(-145));
    desc->Set(pdfname::CapHeight, new OLInteger(500));
    desc->Set(pdfname::ItalicAngle, new OLInteger(0));
    desc->Set(pdfname::StemV, new OLInteger(80));
    cid->Set(pdfname::FontDescriptor, desc);
    auto* descendants = new OLArray(owner, 0, -1, -1);
    descendants->Push(cid);
    font->Set(pdfname::DescendantFonts, descendants);
  } else {
    font->Set(pdfname::Subtype, new OLName(pdfname::Type1));
    font->Set(pdfname::BaseFont, new OLName(pdfname::Helvetica));
  }
  fonts->Set(cjk != 0 ? pdfname::Song : pdfname::Helv, font);
  Line l;
  l.Raw(cjk != 0 ? "/Song " : "/Helv ");
  l.Int(size);
  l.Op("Tf");
  Append(l);
}

void QVPAppearanceStream::MoveText(double x, double y) {
  if (!IsWritable()) return;
  // Outside BT the position counts from the origin and is not kept.
  double fromX = textPos_ != nullptr ? textPos_->x : 0;
  double fromY = textPos_ != nullptr ? textPos_->y : 0;
  Line l;
  l.Real(x - fromX);
  l.Real(y - fromY);
  l.Op("Td");
  Append(l);
  if (textPos_ != nullptr) {
    textPos_->x = x;
    textPos_->y = y;
  }
}

void QVPAppearanceStream::ShowText(const wchar_t* text) {
  if (text == nullptr || !IsWritable()) return;
  std::string line = "(";
  if (char* bytes = WideToEncoded(text, KE_GB18030)) {
    for (const char* p = bytes; *p != 0; ++p) {
      if (*p == '(' || *p == ')' || *p == '\\') line += '\\';
      line += *p;
    }
    std::free(bytes);
  }
  line += ") Tj\n";
  Append(line.data(), line.size());
}

void QVPAppearanceStream::ShowTextAt(const wchar_t* text, double x, double y) {
  if (!IsWritable()) return;
  MoveText(x, y);
  ShowText(text);
}

void QVPAppearanceStream::Reset() {
  if (!IsWritable()) return;
  modified_ = 0;
  delete textPos_;
  textPos_ = nullptr;
  std::free(content_);
  content_ = nullptr;
  length_ = 0;
  capacity_ = 0;
  // The states named dictionaries of the /ExtGState removed below.
  currentGS_ = nullptr;
  savedGS_.clear();
  OLDict* dict = stream_->GetDict();
  if (OLDict* res = dict != nullptr ? AsDict(dict->Get(pdfname::Resources)) : nullptr) {
    res->Remove(pdfname::Font);
    res->Remove(pdfname::ExtGState);
  }
}

void QVPAppearanceStream::AppendOperators(const std::string& text) {
  if (!IsWritable()) return;
  Append(text.data(), text.size());
  Append("\n", 1);
}

bool QVPAppearanceStream::StoreContent() {
  if (!IsWritable()) return false;
  return stream_->SetMemoryData(content_, static_cast<uint32_t>(length_));
}
