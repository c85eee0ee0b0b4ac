// Building the block text from inline or content pieces and laying it out
// paragraph by paragraph.
#include "Engine/LayoutForge/Complex/Header/ComplexProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "Engine/LayoutForge/Complex/ParaUtil.h"

namespace {

constexpr wchar_t kPlaceholder = 0x7684;

bool IsObject(int32_t kind) {
  return kind == LG_PIECE_OBJECT || kind == LG_PIECE_OBJECT_B || kind == LG_PIECE_OBJECT_C;
}

bool IsHigh(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

size_t Length(const wchar_t* text, size_t limit) {
  size_t n = 0;
  while (text != nullptr && n <= limit && text[n] != 0) ++n;
  return n;
}

bool SameFonts(const LG_FONTLIST& a, const LG_FONTLIST& b) {
  if (a.count != b.count || a.style != b.style || a.weight != b.weight || a.size != b.size) {
    return false;
  }
  for (int32_t i = 0; i < a.count && i < LG_FONTLIST::kMaxEntries; ++i) {
    if (a.entries[i].kind != b.entries[i].kind || a.entries[i].family != b.entries[i].family ||
        a.entries[i].data != b.entries[i].data) {
      return false;
    }
  }
  return true;
}

}  // namespace

CComplexProcessor::CComplexProcessor() { para_.SetEnumerator(&enumerator_); }

CComplexProcessor::~CComplexProcessor() {
  // The paragraph layout and the enumerator hold the decorator until here.
  para_.SetFontEngine(nullptr);
  enumerator_.SetFontEngine(nullptr);
}

void CComplexProcessor::SetBoundaryRect(const LG_BOX& box) {
  owned_ = std::make_unique<CRectBoundary>(box);
  boundary_ = owned_.get();
  top_ = box.Y0;
}

void CComplexProcessor::SetWritingMode(int32_t mode) {
  writingMode_ = mode;
  para_.SetWritingMode(mode);
}

void CComplexProcessor::SetFontEngine(ILigareFontEngine* engine) {
  auto decorator = std::make_unique<CInnerFontEngineDecorator>(engine);
  decorator->Start();
  para_.SetFontEngine(decorator.get());
  enumerator_.SetFontEngine(decorator.get());
  decorator_ = std::move(decorator);
  hasChecked_ = false;
}

void CComplexProcessor::SetParagraphStyle(const LG_PARAGRAPH_STYLE& style,
                                          const LG_INLINEBOX* boxes, int32_t count) {
  LG_PARAGRAPH_STYLE copy;
  copy.alignment = style.alignment;
  copy.headingLevel = style.headingLevel;
  copy.trimLeadingBlanks = style.trimLeadingBlanks;
  copy.firstLineIndent = style.firstLineIndent;
  copy.styleWord = style.styleWord;
  copy.lineHeightRatio = style.lineHeightRatio;
  copy.gapRatio = style.gapRatio;
  copy.fixedPitch = style.fixedPitch;
  copy.pitchRatio = style.pitchRatio;
  copy.resetTypesetFlags = style.resetTypesetFlags;
  copy.direction = style.direction;
  copy.fullFontExtent = style.fullFontExtent;
  copy.naturalSpaces = style.naturalSpaces;
  para_.SetParagraphStyle(copy);
  // A count without its records is no list.
  boxes_ = boxes;
  boxCount_ = boxes != nullptr ? std::clamp(count, 0, kMaxInlineBoxes) : 0;
  if (boxCount_ > 0) para_.SetInlineBoxes(boxes_, boxCount_);
  fixedPitch_ = style.fixedPitch != 0;
}

void CComplexProcessor::SetParagraphFonts(const LG_FONTLIST& fonts) {
  LG_FONTLIST copy = fonts;
  CheckFonts(&copy);
  para_.fontList = copy;
}

void CComplexProcessor::EndParagraph() {
  boxes_ = nullptr;
  boxCount_ = 0;
  para_.SetInlineBoxes(nullptr, 0);
  para_.ClearPendingBoxes();
}

bool CComplexProcessor::FitInitialLetterSize(const LG_FONTLIST& body, int32_t lines,
                                             const LG_FONTLIST& letter, const wchar_t* text,
                                             double* size, double ratio) {
  LG_FONTLIST b = body, l = letter;
  CheckFonts(&b);
  CheckFonts(&l);
  return para_.FitInitialLetterSize(b, lines, l, text, size, ratio);
}

void CComplexProcessor::CheckFonts(LG_FONTLIST* fonts) {
  if (decorator_ == nullptr || fonts->count < 1 || fonts->count > LG_FONTLIST::kMaxEntries) {
    return;
  }
  if (hasChecked_ && SameFonts(*fonts, checked_)) {
    for (int32_t i = 0; i < fonts->count; ++i)
      fonts->entries[i].hasCJK = checked_.entries[i].hasCJK;
    return;
  }
  for (int32_t i = 0; i < fonts->count; ++i) {
    LG_FONTENTRY& e = fonts->entries[i];
    int32_t ok = 0;
    switch (e.kind) {
      case LG_FONTREF_FAMILY:
        ok = decorator_->SelectFontFamily(e.family, fonts->style, fonts->weight, fonts->size);
        break;
      case LG_FONTREF_PATH:
        ok = decorator_->SelectFont(e.family, fonts->style, fonts->weight, fonts->size);
        break;
      case LG_FONTREF_DATA:
        ok = decorator_->SelectFontData(e.data, fonts->style, fonts->weight, fonts->size);
        break;
      default:
        break;
    }
    e.hasCJK = (ok & 1) && decorator_->HasGlyph(kPlaceholder) ? 1 : 0;
  }
  checked_ = *fonts;
  hasChecked_ = true;
}

void CComplexProcessor::SetBit(std::vector<uint8_t>* v, size_t i, bool on) {
  if ((i >> 3) >= v->size()) v->resize((i >> 3) + 1, 0);
  if (on) {
    (*v)[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
  } else {
    (*v)[i >> 3] &= static_cast<uint8_t>(~(1u << (i & 7)));
  }
}

void CComplexProcessor::ResetPieces() {
  pieces_.clear();
  texts_.clear();
  runs_.clear();
  text_.clear();
  noBreak_.clear();
  fixedSpacing_.clear();
  isolation_.clear();
  offsets_.assign(1, 0);
  open_.clear();
}

wchar_t* CComplexProcessor::CopyText(const wchar_t* text, size_t length) {
  auto copy = std::make_unique<wchar_t[]>(length + 1);
  if (length > 0) std::memcpy(copy.get(), text, length * sizeof(wchar_t));
  copy[length] = 0;
  texts_.push_back(std::move(copy));
  return texts_.back().get();
}

bool CComplexProcessor::AddItem(LG_INLINEPIECE item, const wchar_t* text, size_t length,
                                bool arrayInput) {
  const size_t at = text_.size();
  size_t added = 0;
  switch (item.kind) {
    case LG_PIECE_TEXT:
      added = length;
      break;
    case LG_PIECE_BREAK:
    case LG_PIECE_OBJECT:
    case LG_PIECE_OBJECT_B:
    case LG_PIECE_OBJECT_C:
    case LG_PIECE_RUBY:
    case LG_PIECE_FORMULA:
    case LG_PIECE_BOX:
    case LG_PIECE_SUPPLEMENTARY:
      added = 1;
      break;
    default:
      break;
  }
  if (at + added > kMaxTextLength || pieces_.size() >= kMaxPieces) return false;
  if (item.kind != LG_PIECE_RUBY) {
    if (item.fontList.size < item.fontList.scriptSize - 0.0001) {
      item.fontList.superscript = item.fontList.subscript = 0;
    }
  }
  CheckFonts(&item.fontList);
  if (item.kind == LG_PIECE_TEXT || item.kind == LG_PIECE_FORMULA) {
    item.text = CopyText(text, length);
  } else {
    item.text = nullptr;
  }

  const bool noBreak = !open_.empty() && open_.back().noBreak;
  const bool spacing = !open_.empty() && open_.back().spacing;
  auto mark = [&](size_t i, bool nb, bool fixed, bool isolated) {
    SetBit(&noBreak_, i, nb);
    SetBit(&fixedSpacing_, i, fixed);
    SetBit(&isolation_, i, isolated);
  };
  switch (item.kind) {
    case LG_PIECE_TEXT: {
      text_.append(text, length);
      const bool script = item.fontList.superscript || item.fontList.subscript;
      if (length > 0) {
        // One resize per run, not three per character.
        const size_t bytes = ((at + length - 1) >> 3) + 1;
        for (std::vector<uint8_t>* v : {&noBreak_, &fixedSpacing_, &isolation_}) {
          if (v->size() < bytes) v->resize(bytes, 0);
        }
      }
      const auto put = [](std::vector<uint8_t>& v, size_t i, bool on) {
        const uint8_t bit = static_cast<uint8_t>(1u << (i & 7));
        v[i >> 3] = on ? static_cast<uint8_t>(v[i >> 3] | bit) : static_cast<uint8_t>(v[i >> 3] & ~bit);
      };
      for (size_t i = 0; i < length; ++i) {
        const bool last = i + 1 == length;
        const bool nb = script && (arrayInput || !last) ? true : noBreak;
        put(noBreak_, at + i, nb);
        put(fixedSpacing_, at + i, spacing);
        put(isolation_, at + i, spacing);
      }
      // A script run keeps to the character before it.
      if (script && length > 0 && at > 0) SetBit(&noBreak_, at - 1, true);
      break;
    }
    case LG_PIECE_BREAK:
      text_.push_back(L'\n');
      mark(at, noBreak, spacing, spacing);
      break;
    case LG_PIECE_OBJECT:
    case LG_PIECE_OBJECT_B:
    case LG_PIECE_OBJECT_C:
      text_.push_back(item.objectKind == 1 ? L':' : kPlaceholder);
      mark(at, noBreak, spacing, spacing);
      break;
    case LG_PIECE_RUBY:
    case LG_PIECE_FORMULA:
    case LG_PIECE_SUPPLEMENTARY:
      text_.push_back(kPlaceholder);
      mark(at, noBreak, spacing, spacing);
      break;
    case LG_PIECE_BOX: {
      text_.push_back(kPlaceholder);
      // Inline pieces handed in as an array bring no box flags.
      const bool known = !arrayInput && boxes_ != nullptr && item.inlineBoxIndex >= 0 &&
                         item.inlineBoxIndex < boxCount_;
      if (item.beginFlag) {
        mark(at, true, true, true);
        const LG_INLINEBOX* box = known ? &boxes_[item.inlineBoxIndex] : nullptr;
        open_.push_back(
            BoxFlags{item.inlineBoxIndex, box && box->noBreak != 0, box && box->spacing != 0});
      } else {
        if (at > 0) {
          SetBit(&noBreak_, at - 1, true);
          SetBit(&isolation_, at - 1, true);
        }
        // Boxes that do not nest close where they end, innermost first.
        for (size_t i = open_.size(); i-- > 0;) {
          if (open_[i].box == item.inlineBoxIndex) {
            open_.erase(open_.begin() + static_cast<ptrdiff_t>(i));
            break;
          }
        }
        const bool nb = !open_.empty() && open_.back().noBreak;
        const bool sp = !open_.empty() && open_.back().spacing;
        mark(at, nb, sp, sp);
      }
      break;
    }
    default:
      break;
  }
  pieces_.push_back(item);
  offsets_.push_back(static_cast<uint32_t>(text_.size()));
  return true;
}

int32_t CComplexProcessor::LayoutTextDefault(const LG_INLINEPIECE* pieces, int32_t count) {
  static const uint8_t kOptions[3] = {0, 1, 1};
  return LayoutText(pieces, count, kOptions, 0, 0);
}

int32_t CComplexProcessor::LayoutText(const LG_INLINEPIECE* pieces, int32_t count,
                                      const uint8_t options[3], int32_t paragraphFlags,
                                      uint8_t firstLineOfBlock) {
  ResetPieces();
  if (pieces == nullptr || count < 0) count = 0;
  if (static_cast<size_t>(count) > kMaxPieces) return LG_PARA_CANNOT_START;
  for (int32_t k = 0; k < count; ++k) {
    LG_INLINEPIECE record = pieces[k];
    record.sourceIndex = k;
    if (record.kind != LG_PIECE_TEXT) {
      const wchar_t* text = record.text;
      const size_t length = record.kind == LG_PIECE_FORMULA ? Length(text, kMaxTextLength) : 0;
      if (length > kMaxTextLength) return LG_PARA_CANNOT_START;
      if (record.kind == LG_PIECE_RUBY) {
        if (record.rubyAnnotations == nullptr) record.rubyAnnotationCount = 0;
        if (record.rubyBases == nullptr) record.rubyBaseCount = 0;
      }
      if (!AddItem(record, text, length, true)) return LG_PARA_CANNOT_START;
      continue;
    }
    const wchar_t* text = record.text;
    const size_t length = Length(text, kMaxTextLength);
    if (length > kMaxTextLength) return LG_PARA_CANNOT_START;
    // A surrogate pair becomes a supplementary character of its own; a lone
    // surrogate stays text.
    size_t from = 0;
    for (size_t i = 0; i + 1 < length; ++i) {
      const uint32_t high = static_cast<uint32_t>(text[i]);
      const uint32_t low = static_cast<uint32_t>(text[i + 1]);
      if (!IsHigh(high) || !IsLow(low)) continue;
      if (i > from && !AddItem(record, text + from, i - from, true)) return LG_PARA_CANNOT_START;
      LG_INLINEPIECE pair = record;
      pair.kind = LG_PIECE_SUPPLEMENTARY;
      pair.codePoint = static_cast<int32_t>((((high << 10) & 0xFFFFF) | (low & 0x3FF)) + 0x10000);
      if (!AddItem(pair, nullptr, 0, true)) return LG_PARA_CANNOT_START;
      from = i + 2;
      ++i;
    }
    if ((length > from || from == 0) && !AddItem(record, text + from, length - from, true)) {
      return LG_PARA_CANNOT_START;
    }
  }
  enumerator_.Clear();
  para_.leadingCheck = firstLineOfBlock != 0;
  return Run(options, static_cast<uint32_t>(paragraphFlags));
}

int32_t CComplexProcessor::LayoutPieces(const std::vector<LG_CONTENTPIECE>& pieces,
                                        const uint8_t options[3]) {
  ResetPieces();
  if (pieces.size() > kMaxPieces) return LG_PARA_CANNOT_START;
  if (!pieces.empty()) {
    const int64_t first = pieces.front().position;
    const int64_t last = pieces.back().position;
    // Boxes on the pieces' range; one whose end precedes its begin has none.
    auto eligible = [&](int32_t b) {
      const LG_INLINEBOX& box = boxes_[b];
      return box.end >= box.begin && box.end > first && box.begin <= last;
    };
    auto boxItem = [&](int32_t b, bool begin, const LG_CONTENTPIECE& style, bool continued) {
      LG_INLINEPIECE item;
      item.kind = LG_PIECE_BOX;
      item.alignment = style.alignment;
      item.styleWord = style.style.styleWord;
      item.lineHeightRatio = std::max(style.style.lineHeightRatio, 1.0);
      item.gapRatio = std::max(style.style.gapRatio, item.lineHeightRatio - 1);
      item.firstLineIndent = style.style.headingLevel < 1 ? style.style.firstLineIndent : 0;
      item.trimLeadingBlanks = style.style.trimLeadingBlanks;
      item.fontList = style.fontList;
      item.fontList.size = boxes_[b].fontSize;
      item.inlineBoxIndex = b;
      item.beginFlag = begin ? 1 : 0;
      item.continuedFlag = continued ? 1 : 0;
      item.sourceIndex = -1;
      return AddItem(item, nullptr, 0, false);
    };
    // The boxes on the pieces' range by begin position (they should come
    // sorted; books do not promise it), and those open, by index.
    std::vector<int32_t> order;
    for (int32_t b = 0; b < boxCount_; ++b) {
      if (eligible(b)) order.push_back(b);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return boxes_[a].begin < boxes_[b].begin; });
    size_t nextBox = 0;
    std::vector<int32_t> open, due;
    // Innermost (highest index) first.
    auto closeBoxes = [&](const LG_CONTENTPIECE& before, auto&& isDue) {
      due.clear();
      for (int32_t b : open) {
        if (isDue(boxes_[b])) due.push_back(b);
      }
      std::sort(due.begin(), due.end(), std::greater<int32_t>());
      for (int32_t b : due) {
        open.erase(std::find(open.begin(), open.end(), b));
        if (!boxItem(b, false, before, false)) return false;
      }
      return true;
    };
    // Begins the boxes whose begin is before `limit` (or at `at`), in box order.
    auto beginBoxes = [&](const LG_CONTENTPIECE& after, int64_t at, int64_t limit, bool continued) {
      due.clear();
      while (nextBox < order.size() &&
             (boxes_[order[nextBox]].begin < limit || boxes_[order[nextBox]].begin == at)) {
        due.push_back(order[nextBox++]);
      }
      std::sort(due.begin(), due.end());
      for (int32_t b : due) {
        open.push_back(b);
        if (!boxItem(b, true, after, continued)) return false;
      }
      return true;
    };
    if (!beginBoxes(pieces.front(), first - 1, first, true)) return LG_PARA_CANNOT_START;
    const bool vertical = writingMode_ == 1;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const LG_CONTENTPIECE& piece = pieces[i];
      const int64_t pos = piece.position;
      if (i > 0) {
        const int64_t previous = pieces[i - 1].position;
        auto isDue = [&](const LG_INLINEBOX& box) {
          return box.end == pos || (box.end > previous && box.end < pos);
        };
        if (!closeBoxes(pieces[i - 1], isDue)) return LG_PARA_CANNOT_START;
      }
      const bool hasNext = i + 1 < pieces.size();
      // Begins at this piece, or strictly between it and the next one.
      const int64_t limit = hasNext && pieces[i + 1].position > pos ? pieces[i + 1].position : pos;
      if (!beginBoxes(piece, pos, limit, false)) return LG_PARA_CANNOT_START;

      LG_INLINEPIECE item;
      item.kind = piece.kind;
      item.alignment = piece.alignment;
      item.styleWord = piece.style.styleWord;
      item.lineHeightRatio = std::max(piece.style.lineHeightRatio, 1.0);
      item.gapRatio = std::max(piece.style.gapRatio, item.lineHeightRatio - 1);
      item.firstLineIndent = piece.style.headingLevel < 1 ? piece.style.firstLineIndent : 0;
      item.letterSpacing = piece.letterSpacing;
      item.keep = piece.keep;
      item.tabWidth = piece.tabWidth;
      item.trimLeadingBlanks = piece.style.trimLeadingBlanks;
      item.fontList = piece.fontList;
      item.direction = piece.style.direction;
      item.sourceIndex = static_cast<int32_t>(i);
      const wchar_t* text = nullptr;
      size_t length = 0;
      if (IsObject(piece.kind)) {
        item.objectKind = piece.objectKind;
        item.verticalAlign = piece.verticalAlign;
        item.verticalAlignValue = piece.verticalAlignValue;
        item.verticalAlignUnit = piece.verticalAlignUnit;
        item.verticalAlignFlag = piece.verticalAlignFlag;
        std::copy(piece.objectBox, piece.objectBox + 4, item.objectBox);
        std::copy(piece.margins, piece.margins + 4, item.margins);
        item.marginFlags[0] = piece.marginFlags[2];
        item.marginFlags[1] = piece.marginFlags[3];
      } else if (piece.kind == LG_PIECE_FORMULA) {
        std::copy(piece.margins, piece.margins + 4, item.margins);
        item.marginFlags[0] = piece.marginFlags[2];
        item.marginFlags[1] = piece.marginFlags[3];
        text = piece.text;
        length = Length(text, kMaxTextLength);
      } else if (piece.kind == LG_PIECE_TEXT) {
        text = piece.text;
        length = Length(text, kMaxTextLength);
      } else if (piece.kind == LG_PIECE_RUBY && piece.ruby != nullptr) {
        const LG_RUBY& ruby = *piece.ruby;
        item.rubyAlignment = ruby.alignment;
        item.rubyPosition = ruby.position;
        const LG_RUBYRUN* lists[2] = {ruby.annotations, ruby.bases};
        const int32_t counts[2] = {ruby.annotations ? ruby.annotationCount : 0,
                                   ruby.bases ? ruby.baseCount : 0};
        const LG_RUBYRUN* copies[2] = {nullptr, nullptr};
        int32_t kept[2] = {0, 0};
        for (int l = 0; l < 2; ++l) {
          const int32_t n = std::clamp(counts[l], 0, RubyLayouter::kMaxRuns);
          if (n == 0) continue;
          auto runs = std::make_unique<LG_RUBYRUN[]>(static_cast<size_t>(n));
          for (int32_t r = 0; r < n; ++r) {
            LG_RUBYRUN run = lists[l][r];
            if (run.kind == LG_PIECE_TEXT) {
              run.text = CopyText(run.text, Length(run.text, RubyLayouter::kMaxRunLength));
            } else if (IsObject(run.kind) && vertical && !run.keepUpright) {
              std::swap(run.margins[0], run.margins[2]);
              std::swap(run.margins[1], run.margins[3]);
              std::swap(run.marginFlags[0], run.marginFlags[2]);
              std::swap(run.marginFlags[1], run.marginFlags[3]);
              const double w = std::fabs(run.objectBox[2] - run.objectBox[0]);
              const double h = std::fabs(run.objectBox[3] - run.objectBox[1]);
              run.objectBox[0] = run.objectBox[1] = 0;
              run.objectBox[2] = h;
              run.objectBox[3] = w;
            }
            runs[static_cast<size_t>(r)] = run;
          }
          copies[l] = runs.get();
          kept[l] = n;
          runs_.push_back(std::move(runs));
        }
        item.rubyAnnotations = copies[0];
        item.rubyAnnotationCount = kept[0];
        item.rubyBases = copies[1];
        item.rubyBaseCount = kept[1];
        if (kept[1] > 0) item.fontList = copies[1][0].fontList;
      }
      if (length > kMaxTextLength || !AddItem(item, text, length, false)) {
        return LG_PARA_CANNOT_START;
      }
    }
    auto all = [](const LG_INLINEBOX&) { return true; };
    if (!closeBoxes(pieces.back(), all)) return LG_PARA_CANNOT_START;
  }
  enumerator_.Clear();
  return Run(options, 0);
}

