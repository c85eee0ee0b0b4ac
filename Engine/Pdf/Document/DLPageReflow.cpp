// Reflow input of a page: text runs and images of the display list (mode
// 1), or line images cut out of the page's rendering (mode 2).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Fonts/GlyphEngine/Header/IQVFontManager.h"
#include "Engine/Output/Header/QvOutputTypes.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFUtil.h"
#include "Engine/Pdf/Header/QVPRender.h"
#include "Engine/Pdf/Header/SLDib.h"
#include "Engine/Pdf/Header/SLFont.h"
#include "Engine/Pdf/Header/SLForm.h"
#include "Engine/Pdf/Header/SLImage.h"
#include "Engine/Pdf/Header/SLResources.h"
#include "Engine/Pdf/Header/SLState.h"
#include "Engine/Pdf/Header/SLText.h"

namespace {

ReflowAnalyzerFactory gAnalyzerFactory = nullptr;

std::u32string Wide(const wchar_t* s) {
  std::u32string out;
  if (s == nullptr) return out;
  for (; *s != 0; ++s) out.push_back(static_cast<char32_t>(*s));
  return out;
}

std::u32string Wide(const std::wstring& s) { return Wide(s.c_str()); }

bool SameBox(const QV_BOX& a, const QV_BOX& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

bool Near(const QV_BOX& a, const QV_BOX& b) {
  return std::fabs(a.x0 - b.x0) <= 2 && std::fabs(a.y0 - b.y0) <= 2 &&
         std::fabs(a.x1 - b.x1) <= 2 && std::fabs(a.y1 - b.y1) <= 2;
}

// Text of a run (UTF-16 cells, zero-terminated) as wide characters.
std::wstring RunText(const PDFTextPieceList& run) {
  std::wstring out;
  for (uint32_t u : run.text) {
    if (u == 0) break;
    out.push_back(static_cast<wchar_t>(u));
  }
  return out;
}

// Reverses the row order of a 32-bit buffer in place.
void FlipRows(uint8_t* pixels, int32_t width, int32_t height) {
  const size_t stride = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> row(stride);
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = pixels + stride * top;
    uint8_t* b = pixels + stride * bottom;
    std::memcpy(row.data(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, row.data(), stride);
  }
}

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

}  // namespace

ReflowAnalyzerFactory SetReflowAnalyzerFactory(ReflowAnalyzerFactory factory) {
  ReflowAnalyzerFactory previous = gAnalyzerFactory;
  gAnalyzerFactory = factory;
  return previous;
}

ReflowAnalyzerFactory GetReflowAnalyzerFactory() { return gAnalyzerFactory; }

void FreeReflowPieceList(ReflowPiece* head) {
  while (head != nullptr) {
    ReflowPiece* next = head->next;
    if (head->kind == REFLOW_TEXT) {
      delete static_cast<ReflowText*>(head->content);
    } else if (head->kind == REFLOW_IMAGE) {
      auto* image = static_cast<ReflowImage*>(head->content);
      if (image != nullptr && head->ownsPixels) DIBFree(image->header, image->pixels);
      delete image;
    }
    delete head;
    head = next;
  }
}

// What cutting the lines of one analysed page reads.
struct DLPage::LineCutInput {
  // The rendering (top row first, 32-bit) after cropping and turning.
  const uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  // How far turning grew the bitmap on each side.
  int32_t dx = 0;
  int32_t dy = 0;
  double renderPpu = 0;    // a: render pixels per page unit
  double analysisPpu = 0;  // b: analysis pixels per page unit
  double cropHeight = 0;   // c
  int32_t analysisWidth = 0;
  int32_t analysisHeight = 0;
  int32_t blockCount = 0;
  const int32_t* blockLineEnds = nullptr;
  const int32_t* lineSegmentEnds = nullptr;
  const IntRect* segments = nullptr;
  int32_t regionCount = 0;
  const IntRect* regions = nullptr;
  // The segment's rectangle in analysis pixels, for CopyLineImage.
  IntRect segment;
};

bool DLPage::HasPlacedImage(const DLPlacedImage& record) const {
  for (const DLPlacedImage& p : assignedPlaced_) {
    if (p.number == record.number && p.generation == record.generation && Near(p.box, record.box))
      return true;
  }
  return false;
}

void DLPage::FreeReflowPieces() {
  FreeReflowPieceList(reflowHead_);
  reflowHead_ = nullptr;
  reflowBuilt_ = false;
}

ReflowPiece* DLPage::GetReflowPieces(const QVP_REARRANGE_PARSER_OPTION* option, int32_t mode) {
  if (option == nullptr) return nullptr;
  LoadPageInfo();
  QV_BOX crop = option->crop;
  if ((index_ & 1) != 0 && !ReflowBoxIsEmpty(option->mirroredCrop)) crop = option->mirroredCrop;
  if (option->mode == 2) {
    QV_BOX size;
    GetPageBox(QVP_BOX_SIZE, &size);
    const double w = size.x1 - size.x0, h = size.y0 - size.y1;
    crop.x0 *= w;
    crop.x1 *= w;
    crop.y0 *= h;
    crop.y1 *= h;
  }
  if (reflowBuilt_ && SameBox(crop, reflowCrop_) && mode == reflowMode_ &&
      option->pieceFlags == reflowFlags_) {
    return reflowHead_;
  }
  if (mode == 2) {
    SegmentPageImage(crop);
  } else if (mode == 1) {
    CollectTextPieces(crop, option->pieceFlags);
  }
  reflowCrop_ = crop;
  reflowMode_ = mode;
  reflowFlags_ = option->pieceFlags;
  reflowBuilt_ = true;
  return reflowHead_;
}

namespace {

// Entries one page's text pieces are taken from at most: forms drawing
// forms many times over would otherwise expand without bound.
constexpr size_t kMaxReflowEntries = 1000000;

void AddReflowEntries(SLDisplayList* list, const std::vector<SLGraphicsEntry>& from,
                      int32_t depth, std::vector<ISLGraphics*>* openForms,
                      std::vector<SLGraphicsEntry>* out) {
  for (const SLGraphicsEntry& e : from) {
    if (out->size() >= kMaxReflowEntries) return;
    out->push_back(e);
    if (e.object == nullptr || e.state == nullptr || e.object->GetType() != SL_FORM ||
        e.object->IsSoftMaskForm() || depth >= kMaxSubStreamDepth) {
      continue;
    }
    // Watermarks are not the page's text, as in the text passes.
    if (static_cast<SLForm*>(e.object)->IsWatermark()) continue;
    // A form that draws itself is not entered again.
    if (std::find(openForms->begin(), openForms->end(), e.object) != openForms->end()) continue;
    if (!e.object->BuildList(list, e.state)) continue;
    SLGraphicsList* content = e.object->FindList(e.state);
    if (content == nullptr) continue;
    openForms->push_back(e.object);
    AddReflowEntries(list, content->Entries(), depth + 1, openForms, out);
    openForms->pop_back();
  }
}

}  // namespace

void DLPage::CollectTextPieces(const QV_BOX& crop, int32_t pieceFlags) {
  FreeReflowPieces();
  ++reflowBuilds_;
  std::u32string cjkFamily, cjkFile, westernFamily, westernFile;
  if (IQVFontManager* manager = QVP_GetFontManager()) {
    cjkFamily = Wide(manager->GetDefaultFamily(134));
    cjkFile = Wide(manager->GetDefaultFile(134));
    westernFamily = Wide(manager->GetDefaultFamily(0));
    westernFile = Wide(manager->GetDefaultFile(0));
  }
  LoadPageInfo();
  QV_BOX media, size;
  GetPageBox(QVP_BOX_MEDIA, &media);
  GetPageBox(QVP_BOX_SIZE, &size);
  const QV_BOX area(std::max(media.x0, size.x0), std::min(media.y0, size.y0),
                    std::min(media.x1, size.x1), std::max(media.y1, size.y1));
  SLDisplayList* list = GetDisplayList();
  list->pageBox = area;
  BuildDisplayList(0);
  // The page's entries in drawing order, Type 3 glyph lists out; a form
  // keeps its own entry and is followed by what it draws, so a body set in
  // forms still reflows.
  std::vector<SLGraphicsEntry> entries;
  std::vector<ISLGraphics*> openForms;
  for (int32_t l = 0; l < list->GetLayerCount(); ++l) {
    if (SLGraphicsList* layer = list->GetLayer(l)) {
      AddReflowEntries(list, layer->Entries(), 0, &openForms, &entries);
    }
  }
  if (entries.empty()) return;

  SLResources scope(this, nullptr, nullptr, cache_, 1);
  const double cropArea = (crop.x1 - crop.x0) * (crop.y0 - crop.y1);
  ReflowPiece** tail = &reflowHead_;
  int32_t index = 0;
  auto append = [&](ReflowPiece* node) {
    node->pageNumber = index_ + 1;
    node->pieceIndex = index++;
    *tail = node;
    tail = &node->next;
  };
  for (const SLGraphicsEntry& entry : entries) {
    const int32_t type = entry.object != nullptr ? entry.object->GetType() : -1;
    if (type == SL_TEXT && (pieceFlags & 1) != 0) {
      auto* text = static_cast<SLText*>(entry.object);
      SLFont* font = text->GetFont();
      if (font == nullptr || text->IsType3() || font->subtypeCode == SL_FONT_TYPE3 ||
          entry.state == nullptr) {
        continue;
      }
      text->RefreshOrigin();
      const int32_t writingMode = font->GetWritingMode();
      bool first = true;
      for (const SLShowString& string : text->GetStrings()) {
        const double scale = writingMode == 1 ? 1.0 : text->horizontalScaling;
        text->AdvanceAlongLine(writingMode, -string.adjustment / 1000.0 * text->fontSize * scale);
        PDFTextCursor cursor;
        cursor.matrix = text->textMatrix;
        cursor.x = text->GetOriginX();
        cursor.y = text->GetOriginY();
        cursor.charSpacing = text->charSpacing;
        cursor.wordSpacing = text->wordSpacing;
        cursor.scaling = text->horizontalScaling;
        cursor.rise = text->rise;
        cursor.renderMode = text->renderMode;
        auto decoded = std::make_unique<ReflowText>();
        const bool ok =
            PDFTextDecoder::DecodeText(reinterpret_cast<const uint8_t*>(string.bytes.data()),
                                       static_cast<int32_t>(string.bytes.size()), parser_, &scope,
                                       &cursor, entry.state, font, &decoded->run, first, true) == 1;
        first = false;
        text->OffsetOrigin(cursor.x - text->GetOriginX(), cursor.y - text->GetOriginY());
        if (!ok) continue;
        auto* node = new ReflowPiece;
        ReflowText& run = *decoded;
        const std::wstring chars = RunText(run.run);
        if (!chars.empty() && !ReflowBoxesDisjoint(run.run.box, crop)) {
          run.font = font;
          run.fontSize = entry.state->fontSize;
          run.embedded = font->IsEmbedded();
          run.family = Wide(font->systemFamily);
          run.fontFile = Wide(font->systemFontFile);
          run.faceHandle = parser_;
          run.faceKey = font->embeddedFile != nullptr && font->embeddedFile->GetType() == OL_REF
                            ? static_cast<OLRef*>(font->embeddedFile)->GetRefNum()
                            : -1;
          if (!run.embedded && (run.family.empty() || run.fontFile.empty())) {
            const bool cjk = ContainsCJKIdeograph(chars.c_str());
            run.family = cjk ? cjkFamily : westernFamily;
            run.fontFile = cjk ? cjkFile : westernFile;
          }
          const uint32_t mode = run.run.renderMode;
          if (mode == 1 || mode == 2 || mode == 5 || mode == 6) run.run.style = 1;
          node->kind = REFLOW_TEXT;
          node->content = decoded.release();
        }
        append(node);
      }
    } else if (type == SL_IMAGE && (pieceFlags & 2) != 0) {
      auto* image = static_cast<SLImage*>(entry.object);
      QV_BOX unit, box;
      image->GetBounds(&unit, entry.state);
      const SLMatrix* ctm = entry.state != nullptr ? &entry.state->ctm : nullptr;
      if (ctm == nullptr) {
        append(new ReflowPiece);
        continue;
      }
      image->MapBox(&unit, &box, ctm);
      const double w = box.x1 - box.x0, h = box.y0 - box.y1;
      if (!(w > 10 && h > 10 && !ReflowBoxesDisjoint(box, crop) && w * h >= 0.01 * cropArea)) {
        append(new ReflowPiece);
        continue;
      }
      image->Load(SL_IMAGE_DECODE, static_cast<int32_t>(w), static_cast<int32_t>(h));
      if (image->GetBitmapHeader() == nullptr || image->GetBitmapPixels() == nullptr) continue;
      auto* record = new ReflowImage;
      record->shared = image->IsShared() ? 1 : 0;
      record->box = box;
      record->header = const_cast<uint8_t*>(image->GetBitmapHeader());
      record->pixels = const_cast<uint8_t*>(image->GetBitmapPixels());
      SLMatrix::Decompose(ctm, &record->transform[0], &record->transform[1], &record->transform[2],
                          &record->transform[3], &record->transform[4], &record->transform[5]);
      record->sourceBox = unit;
      auto* node = new ReflowPiece;
      node->kind = REFLOW_IMAGE;
      node->subKind = REFLOW_IMAGE_BLOCK;
      node->content = record;
      append(node);
    } else {
      append(new ReflowPiece);
    }
  }
}

void DLPage::AddWholePageImage(uint8_t* pixels, int32_t width, int32_t height) {
  uint8_t* header = DIBAllocHeader(width, height, 32, 0);
  if (header == nullptr) {
    std::free(pixels);
    return;
  }
  // Reflow images hold their rows bottom-up.
  FlipRows(pixels, width, height);
  auto* record = new ReflowImage;
  record->box = QV_BOX(0, height, width, 0);
  record->header = header;
  record->pixels = pixels;
  const double transform[6] = {static_cast<double>(width), 0, 0, static_cast<double>(height), 0, 0};
  std::copy(transform, transform + 6, record->transform);
  auto* node = new ReflowPiece;
  node->kind = REFLOW_IMAGE;
  node->subKind = REFLOW_IMAGE_BLOCK;
  node->ownsPixels = 1;
  node->content = record;
  node->pageNumber = index_ + 1;
  ReflowPiece** tail = &reflowHead_;
  while (*tail != nullptr) tail = &(*tail)->next;
  node->pieceIndex = 0;
  for (ReflowPiece* p = reflowHead_; p != nullptr; p = p->next) ++node->pieceIndex;
  *tail = node;
}

bool DLPage::CopyLineImage(const LineCutInput& in, const QV_BOX& box, uint8_t** header,
                           uint8_t** pixels) {
  *header = nullptr;
  *pixels = nullptr;
  const double a = in.renderPpu, b = in.analysisPpu;
  const double columns = std::trunc((box.x1 - box.x0) * a);
  const double rows = std::trunc((box.y0 - box.y1) * a) + 2;
  // A copy without rows or columns has nothing to draw (and drawing divides
  // by both).
  if (!(columns >= 1 && rows >= 1) || columns * rows > static_cast<double>(kMaxImagePixels))
    return false;
  const auto n = static_cast<int32_t>(columns);
  const auto m = static_cast<int32_t>(rows);
  const int64_t stride = ((24 * static_cast<int64_t>(n) + 31) / 32) * 4;
  uint8_t* h = DIBAllocHeader(n, m, 24, 0);
  auto* p = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(stride * m)));
  if (h == nullptr || p == nullptr) {
    DIBFree(h, p);
    return false;
  }
  std::memset(p, 0xff, static_cast<size_t>(stride * m));
  const auto rowOffset = static_cast<int64_t>(std::trunc((in.segment.y0 + 1) * a / b));
  const auto columnOffset = static_cast<int64_t>(std::trunc((in.segment.x0 + 1) * a / b));
  for (int32_t r = 0; r < m; ++r) {
    const int64_t sy = in.dy + r + rowOffset;
    if (sy < 0 || sy >= in.height) continue;
    uint8_t* out = p + stride * (m - 1 - r);
    const uint8_t* source = in.pixels + sy * static_cast<int64_t>(in.width) * 4;
    for (int32_t k = 0; k < n; ++k) {
      const int64_t sx = in.dx + k + columnOffset;
      if (sx < 0 || sx >= in.width) continue;
      std::memcpy(out + 3 * k, source + 4 * sx, 3);
    }
  }
  *header = h;
  *pixels = p;
  return true;
}

