// The EPUB and plain-text engines' font engine: faces by path or data with
// their styles, bitmap strikes, glyph bitmaps.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "Engine/Fonts/FontFiles/Header/SharedFontFile.h"
#include "Engine/LayoutForge/FontEngines/LigareEngines.h"

#include FT_GLYPH_H
#include FT_OUTLINE_H

namespace ligare {

namespace {

// Book style sheets pick font sizes: a glyph bitmap larger than this is not
// drawn rather than allocated.
constexpr uint64_t kMaxGlyphBitmapBytes = 64u << 20;
// A transform entry must fit FreeType's 16.16 fixed point.
constexpr double kMaxTransformEntry = 32767.0;

bool FitsCap(uint64_t width, uint64_t rows, uint64_t bytesPerPixel) {
  return width <= kMaxGlyphBitmapBytes && rows <= kMaxGlyphBitmapBytes &&
         width * rows * bytesPerPixel <= kMaxGlyphBitmapBytes;
}

// The bitmap FreeType would render from a box in 26.6 units.
bool BoxFitsCap(const FT_BBox& box) {
  const int64_t width = ((static_cast<int64_t>(box.xMax) + 63) >> 6) - (box.xMin >> 6);
  const int64_t rows = ((static_cast<int64_t>(box.yMax) + 63) >> 6) - (box.yMin >> 6);
  return width >= 0 && rows >= 0 && FitsCap(width, rows, 1);
}

class GlyphGuard {
 public:
  explicit GlyphGuard(FT_Glyph glyph) : glyph_(glyph) {}
  ~GlyphGuard() { FT_Done_Glyph(glyph_); }
  GlyphGuard(const GlyphGuard&) = delete;
  GlyphGuard& operator=(const GlyphGuard&) = delete;
  FT_Glyph* get() { return &glyph_; }

 private:
  FT_Glyph glyph_;
};

}  // namespace

int32_t StyleFromName(const char* styleName) {
  if (!styleName) return 0;
  if (std::strcmp(styleName, "Bold") == 0) return 1;
  if (std::strcmp(styleName, "Italic") == 0 || std::strcmp(styleName, "Oblique") == 0) return 2;
  if (std::strcmp(styleName, "Bold Italic") == 0 || std::strcmp(styleName, "Bold Oblique") == 0) {
    return 3;
  }
  return 0;
}

bool SamePath(const std::wstring& known, const wchar_t* path) {
  // Stops at the first difference or at either end; the terminator of the
  // known path is compared too.
  return std::wcsncmp(known.c_str(), path, known.size() + 1) == 0;
}

uint64_t HashPath(const wchar_t* path) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (; *path; ++path) h = (h ^ static_cast<uint32_t>(*path)) * 1099511628211ull;
  return h;
}

int32_t WantedStyle(int32_t slant, int32_t weight) {
  if (slant == LG_SLANT_REGULAR && weight == LG_WEIGHT_BOLD) return 1;
  if (slant == LG_SLANT_ITALIC && weight == LG_WEIGHT_REGULAR) return 2;
  if (slant == LG_SLANT_ITALIC && weight == LG_WEIGHT_BOLD) return 3;
  return 0;
}

// A physical unit needs a resolution; without one it is taken as 72 dpi,
// as the other engine does.
LigareFontEngineLite::LigareFontEngineLite(int32_t fontMode, int32_t resolution)
    : LigareEngineBase(fontMode, (resolution <= 0 && fontMode >= LG_FONT_MODE_POINT &&
                                  fontMode <= LG_FONT_MODE_INCH)
                                     ? 72
                                     : resolution) {
  std::memset(&store_, 0, sizeof(store_));
}

LigareFontEngineLite::~LigareFontEngineLite() {
  if (started_) Stop();
}

int32_t LigareFontEngineLite::Start() {
  if (started_) return 1;
  if (!StartLibrary()) return 0;
  FT_Bitmap_Init(&store_);
  storeReady_ = true;
  return 1;
}

void LigareFontEngineLite::Stop() {
  source_ = kNone;
  if (storeReady_) FT_Bitmap_Done(library_, &store_);
  storeReady_ = false;
  std::vector<uint8_t>().swap(scaled_);
  StopLibrary();
}

