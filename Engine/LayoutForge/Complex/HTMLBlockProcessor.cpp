// Pouring a provider's pieces into boxes: paragraphs through the complex
// block processor, block objects placed (and scaled) here, spacing between
// them, results copied into the block's enumerator.
#include "Engine/LayoutForge/Complex/Header/HTMLBlockProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Engine/LayoutForge/Complex/Header/ComplexProcessor.h"

namespace {

const double kIdentity[6] = {1, 0, 0, 1, 0, 0};

bool IsObject(int32_t kind) {
  return kind == LG_PIECE_OBJECT || kind == LG_PIECE_OBJECT_B || kind == LG_PIECE_OBJECT_C;
}

void Finite(double* v) {
  if (!std::isfinite(*v)) *v = 0;
}

// Book content can carry anything: lengths that are not numbers count as 0
// before they reach the fixed-point layout.
void Sanitize(LG_CONTENTPIECE* p) {
  for (double& v : p->objectBox) Finite(&v);
  for (double& v : p->margins) Finite(&v);
  Finite(&p->fontList.size);
  Finite(&p->fontList.scriptSize);
  Finite(&p->tabWidth);
  Finite(&p->letterSpacing);
  Finite(&p->verticalAlignValue);
  Finite(&p->style.firstLineIndent);
  Finite(&p->style.lineHeightRatio);
  Finite(&p->style.gapRatio);
  Finite(&p->style.pitchRatio);
}

double Margin(const LG_CONTENTPIECE& p, int side) {
  return p.marginFlags[side] ? p.margins[side] : 0;
}

}  // namespace

CHTMLBlockProcessor::CHTMLBlockProcessor(const LG_BOX& box) {
  SetBoundaryRect(box);
  complex_ = std::make_unique<CComplexProcessor>();
  complex_->SetTypesetFlags(typesetFlags_);
}

CHTMLBlockProcessor::~CHTMLBlockProcessor() = default;

void CHTMLBlockProcessor::Rebuild() {
  working_.reset(boundary_ != nullptr ? boundary_->Clone() : nullptr);
  if (writingMode_ == 1 && working_ != nullptr) {
    working_->GetVerticalTransform(transform_);
  } else {
    std::copy(kIdentity, kIdentity + 6, transform_);
  }
}

void CHTMLBlockProcessor::SetBoundaryRect(const LG_BOX& box) {
  boundary_.reset(new (std::nothrow) CRectBoundary(box));
  Rebuild();
}

void CHTMLBlockProcessor::SetBoundary(const ILayoutBoundary* boundary) {
  if (boundary == nullptr) return;
  boundary_.reset(boundary->Clone());
  Rebuild();
}

void CHTMLBlockProcessor::GetTransform(double matrix[6]) const {
  std::copy(transform_, transform_ + 6, matrix);
}

void CHTMLBlockProcessor::SetFontEngine(ILigareFontEngine* engine) {
  if (complex_) complex_->SetFontEngine(engine);
}

void CHTMLBlockProcessor::SetHyphenationMode(int32_t mode) {
  if (complex_) complex_->SetHyphenationMode(mode);
}

void CHTMLBlockProcessor::SetPunctuationStyle(int32_t style) {
  if (complex_) complex_->SetPunctuationStyle(style);
}

void CHTMLBlockProcessor::SetWritingMode(int32_t mode) {
  if (complex_) complex_->SetWritingMode(mode);
  writingMode_ = mode;
  Rebuild();
}

void CHTMLBlockProcessor::SetTypesetFlags(int32_t flags) {
  if (complex_) complex_->SetTypesetFlags(flags);
  typesetFlags_ = flags;
}

void CHTMLBlockProcessor::SetCompressionRatio(double ratio) {
  if (complex_) complex_->SetCompressionRatio(ratio);
}

void CHTMLBlockProcessor::SetJustificationLimit(double limit) {
  if (complex_) complex_->SetJustificationLimit(limit);
}

void CHTMLBlockProcessor::SetBottomTolerance(double tolerance) {
  if (complex_) complex_->SetBottomTolerance(tolerance);
}

