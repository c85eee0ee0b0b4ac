// Mesh shadings of every type drawn on made pages: triangles, lattices,
// Coons and tensor patches, with colours or a function, a pattern's
// /Background, and (with the reference renderer) within the page metric.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Pdf/Graphics/SLPageTestUtil.h"

namespace {

// Big-endian bit fields.
class Bits {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      acc_ = acc_ << 1 | ((value >> i) & 1u);
      if (++filled_ == 8) {
        out_.push_back(static_cast<char>(acc_));
        acc_ = 0;
        filled_ = 0;
      }
    }
  }
  std::string Take() {
    if (filled_ > 0) out_.push_back(static_cast<char>(acc_ << (8 - filled_)));
    acc_ = 0;
    filled_ = 0;
    return out_;
  }

 private:
  std::string out_;
  uint32_t acc_ = 0;
  int filled_ = 0;
};

// Points are in 0..200 written with 16 bits over /Decode [0 200 ...];
// colours 8 bits over [0 1].
void Point(Bits* b, double x, double y) {
  b->Put(static_cast<uint32_t>(x / 200 * 65535 + 0.5), 16);
  b->Put(static_cast<uint32_t>(y / 200 * 65535 + 0.5), 16);
}

void Color(Bits* b, std::initializer_list<double> values) {
  for (double v : values) b->Put(static_cast<uint32_t>(v * 255 + 0.5), 8);
}

const char* kDecodeRgb = "/Decode [0 200 0 200 0 1 0 1 0 1]";

std::string MeshPage(const std::string& content, const std::string& shadingKeys,
                     const std::string& data, const std::string& extra = "") {
  return slpage::OnePage(content, "<< /Shading << /S 5 0 R >> /Pattern << /P 6 0 R >> >>",
                         {slpage::StreamObject(data, shadingKeys),
                          "<< /PatternType 2 /Shading 5 0 R " + extra + " >>"});
}

struct Probe {
  double x, y;   // user space
  int channel;   // 0 red, 1 green, 2 blue: the one that must dominate
};

// A 200 x 200 page at 96 dpi.
uint32_t PixelAt(const slpage::Image& image, double x, double y) {
  return image.At(static_cast<int64_t>(x * 4 / 3), static_cast<int64_t>((200 - y) * 4 / 3));
}

int Channel(uint32_t argb, int c) { return static_cast<int>((argb >> (16 - 8 * c)) & 255); }

