#include "Engine/Pdf/Header/CMYKConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"

namespace fs = std::filesystem;

namespace {

// A grid whose RGB tells the grid point: R = 15 c, G = 15 m, B = 8 y + 7 k.
std::vector<uint8_t> MakeGrid() {
  std::vector<uint8_t> grid(Convert4Dim4BitTable::kGridBytes);
  for (int c = 0; c < 17; ++c)
    for (int m = 0; m < 17; ++m)
      for (int y = 0; y < 17; ++y)
        for (int k = 0; k < 17; ++k) {
          const size_t at = c * 14739 + m * 867 + y * 51 + k * 3;
          grid[at] = static_cast<uint8_t>(15 * c);
          grid[at + 1] = static_cast<uint8_t>(15 * m);
          grid[at + 2] = static_cast<uint8_t>(8 * y + 7 * k);
        }
  return grid;
}

void Put16(std::string* s, uint32_t v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>(v >> 8));
}
void Put32(std::string* s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// The file's layout: header, one directory, the grid.
struct FileShape {
  uint16_t magic = 42;
  uint16_t stripTag = 273;
  size_t gridBytes = Convert4Dim4BitTable::kGridBytes;
};

std::string MakeFile(const FileShape& shape) {
  std::string file = "II";
  Put16(&file, shape.magic);
  Put32(&file, 8);
  Put16(&file, 2);
  // A tag before the strip offsets, as writers put ImageWidth first.
  Put16(&file, 256);
  Put16(&file, 4);
  Put32(&file, 1);
  Put32(&file, 4913);
  Put16(&file, shape.stripTag);
  Put16(&file, 4);
  Put32(&file, 1);
  Put32(&file, 8 + 2 + 24 + 4);
  Put32(&file, 0);  // no next directory
  const auto grid = MakeGrid();
  file.append(reinterpret_cast<const char*>(grid.data()), shape.gridBytes);
  return file;
}

class CMYKTable : public ::testing::Test {
 protected:
  void SetUp() override {
    oldRoot_ = GetPdfResourceRoot();
    std::string pattern = (fs::temp_directory_path() / "cmyk_table_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) GTEST_SKIP() << "no scratch folder";
    dir_ = pattern;
    fs::create_directories(dir_ / "Resource");
    SetRoot(dir_.string());
  }
  void TearDown() override {
    SetRoot(oldRoot_);
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  void SetRoot(const std::string& root) {
    UnicodeString text;
    text.SetUtf8(root.c_str());
    SetPdfResourceDir(text);
    CMYKConverter::ReleaseShared();
  }
  void Write(const std::string& bytes) {
    std::ofstream(dir_ / CMYKConverter::kTableFile, std::ios::binary) << bytes;
  }

  std::string oldRoot_;
  fs::path dir_;
};

void ExpectRgb(double c, double m, double y, double k, bool fast, double r, double g, double b,
               double tolerance = 1e-12) {
  double rr = -1, gg = -1, bb = -1;
  CMYKConverter::ToRgb(c, m, y, k, fast, &rr, &gg, &bb);
  EXPECT_NEAR(rr, r, tolerance);
  EXPECT_NEAR(gg, g, tolerance);
  EXPECT_NEAR(bb, b, tolerance);
}

TEST_F(CMYKTable, PolynomialWithoutTable) {
  // No file under the root: the sixteen corners come back exactly.
  const double corners[16][3] = {{1, 1, 1},
                                 {0.1373, 0.1216, 0.1255},
                                 {1, 0.949, 0},
                                 {0.1098, 0.102, 0},
                                 {0.9255, 0, 0.549},
                                 {0.1412, 0, 0},
                                 {0.9294, 0.1098, 0.1412},
                                 {0.1333, 0, 0},
                                 {0, 0.6784, 0.9373},
                                 {0, 0.0588, 0.1412},
                                 {0, 0.651, 0.3137},
                                 {0, 0.0745, 0},
                                 {0.1804, 0.1922, 0.5725},
                                 {0, 0, 0.0078},
                                 {0.2118, 0.2119, 0.2235},
                                 {0, 0, 0}};
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    ExpectRgb(i >> 3 & 1, i >> 2 & 1, i >> 1 & 1, i & 1, false, corners[i][0], corners[i][1],
              corners[i][2]);
  }
  // The white shortcut, and a centre blend of all sixteen.
  ExpectRgb(0.00005, 0, -0.00005, 0, false, 1, 1, 1);
  double r, g, b;
  CMYKConverter::ToRgb(0.5, 0.5, 0.5, 0.5, false, &r, &g, &b);
  double sum = 0;
  for (const auto& corner : corners) sum += corner[0];
  EXPECT_NEAR(r, sum / 16, 1e-12);
  // Anywhere (components outside 0..1 too): the weighted sum of the
  // corners, clipped.
  for (int i = 0; i < 200; ++i) {
    const double v[4] = {std::fmod(i * 0.37, 1.2) - 0.1, std::fmod(i * 0.61, 1),
                         std::fmod(i * 0.13, 1), std::fmod(i * 0.89, 1.1)};
    double want[3] = {};
    for (int corner = 0; corner < 16; ++corner) {
      double w = 1;
      for (int a = 0; a < 4; ++a) w *= (corner >> (3 - a) & 1) ? v[a] : 1 - v[a];
      for (int ch = 0; ch < 3; ++ch) want[ch] += w * corners[corner][ch];
    }
    double got[3];
    CmykPolynomialToRgb(v[0], v[1], v[2], v[3], &got[0], &got[1], &got[2]);
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(got[ch], std::min(1.0, std::max(0.0, want[ch])), 1e-12) << i;
  }
  CMYKConverter* shared = CMYKConverter::Shared(PdfEncodingMutex());
  EXPECT_FALSE(shared->IsLoaded());
  // Components outside 0..1 and NaN still give 0..1.
  for (double v : {-3.0, 7.0, double(NAN), double(INFINITY), -double(INFINITY)}) {
    CMYKConverter::ToRgb(v, 0.5, v, 1 - v, false, &r, &g, &b);
    for (double x : {r, g, b}) {
      EXPECT_GE(x, 0);
      EXPECT_LE(x, 1);
    }
  }
}

TEST_F(CMYKTable, GridPointsAndBlends) {
  Write(MakeFile({}));
  CMYKConverter converter;
  converter.Init();
  ASSERT_TRUE(converter.IsLoaded());
  uint8_t r, g, b;
  // Multiples of 16 hit grid points exactly.
  for (int c = 0; c < 16; c += 5)
    for (int m = 0; m < 16; m += 3)
      for (int k = 0; k < 16; k += 7) {
        ASSERT_TRUE(converter.Convert(16 * c, 16 * m, 16 * 4, 16 * k, &r, &g, &b));
        EXPECT_EQ(r, 15 * c);
        EXPECT_EQ(g, 15 * m);
        EXPECT_EQ(b, 8 * 4 + 7 * k);
      }
  // 255 runs along the path to grid point 16, where the values fall.
  ASSERT_TRUE(converter.Convert(255, 0, 0, 0, &r, &g, &b));
  EXPECT_EQ(r, 15 * 15 - (15 * -15 + 8) / 15);
  // Between grid points: 34 is index 2 with fraction 2 of 15.
  ASSERT_TRUE(converter.Convert(34, 128, 128, 128, &r, &g, &b));
  EXPECT_EQ(r, 30 - (2 * -15 + 8) / 15);
}

TEST_F(CMYKTable, CacheKeepsThreeResultsWithinTwo) {
  Write(MakeFile({}));
  CMYKConverter converter;
  converter.Init();
  ASSERT_TRUE(converter.IsLoaded());
  uint8_t r, g, b;
  converter.Convert(32, 48, 0, 16, &r, &g, &b);
  EXPECT_EQ(r, 30);
  // Within 2 in every component: the cached result.
  converter.Convert(34, 46, 2, 14, &r, &g, &b);
  EXPECT_EQ(r, 30);
  EXPECT_EQ(g, 45);
  EXPECT_EQ(converter.GetCount(), 1);
  // 3 away in one component: the table runs.
  converter.Convert(35, 48, 0, 16, &r, &g, &b);
  EXPECT_EQ(r, 30 - (3 * -15 + 8) / 15);
  EXPECT_EQ(converter.GetCount(), 2);
  // Slots are overwritten in turn; the count does not grow without end.
  for (int i = 0; i < 20; ++i) converter.Convert(16 * (i % 16), 200, 0, 0, &r, &g, &b);
  EXPECT_GE(converter.GetCount(), 3);
  EXPECT_LT(converter.GetCount(), 6);
}

TEST_F(CMYKTable, SharedTablePathAndFastForm) {
  Write(MakeFile({}));
  // Byte 32 from a component just above 32/255.
  const double c = 32.5 / 255;
  ExpectRgb(c, 0, 0, 0, false, 30 / 255.0, 0, 0);
  EXPECT_TRUE(CMYKConverter::Shared(PdfEncodingMutex())->IsLoaded());
  double r, g, b;
  CMYKConverter::ToRgb(c, 0, 0, 0, true, &r, &g, &b);
  double pr, pg, pb;
  CmykPolynomialToRgb(c, 0, 0, 0, &pr, &pg, &pb);
  EXPECT_DOUBLE_EQ(r, pr);
  EXPECT_DOUBLE_EQ(b, pb);
}

TEST_F(CMYKTable, BadFilesLeaveThePolynomial) {
  FileShape notTiff;
  notTiff.magic = 43;
  FileShape noStrips;
  noStrips.stripTag = 279;
  FileShape shortGrid;
  shortGrid.gridBytes = Convert4Dim4BitTable::kGridBytes - 1;
  for (const std::string& bytes : {MakeFile(notTiff), MakeFile(noStrips), MakeFile(shortGrid),
                                   std::string("II*"), std::string()}) {
    Write(bytes);
    CMYKConverter converter;
    converter.Init();
    EXPECT_FALSE(converter.IsLoaded());
    uint8_t r = 0, g = 0, b = 0;
    EXPECT_FALSE(converter.Convert(1, 2, 3, 4, &r, &g, &b));
  }
}

TEST_F(CMYKTable, ReleaseReadsTheFileAgain) {
  const double c = 32.5 / 255;
  ExpectRgb(c, 0, 0, 0, false, 1 - c, 0.6784 * c + (1 - c), 0.9373 * c + (1 - c), 1e-9);
  Write(MakeFile({}));
  // Still the polynomial: a failed load is not retried...
  ExpectRgb(c, 0, 0, 0, false, 1 - c, 0.6784 * c + (1 - c), 0.9373 * c + (1 - c), 1e-9);
  // ...until the engine releases its caches.
  QVP_ReleaseEncodingCaches(&PdfEncodingMutex());
  ExpectRgb(c, 0, 0, 0, false, 30 / 255.0, 0, 0);
}

TEST_F(CMYKTable, ReleaseWhileOtherThreadsConvert) {
  Write(MakeFile({}));
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; !stop.load(); ++i) {
        double r, g, b;
        const double v = ((i * 7 + t) % 256) / 255.0;
        CMYKConverter::ToRgb(v, 1 - v, v, 0.25, false, &r, &g, &b);
        if (!(r >= 0 && r <= 1 && g >= 0 && g <= 1 && b >= 0 && b <= 1)) ++bad;
      }
    });
  }
  for (int i = 0; i < 30; ++i) QVP_ReleaseEncodingCaches(&PdfEncodingMutex());
  stop = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(bad.load(), 0);
}

