// Free-form triangle meshes (shading type 4): vertices read from the
// shading's stream and converted to RGB once; drawing fills the triangles
// pixel by pixel into one image over their device box, cut to the clip.
#include <algorithm>
#include <cmath>
#include <new>

#include "Engine/Output/Header/IQVOutputObjects.h"
#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFFunction.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/SLColorSpace.h"
#include "Engine/Pdf/Header/SLShadingPattern.h"
#include "Engine/Pdf/Header/SLState.h"

namespace {

// Mesh data read from one stream; a vertex is at most 41 bytes, so the
// vertex cap is reached well before.
constexpr int64_t kMaxMeshDataBytes = int64_t{1} << 24;
// Inside tests one drawing may make over all its triangles.
constexpr int64_t kMaxMeshPixelVisits = int64_t{1} << 27;

double NumberOr0(OLObject* o) {
  if (o == nullptr) return 0;
  if (o->GetType() == OL_INTEGER) return static_cast<OLInteger*>(o)->GetValue();
  if (o->GetType() == OL_DOUBLE) return static_cast<OLDouble*>(o)->GetValue();
  return 0;
}

// An integer entry, or -1.
int32_t IntegerOf(OLDict* dict, const char* key) {
  OLObject* o = dict->Get(key);
  if (o == nullptr || o->GetType() != OL_INTEGER) return -1;
  return static_cast<OLInteger*>(o)->GetValue();
}

}  // namespace

// Bits most significant first over bytes held in memory.
class SLMeshBits {
 public:
  explicit SLMeshBits(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  // The next n bits (1-32), or -1 when the data runs out.
  int64_t Read(int32_t n) {
    if (static_cast<uint64_t>(bitPos_) + static_cast<uint64_t>(n) > bytes_.size() * 8) return -1;
    uint64_t value = 0;
    for (int32_t i = 0; i < n; ++i, ++bitPos_) {
      const uint8_t byte = bytes_[static_cast<size_t>(bitPos_ >> 3)];
      value = value << 1 | ((byte >> (7 - (bitPos_ & 7))) & 1u);
    }
    return static_cast<int64_t>(value);
  }

 private:
  const std::vector<uint8_t>& bytes_;
  int64_t bitPos_ = 0;
};

namespace {

bool ReadAll(ICommonStream* data, std::vector<uint8_t>* out) {
  if (data->Seek(0) != 0 && data->Tell() != 0) return false;
  uint8_t buffer[4096];
  while (static_cast<int64_t>(out->size()) < kMaxMeshDataBytes) {
    int64_t got = 0;
    if (!data->Read(buffer, sizeof buffer, &got) || got <= 0) break;
    out->insert(out->end(), buffer, buffer + got);
  }
  if (static_cast<int64_t>(out->size()) > kMaxMeshDataBytes) out->resize(kMaxMeshDataBytes);
  return true;
}

}  // namespace

// Reads the vertices of a mesh: positions and colours (one parameter with
// functions, else the colour components) decoded by /Decode.
class SLMeshDecoder {
 public:
  SLMeshDecoder(OLDict* dict, int32_t values, int32_t bc, int32_t bk)
      : values_(values), bc_(bc), bk_(bk) {
    for (double& v : scale_) v = 1;
    OLObject* decode = dict->Get(pdfname::Decode);
    if (decode != nullptr && decode->GetType() == OL_ARRAY &&
        static_cast<OLArray*>(decode)->GetCount() >= 4) {
      auto* array = static_cast<OLArray*>(decode);
      for (int32_t i = 0; i < 2 + values; ++i) {
        const double lo = NumberOr0(array->Get(2 * i)), hi = NumberOr0(array->Get(2 * i + 1));
        const int32_t bits = i < 2 ? bc : bk;
        low_[i] = lo;
        scale_[i] = (hi - lo) / (std::ldexp(1.0, bits) - 1);
      }
    }
  }
  // False when the data ends.
  bool Point(SLMeshBits* reader, double* x, double* y) const {
    const int64_t rx = reader->Read(bc_);
    const int64_t ry = rx < 0 ? -1 : reader->Read(bc_);
    if (ry < 0) return false;
    *x = low_[0] + static_cast<double>(rx) * scale_[0];
    *y = low_[1] + static_cast<double>(ry) * scale_[1];
    return true;
  }
  bool Color(SLMeshBits* reader, double* out) const {
    for (int32_t i = 0; i < values_; ++i) {
      const int64_t raw = reader->Read(bk_);
      if (raw < 0) return false;
      out[i] = low_[2 + i] + static_cast<double>(raw) * scale_[2 + i];
    }
    return true;
  }
  int32_t Values() const { return values_; }

