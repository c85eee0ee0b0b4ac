// Reflow content preparation: gathering the pieces of a range of pages,
// rebuilding lines and paragraphs, and the content pieces of the layout.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "Engine/Fonts/GlyphEngine/Header/IQVFontEngine.h"
#include "Engine/Fonts/GlyphEngine/Header/IQVFontManager.h"
#include "Engine/Pdf/Header/DLCatalog.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/QVPReflow.h"
#include "Engine/Pdf/Header/ReflowLineBuilder.h"
#include "Engine/Pdf/Header/SLDib.h"
#include "Engine/Pdf/Header/SLFont.h"

namespace QVPReflow {

struct FontRecord {
  LG_FONT_DATA data{};
  std::map<uint32_t, uint32_t> glyphs;
};

void FontRecordDeleter::operator()(FontRecord* record) const { delete record; }

namespace {

std::u32string Wide32(const wchar_t* s) {
  std::u32string out;
  for (; s != nullptr && *s != 0; ++s) out.push_back(static_cast<char32_t>(*s));
  return out;
}

const uint32_t kDot[2] = {'.', 0};

void DefaultFont(int32_t charset, std::u32string* family, std::u32string* file) {
  IQVFontManager* manager = QVP_GetFontManager();
  if (manager == nullptr) return;
  *family = Wide32(manager->GetDefaultFamily(charset));
  *file = Wide32(manager->GetDefaultFile(charset));
}

// A one-character text piece after `before`, in its style.
WorkPiece SyntheticText(const WorkPiece& before, uint32_t ch, int32_t charIndex) {
  WorkPiece p;
  p.kind = REFLOW_TEXT;
  p.synthetic = 1;
  p.pageNumber = before.pageNumber;
  p.pieceIndex = before.pieceIndex;
  p.charIndex = charIndex;
  p.text = std::make_unique<ReflowText>();
  if (before.text != nullptr) {
    ReflowText& t = *p.text;
    t.run.style = before.text->run.style;
    t.run.sizeX = before.text->run.sizeX;
    t.run.sizeY = before.text->run.sizeY;
    t.run.box = before.text->run.box;
    t.run.fillRed = before.text->run.fillRed;
    t.run.fillGreen = before.text->run.fillGreen;
    t.run.fillBlue = before.text->run.fillBlue;
    t.fontSize = before.text->fontSize;
  } else {
    p.text->fontSize = 10;
    p.text->run.sizeY = 10;
  }
  p.text->run.text = {ch, 0};
  PDFTextPiece glyph;
  glyph.code = ch;
  glyph.unicode[0] = ch;
  p.text->run.pieces.push_back(glyph);
  p.text->embedded = false;
  DefaultFont(134, &p.text->family, &p.text->fontFile);
  return p;
}

double AbsSize(const ReflowText& t) {
  const double s = std::fabs(t.run.sizeY);
  return s > 0 ? s : std::fabs(t.fontSize);
}

IQVFontEngine* GlyphEngine(DLDoc* doc) {
  IQVFontEngine** cell = doc != nullptr ? doc->GetFontEngineCell() : nullptr;
  return cell != nullptr ? *cell : nullptr;
}

// The embedded program of a run as the page renderer selects it.
QV_FONT_SPEC EmbeddedSpec(const ReflowText& t) {
  QV_FONT_SPEC face = {};
  face.family = t.font != nullptr && !t.font->wideBaseName.empty() ? t.font->wideBaseName.c_str()
                                                                    : nullptr;
  face.embedded = 1;
  face.programHandle = t.faceHandle;
  face.programKey = t.faceKey;
  face.charset = 134;
  face.matrix[0] = 1;
  face.matrix[3] = 1;
  face.sizeX = face.sizeY = 12;
  return face;
}

QV_GLYPH_REQUEST GlyphRequest(const PDFTextPiece& g, uint32_t unicode, std::string* name) {
  name->assign(g.glyphName.begin(), g.glyphName.end());
  QV_GLYPH_REQUEST r = {};
  r.code = static_cast<int32_t>(g.code);
  r.unicode = static_cast<int32_t>(unicode);
  r.glyphHint = g.glyphId;
  r.glyphName = name->empty() ? nullptr : name->c_str();
  return r;
}

bool IsControl(uint32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// Inked glyphs whose text is a control character stand in the private-use
// area by their font code (two codes may give the same control), so that
// the glyph map keeps them apart.
constexpr uint32_t kStandIn = 0xE000;
constexpr uint32_t kStandInCodes = 0x1900;

// Fonts that name their glyphs by number give control characters for text,
// and some a space for an inked glyph; the layout takes them for breaks and
// blanks. A control whose glyph draws nothing becomes a space; a control or
// space whose glyph draws something, its stand-in.
void ReplaceControls(IQVFontEngine* engine, ReflowText* t,
                     std::map<std::pair<const SLFont*, uint32_t>, int8_t>* inkCache) {
  std::vector<uint32_t>& text = t->run.text;
  const size_t length = static_cast<size_t>(std::find(text.begin(), text.end(), 0u) - text.begin());
  const bool perGlyph = length == t->run.pieces.size();
  // 1 inked, 0 blank, -1 not known.
  const auto inked = [&](size_t i) -> int8_t {
    if (!t->embedded || engine == nullptr || !perGlyph) return -1;
    const PDFTextPiece& g = t->run.pieces[i];
    const auto key = std::make_pair(static_cast<const SLFont*>(t->font), g.code);
    auto found = inkCache->find(key);
    if (found == inkCache->end()) {
      const QV_FONT_SPEC face = EmbeddedSpec(*t);
      std::string name;
      const QV_GLYPH_REQUEST request = GlyphRequest(g, text[i], &name);
      QV_BOX box;
      int8_t ink = -1;
      // A glyph the program lacks (index 0, its .notdef) stands for nothing.
      if (engine->GetGlyphIndexForSpec(&face, &request) == 0) {
        ink = 0;
      } else if (engine->GetGlyphBox(&face, &request, &box) == 1) {
        ink = box.x1 > box.x0 && box.y1 > box.y0 ? 1 : 0;
      }
      found = inkCache->emplace(key, ink).first;
    }
    return found->second;
  };
  for (size_t i = 0; i < length; ++i) {
    const uint32_t c = text[i];
    const bool control = IsControl(c);
    if (!control && !(c == ' ' && t->embedded)) continue;
    uint32_t standIn = kStandIn + c;
    if (perGlyph && t->run.pieces[i].code < kStandInCodes) standIn = kStandIn + t->run.pieces[i].code;
    const int8_t ink = inked(i);
    if (control) {
      // Without a program to ask, a control of a system font draws nothing.
      text[i] = ink == 0 || (ink < 0 && !t->embedded) ? ' ' : standIn;
    } else if (ink == 1) {
      text[i] = standIn;
    }
  }
}

}  // namespace

QV_FLOWPOSITION WorkPiece::Position() const {
  QV_FLOWPOSITION p;
  p.chapter = pageNumber;
  p.paragraph = pieceIndex;
  p.atom = charIndex;
  return p;
}

int32_t WorkPiece::TextLength() const {
  if (text == nullptr) return 0;
  const std::vector<uint32_t>& t = text->run.text;
  const auto zero = std::find(t.begin(), t.end(), 0u);
  return static_cast<int32_t>(zero - t.begin());
}

const QV_BOX* WorkPiece::Box() const {
  const QV_BOX* b = nullptr;
  if (kind == REFLOW_TEXT && text != nullptr) b = &text->run.box;
  if (kind == REFLOW_IMAGE) b = &image.box;
  return b != nullptr && !ReflowBoxIsEmpty(*b) ? b : nullptr;
}

void CopyTextPiece(const ReflowText& source, ReflowText* target) {
  if (target != nullptr) *target = source;
}

WorkPiece CopyWorkPiece(const WorkPiece& source) {
  WorkPiece w;
  w.kind = source.kind;
  w.subKind = source.subKind;
  w.synthetic = source.synthetic;
  w.cutOut = source.cutOut;
  w.pageNumber = source.pageNumber;
  w.pieceIndex = source.pieceIndex;
  w.charIndex = source.charIndex;
  if (source.text != nullptr) {
    w.text = std::make_unique<ReflowText>();
    CopyTextPiece(*source.text, w.text.get());
  }
  w.image = source.image;
  w.header = source.header;
  w.pixels = source.pixels;
  return w;
}

namespace {

bool SameBits(const QV_BOX& a, const QV_BOX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

size_t PieceBytes(const WorkPiece& w) {
  size_t n = sizeof(WorkPiece);
  if (w.header != nullptr) n += w.header->size();
  if (w.pixels != nullptr) n += w.pixels->size();
  if (w.text != nullptr) {
    const ReflowText& t = *w.text;
    n += sizeof(ReflowText) + t.run.text.capacity() * sizeof(uint32_t) +
         t.run.pieces.capacity() * sizeof(PDFTextPiece) +
         (t.family.capacity() + t.fontFile.capacity()) * sizeof(char32_t);
  }
  return n;
}

// The pieces of page i as every gathering takes them.
std::shared_ptr<const GatheredPage> GatherPage(DLDoc* doc,
                                               const QVP_REARRANGE_PARSER_OPTION& option,
                                               int32_t mode, int32_t i) {
  GatherCache* cache = doc->GetGatherCache();
  const GatherKey key = MakeGatherKey(option, mode);
  if (cache != nullptr) {
    if (std::shared_ptr<const GatheredPage> found = cache->Find(key, i)) return found;
  }
  DLPage* page = doc->GetCatalog()->GetRecentPage(i - 1);
  if (page == nullptr) return nullptr;
  auto gathered = std::make_shared<GatheredPage>();
  IQVFontEngine* engine = GlyphEngine(doc);
  std::map<std::pair<const SLFont*, uint32_t>, int8_t> inks;
  int32_t j = 0;
  for (const ReflowPiece* p = page->GetReflowPieces(&option, mode); p != nullptr;
       p = p->next, ++j) {
    if (p->kind == REFLOW_PLACEHOLDER || p->content == nullptr) continue;
    WorkPiece w;
    w.kind = p->kind;
    w.subKind = p->subKind;
    w.cutOut = p->kind == REFLOW_IMAGE && p->ownsPixels != 0 ? 1 : 0;
    w.pageNumber = p->pageNumber;
    w.pieceIndex = p->pieceIndex;
    if (p->kind == REFLOW_TEXT) {
      w.text = std::make_unique<ReflowText>();
      CopyTextPiece(*p->Text(), w.text.get());
      ReplaceControls(engine, w.text.get(), &inks);
    } else {
      const ReflowImage& src = *p->Image();
      w.image = src;
      w.image.sharedBuffers[0] = w.image.sharedBuffers[1] = nullptr;
      w.image.header = w.image.pixels = nullptr;
      DIBInfo info;
      if (src.header != nullptr && src.pixels != nullptr && DIBReadInfo(src.header, &info) &&
          info.width > 0 && info.height > 0) {
        const size_t headerBytes = DIBHeaderBytes(src.header);
        const size_t pixelBytes =
            static_cast<size_t>(DIBStride(info.width, info.bitCount)) * info.height;
        auto header = std::make_shared<std::vector<uint8_t>>(src.header, src.header + headerBytes);
        auto pixels = std::make_shared<std::vector<uint8_t>>(src.pixels, src.pixels + pixelBytes);
        w.image.header = header->data();
        w.image.pixels = pixels->data();
        w.header = std::move(header);
        w.pixels = std::move(pixels);
      }
    }
    gathered->bytes += PieceBytes(w);
    gathered->places.push_back(j);
    gathered->pieces.push_back(std::move(w));
  }
  if (cache != nullptr) cache->Put(key, i, gathered);
  return gathered;
}

}  // namespace

bool GatherKey::operator==(const GatherKey& other) const {
  return SameBits(crop, other.crop) && SameBits(mirroredCrop, other.mirroredCrop) &&
         cropMode == other.cropMode && pieceFlags == other.pieceFlags &&
         reflowMode == other.reflowMode;
}

GatherKey MakeGatherKey(const QVP_REARRANGE_PARSER_OPTION& option, int32_t reflowMode) {
  GatherKey key;
  key.crop = option.crop;
  key.mirroredCrop = option.mirroredCrop;
  key.cropMode = option.mode;
  key.pieceFlags = option.pieceFlags;
  key.reflowMode = reflowMode;
  return key;
}

std::shared_ptr<const GatheredPage> GatherCache::Find(const GatherKey& key, int32_t page) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_ || !keyed_ || !(key == key_)) return nullptr;
  for (Entry& e : entries_) {
    if (e.page != page) continue;
    e.used = ++clock_;
    return e.gathered;
  }
  return nullptr;
}

void GatherCache::Put(const GatherKey& key, int32_t page,
                      std::shared_ptr<const GatheredPage> gathered) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_ || gathered == nullptr || gathered->bytes > kMaxBytes) return;
  if (!keyed_ || !(key == key_)) {
    entries_.clear();
    bytes_ = 0;
    key_ = key;
    keyed_ = true;
  }
  for (Entry& e : entries_) {
    if (e.page != page) continue;
    bytes_ -= e.gathered->bytes;
    e.gathered = nullptr;
  }
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [](const Entry& e) { return e.gathered == nullptr; }),
                 entries_.end());
  while (!entries_.empty() &&
         (entries_.size() >= kMaxPages || bytes_ + gathered->bytes > kMaxBytes)) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const Entry& a, const Entry& b) { return a.used < b.used; });
    bytes_ -= oldest->gathered->bytes;
    entries_.erase(oldest);
  }
  bytes_ += gathered->bytes;
  entries_.push_back(Entry{page, ++clock_, std::move(gathered)});
}