void DLPage::CutLineImages(const LineCutInput& in) {
  const int32_t W = in.analysisWidth, H = in.analysisHeight;
  const double b = in.analysisPpu, c = in.cropHeight;
  const int32_t regions = std::max(in.regionCount, 1);
  std::vector<std::vector<ReflowPiece*>> byRegion(static_cast<size_t>(regions));
  int32_t line = 0;
  int32_t segment = 0;
  for (int32_t i = 0; i < in.blockCount; ++i) {
    for (; line < in.blockLineEnds[i]; ++line) {
      for (; segment < in.lineSegmentEnds[line]; ++segment) {
        const IntRect& s = in.segments[segment];
        const int32_t sw = s.x1 - s.x0, sh = s.y1 - s.y0;
        if (sw * 50 < W && sh > 8 * sw) continue;
        const double left = (s.x0 + 1) / b, top = c - s.y0 / b;
        const double right = (s.x1 + 1) / b, bottom = c - (s.y1 - 1) / b;
        LineCutInput one = in;
        one.segment = s;
        uint8_t* header = nullptr;
        uint8_t* pixels = nullptr;
        if (!CopyLineImage(one, QV_BOX(left, top, right, bottom), &header, &pixels)) continue;
        int32_t target = 0;
        if (in.regionCount > 1) {
          target = -1;
          for (int32_t r = 0; r < in.regionCount && target < 0; ++r) {
            if (!IntRectsDisjoint(in.regions[r], s)) target = r;
          }
          if (target < 0) {
            DIBFree(header, pixels);
            continue;
          }
        }
        auto* record = new ReflowImage;
        record->box = QV_BOX(left, top, right, bottom);
        record->header = header;
        record->pixels = pixels;
        const double transform[6] = {right - left, 0, 0, bottom - top, left, bottom};
        std::copy(transform, transform + 6, record->transform);
        auto* node = new ReflowPiece;
        node->kind = REFLOW_IMAGE;
        node->subKind =
            static_cast<double>(sw) * sh < 0.02 * W * H ? REFLOW_IMAGE_LINE : REFLOW_IMAGE_BLOCK;
        node->ownsPixels = 1;
        node->content = record;
        node->pageNumber = index_ + 1;
        byRegion[static_cast<size_t>(target)].push_back(node);
      }
    }
  }
  ReflowPiece** tail = &reflowHead_;
  while (*tail != nullptr) tail = &(*tail)->next;
  int32_t index = 0;
  for (const auto& pieces : byRegion) {
    for (ReflowPiece* node : pieces) {
      node->pieceIndex = index++;
      *tail = node;
      tail = &node->next;
    }
  }
}