// The blend along the path, written out plainly.
void ReferenceLookup(const std::vector<uint8_t>& grid, const uint8_t* in, uint8_t* out) {
  const int strides[4] = {14739, 867, 51, 3};
  int base = 0, frac[4], order[4] = {0, 1, 2, 3};
  for (int a = 0; a < 4; ++a) {
    base += (in[a] >> 4) * strides[a];
    frac[a] = in[a] & 15;
  }
  std::stable_sort(order, order + 4, [&](int x, int y) { return frac[x] > frac[y]; });
  for (int o = 0; o < 3; ++o) {
    int value = grid[base + o], offset = base;
    for (int a : order) {
      offset += strides[a];
      const int d = value - grid[offset + o];
      value -= (frac[a] * d + 8) / 15;
    }
    out[o] = static_cast<uint8_t>(value);
  }
}

TEST(CMYKLookupTable, EightBitLookupFollowsThePath) {
  std::vector<uint8_t> grid(Convert4Dim4BitTable::kGridBytes);
  uint32_t seed = 55;
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
  for (auto& g : grid) g = static_cast<uint8_t>(next());
  Convert4Dim4BitTable table(grid.data());
  ASSERT_EQ(table.Prepare(), kTableOK);
  for (int i = 0; i < 20000; ++i) {
    uint8_t in[4];
    for (auto& v : in) v = static_cast<uint8_t>(i % 3 == 0 ? (next() & 0xF7) : next());
    if (i % 5 == 0) in[2] = static_cast<uint8_t>((in[2] & 0xF0) | (in[0] & 15));  // ties
    uint8_t want[3];
    ReferenceLookup(grid, in, want);
    uint8_t c = in[0], m = in[1], y = in[2], k = in[3];
    uint8_t* channels[4] = {&c, &m, &y, &k};
    ASSERT_EQ(table.Lookup8(channels, 1), 0);
    ASSERT_EQ(c, want[0]) << i;
    ASSERT_EQ(m, want[1]) << i;
    ASSERT_EQ(y, want[2]) << i;
    ASSERT_EQ(k, in[3]);
  }
}