void LigareFontEngineLite::DropFontData() {
  for (const std::unique_ptr<LiteFace>& f : datas_) {
    if (current_ == f.get()) {
      SetCurrent(nullptr);
      source_ = kNone;
    }
  }
  datas_.clear();
}

void LigareFontEngineLite::CloseFaces() {
  std::fill(recent_, recent_ + kRecent, Recent{});
  groups_.clear();
  files_.clear();
  datas_.clear();
}

void LigareFontEngineLite::AddFaces(FaceList* list, const std::wstring& path,
                                    const LG_FONT_DATA* data) {
  auto open = [&](FT_Long index, FT_Face* face) -> FT_Error {
    if (data) {
      return FT_New_Memory_Face(library_, data->data, static_cast<FT_Long>(data->length), index,
                                face);
    }
    return OpenFileFace(library_, path, index, face);
  };
  FT_Face first = nullptr;
  if (!library_ || open(0, &first) != 0) return;
  const FT_Long count = std::min(std::max<FT_Long>(first->num_faces, 1), kMaxFacesPerFont);
  for (FT_Long i = 0; i < count; ++i) {
    // Only the style of a collection's other faces is kept: an open CJK
    // face holds about a megabyte, and a collection has ten of them. The
    // face is opened again when it is picked. A file's styles are read
    // once for every engine of the process.
    int32_t style = 0;
    std::string name;
    if (i == 0) {
      style = StyleFromName(first->style_name);
    } else if (!data && SharedFontFaceStyle(library_, first, i, &name) == 0) {
      style = StyleFromName(name.c_str());
    } else {
      FT_Face face = nullptr;
      if (open(i, &face) != 0) continue;
      style = StyleFromName(face->style_name);
      FT_Done_Face(face);
    }
    auto record = std::make_unique<LiteFace>();
    record->style = style;
    record->face = i == 0 ? first : nullptr;
    record->path = path;
    record->data = data;
    if (data) {
      record->bytes = data->data;
      record->length = data->length;
    }
    record->index = static_cast<int32_t>(i);
    list->push_back(std::move(record));
  }
}

bool LigareFontEngineLite::OpenPicked(LiteFace* record) {
  if (!record) return false;
  if (record->face) return true;
  if (!library_) return false;
  FT_Face face = nullptr;
  const FT_Error e =
      record->data ? FT_New_Memory_Face(library_, record->data->data,
                                        static_cast<FT_Long>(record->data->length), record->index,
                                        &face)
                   : OpenFileFace(library_, record->path, record->index, &face);
  if (e != 0 || !face) return false;
  record->face = face;
  return true;
}

int32_t LigareFontEngineLite::SelectFontFamily(const wchar_t*, int32_t, int32_t, double) {
  source_ = kNone;
  return 0;
}

int32_t LigareFontEngineLite::SelectFont(const wchar_t* path, int32_t slant, int32_t weight,
                                         double size) {
  if (!path) return 0;
  const int32_t style = WantedStyle(slant, weight);
  // Mixed text switches fonts per character: the current face answers at
  // once when it is the one asked for (whole paths compared).
  auto* current = static_cast<LiteFace*>(current_);
  if (current && !current->data && current->style == style && SamePath(current->path, path)) {
    source_ = kFile;
    return SetFontSize(size);
  }
  SetCurrent(nullptr);
  source_ = kNone;
  // Text of several scripts switches between a few files again and again:
  // those asked for lately by the same pointer are found without hashing.
  const PathGroup* group = nullptr;
  for (const Recent& r : recent_) {
    if (r.path == path && r.group < groups_.size() && SamePath(groups_[r.group].path, path)) {
      group = &groups_[r.group];
      break;
    }
  }
  if (!group) {
    const uint64_t hash = HashPath(path);
    for (const PathGroup& g : groups_) {
      if (g.hash == hash && SamePath(g.path, path)) {
        group = &g;
        break;
      }
    }
  }
  if (!group) {
    const size_t first = files_.size();
    AddFaces(&files_, path, nullptr);
    if (files_.size() == first) return 0;
    PathGroup added{path, HashPath(path), {}};
    for (size_t i = first; i < files_.size(); ++i) added.faces.push_back(files_[i].get());
    groups_.push_back(std::move(added));
    group = &groups_.back();
  }
  const size_t index = static_cast<size_t>(group - groups_.data());
  if (recent_[0].path != path) {
    std::copy_backward(recent_, recent_ + kRecent - 1, recent_ + kRecent);
    recent_[0] = Recent{path, index};
  }
  LiteFace* face = PickFace(group->faces, style, [](const LiteFace&) { return true; });
  if (!OpenPicked(face)) return 0;
  SetCurrent(face);
  source_ = kFile;
  return SetFontSize(size);
}