void GatherCache::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
  bytes_ = 0;
  keyed_ = false;
}

void GatherCache::SetEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  enabled_ = enabled;
  entries_.clear();
  bytes_ = 0;
  keyed_ = false;
}

size_t GatherCache::PageCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

size_t GatherCache::ByteCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

void GatherCacheDeleter::operator()(GatherCache* cache) const { delete cache; }

int32_t ViewPieces(DLDoc* doc, const QVP_REARRANGE_PARSER_OPTION& option,
                   const QV_FLOWPOSITION& from, const QV_FLOWPOSITION& to, bool stopAtTo,
                   HeldPages* held, std::vector<PieceView>* out) {
  if (out == nullptr || held == nullptr || from.chapter == 0 || !(from < to)) return 0;
  out->clear();
  if (doc == nullptr || doc->GetCatalog() == nullptr) return 1;
  const int32_t count = doc->GetPageCount();
  const int32_t mode = doc->GetReflowMode();
  double runningBottom = 0;
  bool first = true;
  for (int32_t i = from.chapter; i <= to.chapter && i <= count; ++i) {
    if (i == to.chapter && stopAtTo && to.paragraph == 0) break;
    std::shared_ptr<const GatheredPage>& gathered = (*held)[i];
    if (gathered == nullptr) gathered = GatherPage(doc, option, mode, i);
    if (gathered == nullptr) continue;
    const size_t pageFirst = out->size();
    for (size_t n = 0; n < gathered->pieces.size(); ++n) {
      const int32_t j = gathered->places[n];
      const WorkPiece& p = gathered->pieces[n];
      if (i == from.chapter && j < from.paragraph) continue;
      if (i == from.chapter && j == from.paragraph && from.atom > 0 && p.kind == REFLOW_IMAGE) {
        continue;
      }
      if (i == to.chapter && (stopAtTo ? j >= to.paragraph : j > to.paragraph)) break;
      const bool atFrom = i == from.chapter && j == from.paragraph;
      PieceView v;
      v.piece = &p;
      if (p.kind == REFLOW_TEXT) {
        if (atFrom && from.atom > 0) {
          if (p.TextLength() <= from.atom) continue;
          v.charIndex = from.atom;
        }
      } else if (atFrom) {
        v.charIndex = from.atom;
      }
      if (p.kind == REFLOW_TEXT && p.text != nullptr) {
        v.boxed = true;
        v.box = p.text->run.box;
      } else if (p.kind == REFLOW_IMAGE) {
        v.boxed = true;
        v.box = p.image.box;
      }
      out->push_back(v);
    }
    // Stack the page below the content gathered so far.
    double top = 0, bottom = 0;
    bool boxed = false;
    const QV_BOX* firstBox = nullptr;
    const PieceView* firstPiece = nullptr;
    for (size_t k = pageFirst; k < out->size(); ++k) {
      const QV_BOX* b = (*out)[k].Box();
      if (b == nullptr) continue;
      if (!boxed) {
        top = b->y0;
        bottom = b->y1;
        firstBox = b;
        firstPiece = &(*out)[k];
        boxed = true;
      }
      top = std::max(top, b->y0);
      bottom = std::min(bottom, b->y1);
    }
    if (!boxed) continue;
    if (first) {
      runningBottom = bottom;
      first = false;
      continue;
    }
    const double gap = firstPiece->piece->kind == REFLOW_TEXT
                           ? (firstBox->y0 - firstBox->y1) / 2
                           : 10 * option.fontScale;
    const double shift = top - runningBottom + gap;
    for (size_t k = pageFirst; k < out->size(); ++k) {
      PieceView& v = (*out)[k];
      if (!v.boxed) continue;
      v.box.y0 -= shift;
      v.box.y1 -= shift;
    }
    runningBottom = bottom - shift;
  }
  return 1;
}