TEST(CMYKLookupTable, SixteenBitAndFloatLookups) {
  const auto grid = MakeGrid();
  Convert4Dim4BitTable table(grid.data());
  uint16_t c16 = 3 << 12, m16 = 5 << 12, y16 = 0, k16 = 2 << 12;
  uint16_t* channels16[4] = {&c16, &m16, &y16, &k16};
  // Not prepared yet: nothing converted.
  EXPECT_EQ(table.Lookup16(channels16, 1), 0);
  EXPECT_EQ(c16, 3 << 12);
  EXPECT_FALSE(table.IsPrepared());
  ASSERT_EQ(table.Prepare(), kTableOK);
  EXPECT_EQ(table.Lookup16(channels16, 0), 0);
  ASSERT_EQ(table.Lookup16(channels16, 1), 0);
  EXPECT_EQ(c16, 45 * 256);
  EXPECT_EQ(m16, 75 * 256);
  EXPECT_EQ(y16, 14 * 256);
  EXPECT_EQ(k16, 2 << 12);
  float values[4] = {64 / 255.0f + 0.001f, 0, 1.5f, -1};
  table.LookupFloat(values);
  EXPECT_FLOAT_EQ(values[0], 60 / 255.0f);
  EXPECT_FLOAT_EQ(values[1], 0);
  EXPECT_FLOAT_EQ(values[3], 0);  // the K byte, unchanged
}