void CHTMLBlockProcessor::SetFirstLineOfBlock(uint8_t first) {
  if (complex_) complex_->SetFirstLineOfBlock(first);
}

int32_t CHTMLBlockProcessor::FitInitialLetterSize(const LG_FONTLIST& body, int32_t lines,
                                                  const LG_FONTLIST& letter, const wchar_t* text,
                                                  double* size, double ratio) {
  if (!complex_) return 0;
  return complex_->FitInitialLetterSize(body, lines, letter, text, size, ratio) ? 1 : 0;
}

int32_t CHTMLBlockProcessor::LayoutBlockDefault() {
  static const uint8_t kOptions[3] = {0, 1, 1};
  return LayoutBlock(kOptions, 0);
}

void CHTMLBlockProcessor::ResetCall() {
  stop_ = afterObject_ = false;
  penY_ = pending_ = usedHeight_ = lastFontSize_ = lastRatio_ = 0;
  lastObjectBottom_ = lastObjectMargin_ = widest_ = endExtent_ = 0;
  startSize_ = 0;
  if (working_ != nullptr) penY_ = lastObjectBottom_ = working_->GetTop();
  if (enumerator_ == nullptr) {
    enumerator_ = std::make_unique<CHTMLBlockLayoutEnumerator>();
  } else {
    enumerator_->Clear();
  }
  enumerator_->contentTop = working_ != nullptr ? working_->GetTop() : 0;
}

bool CHTMLBlockProcessor::Read() {
  if (!read_(context_, current_)) return false;
  Sanitize(&current_);
  return true;
}

// Per-paragraph state of the complex processor goes; the block's flags return.
void CHTMLBlockProcessor::EndPiece() {
  complex_->EndParagraph();
  complex_->SetTypesetFlags(typesetFlags_);
}

int32_t CHTMLBlockProcessor::LayoutBlock(const uint8_t options[3], uint8_t placeholders) {
  if (read_ == nullptr || context_ == nullptr || complex_ == nullptr) return LG_BLOCK_NOT_READY;
  try {
    ResetCall();
    if (working_ == nullptr) return LG_BLOCK_NOT_READY;
    uint8_t opts[3] = {0, 0, 0};
    if (options != nullptr) std::copy(options, options + 3, opts);
    return Run(opts, placeholders);
  } catch (const std::bad_alloc&) {
    pieces_.clear();
    return LG_BLOCK_OUT_OF_MEMORY;
  }
}

int32_t CHTMLBlockProcessor::Run(const uint8_t options[3], uint8_t placeholders) {
  uint8_t opts[3] = {options[0], options[1], options[2]};
  int32_t result = LG_BLOCK_NOTHING;
  bool content = false;  // pieces or objects came before, in this call
  while (true) {
    pieces_.clear();
    bool pending = false, more = false;
    while (Read()) {
      const int32_t kind = current_.kind;
      if (kind == LG_PIECE_TEXT) {
        const int32_t level = current_.style.headingLevel;
        if (level >= 1) current_.style.gapRatio *= (8 - level) * 0.5;
      } else if (kind != LG_PIECE_BREAK && kind != LG_PIECE_RUBY && kind != LG_PIECE_FORMULA &&
                 !(IsObject(kind) && current_.placementMode == 2)) {
        pending = true;
        break;
      }
      pieces_.push_back(current_);
      if (pieces_.size() >= kMaxParagraphPieces) {
        more = true;
        break;
      }
    }
    if (!pieces_.empty()) {
      content = true;
      int32_t r = LG_BLOCK_STOPPED;
      if (!stop_) {
        r = ParagraphStep(opts, placeholders);
        EndPiece();
      }
      // A paragraph without text lays nothing out and ends nothing.
      if (r != LG_BLOCK_NOTHING) {
        if (r != LG_BLOCK_DONE) return r;
        result = LG_BLOCK_DONE;
      }
    }
    if (!pending) {
      if (more) continue;
      return result;
    }
    const int32_t kind = current_.kind;
    if (IsObject(kind)) {
      content = true;
      const int32_t r =
          ObjectStep(current_, placeholders != 0 && placeholders != LG_BLOCK_LINES_ONLY);
      EndPiece();
      if (r != LG_BLOCK_DONE) return r;
      result = LG_BLOCK_DONE;
    } else if (kind == LG_PIECE_PARAGRAPH) {
      if (content) opts[1] = 1;
      const int32_t r = ParagraphStart(!pieces_.empty());
      complex_->SetParagraphStyle(current_.style, current_.inlineBoxes, current_.inlineBoxCount);
      complex_->SetParagraphFonts(current_.fontList);
      if (current_.style.resetTypesetFlags) complex_->SetTypesetFlags(0);
      if (r == LG_BLOCK_FULL) return r;
    }
  }
}