TEST(SLMeshShading, EveryMeshTypeDraws) {
  struct Case {
    const char* what;
    std::string keys;
    std::string data;
    std::vector<Probe> probes;
    std::vector<std::pair<double, double>> white;  // points the mesh leaves alone
  };
  std::vector<Case> cases;
  {
    // Two triangles of a square: red, green, blue corners, then a fourth
    // vertex (flag 1) going on from the first triangle's last edge.
    Bits b;
    b.Put(0, 8), Point(&b, 20, 20), Color(&b, {1, 0, 0});
    b.Put(0, 8), Point(&b, 180, 20), Color(&b, {0, 1, 0});
    b.Put(0, 8), Point(&b, 20, 180), Color(&b, {0, 0, 1});
    b.Put(1, 8), Point(&b, 180, 180), Color(&b, {0, 0, 1});
    cases.push_back({"free-form triangles",
                     std::string("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                                 "/BitsPerComponent 8 /BitsPerFlag 8 ") + kDecodeRgb,
                     b.Take(),
                     {{30, 30, 0}, {170, 30, 1}, {30, 170, 2}, {170, 170, 2}},
                     {{10, 10}, {190, 100}}});
  }
  {
    // A 3 x 3 lattice, red at the bottom, green in the middle, blue on top.
    Bits b;
    const double xs[3] = {20, 100, 180}, ys[3] = {20, 100, 180};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        Point(&b, xs[c], ys[r]);
        Color(&b, {r == 0 ? 1.0 : 0.0, r == 1 ? 1.0 : 0.0, r == 2 ? 1.0 : 0.0});
      }
    }
    cases.push_back({"lattice",
                     std::string("/ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                                 "/BitsPerComponent 8 /VerticesPerRow 3 ") + kDecodeRgb,
                     b.Take(),
                     {{100, 25, 0}, {100, 100, 1}, {100, 175, 2}},
                     {{10, 100}, {100, 190}}});
  }
  // A Coons patch whose bottom edge bulges down to y 0 and whose other
  // edges are straight; corners red, green, blue, red.
  const auto coons = [](Bits* b, bool tensor) {
    b->Put(0, 8);
    const double pts[12][2] = {{20, 20},   {20, 73},   {20, 127},  {20, 180},
                               {73, 180},  {127, 180}, {180, 180}, {180, 127},
                               {180, 73},  {180, 20},  {127, -20}, {73, -20}};
    for (const auto& p : pts) Point(b, p[0], std::max(0.0, p[1]));
    if (tensor) {
      for (const auto& p : {std::pair{73.0, 73.0}, {73.0, 127.0}, {127.0, 127.0}, {127.0, 73.0}})
        Point(b, p.first, p.second);
    }
    Color(b, {1, 0, 0}), Color(b, {0, 1, 0}), Color(b, {0, 0, 1}), Color(b, {1, 0, 0});
  };
  for (int type : {6, 7}) {
    Bits b;
    coons(&b, type == 7);
    cases.push_back({type == 6 ? "Coons patch" : "tensor patch",
                     "/ShadingType " + std::to_string(type) +
                         " /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
                         "/BitsPerFlag 8 " + kDecodeRgb,
                     b.Take(),
                     {{25, 25, 0}, {25, 175, 1}, {175, 175, 2}},
                     {{10, 100}, {190, 100}, {100, 190}}});
  }
  {
    // Two Coons patches, the second (flag 2) going on from the first's top
    // edge, with a parameter and a red-to-blue function: the parameter is 0
    // at the bottom, 0.5 along the shared edge and 1 at the top.
    Bits b;
    b.Put(0, 8);
    const double first[12][2] = {{180, 20}, {127, 20}, {73, 20},  {20, 20},
                                 {20, 40},  {20, 60},  {20, 80},  {73, 80},
                                 {127, 80}, {180, 80}, {180, 60}, {180, 40}};
    for (const auto& p : first) Point(&b, p[0], p[1]);
    Color(&b, {0}), Color(&b, {0}), Color(&b, {0.5}), Color(&b, {0.5});
    b.Put(2, 8);
    // The edge from (20, 80) to (180, 80) is taken; then up and back.
    const double second[8][2] = {{180, 113}, {180, 147}, {180, 180}, {127, 180},
                                 {73, 180},  {20, 180},  {20, 147},  {20, 113}};
    for (const auto& p : second) Point(&b, p[0], p[1]);
    Color(&b, {1}), Color(&b, {1});
    cases.push_back({"patches with a function",
                     "/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                     "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 200 0 200 0 1] /Function "
                     "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>",
                     b.Take(),
                     {{100, 25, 0}, {100, 175, 2}},
                     {{10, 100}, {190, 100}}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pdf = MeshPage("/S sh", c.keys, c.data);
    slpage::Doc doc;
    ASSERT_TRUE(doc.OpenBytes(pdf));
    const slpage::Image image = doc.Render(1);
    ASSERT_EQ(image.width, 267);
    for (const Probe& p : c.probes) {
      const uint32_t px = PixelAt(image, p.x, p.y);
      for (int k = 0; k < 3; ++k) {
        if (k != p.channel) {
          EXPECT_GT(Channel(px, p.channel), Channel(px, k) + 60) << p.x << "," << p.y;
        }
      }
    }
    for (const auto& [x, y] : c.white) EXPECT_EQ(PixelAt(image, x, y), 0xFFFFFFFFu) << x << "," << y;
    if (slpage::HaveMutool()) {
      const slpage::Difference d = slpage::Compare(image, slpage::ReferencePage(pdf, 1));
      EXPECT_TRUE(d.Passes()) << "mean " << d.mean << ", far " << 100 * d.farShare << "%";
    }
  }
}

TEST(SLMeshShading, PatternFillsPaintTheBackgroundAndShIgnoresIt) {
  // One red triangle in the lower left; /Background green fills the rest of
  // what the pattern paints, and nothing of what sh paints.
  Bits b;
  b.Put(0, 8), Point(&b, 20, 20), Color(&b, {1, 0, 0});
  b.Put(0, 8), Point(&b, 100, 20), Color(&b, {1, 0, 0});
  b.Put(0, 8), Point(&b, 20, 100), Color(&b, {1, 0, 0});
  const std::string keys = std::string("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                                       "/BitsPerComponent 8 /BitsPerFlag 8 /Background [0 1 0] ") +
                           kDecodeRgb;
  const std::string data = b.Take();
  const std::string filled = MeshPage("/Pattern cs /P scn 10 10 180 180 re f", keys, data);
  const std::string shown = MeshPage("/S sh", keys, data);
  slpage::Doc doc;
  ASSERT_TRUE(doc.OpenBytes(filled));
  slpage::Image image = doc.Render(1);
  EXPECT_EQ(PixelAt(image, 30, 30), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(image, 150, 150), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(image, 5, 5), 0xFFFFFFFFu);
  ASSERT_TRUE(doc.OpenBytes(shown));
  image = doc.Render(1);
  EXPECT_EQ(PixelAt(image, 30, 30), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(image, 150, 150), 0xFFFFFFFFu);
  if (slpage::HaveMutool()) {
    ASSERT_TRUE(doc.OpenBytes(filled));
    const slpage::Difference d = slpage::Compare(doc.Render(1), slpage::ReferencePage(filled, 1));
    EXPECT_TRUE(d.Passes()) << "mean " << d.mean << ", far " << 100 * d.farShare << "%";
  }
  // mutool paints the background for sh too; pdftoppm leaves it out.
  if (slpage::HavePdftoppm()) {
    ASSERT_TRUE(doc.OpenBytes(shown));
    const slpage::Difference d = slpage::Compare(doc.Render(1), slpage::PopplerPage(shown, 1));
    EXPECT_TRUE(d.Passes()) << "mean " << d.mean << ", far " << 100 * d.farShare << "%";
  }
}

TEST(SLMeshShading, TruncatedAndHostileMeshesStayBounded) {
  // Data cut in the middle of a patch, a patch that goes on from nothing,
  // a lattice of one vertex per row and flags wider than a byte.
  Bits b;
  b.Put(0, 8);
  Point(&b, 20, 20);
  Point(&b, 20, 60);
  const std::string cut = b.Take();
  Bits c;
  c.Put(1, 8);
  for (int i = 0; i < 8; ++i) Point(&c, 20 * i, 20);
  Color(&c, {1, 0, 0}), Color(&c, {0, 1, 0});
  const std::string orphan = c.Take();
  const std::vector<std::pair<std::string, std::string>> meshes = {
      {"/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
       "/BitsPerFlag 8",
       cut},
      {"/ShadingType 7 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
       "/BitsPerFlag 8",
       orphan},
      {"/ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
       "/VerticesPerRow 1",
       orphan},
      {"/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
       "/BitsPerFlag 16",
       orphan},
      {"/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
       "/BitsPerFlag 8 /Decode [-1e9 1e9 -1e9 1e9 0 1 0 1 0 1]",
       std::string(4096, '\x00')},
  };
  for (const auto& [keys, data] : meshes) {
    SCOPED_TRACE(keys);
    slpage::Doc doc;
    const std::string decode = keys.find("Decode") == std::string::npos ? kDecodeRgb : "";
    ASSERT_TRUE(doc.OpenBytes(MeshPage("/S sh", keys + " " + decode, data)));
    EXPECT_EQ(doc.Render(1).width, 267);
  }
}

}  // namespace