int32_t LigareFontEngineLite::SelectFontData(const LG_FONT_DATA* data, int32_t slant,
                                             int32_t weight, double size) {
  SetCurrent(nullptr);
  source_ = kNone;
  if (!data || !data->data || data->length == 0) return 0;
  const int32_t style = WantedStyle(slant, weight);
  std::erase_if(datas_, [data](const std::unique_ptr<LiteFace>& f) {
    return f->data == data && !f->SameBytes(data);
  });
  auto matches = [data](const LiteFace& f) { return f.data == data; };
  LiteFace* face = PickFace(datas_, style, matches);
  if (!face) {
    AddFaces(&datas_, std::wstring(), data);
    face = PickFace(datas_, style, matches);
  }
  if (!OpenPicked(face)) return 0;
  SetCurrent(face);
  source_ = kData;
  return SetFontSize(size);
}

int32_t LigareFontEngineLite::SetFontSize(double size) {
  if (!StorePixelSize(size) || !current_) return 0;
  FT_Face face = current_->face;
  strike_ = false;
  advances_ = current_->advances;
  if (FT_IS_SCALABLE(face)) return ApplyPixelSize(current_) ? 1 : 0;
  if (face->num_fixed_sizes <= 0 || !face->available_sizes) return 0;
  FT_Int best = 0;
  for (FT_Int i = 1; i < face->num_fixed_sizes; ++i) {
    if (face->available_sizes[i].size > face->available_sizes[best].size) best = i;
  }
  const FT_Bitmap_Size& strike = face->available_sizes[best];
  const int64_t pixels = (static_cast<int64_t>(strike.size) + 32) / 64;
  if (pixels <= 0) return 0;
  const int64_t selected = -2 - best;  // sizeSet code of a selected strike
  if (current_->sizeSet != selected) {
    if (FT_Select_Size(face, best) != 0) return 0;
    current_->sizeSet = selected;
  }
  strike_ = true;
  advances_ = nullptr;  // widths come from the strike
  strikePixel_ = static_cast<double>(pixels);
  strikeWidth_ = strike.width;
  return 1;
}

// ------------------------------------------------------------ rendering

bool LigareFontEngineLite::Describe(const FT_Bitmap& source, LG_GLYPH_BITMAP* out) {
  if (!FitsCap(source.width, source.rows, 1)) return false;
  if (FT_Bitmap_Convert(library_, &source, &store_, 1) != 0) return false;
  // Fewer grey levels (a 1-bit strike converts to 0 and 1) become coverage.
  if (store_.num_grays > 1 && store_.num_grays != 256) {
    const unsigned top = store_.num_grays - 1;
    const size_t bytes = static_cast<size_t>(std::abs(store_.pitch)) * store_.rows;
    for (size_t i = 0; i < bytes; ++i) {
      store_.buffer[i] = static_cast<uint8_t>(std::min<unsigned>(store_.buffer[i], top) * 255 / top);
    }
  }
  out->width = static_cast<int32_t>(store_.width);
  out->rows = static_cast<int32_t>(store_.rows);
  out->pitch = store_.pitch;
  out->format = LG_BITMAP_GRAY8;
  out->buffer = store_.buffer;
  return true;
}