int32_t CHTMLBlockProcessor::ParagraphStart(bool collected) {
  const LG_CONTENTPIECE& piece = current_;
  const double size = piece.fontList.size;
  const double topMargin = Margin(piece, 2);
  int32_t result = LG_BLOCK_DONE;
  if (collected) {
    const LG_CONTENTPIECE& last = pieces_.back();
    const double bottomMargin = Margin(last, 3);
    // Margins add; they do not collapse.
    if (topMargin > 0 || bottomMargin > 0) {
      pending_ = std::max(bottomMargin, 0.0) + std::max(topMargin, 0.0);
    } else {
      pending_ = startSize_ * last.style.gapRatio;
    }
  } else if (std::fabs(startSize_) <= 0.0001) {
    if (enumerator_->GetItemCount() > 0) {
      const double h = size * piece.style.gapRatio;
      if (topMargin > 0) {
        penY_ += topMargin;
      } else {
        penY_ += std::max(size + h, size * piece.style.lineHeightRatio);
      }
      pending_ = h;
      if (penY_ > working_->GetBottom()) result = LG_BLOCK_FULL;
    }
  } else {
    pending_ = topMargin > 0 ? topMargin : startSize_ * piece.style.gapRatio;
  }
  startSize_ = size;
  return result;
}

int32_t CHTMLBlockProcessor::ParagraphStep(const uint8_t options[3], uint8_t mode) {
  const bool placeholders = mode != 0 && mode != LG_BLOCK_LINES_ONLY;
  const bool linesOnly = mode == LG_BLOCK_LINES_ONLY;
  double t = lastObjectBottom_ + lastObjectMargin_;
  if (!afterObject_) t = std::max(t, penY_ + pending_);
  afterObject_ = false;
  if (t > working_->GetBottom()) return LG_BLOCK_FULL;

  CComplexBlockLayoutEnumerator& paragraph = *complex_->GetEnumerator();
  paragraph.SetKeepItems(!linesOnly);
  complex_->SetBoundary(working_.get());
  complex_->SetTop(t);
  complex_->SetForceFirst(forceFirst_ && enumerator_->GetItemCount() == 0);
  const int32_t result = complex_->LayoutPieces(pieces_, options);
  widest_ = std::max(widest_, complex_->GetWidest());
  endExtent_ = std::max(endExtent_, complex_->GetEndExtent());
  if (result != LG_PARA_DONE && result != LG_PARA_FULL) {
    paragraph.Clear();
    if (result == LG_BLOCK_UNPLACEABLE && enumerator_->GetItemCount() > 0) return LG_BLOCK_FULL;
    return result;
  }

  const int32_t atoms = paragraph.GetCount();
  enumerator_->SetCount(enumerator_->GetCount() + atoms);
  double m[6];
  paragraph.GetTransform(m);
  enumerator_->SetTransform(m);
  usedHeight_ = std::max(usedHeight_, complex_->GetHeight());
  lastFontSize_ = complex_->GetLastFontSize();
  lastRatio_ = complex_->GetLastLineHeightRatio();

  const LG_CONTENTPIECE& head = pieces_.front();
  const int64_t start = head.position;
  if (placeholders) {
    LG_HTMLITEM empty;
    for (int32_t k = 0; k < atoms; ++k) {
      empty.position = start + k;
      enumerator_->AddItem(empty);
    }
  } else {
    int64_t position = start;
    enumerator_->AddUnkeptItems(paragraph.GetUnkept());
    const std::vector<LG_LAYOUTITEM>& fromItems = paragraph.GetItems();
    std::vector<LG_HTMLITEM>& toItems = enumerator_->MutableItems();
    if (toItems.capacity() < toItems.size() + fromItems.size()) {
      try {
        toItems.reserve(std::max(toItems.size() + fromItems.size(), toItems.capacity() * 2));
      } catch (const std::bad_alloc&) {
        // the appends below report it one by one
      }
    }
    const std::vector<LG_GLYPHPOS>& fromGlyphs = paragraph.GetGlyphs();
    for (const LG_LAYOUTITEM& from : fromItems) {
      if (from.partFlags[2]) --position;  // a formula part shares its formula's atom
      LG_HTMLITEM* slot = enumerator_->NewItem();
      if (!slot) continue;
      LG_HTMLITEM& item = *slot;
      item.position = position;
      item.inserted = from.inserted;
      item.kind = from.kind;
      item.visible = from.visible;
      item.character = from.character;
      item.originX = from.originX;
      item.baselineY = from.baselineY;
      item.value = from.verticalForm;
      item.scaleX = from.scaleX;
      // Element by element: a copy call per array, once per glyph, costs
      // more than the copy.
      for (int i = 0; i < 3; ++i) item.partFlags[i] = from.partFlags[i];
      item.scale = from.scale;
      item.shift = from.shift;
      item.flag = from.flag;
      item.bold = from.bold;
      item.italic = from.italic;
      for (int i = 0; i < 4; ++i) item.box[i] = from.box[i];
      item.rotated[0] = from.rotated[0];
      item.rotated[1] = from.rotated[1];
      item.fontKind = from.fontKind;
      item.fontFamily = from.fontFamily;
      item.fontHasCJK = from.fontHasCJK;
      // Only an inline box's items carry a background, borders and corners;
      // every other item keeps the fresh record's.
      if (from.kind == LG_ITEM_BOX_BORDER || from.kind == LG_ITEM_BOX_BACKGROUND) {
        item.background = from.background;
        for (int i = 0; i < 4; ++i) item.borders[i] = from.borders[i];
        for (int i = 0; i < 8; ++i) item.radii[i] = from.radii[i];
      }
      item.fontSize = from.fontSize;
      item.codePoint = from.codePoint;
      item.level = from.level;
      if (from.glyphStart >= 0 && from.glyphCount >= 0 &&
          static_cast<size_t>(from.glyphStart) + static_cast<size_t>(from.glyphCount) <=
              fromGlyphs.size()) {
        item.glyphStart = enumerator_->AddGlyphs(fromGlyphs.data() + from.glyphStart,
                                                 from.glyphCount);
        item.glyphCount = item.glyphStart >= 0 ? from.glyphCount : 0;
      }
      enumerator_->CommitItem();
      if (!from.inserted && from.kind != LG_ITEM_BOX_BORDER &&
          from.kind != LG_ITEM_BOX_BACKGROUND) {
        ++position;
      }
    }
    for (const LG_LAYOUTLINE& from : paragraph.GetLines()) {
      LG_HTMLLINE line;
      line.position = start + from.firstAtom;
      line.atomCount = from.atomCount;
      line.itemCount = from.itemCount;
      line.left = from.left;
      line.right = from.right;
      line.baseline = from.baseline;
      line.top = from.baseline - from.ascent;
      line.bottom = from.baseline - from.descent;
      enumerator_->AddLine(line);
    }
  }

  penY_ = t + complex_->GetHeight();
  pending_ = head.fontList.size * head.style.gapRatio + Margin(head, 3);
  // The box filled up inside the paragraph: the current record's text moves
  // past what was laid out, never past its end (atoms span pieces and
  // objects, so the count can exceed this one text).
  if (result == LG_PARA_FULL && current_.text != nullptr && atoms > 0) {
    int32_t n = 0;
    while (n < atoms && current_.text[n] != 0) ++n;
    current_.text += n;
  }
  paragraph.Clear();
  return result;
}