int32_t GatherPieces(DLDoc* doc, const QVP_REARRANGE_PARSER_OPTION& option,
                     const QV_FLOWPOSITION& from, const QV_FLOWPOSITION& to, bool stopAtTo,
                     WorkList* out) {
  if (out == nullptr || from.chapter == 0 || !(from < to)) return 0;
  HeldPages held;
  std::vector<PieceView> views;
  const int32_t rc = ViewPieces(doc, option, from, to, stopAtTo, &held, &views);
  out->clear();
  if (rc != 1) return rc;
  out->reserve(views.size());
  for (const PieceView& v : views) {
    WorkPiece w = CopyWorkPiece(*v.piece);
    w.charIndex = v.charIndex;
    if (v.boxed && w.kind == REFLOW_TEXT && w.text != nullptr) w.text->run.box = v.box;
    if (v.boxed && w.kind == REFLOW_IMAGE) w.image.box = v.box;
    out->push_back(std::move(w));
  }
  return 1;
}

int32_t JoinLines(DLDoc* doc, WorkList* list) {
  if (list == nullptr) return 5;
  std::atomic_thread_fence(std::memory_order_seq_cst);
  const int32_t mode = doc != nullptr ? doc->GetReflowMode() : 1;
  std::atomic_thread_fence(std::memory_order_seq_cst);
  ReflowLineBuilder builder(mode, false);
  std::vector<size_t> fed;  // list index of each item
  const auto feed = [&]() {
    builder.Reset(true);
    fed.clear();
    for (size_t k = 0; k < list->size(); ++k) {
      const WorkPiece& w = (*list)[k];
      ReflowItem item;
      item.position = static_cast<uint32_t>(w.pageNumber) |
                      (static_cast<uint64_t>(static_cast<uint32_t>(w.pieceIndex)) << 32);
      item.charIndex = w.charIndex;
      if (w.kind == REFLOW_TEXT && w.text != nullptr) {
        item.box = w.text->run.box;
        item.size = AbsSize(*w.text);
        item.text = w.text->run.text.data();
        item.marked = w.text->run.first;
      } else if (mode == 2 && w.kind == REFLOW_IMAGE && w.subKind == REFLOW_IMAGE_LINE) {
        item.box = w.image.box;
        item.size = w.image.box.y0 - w.image.box.y1;
        item.text = kDot;
        item.marked = 1;
      } else {
        continue;
      }
      builder.Items().push_back(item);
      fed.push_back(k);
    }
  };
  feed();
  if (fed.empty()) return 0;

  if (mode != 2) {
    std::vector<ReflowRange> repeats, preceding;
    builder.TakeGroupRanges(&repeats);
    builder.TakePrecedingRanges(&preceding);
    if (!repeats.empty()) {
      std::vector<uint8_t> drop(list->size(), 0), bold(list->size(), 0);
      for (const ReflowRange& r : repeats) {
        for (uint32_t i = r.first; i < r.second && i < fed.size(); ++i) drop[fed[i]] = 1;
      }
      for (const ReflowRange& r : preceding) {
        for (uint32_t i = r.first; i < r.second && i < fed.size(); ++i) bold[fed[i]] = 1;
      }
      drop[0] = 0;
      WorkList kept;
      kept.reserve(list->size());
      for (size_t k = 0; k < list->size(); ++k) {
        if (drop[k] != 0) continue;
        if (bold[k] != 0 && (*list)[k].text != nullptr) (*list)[k].text->run.style = 1;
        kept.push_back(std::move((*list)[k]));
      }
      *list = std::move(kept);
      feed();
    }
  }

  std::vector<ReflowParagraph> paragraphs;
  std::vector<uint32_t> spaces;
  builder.TakeLines(&paragraphs);
  builder.AddPiece(&spaces, mode);
  std::vector<uint8_t> after(fed.size(), 0);  // 1 space, 2 paragraph end
  for (uint32_t s : spaces) {
    if (s < after.size()) after[s] = 1;
  }
  for (const ReflowParagraph& p : paragraphs) {
    const auto end = static_cast<uint32_t>(p.range >> 32);
    if (end >= 1 && end - 1 < after.size()) after[end - 1] = 2;
  }
  std::vector<uint8_t> afterPiece(list->size(), 0);
  for (size_t i = 0; i < fed.size(); ++i) afterPiece[fed[i]] = after[i];
  WorkList joined;
  joined.reserve(list->size() + fed.size());
  for (size_t k = 0; k < list->size(); ++k) {
    joined.push_back(std::move((*list)[k]));
    const uint8_t what = afterPiece[k];
    if (what == 0) continue;
    const WorkPiece& before = joined.back();
    if (mode == 2) {
      if (what == 2) {
        WorkPiece br = SyntheticText(before, '\n', 1);
        br.text->fontSize = 10;
        br.text->run.sizeY = 10;
        joined.push_back(std::move(br));
      } else {
        WorkPiece spacer;
        spacer.kind = REFLOW_IMAGE;
        spacer.subKind = REFLOW_IMAGE_LINE;
        spacer.synthetic = 1;
        spacer.pageNumber = before.pageNumber;
        spacer.pieceIndex = before.pieceIndex;
        spacer.charIndex = 1;
        DIBInfo info;
        const double h = before.image.header != nullptr &&
                                 DIBReadInfo(before.image.header, &info)
                             ? info.height
                             : 10;
        spacer.image.box = QV_BOX(0, h, h / 4, 0);
        joined.push_back(std::move(spacer));
      }
    } else {
      // The position after the piece before: a page may end here.
      joined.push_back(SyntheticText(before, what == 2 ? '\n' : ' ', before.TextLength()));
    }
  }
  *list = std::move(joined);
  return 0;
}