bool LigareFontEngineLite::Rescale(LG_GLYPH_BITMAP* bitmap, int32_t* left, int32_t* top) {
  const double f = pixel_ / strikePixel_;
  const int64_t bpp = bitmap->format == LG_BITMAP_BGRA32 ? 4 : 1;
  const double w = std::round(bitmap->width * f);
  const double h = std::round(bitmap->rows * f);
  if (!(w >= 0 && h >= 0) || w > kMaxGlyphBitmapBytes || h > kMaxGlyphBitmapBytes) return false;
  const auto width = static_cast<int64_t>(w);
  const auto rows = static_cast<int64_t>(h);
  if (!FitsCap(width, rows, bpp)) return false;
  const size_t bytes = static_cast<size_t>(width * rows * bpp);
  if (scaled_.size() < bytes) {
    try {
      scaled_.resize(bytes);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  const int64_t lastRow = bitmap->rows - 1;
  const int64_t lastColumn = bitmap->width - 1;
  const uint8_t* src = bitmap->buffer;
  const int64_t srcPitch = bitmap->pitch;
  for (int64_t y = 0; y < rows; ++y) {
    // Nearest neighbour; round(target / f) can name one past the last row.
    const int64_t sy = std::min(static_cast<int64_t>(std::llround(y / f)), lastRow);
    for (int64_t x = 0; x < width; ++x) {
      const int64_t sx = std::min(static_cast<int64_t>(std::llround(x / f)), lastColumn);
      std::memcpy(&scaled_[static_cast<size_t>((y * width + x) * bpp)],
                  src + sy * srcPitch + sx * bpp, static_cast<size_t>(bpp));
    }
  }
  bitmap->width = static_cast<int32_t>(width);
  bitmap->rows = static_cast<int32_t>(rows);
  bitmap->pitch = static_cast<int32_t>(width * bpp);
  bitmap->buffer = bytes ? scaled_.data() : nullptr;
  auto scaled = [f](int32_t v) {
    return static_cast<int32_t>(std::clamp(v * f, -2147483647.0, 2147483647.0));
  };
  *left = scaled(*left);
  *top = scaled(*top);
  return true;
}

int32_t LigareFontEngineLite::RenderGlyph(uint32_t code, const double* transform,
                                          LG_GLYPH_BITMAP* bitmap, int32_t* left, int32_t* top) {
  if (!bitmap || !current_ || !storeReady_) return 0;
  *bitmap = LG_GLYPH_BITMAP{};
  FT_Face face = current_->face;
  if (FT_Load_Char(face, code, FT_LOAD_DEFAULT) != 0) return 0;
  FT_GlyphSlot slot = face->glyph;
  int32_t x = 0;
  int32_t y = 0;
  if (transform) {
    for (int i = 0; i < 4; ++i) {
      if (!(std::fabs(transform[i]) <= kMaxTransformEntry)) return 0;
    }
    auto fixed = [](double v) { return static_cast<FT_Fixed>(std::lround(v * 65536.0)); };
    FT_Matrix matrix;
    matrix.xx = fixed(transform[0]);
    matrix.yx = fixed(transform[1]);
    matrix.xy = fixed(transform[2]);
    matrix.yy = fixed(transform[3]);
    FT_Glyph raw = nullptr;
    if (FT_Get_Glyph(slot, &raw) != 0) return 0;
    GlyphGuard glyph(raw);
    if (FT_Glyph_Transform(*glyph.get(), &matrix, nullptr) != 0) return 0;
    FT_BBox box;
    FT_Glyph_Get_CBox(*glyph.get(), FT_GLYPH_BBOX_UNSCALED, &box);
    if (!BoxFitsCap(box)) return 0;
    if (FT_Glyph_To_Bitmap(glyph.get(), FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) return 0;
    auto* rendered = reinterpret_cast<FT_BitmapGlyph>(*glyph.get());
    if (!Describe(rendered->bitmap, bitmap)) return 0;
    x = rendered->left;
    y = rendered->top;
  } else {
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_BBox box;
      FT_Outline_Get_CBox(&slot->outline, &box);
      if (!BoxFitsCap(box)) return 0;
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return 0;
    if (slot->bitmap.width == 0 || slot->bitmap.rows == 0) return 0;
    if (!Describe(slot->bitmap, bitmap)) return 0;
    x = slot->bitmap_left;
    y = slot->bitmap_top;
  }
  if (strike_ && pixel_ != strikePixel_ && !Rescale(bitmap, &x, &y)) {
    *bitmap = LG_GLYPH_BITMAP{};
    return 0;
  }
  if (left) *left = x;
  if (top) *top = y;
  return 1;
}

}  // namespace ligare

ILigareFontEngine* LG_CreateFontEngineLite(int32_t fontMode, int32_t resolution) {
  auto* engine = new (std::nothrow) ligare::LigareFontEngineLite(fontMode, resolution);
  if (engine && !engine->Start()) {
    delete engine;
    return nullptr;
  }
  return engine;
}

void LG_DestroyFontEngineLite(ILigareFontEngine* engine) { delete engine; }