TEST(CMYKLookupTable, GeneralForm) {
  // Three inputs, three outputs, two points each: output o follows input o.
  std::vector<uint8_t> grid(2 * 2 * 2 * 3);
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b)
      for (int c = 0; c < 2; ++c) {
        const size_t at = (a * 4 + b * 2 + c) * 3;
        grid[at] = static_cast<uint8_t>(255 * a);
        grid[at + 1] = static_cast<uint8_t>(255 * b);
        grid[at + 2] = static_cast<uint8_t>(255 * c);
      }
  const int32_t points[3] = {2, 2, 2};
  MultiDimTable table(grid.data(), 3, 3, points);
  uint8_t byte = 1;
  uint8_t* channels[4] = {&byte, &byte, &byte, &byte};
  EXPECT_EQ(table.Lookup8(channels, 1), 0);
  ASSERT_EQ(table.Prepare(), kTableOK);
  float values[4] = {0, 0.5f, 1, 0};
  table.LookupFloat(values);
  EXPECT_FLOAT_EQ(values[0], 0);
  EXPECT_NEAR(values[1], 0.5f, 0.02f);
  EXPECT_FLOAT_EQ(values[2], 1);
  const int32_t fourPoints[4] = {2, 2, 2, 2};
  MultiDimTable wrong(grid.data(), 5, 3, fourPoints);
  EXPECT_EQ(wrong.Prepare(), kTableBadShape);
}

}  // namespace