int32_t CComplexProcessor::Run(const uint8_t options[3], uint32_t paragraphFlags) {
  static const uint8_t kNone[3] = {0, 0, 0};
  if (options == nullptr) options = kNone;
  para_.ClearPendingBoxes();
  static const double kIdentity[6] = {1, 0, 0, 1, 0, 0};
  if (writingMode_ == 1 && boundary_ != nullptr) {
    working_.reset(boundary_->Clone());
    double m[6];
    working_->GetVerticalTransform(m);
    enumerator_.SetTransform(m);
  } else {
    working_.reset();
    enumerator_.SetTransform(kIdentity);
  }
  if (text_.empty()) return LG_BLOCK_EMPTY;
  y_ = top_;
  widest_ = endExtent_ = 0;
  size_t start = 0;
  while (start < text_.size()) {
    size_t end = text_.find(L'\n', start);
    end = end == std::wstring::npos ? text_.size() : end + 1;
    const bool notFirst = start != 0 || options[0] || options[1];
    const bool closed = options[2] || text_[end - 1] == L'\n';
    const int32_t result = LayoutOne(start, end, notFirst, closed, paragraphFlags);
    if (result != LG_PARA_DONE) return result;
    start = end;
  }
  return LG_PARA_DONE;
}

int32_t CComplexProcessor::LayoutOne(size_t start, size_t end, bool notFirst, bool closed,
                                     uint32_t paragraphFlags) {
  ILayoutBoundary* boundary = working_ ? working_.get() : boundary_;
  if (boundary == nullptr) return LG_PARA_CANNOT_START;
  if (start != 0 && !fixedPitch_) y_ += lastFontSize_ * (lastRatio_ - 1);
  if (y_ >= boundary->GetBottom()) return LG_PARA_FULL;
  para_.boundary = boundary;
  para_.top = LG_ToFixed(y_);
  para_.forceFirstLine = start == 0 && forceFirst_;
  const uint32_t options = (notFirst ? LG_PARA_FIRST_LINE_START : 0u) |
                           (closed ? LG_PARA_ENDS_HERE : 0u) |
                           ((paragraphFlags & 1) ? LG_PARA_NO_EMIT : 0u);
  const LG_MARKS noBreak{noBreak_.data(), noBreak_.size() * 8};
  const LG_MARKS fixed{fixedSpacing_.data(), fixedSpacing_.size() * 8};
  const LG_MARKS isolation{isolation_.data(), isolation_.size() * 8};
  const int32_t result =
      para_.LayoutParagraph(pieces_.data(), static_cast<int32_t>(pieces_.size()), offsets_.data(),
                            static_cast<int32_t>(start), text_.c_str() + start, end - start, "zh",
                            noBreak, fixed, isolation, options);
  if (result != LG_PARA_DONE && result != LG_PARA_FULL) return result;
  y_ += LG_FromFixed(para_.GetParagraphBottom() - para_.top);
  lastFontSize_ = para_.fontList.size;
  lastRatio_ = para_.lineHeightRatio;
  if (para_.measuring) {
    // A measure answers the widest unbreakable run and the unwrapped line.
    widest_ = std::max(widest_, LG_FromFixed(para_.GetMinimumWidth()));
    endExtent_ = std::max(endExtent_, LG_FromFixed(para_.GetMaximumWidth()));
  } else {
    widest_ = std::max(widest_, LG_FromFixed(para_.GetWidestLine()));
    endExtent_ = std::max(endExtent_, LG_FromFixed(para_.GetLastLineEnd()));
  }
  return result;
}

int32_t CComplexProcessor::RenderGlyph(uint32_t character, const wchar_t* fontName, uint8_t italic,
                                       uint8_t bold, uint8_t vertical, LG_GLYPH_BITMAP* bitmap,
                                       int32_t* x, int32_t* y, double size) {
  if (fontName == nullptr || bitmap == nullptr || x == nullptr || y == nullptr || !(size > 0) ||
      decorator_ == nullptr) {
    return 0;
  }
  if (!decorator_->SelectFont(fontName, italic ? LG_SLANT_ITALIC : LG_SLANT_REGULAR,
                              bold ? LG_WEIGHT_BOLD : LG_WEIGHT_REGULAR, size)) {
    return 0;
  }
  static const double kSideways[4] = {0, -1, 1, 0};
  int32_t left = 0, top = 0;
  if (!decorator_->RenderGlyph(character, vertical ? kSideways : nullptr, bitmap, &left, &top)) {
    return 0;
  }
  *x = left;
  *y = -top;
  return 1;
}
