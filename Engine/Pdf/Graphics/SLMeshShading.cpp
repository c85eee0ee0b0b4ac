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

// Bits most significant first over bytes held in memory.
class BitReader {
 public:
  explicit BitReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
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

SLFreeFormTriangleMeshesShadingPattern* SLFreeFormTriangleMeshesShadingPattern::Parse(
    OLDict* dict, ICommonStream* data, const SLColorSpace* colorSpace) {
  if (dict == nullptr || data == nullptr || colorSpace == nullptr) return nullptr;
  const int32_t bc = IntegerOf(dict, pdfname::BitsPerCoordinate);
  const int32_t bk = IntegerOf(dict, pdfname::BitsPerComponent);
  const int32_t bf = IntegerOf(dict, pdfname::BitsPerFlag);
  // 2^b - 1 divides every decoded value.
  if (bc < 1 || bc > 32 || bk < 1 || bk > 32 || (bf != 2 && bf != 4 && bf != 8)) return nullptr;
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
  const int32_t values = shading->functionCount_ > 0 ? 1 : components;
  // Decoded value = low + raw × scale, per x, y and colour value.
  double low[2 + kMaxFunctionValues] = {}, scale[2 + kMaxFunctionValues];
  for (double& s : scale) s = 1;
  OLObject* decode = dict->Get(pdfname::Decode);
  if (decode != nullptr && decode->GetType() == OL_ARRAY &&
      static_cast<OLArray*>(decode)->GetCount() >= 4) {
    auto* array = static_cast<OLArray*>(decode);
    for (int32_t i = 0; i < 2 + values; ++i) {
      const double lo = NumberOr0(array->Get(2 * i)), hi = NumberOr0(array->Get(2 * i + 1));
      const int32_t bits = i < 2 ? bc : bk;
      low[i] = lo;
      scale[i] = (hi - lo) / (std::ldexp(1.0, bits) - 1);
    }
  }
  BitReader reader(bytes);
  std::vector<double>& v = shading->vertices_;
  while (static_cast<int32_t>(v.size() / 6) < kMaxMeshVertices) {
    const int64_t flag = reader.Read(bf);
    const int64_t x = flag < 0 ? -1 : reader.Read(bc);
    const int64_t y = x < 0 ? -1 : reader.Read(bc);
    if (y < 0) break;
    double color[2 * kMaxFunctionValues] = {};
    bool complete = true;
    for (int32_t i = 0; i < values && complete; ++i) {
      const int64_t raw = reader.Read(bk);
      complete = raw >= 0;
      color[i] = low[2 + i] + static_cast<double>(raw) * scale[2 + i];
    }
    if (!complete) break;
    if (shading->functionCount_ > 0) {
      const double in[kMaxFunctionValues] = {color[0]};
      shading->Evaluate(in, color);
    }
    SLRGB rgb;
    colorSpace->GetRGB(color, &rgb, false);
    v.insert(v.end(), {static_cast<double>(flag % 4), low[0] + static_cast<double>(x) * scale[0],
                       low[1] + static_cast<double>(y) * scale[1], rgb.r, rgb.g, rgb.b});
  }
  return shading;
}

bool SLFreeFormTriangleMeshesShadingPattern::IsInside(const double* ax, const double* ay,
                                                      int64_t px, int64_t py) {
  double x[3], y[3];
  for (int i = 0; i < 3; ++i) {
    x[i] = std::trunc(ax[i]) - static_cast<double>(px);
    y[i] = std::trunc(ay[i]) - static_cast<double>(py);
  }
  double cross[3];
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    cross[i] = x[i] * y[j] - y[i] * x[j];
    // On the line through two corners: inside when between them.
    if (cross[i] == 0) return x[i] * x[j] <= 0 && y[i] * y[j] <= 0;
  }
  for (double& c : cross) c = std::trunc(c);
  return (cross[0] > 0 && cross[1] > 0 && cross[2] > 0) ||
         (cross[0] < 0 && cross[1] < 0 && cross[2] < 0);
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
  const double minX = std::trunc(std::min({xs[0], xs[1], xs[2]}));
  const double maxX = std::trunc(std::max({xs[0], xs[1], xs[2]}));
  const double minY = std::trunc(std::min({ys[0], ys[1], ys[2]}));
  const double maxY = std::trunc(std::max({ys[0], ys[1], ys[2]}));
  // Only the part over the image is visited.
  const double x0 = std::max(minX, static_cast<double>(left));
  const double x1 = std::min(maxX, static_cast<double>(left + width));
  const double y0 = std::max(minY, static_cast<double>(top));
  const double y1 = std::min(maxY, static_cast<double>(top + height));
  if (!(x0 < x1 && y0 < y1)) return;
  for (auto py = static_cast<int64_t>(y0); py < static_cast<int64_t>(y1); ++py) {
    for (auto px = static_cast<int64_t>(x0); px < static_cast<int64_t>(x1); ++px) {
      if (!IsInside(xs, ys, px, py)) continue;
      SLRGB rgb;
      const double fx = static_cast<double>(px), fy = static_cast<double>(py);
      rgb.r = a[0] * fx + b[0] * fy + k[0];
      rgb.g = a[1] * fx + b[1] * fy + k[1];
      rgb.b = a[2] * fx + b[2] * fy + k[2];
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
  IQVOutputImage* image =
      output->CreateImage(static_cast<int32_t>(width), static_cast<int32_t>(height));
  if (image == nullptr) return;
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