 private:
  int32_t values_;
  int32_t bc_, bk_;
  double low_[2 + kMaxFunctionValues] = {};
  double scale_[2 + kMaxFunctionValues];
};

namespace {

// Bits per coordinate, component and flag as a mesh's dictionary gives
// them; false for widths no decoder reads.
bool ReadBits(OLDict* dict, bool flags, int32_t* bc, int32_t* bk, int32_t* bf) {
  *bc = IntegerOf(dict, pdfname::BitsPerCoordinate);
  *bk = IntegerOf(dict, pdfname::BitsPerComponent);
  *bf = flags ? IntegerOf(dict, pdfname::BitsPerFlag) : 8;
  return *bc >= 1 && *bc <= 32 && *bk >= 1 && *bk <= 32 && (*bf == 2 || *bf == 4 || *bf == 8);
}

// Cubic Bernstein weights at t.
void Bernstein(double t, double* b) {
  const double s = 1 - t;
  b[0] = s * s * s;
  b[1] = 3 * t * s * s;
  b[2] = 3 * t * t * s;
  b[3] = t * t * t;
}

// A patch as the 4 x 4 control points of a tensor-product surface (row i
// runs from the first corner's edge to the opposite one) and the colour
// values at its corners (0,0), (0,3), (3,3) and (3,0).
struct Patch {
  double x[4][4] = {}, y[4][4] = {};
  double color[4][kMaxFunctionValues] = {};
};

// Where the points of a patch's data go, in the order they are read: the
// boundary from (0,0) round to (1,0), then a tensor patch's inner four.
constexpr int32_t kPatchOrder[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                        {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0},
                                        {1, 1}, {1, 2}, {2, 2}, {2, 1}};

// A Coons patch's inner control points, from its boundary.
void CoonsInterior(double p[4][4]) {
  p[1][1] = (-4 * p[0][0] + 6 * (p[0][1] + p[1][0]) - 2 * (p[0][3] + p[3][0]) +
             3 * (p[3][1] + p[1][3]) - p[3][3]) / 9;
  p[1][2] = (-4 * p[0][3] + 6 * (p[0][2] + p[1][3]) - 2 * (p[0][0] + p[3][3]) +
             3 * (p[3][2] + p[1][0]) - p[3][0]) / 9;
  p[2][2] = (-4 * p[3][3] + 6 * (p[3][2] + p[2][3]) - 2 * (p[3][0] + p[0][3]) +
             3 * (p[2][0] + p[0][2]) - p[0][0]) / 9;
  p[2][1] = (-4 * p[3][0] + 6 * (p[3][1] + p[2][0]) - 2 * (p[3][3] + p[0][0]) +
             3 * (p[2][3] + p[0][1]) - p[0][3]) / 9;
}

}  // namespace

// Shared by every mesh type: the colour values of a vertex as RGB.
void SLFreeFormTriangleMeshesShadingPattern::AddVertex(int32_t flag, double x, double y,
                                                       const double* values,
                                                       const SLColorSpace* colorSpace) {
  double color[2 * kMaxFunctionValues] = {};
  if (functionCount_ > 0) {
    const double in[kMaxFunctionValues] = {values[0]};
    Evaluate(in, color);
  } else {
    for (int32_t i = 0; i < kMaxFunctionValues; ++i) color[i] = values[i];
  }
  SLRGB rgb;
  colorSpace->GetRGB(color, &rgb, false);
  vertices_.insert(vertices_.end(), {static_cast<double>(flag), x, y, rgb.r, rgb.g, rgb.b});
}

SLFreeFormTriangleMeshesShadingPattern* SLFreeFormTriangleMeshesShadingPattern::Parse(
    OLDict* dict, ICommonStream* data, const SLColorSpace* colorSpace) {
  return Parse(dict, data, colorSpace, 4);
}

SLFreeFormTriangleMeshesShadingPattern* SLFreeFormTriangleMeshesShadingPattern::Parse(
    OLDict* dict, ICommonStream* data, const SLColorSpace* colorSpace, int32_t type) {
  if (dict == nullptr || data == nullptr || colorSpace == nullptr || type < 4 || type > 7) {
    return nullptr;
  }
  int32_t bc = 0, bk = 0, bf = 0;
  // 2^b - 1 divides every decoded value.
  if (!ReadBits(dict, type != 5, &bc, &bk, &bf)) return nullptr;
  int32_t perRow = 0;
  if (type == 5) {
    OLObject* n = dict->GetByName("VerticesPerRow");
    perRow = n != nullptr && n->GetType() == OL_INTEGER ? static_cast<OLInteger*>(n)->GetValue() : 0;
    if (perRow < 2) return nullptr;
  }
  auto* shading = new (std::nothrow) SLFreeFormTriangleMeshesShadingPattern;
  if (shading == nullptr) return nullptr;
  if (!shading->ReadFunctions(dict->Get(pdfname::Function), false)) {
    delete shading;
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  if (!ReadAll(data, &bytes)) {
    delete shading;
    return nullptr;
  }
  const int32_t components = std::min(colorSpace->GetComponentCount(), kMaxFunctionValues);
  const SLMeshDecoder decoder(dict, shading->functionCount_ > 0 ? 1 : components, bc, bk);
  SLMeshBits reader(bytes);
  switch (type) {
    case 4:
      shading->ReadFreeForm(&reader, decoder, bf, colorSpace);
      break;
    case 5:
      shading->ReadLattice(&reader, decoder, perRow, colorSpace);
      break;
    default:
      shading->ReadPatches(&reader, decoder, bf, type == 7, colorSpace);
      break;
  }
  return shading;
}

void SLFreeFormTriangleMeshesShadingPattern::ReadFreeForm(SLMeshBits* reader,
                                                          const SLMeshDecoder& decoder,
                                                          int32_t bf,
                                                          const SLColorSpace* colorSpace) {
  while (static_cast<int32_t>(vertices_.size() / 6) < kMaxMeshVertices) {
    const int64_t flag = reader->Read(bf);
    double x = 0, y = 0, color[kMaxFunctionValues] = {};
    if (flag < 0 || !decoder.Point(reader, &x, &y) || !decoder.Color(reader, color)) break;
    AddVertex(static_cast<int32_t>(flag % 4), x, y, color, colorSpace);
  }
}

void SLFreeFormTriangleMeshesShadingPattern::ReadLattice(SLMeshBits* reader,
                                                         const SLMeshDecoder& decoder,
                                                         int32_t perRow,
                                                         const SLColorSpace* colorSpace) {
  // The lattice's vertices, row after row; its quads become two triangles
  // each (three vertices flagged 0 a triangle).
  struct Vertex {
    double x, y;
    double color[kMaxFunctionValues];
  };
  std::vector<Vertex> previous, row;
  const size_t width = static_cast<size_t>(perRow);
  for (;;) {
    Vertex v{};
    if (!decoder.Point(reader, &v.x, &v.y) || !decoder.Color(reader, v.color)) break;
    row.push_back(v);
    if (row.size() < width) continue;
    if (!previous.empty()) {
      for (size_t c = 0; c + 1 < width; ++c) {
        if (static_cast<int32_t>(vertices_.size() / 6) + 6 > kMaxMeshVertices) return;
        const Vertex* quad[4] = {&previous[c], &previous[c + 1], &row[c + 1], &row[c]};
        for (int k : {0, 1, 3, 1, 2, 3}) AddVertex(0, quad[k]->x, quad[k]->y, quad[k]->color, colorSpace);
      }
    }
    previous.swap(row);
    row.clear();
  }
}

void SLFreeFormTriangleMeshesShadingPattern::ReadPatches(SLMeshBits* reader,
                                                         const SLMeshDecoder& decoder,
                                                         int32_t bf, bool tensor,
                                                         const SLColorSpace* colorSpace) {
  std::vector<Patch> patches;
  const int32_t values = decoder.Values();
  // Patches read at most: each becomes at least two triangles.
  const size_t maxPatches = static_cast<size_t>(kMaxMeshVertices / 6);
  while (patches.size() < maxPatches) {
    const int64_t flag = reader->Read(bf);
    if (flag < 0) break;
    const int32_t f = static_cast<int32_t>(flag % 4);
    // A patch that goes on from the last one takes one of its edges (and
    // the colours at that edge's ends); the first patch has none to take.
    if (f != 0 && patches.empty()) break;
    Patch patch;
    int32_t first = 0;
    if (f != 0) {
      const Patch& last = patches.back();
      // The edge's four points and two corners, by the flag.
      static const int32_t kEdge[4][4] = {{0, 0, 0, 0}, {3, 4, 5, 6}, {6, 7, 8, 9}, {9, 10, 11, 0}};
      static const int32_t kCorner[4][2] = {{0, 0}, {1, 2}, {2, 3}, {3, 0}};
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t* from = kPatchOrder[kEdge[f][k]];
        const int32_t* to = kPatchOrder[k];
        patch.x[to[0]][to[1]] = last.x[from[0]][from[1]];
        patch.y[to[0]][to[1]] = last.y[from[0]][from[1]];
      }
      for (int32_t c = 0; c < 2; ++c)
        std::copy(last.color[kCorner[f][c]], last.color[kCorner[f][c]] + kMaxFunctionValues,
                  patch.color[c]);
      first = 4;
    }
    bool complete = true;
    const int32_t points = tensor ? 16 : 12;
    for (int32_t k = first; k < points && complete; ++k) {
      const int32_t* at = kPatchOrder[k];
      complete = decoder.Point(reader, &patch.x[at[0]][at[1]], &patch.y[at[0]][at[1]]);
    }
    for (int32_t c = f != 0 ? 2 : 0; c < 4 && complete; ++c)
      complete = decoder.Color(reader, patch.color[c]);
    if (!complete) break;
    if (!tensor) {
      CoonsInterior(patch.x);
      CoonsInterior(patch.y);
    }
    patches.push_back(patch);
  }
  if (patches.empty()) return;
  // Each patch is cut into n x n cells of two triangles, n as fine as the
  // vertex budget allows (at most 16).
  const double budget = static_cast<double>(kMaxMeshVertices) / (6.0 * patches.size());
  const int32_t n = std::clamp(static_cast<int32_t>(std::sqrt(budget)), 1, 16);
  std::vector<double> gx, gy, gc;
  for (const Patch& patch : patches) {
    gx.assign(static_cast<size_t>((n + 1) * (n + 1)), 0);
    gy.assign(gx.size(), 0);
    gc.assign(gx.size() * kMaxFunctionValues, 0);
    for (int32_t a = 0; a <= n; ++a) {
      double bu[4];
      Bernstein(static_cast<double>(a) / n, bu);
      for (int32_t b = 0; b <= n; ++b) {
        double bv[4];
        Bernstein(static_cast<double>(b) / n, bv);
        const size_t at = static_cast<size_t>(a * (n + 1) + b);
        for (int32_t i = 0; i < 4; ++i) {
          for (int32_t j = 0; j < 4; ++j) {
            gx[at] += patch.x[i][j] * bu[i] * bv[j];
            gy[at] += patch.y[i][j] * bu[i] * bv[j];
          }
        }
        // Colours between the corners, bilinearly: u runs down the rows,
        // v along them.
        const double u = static_cast<double>(a) / n, v = static_cast<double>(b) / n;
        for (int32_t k = 0; k < values; ++k) {
          gc[at * kMaxFunctionValues + k] =
              (1 - u) * ((1 - v) * patch.color[0][k] + v * patch.color[1][k]) +
              u * ((1 - v) * patch.color[3][k] + v * patch.color[2][k]);
        }
      }
    }
    for (int32_t a = 0; a < n; ++a) {
      for (int32_t b = 0; b < n; ++b) {
        if (static_cast<int32_t>(vertices_.size() / 6) + 6 > kMaxMeshVertices) return;
        const size_t q[4] = {static_cast<size_t>(a * (n + 1) + b),
                             static_cast<size_t>(a * (n + 1) + b + 1),
                             static_cast<size_t>((a + 1) * (n + 1) + b + 1),
                             static_cast<size_t>((a + 1) * (n + 1) + b)};
        for (int k : {0, 1, 3, 1, 2, 3}) {
          AddVertex(0, gx[q[k]], gy[q[k]], &gc[q[k] * kMaxFunctionValues], colorSpace);
        }
      }
    }
  }
}

bool SLFreeFormTriangleMeshesShadingPattern::RowSpan(const double* xs, const double* ys,
                                                     double yc, int64_t* first, int64_t* end) {
  // Where the row's centre line crosses the edges, each edge taken as
  // closed at its upper end and open at its lower one: two triangles that
  // share an edge share no pixel and leave none out.
  double x[2];
  int n = 0;
  for (int i = 0; i < 3 && n < 2; ++i) {
    const int j = (i + 1) % 3;
    const double y0 = ys[i], y1 = ys[j];
    if (!((y0 <= yc && yc < y1) || (y1 <= yc && yc < y0))) continue;
    x[n++] = xs[i] + (yc - y0) * (xs[j] - xs[i]) / (y1 - y0);
  }
  if (n < 2) return false;
  const double left = std::min(x[0], x[1]), right = std::max(x[0], x[1]);
  // Pixels whose centres lie in [left, right).
  const double a = std::ceil(left - 0.5), b = std::ceil(right - 0.5);
  if (!(std::isfinite(a) && std::isfinite(b)) || !(b > a)) return false;
  *first = static_cast<int64_t>(std::clamp(a, -4e18, 4e18));
  *end = static_cast<int64_t>(std::clamp(b, -4e18, 4e18));
  return true;
}

bool SLFreeFormTriangleMeshesShadingPattern::IsInside(const double* ax, const double* ay,
                                                      int64_t px, int64_t py) {
  int64_t first = 0, end = 0;
  return RowSpan(ax, ay, static_cast<double>(py) + 0.5, &first, &end) && px >= first && px < end;
}

void SLFreeFormTriangleMeshesShadingPattern::FillTriangle(IQVOutputImage* image, int64_t left,
                                                          int64_t top, int64_t width,
                                                          int64_t height, const double* corners) {
  // corners: x, y, r, g, b three times, in device space.
  const double xs[3] = {corners[0], corners[5], corners[10]};
  const double ys[3] = {corners[1], corners[6], corners[11]};
  // Each colour channel as c = a·x + b·y + k through the three corners;
  // a flat triangle takes the mean.
  const double det = (xs[1] - xs[0]) * (ys[2] - ys[0]) - (xs[2] - xs[0]) * (ys[1] - ys[0]);
  double a[3], b[3], k[3];
  for (int c = 0; c < 3; ++c) {
    const double v0 = corners[2 + c], v1 = corners[7 + c], v2 = corners[12 + c];
    if (det == 0 || !std::isfinite(det)) {
      a[c] = b[c] = 0;
      k[c] = (v0 + v1 + v2) / 3;
      continue;
    }
    a[c] = ((v1 - v0) * (ys[2] - ys[0]) - (v2 - v0) * (ys[1] - ys[0])) / det;
    b[c] = ((v2 - v0) * (xs[1] - xs[0]) - (v1 - v0) * (xs[2] - xs[0])) / det;
    k[c] = v0 - a[c] * xs[0] - b[c] * ys[0];
  }
  const double minY = std::min({ys[0], ys[1], ys[2]});
  const double maxY = std::max({ys[0], ys[1], ys[2]});
  // Rows whose centres lie in the triangle's span, and over the image.
  const double r0 = std::max(std::ceil(minY - 0.5), static_cast<double>(top));
  const double r1 = std::min(std::ceil(maxY - 0.5), static_cast<double>(top + height));
  if (!(r0 < r1)) return;
  for (auto py = static_cast<int64_t>(r0); py < static_cast<int64_t>(r1); ++py) {
    const double yc = static_cast<double>(py) + 0.5;
    int64_t first = 0, end = 0;
    if (!RowSpan(xs, ys, yc, &first, &end)) continue;
    first = std::max(first, left);
    end = std::min(end, left + width);
    for (int64_t px = first; px < end; ++px) {
      const double xc = static_cast<double>(px) + 0.5;
      SLRGB rgb;
      rgb.r = a[0] * xc + b[0] * yc + k[0];
      rgb.g = a[1] * xc + b[1] * yc + k[1];
      rgb.b = a[2] * xc + b[2] * yc + k[2];
      uint8_t pixel[4];
      SLPackColor(rgb, pixel);
      image->SetPixel(static_cast<int32_t>(px - left), static_cast<int32_t>(py - top), pixel);
    }
  }
}

void SLFreeFormTriangleMeshesShadingPattern::Draw(IQVOutputSystem* output, QvPaintContext ctx,
                                                  const SLMatrix* pageMatrix, const QV_BOX*,
                                                  uint64_t, double, SLState* state) {
  if (output == nullptr || state == nullptr || pageMatrix == nullptr) return;
  const size_t count = vertices_.size() / 6;
  if (count < 3) return;
  SLMatrix device;
  DeviceMatrix(pageMatrix, state, &device);
  const bool saved = BeginBBoxClip(output, ctx, &device);
  DrawTriangles(output, ctx, device, state);
  if (saved) output->Restore(ctx);
}

void SLFreeFormTriangleMeshesShadingPattern::DrawTriangles(IQVOutputSystem* output,
                                                           QvPaintContext ctx,
                                                           const SLMatrix& device,
                                                           SLState* state) {
  const size_t count = vertices_.size() / 6;
  std::vector<double> points(count * 5);
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (size_t i = 0; i < count; ++i) {
    const double* v = &vertices_[i * 6];
    double* p = &points[i * 5];
    SLMatrix::TransformPoint(&device, v[1], v[2], &p[0], &p[1]);
    p[2] = v[3];
    p[3] = v[4];
    p[4] = v[5];
    minX = i == 0 ? p[0] : std::min(minX, p[0]);
    minY = i == 0 ? p[1] : std::min(minY, p[1]);
    maxX = i == 0 ? p[0] : std::max(maxX, p[0]);
    maxY = i == 0 ? p[1] : std::max(maxY, p[1]);
  }
  // The vertices' box, cut to the clip: what could show of it.
  QV_BOX clip;
  output->GetClipBounds(ctx, &clip);
  const double left = std::floor(std::max(minX, std::min(clip.x0, clip.x1) - 2));
  const double top = std::floor(std::max(minY, std::min(clip.y0, clip.y1) - 2));
  const double right = std::ceil(std::min(maxX, std::max(clip.x0, clip.x1) + 2));
  const double bottom = std::ceil(std::min(maxY, std::max(clip.y0, clip.y1) + 2));
  if (!(std::isfinite(left) && std::isfinite(top) && right > left && bottom > top)) return;
  if ((right - left) * (bottom - top) > static_cast<double>(kMaxShadingImagePixels)) return;
  const auto width = static_cast<int64_t>(right - left);
  const auto height = static_cast<int64_t>(bottom - top);
  // A layer's image starts clear (a new image's pixels are not): what no
  // triangle covers must stay transparent.
  IQVOutputImage* image =
      output->PushLayer(static_cast<int32_t>(width), static_cast<int32_t>(height));
  if (image == nullptr) return;
  output->PopLayer();
  const auto ileft = static_cast<int64_t>(left), itop = static_cast<int64_t>(top);
  int64_t visits = 0;
  // The last triangle's corners, as vertex indices.
  size_t last[3] = {0, 0, 0};
  bool haveLast = false;
  size_t i = 0;
  while (i < count && visits <= kMaxMeshPixelVisits) {
    const int32_t flag = static_cast<int32_t>(vertices_[i * 6]);
    size_t tri[3];
    // A first vertex flagged 1 or 2 has no triangle to follow: it starts one.
    if (flag == 0 || !haveLast || flag == 3) {
      if (i + 2 >= count) break;
      tri[0] = i;
      tri[1] = i + 1;
      tri[2] = i + 2;
      i += 3;
    } else if (flag == 1) {
      tri[0] = last[1];
      tri[1] = last[2];
      tri[2] = i++;
    } else {
      tri[0] = last[0];
      tri[1] = last[2];
      tri[2] = i++;
    }
    double corners[15];
    double bx0 = 0, bx1 = 0, by0 = 0, by1 = 0;
    for (int c = 0; c < 3; ++c) {
      const double* p = &points[tri[c] * 5];
      std::copy(p, p + 5, corners + c * 5);
      bx0 = c == 0 ? p[0] : std::min(bx0, p[0]);
      bx1 = c == 0 ? p[0] : std::max(bx1, p[0]);
      by0 = c == 0 ? p[1] : std::min(by0, p[1]);
      by1 = c == 0 ? p[1] : std::max(by1, p[1]);
    }
    const double w = std::min(bx1, right) - std::max(bx0, left);
    const double h = std::min(by1, bottom) - std::max(by0, top);
    if (w > 0 && h > 0) visits += static_cast<int64_t>((w + 1) * (h + 1));
    FillTriangle(image, ileft, itop, width, height, corners);
    std::copy(tri, tri + 3, last);
    haveLast = true;
  }
  output->DrawImage(ctx, image, left, top, state->fillAlpha);
  delete image;
}