int32_t CHTMLBlockProcessor::ObjectStep(const LG_CONTENTPIECE& piece, bool placeholders) {
  const ILayoutBoundary& b = *working_;
  double start, end, before, after, W, H;
  if (writingMode_ == 1) {
    start = Margin(piece, 2);
    end = Margin(piece, 3);
    before = Margin(piece, 0);
    after = Margin(piece, 1);
    W = std::fabs(piece.objectBox[3] - piece.objectBox[1]);
    H = std::fabs(piece.objectBox[2] - piece.objectBox[0]);
  } else {
    start = Margin(piece, 0);
    end = Margin(piece, 1);
    before = Margin(piece, 2);
    after = Margin(piece, 3);
    W = std::fabs(piece.objectBox[2] - piece.objectBox[0]);
    H = std::fabs(piece.objectBox[3] - piece.objectBox[1]);
  }
  const int32_t alignment = piece.alignment;
  const bool inFlow = piece.placementMode == 0 && (alignment == 0 || alignment == 1);
  const double y =
      std::max(penY_, lastObjectBottom_) + (inFlow ? std::max(before, pending_) : before);
  const double bottom = b.GetBottom();
  const double found = b.FindLinePosition(start + W + end, H + after, y);
  double x, top, scale;
  if (found + H + after <= bottom) {
    const double left = b.GetLeftEdge(found, found + H + after);
    const double right = b.GetRightEdge(found, found + H + after);
    const double occupied = start + W + end;
    if (alignment == 1) {
      x = right - occupied + start;
    } else if (alignment == 2) {
      x = left + start + (right - left - occupied) / 2;
    } else {
      x = left + start;
    }
    top = found;
    scale = 1;
  } else {
    const bool forced = forceFirst_ && enumerator_->GetItemCount() == 0;
    if (!forced && b.GetKind() != 0) return LG_BLOCK_FULL;
    // A rectangle may scale an object its width limits; one its height
    // limits waits for the next box.
    const bool deferrable = !forced;
    const double left = b.GetLeftEdge(y, y), right = b.GetRightEdge(y, y);
    const double A = right - end - (left + start);
    const double B = bottom - after - y;
    const double S = W > A ? A / W : 1;
    const double U = H > B ? B / H : 1;
    if (deferrable && S > U) return LG_BLOCK_FULL;
    if (!(S > 0) || !(U > 0)) return LG_BLOCK_UNPLACEABLE;
    if (S > U) {
      if (alignment == 1) {
        x = right - end - W * U;
      } else if (alignment == 2) {
        x = left + start + (std::fabs(A) - W * U) / 2;
      } else {
        x = left + start;
      }
    } else {
      x = left + start;
    }
    // Scaled against the band at y, so it is placed there.
    top = y;
    scale = std::min(S, U);
  }
  LG_HTMLITEM item;
  item.position = piece.position;
  item.kind = piece.kind;
  item.visible = 1;
  item.box[0] = x;
  item.box[1] = top;
  item.box[2] = x + W * scale;
  item.box[3] = top + H * scale;
  const double occupiedWidth = item.box[2] - item.box[0] + start + end;
  const double occupiedHeight = item.box[3] - item.box[1] + before + after;
  widest_ = std::max(widest_, occupiedWidth);
  endExtent_ = std::max(endExtent_, occupiedWidth);
  usedHeight_ = std::max(usedHeight_, occupiedHeight);
  enumerator_->AddItem(item);
  enumerator_->SetCount(enumerator_->GetCount() + 1);
  enumerator_->SetTransform(transform_);
  lastObjectBottom_ = item.box[3];
  lastObjectMargin_ = after;
  if (inFlow) {
    stop_ = true;
  } else {
    afterObject_ = true;
  }
  if (!placeholders) {
    LG_HTMLLINE line;
    line.position = piece.position;
    line.atomCount = 1;
    line.itemCount = 1;
    line.left = x - start;
    line.right = item.box[2] + end;
    line.baseline = item.box[3];
    line.top = item.box[1] - before;
    line.bottom = item.box[3] + after;
    enumerator_->AddLine(line);
  }
  return LG_BLOCK_DONE;
}