void DLPage::SegmentPageImage(const QV_BOX& crop) {
  FreeReflowPieces();
  ++reflowBuilds_;
  LoadPageInfo();
  QV_BOX media, size;
  GetPageBox(QVP_BOX_MEDIA, &media);
  GetPageBox(QVP_BOX_SIZE, &size);
  const double w = std::min(media.x1, size.x1) - std::max(media.x0, size.x0);
  const double h = std::min(media.y0, size.y0) - std::max(media.y1, size.y1);
  const double s = GetResolutionScale();
  // The base zoom divides by the page's area: an empty or endless page
  // gives nothing to cut.
  if (!(w > 0 && h > 0 && std::isfinite(w * h) && s > 0 && std::isfinite(s))) return;
  const double unit = 96 * s;
  const double z = std::trunc(10 * std::sqrt(800000 / (w * h)) / unit) / 10;
  if (!(z > 0)) return;
  const auto zoomWith = [&](double factor) {
    double rows = std::trunc(h * unit * factor * z);
    if (std::fmod(rows, 2) != 0) rows += 1;
    return rows / (h * unit);
  };
  const double renderZoom = zoomWith(1.8);
  const double analysisZoom = zoomWith(1.0);
  const double ppu = renderZoom * unit;
  const double widthD = std::trunc(w * ppu), heightD = std::trunc(h * ppu);
  if (!(widthD >= 1 && heightD >= 1) || widthD * heightD > kMaxReflowRenderPixels) return;
  int32_t width = static_cast<int32_t>(widthD);
  int32_t height = static_cast<int32_t>(heightD);
  std::unique_ptr<uint8_t, FreeDeleter> bitmap(
      static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * height * 4)));
  if (bitmap == nullptr) return;
  std::memset(bitmap.get(), 0xff, static_cast<size_t>(width) * height * 4);
  QV_BITMAP target{width, height, 1, static_cast<int64_t>(width) * 4, 96, bitmap.get()};
  QVP_RENDER_REQUEST request;
  request.pageNumber = index_ + 1;
  request.paintKind = 1;
  request.target = &target;
  request.x0 = 0;
  request.y0 = 0;
  request.x1 = w;
  request.y1 = h;
  request.scaleX = request.scaleY = renderZoom;
  request.rotation = 0;
  request.flags = 14;
  request.gamma = 1.0;
  request.parameter = 0;
  if (document_ != nullptr) document_->RenderPage(&request);

  double cropHeight = h;
  if (std::fabs(crop.x0) > 1e-4 || std::fabs(crop.y1) > 1e-4 || std::fabs(crop.x1 - w) > 1e-4 ||
      std::fabs(crop.y0 - h) > 1e-4) {
    const double top = std::min(h, crop.y0), bottom = std::max(crop.y1, 0.0);
    const double left = std::max(crop.x0, 0.0), right = std::min(w, crop.x1);
    const auto clampTo = [](double v, int32_t hi) {
      return static_cast<int32_t>(
          std::clamp(std::isfinite(v) ? std::trunc(v) : 0.0, 0.0, static_cast<double>(hi)));
    };
    const int32_t r0 = clampTo(ppu * (h - top), height);
    const int32_t r1 = clampTo(ppu * (h - bottom), height);
    const int32_t c0 = clampTo(ppu * left, width);
    const int32_t cw = std::min(clampTo(ppu * (right - left), width), width - c0);
    if (r1 <= r0 || cw <= 0) return;
    uint8_t* p = bitmap.get();
    for (int32_t r = r0; r < r1; ++r) {
      std::memmove(p + static_cast<size_t>(r - r0) * cw * 4,
                   p + (static_cast<size_t>(r) * width + c0) * 4, static_cast<size_t>(cw) * 4);
    }
    width = cw;
    height = r1 - r0;
    cropHeight = top - bottom;
  }

  ReflowAnalyzerFactory factory = gAnalyzerFactory;
  std::unique_ptr<IReflowPageAnalyzer> analyzer = factory != nullptr ? factory() : nullptr;
  if (analyzer == nullptr) {
    AddWholePageImage(bitmap.release(), width, height);
    return;
  }
  const double analysisPpu = analysisZoom * unit;
  const uint8_t* analysed = bitmap.get();
  int32_t aw = width, ah = height, bits = 32;
  std::unique_ptr<uint8_t, FreeDeleter> grey;
  if (std::fabs(analysisZoom - renderZoom) >= 1e-4) {
    aw = std::max(1, static_cast<int32_t>(std::trunc(width * analysisZoom / renderZoom)));
    ah = std::max(1, static_cast<int32_t>(std::trunc(height * analysisZoom / renderZoom)));
    grey.reset(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(aw) * ah)));
    if (grey == nullptr) return;
    std::memset(grey.get(), 0xff, static_cast<size_t>(aw) * ah);
    if (!analyzer->ExtractGrayChannel(bitmap.get(), width, height, grey.get(), aw, ah)) return;
    analysed = grey.get();
    bits = 8;
  }
  float angle = 0;
  int32_t regionCount = 0;
  IntRect* regionsRaw = nullptr;
  const int32_t analysedRow = bits == 32 ? aw * 4 : aw;
  const int32_t result =
      analyzer->Analyze(analysed, aw, ah, analysedRow, bits, &angle, &regionCount, &regionsRaw);
  std::unique_ptr<IntRect, FreeDeleter> regions(regionsRaw);
  if (result != 0) return;
  int32_t blockCount = 0;
  const int32_t* blockLineEnds = nullptr;
  const int32_t* lineSegmentEnds = nullptr;
  const IntRect* segments = nullptr;
  if (analyzer->GetBlocks(&blockCount, &blockLineEnds, &lineSegmentEnds, &segments) != 0) return;

  int32_t dx = 0, dy = 0;
  if (std::fabs(angle) >= 1e-4) {
    uint8_t* header = DIBAllocHeader(width, height, 32, 0);
    uint8_t* turnedHeader = nullptr;
    uint8_t* turned = nullptr;
    if (header != nullptr) {
      FlipRows(bitmap.get(), width, height);
      if (DIBRotate(header, bitmap.get(), &turnedHeader, &turned, angle) == 1) {
        DIBInfo info;
        if (DIBReadInfo(turnedHeader, &info) && info.bitCount == 32) {
          dx = (info.width - width) / 2;
          dy = (info.height - height) / 2;
          width = info.width;
          height = info.height;
          bitmap.reset(turned);
          turned = nullptr;
        }
      }
      FlipRows(bitmap.get(), width, height);
    }
    DIBFree(header, nullptr);
    DIBFree(turnedHeader, turned);
  }
  if (blockCount > 0 && blockLineEnds != nullptr && lineSegmentEnds != nullptr &&
      segments != nullptr &&
      analyzer->BuildLineRects(blockCount, blockLineEnds, lineSegmentEnds, segments) == 0) {
    LineCutInput in;
    in.pixels = bitmap.get();
    in.width = width;
    in.height = height;
    in.dx = dx;
    in.dy = dy;
    in.renderPpu = ppu;
    in.analysisPpu = analysisPpu;
    in.cropHeight = cropHeight;
    in.analysisWidth = aw;
    in.analysisHeight = ah;
    in.blockCount = blockCount;
    in.blockLineEnds = blockLineEnds;
    in.lineSegmentEnds = lineSegmentEnds;
    in.segments = segments;
    in.regionCount = regionCount;
    in.regions = regions.get();
    CutLineImages(in);
  } else {
    AddWholePageImage(bitmap.release(), width, height);
  }
}