bool MakeContentPieces(DLDoc* doc, const QVP_REARRANGE_PARSER_OPTION& option,
                       const WorkList& list, const uint8_t start[3], ContentPieces* out) {
  if (out == nullptr) return false;
  out->pieces.clear();
  out->spans.clear();
  int64_t atom = 0;
  const int32_t mode = doc != nullptr ? doc->GetReflowMode() : 1;
  const double fs = option.fontScale;
  const double px = fs * static_cast<double>(option.dpi) / 72;
  const double px2 = px / 2.6;
  const double indent = fs / 1.6 * 50;
  const double layoutW = std::fabs(option.pageBox.x1 - option.pageBox.x0);
  const double layoutH = std::fabs(option.pageBox.y1 - option.pageBox.y0);
  const bool startsParagraph = start != nullptr && start[1] != 0;
  std::u32string cjkFamily, cjkFile;
  DefaultFont(134, &cjkFamily, &cjkFile);
  const auto keepString = [out](const std::u32string& s) -> const wchar_t* {
    if (s.empty()) return nullptr;
    out->fontFiles.push_back(std::make_unique<std::wstring>(s.begin(), s.end()));
    return out->fontFiles.back()->c_str();
  };
  const wchar_t* cjkPath = keepString(cjkFile);
  std::u32string westernFamily, westernFile;
  DefaultFont(0, &westernFamily, &westernFile);
  const wchar_t* westernPath = keepString(westernFile);
  // One default serves for the other when only one is set.
  if (westernPath == nullptr) westernPath = cjkPath;
  if (cjkPath == nullptr) cjkPath = westernPath;
  std::map<const SLFont*, LG_FONT_DATA*> dataByFont;
  IQVFontEngine* engine = GlyphEngine(doc);
  std::vector<uint32_t> glyphs;
  std::map<std::pair<const SLFont*, uint32_t>, uint32_t> indexCache;  // by font code
  bool pending = false;

  const auto paragraphStart = [&](const LG_CONTENTPIECE& like, double firstIndent) {
    LG_CONTENTPIECE p;
    p.position = -1;
    p.kind = LG_PIECE_PARAGRAPH;
    p.alignment = 3;
    p.fontList = like.fontList;
    p.style = like.style;
    p.style.firstLineIndent = firstIndent;
    out->pieces.push_back(p);
  };

  for (size_t k = 0; k < list.size(); ++k) {
    const WorkPiece& w = list[k];
    if (w.kind == REFLOW_TEXT && w.text != nullptr) {
      const ReflowText& t = *w.text;
      const int32_t length = w.TextLength();
      const int32_t from = k == 0 ? std::max(0, std::min(w.charIndex, length - 1)) : 0;
      // A synthetic piece carries the position after the piece before it.
      const int32_t first = w.synthetic != 0 ? 0 : from;
      LG_CONTENTPIECE run;
      run.position = atom;
      out->spans.push_back(ContentSpan{atom, k, first});
      atom += std::max(0, length - first);
      run.kind = LG_PIECE_TEXT;
      run.alignment = 3;
      auto text = std::make_unique<std::wstring>();
      for (int32_t i = first; i < length; ++i) text->push_back(static_cast<wchar_t>(t.run.text[i]));
      run.text = text->c_str();
      out->texts.push_back(std::move(text));
      LG_FONTENTRY& entry = run.fontList.entries[0];
      run.fontList.count = 1;
      const SLFont* font = t.font;
      // An embedded program measures its own glyphs, as the renderer
      // selects them, when every character of the run finds one; else the
      // run is measured in its file.
      bool named = t.embedded && font != nullptr && font->programData != nullptr &&
                   font->programLength > 0 && length > first;
      glyphs.clear();
      for (int32_t i = first; named && i < length; ++i) {
        named = i < static_cast<int32_t>(t.run.pieces.size());
        if (!named) break;
        const PDFTextPiece& g = t.run.pieces[i];
        uint32_t index = g.glyphId > 0 ? static_cast<uint32_t>(g.glyphId) : 0;
        if (index == 0 && engine != nullptr) {
          const auto key = std::make_pair(static_cast<const SLFont*>(font), g.code);
          auto found = indexCache.find(key);
          if (found == indexCache.end()) {
            const QV_FONT_SPEC face = EmbeddedSpec(t);
            std::string name;
            const QV_GLYPH_REQUEST request = GlyphRequest(g, t.run.text[i], &name);
            found = indexCache.emplace(key, engine->GetGlyphIndexForSpec(&face, &request)).first;
          }
          index = found->second;
        }
        named = index > 0;
        glyphs.push_back(index);
      }
      if (named) {
        LG_FONT_DATA*& data = dataByFont[font];
        if (data == nullptr && doc != nullptr) {
          // The document's record, so that the engine keeps its face.
          auto& record = doc->ReflowFonts()[font];
          if (record == nullptr) record.reset(new FontRecord);
          if (record->data.data != font->programData ||
              record->data.length != font->programLength) {
            record->glyphs.clear();
            record->data.data = font->programData;
            record->data.length = font->programLength;
          }
          record->data.glyphMap = &record->glyphs;
          data = &record->data;
        } else if (data == nullptr) {
          auto map = std::make_unique<std::map<uint32_t, uint32_t>>();
          auto record = std::make_unique<LG_FONT_DATA>();
          record->data = font->programData;
          record->length = font->programLength;
          record->glyphMap = map.get();
          data = record.get();
          out->glyphMaps.push_back(std::move(map));
          out->fontData.push_back(std::move(record));
        }
        auto* map = const_cast<std::map<uint32_t, uint32_t>*>(data->glyphMap);
        for (int32_t i = first; i < length; ++i) (*map)[t.run.text[i]] = glyphs[i - first];
        entry.kind = LG_FONTREF_DATA;
        entry.data = data;
      } else {
        entry.kind = LG_FONTREF_PATH;
        entry.family = keepString(t.fontFile);
        if (entry.family == nullptr) entry.family = t.embedded ? westernPath : cjkPath;
      }
      const double size = px * AbsSize(t);
      run.fontList.size = size;
      run.fontList.weight = (t.run.style & 1) != 0 ? LG_WEIGHT_BOLD : LG_WEIGHT_REGULAR;
      run.fontList.style = (t.run.style & 2) != 0 ? LG_SLANT_ITALIC : LG_SLANT_REGULAR;
      run.style.alignment = 3;
      run.style.headingLevel = -1;
      run.style.firstLineIndent = size > 0 ? 31.25 * fs / size : 0;
      run.style.lineHeightRatio = option.lineGap;
      run.style.gapRatio = option.paraSpacing;
      if (pending || out->pieces.empty()) {
        const bool inside = out->pieces.empty() && !startsParagraph;
        paragraphStart(run, inside ? 0 : run.style.firstLineIndent);
      }
      pending = false;
      const bool breakPiece = w.synthetic != 0 && length > 0 && t.run.text[0] == '\n';
      out->pieces.push_back(run);
      if (breakPiece) pending = true;
      continue;
    }
    if (w.kind != REFLOW_IMAGE) continue;
    const bool spacer = w.synthetic != 0;
    const QV_BOX& box = w.image.box;
    double ow = 0, oh = 0;
    DIBInfo info;
    if (mode != 2) {
      ow = px * (box.x1 - box.x0);
      oh = px * (box.y0 - box.y1);
    } else if (spacer) {
      ow = px2 * (box.x1 - box.x0);
      oh = px2 * (box.y0 - box.y1);
    } else {
      if (w.image.header == nullptr || !DIBReadInfo(w.image.header, &info)) continue;
      ow = px2 * info.width;
      oh = px2 * info.height;
    }
    const bool block = mode != 2 || w.subKind == REFLOW_IMAGE_BLOCK;
    const double availW = block ? layoutW : layoutW - indent;
    if (ow > 0 && oh > 0 && (ow > availW || oh > layoutH)) {
      const double s = std::min(availW / ow, layoutH / oh);
      ow *= s;
      oh *= s;
    }
    LG_CONTENTPIECE object;
    object.position = atom;
    out->spans.push_back(ContentSpan{atom, k, 0});
    ++atom;
    object.kind = LG_PIECE_OBJECT_B;
    object.fontList.count = cjkPath != nullptr ? 1 : 0;
    object.fontList.entries[0].kind = LG_FONTREF_PATH;
    object.fontList.entries[0].family = cjkPath;
    object.fontList.size = oh;
    object.objectBox[2] = ow;
    object.objectBox[3] = oh;
    LG_CONTENTPIECE start;
    start.position = -1;
    start.kind = LG_PIECE_PARAGRAPH;
    start.alignment = block ? 2 : 3;
    start.fontList = object.fontList;
    start.style.alignment = start.alignment;
    start.style.lineHeightRatio = option.lineGap;
    start.style.gapRatio = option.paraSpacing;
    if (block) {
      out->pieces.push_back(start);
      object.placementMode = 1;
      object.alignment = 2;
      if (oh + 30 * fs < layoutH) {
        object.marginFlags[2] = object.marginFlags[3] = 1;
        object.margins[2] = object.margins[3] = 15 * fs;
      }
      out->pieces.push_back(object);
      pending = true;
    } else {
      object.placementMode = 2;
      const double firstIndent =
          oh > 0 && (!out->pieces.empty() || startsParagraph) ? indent / oh : 0;
      if (pending || out->pieces.empty()) {
        start.style.firstLineIndent = firstIndent;
        out->pieces.push_back(start);
      }
      object.style.firstLineIndent = firstIndent;
      out->pieces.push_back(object);
      pending = false;
    }
  }
  return !out->pieces.empty();
}

bool ContentPieces::Source(int64_t position, size_t* piece, int32_t* character) const {
  if (position < 0 || spans.empty()) return false;
  auto it = std::upper_bound(spans.begin(), spans.end(), position,
                             [](int64_t p, const ContentSpan& s) { return p < s.begin; });
  if (it == spans.begin()) return false;
  --it;
  *piece = it->piece;
  *character = it->first + static_cast<int32_t>(position - it->begin);
  return true;
}

bool ReadContentPiece(void* context, LG_CONTENTPIECE& piece) {
  auto* it = static_cast<LgContentPieceIter*>(context);
  if (it == nullptr || it->current == nullptr || it->current >= it->end) return false;
  piece = *it->current++;
  return true;
}

}  // namespace QVPReflow