int32_t CHTMLBlockProcessor::MeasureBlock(const uint8_t options[3], uint8_t placeholders,
                                          double* widest, double* endExtent) {
  if (!complex_) return LG_BLOCK_NOT_READY;
  complex_->SetMeasureOnly(1);
  const int32_t result = LayoutBlock(options, placeholders);
  if (widest != nullptr) *widest = widest_;
  if (endExtent != nullptr) *endExtent = endExtent_;
  complex_->SetMeasureOnly(0);
  return result;
}

int32_t CHTMLBlockProcessor::LayoutRepeated(const LG_BOX& box, const LG_CONTENTPIECE& piece,
                                            double* baseline, int32_t* count, LG_HTMLITEM** items) {
  if (baseline == nullptr || count == nullptr || items == nullptr) return 0;
  *baseline = box.Y0;
  *count = 0;
  *items = nullptr;
  if (!complex_) return 0;
  try {
    // The box first, so the call starts at its top.
    SetBoundaryRect(box);
    ResetCall();
    if (working_ == nullptr) return 0;
    pieces_.assign(1, piece);
    Sanitize(&pieces_.front());
    static const uint8_t kOptions[3] = {0, 0, 1};
    const int32_t result = ParagraphStep(kOptions, 0);
    EndPiece();
    pieces_.clear();
    if (result != LG_BLOCK_DONE || enumerator_->GetLineCount() == 0) {
      enumerator_->Clear();
      return 0;
    }
    *baseline = enumerator_->GetLines().front().baseline;
    const double w = enumerator_->GetMaxLineWidth();
    const std::vector<LG_HTMLITEM>& line = enumerator_->GetItems();
    const int64_t n = static_cast<int64_t>(line.size());
    const double span = std::fabs(box.X1 - box.X0);
    double copies = w > 0 ? std::floor(span / w) : 1;
    if (!(copies >= 1)) copies = 1;
    // A line of tiny width would ask for more records than anyone can hold.
    if (copies * static_cast<double>(n) > static_cast<double>(kMaxRepeatedItems)) {
      enumerator_->Clear();
      return 0;
    }
    const int64_t k = static_cast<int64_t>(copies);
    const int64_t total = k * n;
    LG_HTMLITEM* out = nullptr;
    if (total > 0) {
      out = static_cast<LG_HTMLITEM*>(std::calloc(static_cast<size_t>(total), sizeof(LG_HTMLITEM)));
      if (out == nullptr) {
        enumerator_->Clear();
        return 0;
      }
    }
    const double e = (span - w * copies) / (2 * copies);
    for (int64_t c = 0; c < k; ++c) {
      const double shift = e + static_cast<double>(c) * (w + 2 * e);
      for (int64_t i = 0; i < n; ++i) {
        LG_HTMLITEM item = line[static_cast<size_t>(i)];
        item.originX += shift;
        item.box[0] += shift;
        item.box[2] += shift;
        std::memcpy(&out[c * n + i], &item, sizeof item);
      }
    }
    *count = static_cast<int32_t>(total);
    *items = out;
    enumerator_->Clear();
    return 1;
  } catch (const std::bad_alloc&) {
    pieces_.clear();
    return 0;
  }
}

IHTMLBlockProcessor* LG_CreateHTMLBlockProcessor(const LG_BOX* box, int32_t, int32_t, void* context,
                                                 LG_ContentReadFunc read,
                                                 ILigareFontEngine* engine) {
  if (box == nullptr || engine == nullptr) return nullptr;
  try {
    auto processor = std::make_unique<CHTMLBlockProcessor>(
        LG_BOX(0, 0, std::fabs(box->X1 - box->X0), std::fabs(box->Y1 - box->Y0)));
    processor->SetFontEngine(engine);
    processor->SetContentProvider(context, read);
    return processor.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int32_t LG_DestroyHTMLBlockProcessor(IHTMLBlockProcessor* processor) {
  if (processor == nullptr) return 0;
  delete processor;
  return 1;
}
