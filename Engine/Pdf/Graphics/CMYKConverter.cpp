#include "Engine/Pdf/Header/CMYKConverter.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"

namespace {

std::atomic<CMYKConverter*> gShared{nullptr};
// Set while the shared converter holds a prepared table, so conversions
// without one never take the lock.
std::atomic<bool> gTableReady{false};

std::mutex& ConversionMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

double Clip01(double v) {
  if (!(v > 0)) return 0;
  return v < 1 ? v : 1;
}

// Bytes 0..255 of a component, clipped first.
int32_t Quantise(double v) { return static_cast<int32_t>(Clip01(v) * 255); }

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool ReadExactly(IQvStream* s, void* buffer, int64_t length) {
  int64_t got = 0;
  return s->Read(buffer, length, &got) == QV_STREAM_OK && got == length;
}

// Inputs ordered by fraction, largest first; ties keep the input order.
void OrderByFraction(const int32_t* frac, int32_t count, int32_t* order) {
  for (int32_t a = 0; a < count; ++a) {
    int32_t at = a;
    while (at > 0 && frac[order[at - 1]] < frac[a]) {
      order[at] = order[at - 1];
      --at;
    }
    order[at] = a;
  }
}

}  // namespace

// --- Polynomial

void CmykPolynomialToRgb(double c, double m, double y, double k, double* r, double* g, double* b) {
  // The sixteen-corner blend with its zero corners factored out: lerps
  // along k, then y, then m and c (the corners' colours as constants).
  auto L = [](double a, double z, double t) { return a + t * (z - a); };
  const double kb = 1 - k, cb = 1 - c, mb = 1 - m, yb = 1 - y;
  const double r00 = L(L(1, 0.1373, k), L(1, 0.1098, k), y);
  const double r01 = L(L(0.9255, 0.1412, k), L(0.9294, 0.1333, k), y);
  const double r11 = kb * L(0.1804, 0.2118, y);
  const double g00 = L(L(1, 0.1216, k), L(0.949, 0.102, k), y);
  const double g01 = y * 0.1098 * kb;
  const double g10 = L(L(0.6784, 0.0588, k), L(0.651, 0.0745, k), y);
  const double g11 = kb * L(0.1922, 0.2119, y);
  const double b00 = yb * L(1, 0.1255, k);
  const double b01 = kb * L(0.549, 0.1412, y);
  const double b10 = L(L(0.9373, 0.1412, k), 0.3137 * kb, y);
  const double b11 = L(L(0.5725, 0.0078, k), 0.2235 * kb, y);
  *r = Clip01(cb * (mb * r00 + m * r01) + c * (m * r11));
  *g = Clip01(cb * (mb * g00 + m * g01) + c * (mb * g10 + m * g11));
  *b = Clip01(cb * (mb * b00 + m * b01) + c * (mb * b10 + m * b11));
}

// --- MultiDimTable, the general form

MultiDimTable::MultiDimTable(const uint8_t* grid, int32_t inputs, int32_t outputs,
                             const int32_t* points)
    : grid_(grid), inputs_(inputs), outputs_(outputs) {
  for (int32_t i = 0; i < 4 && points != nullptr && i < inputs; ++i) points_[i] = points[i];
}

MultiDimTable::~MultiDimTable() {
  delete[] products_;
  delete[] offsets_;
  delete[] indexes_;
}

int32_t MultiDimTable::Lookup8(uint8_t**, int32_t) { return 0; }
int32_t MultiDimTable::Lookup16(uint16_t**, int32_t) { return 0; }

int32_t MultiDimTable::Prepare() {
  prepared_ = 0;
  if (grid_ == nullptr || inputs_ < 3 || inputs_ > 4 || outputs_ < 3 || outputs_ > 4) {
    error_ = kTableBadShape;
    return error_;
  }
  for (int32_t a = 0; a < inputs_; ++a) {
    if (points_[a] < 1 || points_[a] > 256) {
      error_ = kTableBadShape;
      return error_;
    }
  }
  // The last input varies fastest; outputs are interleaved.
  strides_[inputs_ - 1] = outputs_;
  for (int32_t a = inputs_ - 2; a >= 0; --a) strides_[a] = strides_[a + 1] * points_[a + 1];
  delete[] products_;
  delete[] indexes_;
  products_ = new (std::nothrow) int32_t[512 * 32];
  indexes_ = new (std::nothrow) uint8_t[2048 * 4];
  if (products_ == nullptr || indexes_ == nullptr) {
    error_ = kTableNoMemory;
    return error_;
  }
  for (int32_t i = 0; i < 512; ++i) {
    for (int32_t j = 0; j < 32; ++j) {
      products_[i * 32 + j] = i < 256 ? ((i - 256) * j - 16) / 31 : ((i - 256) * j + 16) / 31;
    }
  }
  for (int32_t a = 0; a < inputs_; ++a) {
    uint8_t* index = indexes_ + a * 2048;
    for (int32_t q = 0; q < 1024; ++q) {
      const int32_t pos = q * (points_[a] - 1) * 32 / 1023;
      int32_t grid = pos >> 5, frac = pos & 31;
      if (grid >= points_[a] - 1) {
        grid = points_[a] - 1;
        frac = 0;
      }
      index[q] = static_cast<uint8_t>(grid);
      index[1024 + q] = static_cast<uint8_t>(frac);
    }
  }
  error_ = kTableOK;
  prepared_ = 1;
  return error_;
}

void MultiDimTable::LookupFloat(float* values) {
  if (!prepared_ || values == nullptr) return;
  int32_t frac[4] = {}, step[4] = {}, order[4];
  int32_t base = 0;
  for (int32_t a = 0; a < inputs_; ++a) {
    const int32_t q = static_cast<int32_t>(Clip01(values[a]) * 1023);
    const uint8_t* index = indexes_ + a * 2048;
    base += index[q] * strides_[a];
    frac[a] = index[1024 + q];
    step[a] = index[q] < points_[a] - 1 ? strides_[a] : 0;
  }
  OrderByFraction(frac, inputs_, order);
  for (int32_t o = 0; o < outputs_; ++o) {
    int32_t value = grid_[base + o];
    int32_t offset = base;
    for (int32_t i = 0; i < inputs_; ++i) {
      const int32_t a = order[i];
      offset += step[a];
      const int32_t d = value - grid_[offset + o];
      value -= products_[(256 + d) * 32 + frac[a]];
    }
    values[o] = static_cast<float>(value) / 255.0f;
  }
}

// --- Convert4Dim4BitTable

Convert4Dim4BitTable::Convert4Dim4BitTable(const uint8_t* grid)
    : MultiDimTable(grid, 4, 3, nullptr) {
  for (auto& p : points_) p = kPoints;
}

int32_t Convert4Dim4BitTable::Prepare() {
  prepared_ = 0;
  strides_[0] = 17 * 17 * 17 * 3;
  strides_[1] = 17 * 17 * 3;
  strides_[2] = 17 * 3;
  strides_[3] = 3;
  delete[] products_;
  delete[] offsets_;
  products_ = new (std::nothrow) int32_t[2 * 256 * 16];
  offsets_ = new (std::nothrow) int32_t[4 * 256];
  if (products_ == nullptr || offsets_ == nullptr || grid_ == nullptr) {
    error_ = kTableNoMemory;
    return error_;
  }
  for (int32_t d = -256; d < 256; ++d)
    for (int32_t f = 0; f < 16; ++f) products_[(256 + d) * 16 + f] = (f * d + 8) / 15;
  for (int32_t a = 0; a < 4; ++a)
    for (int32_t v = 0; v < 256; ++v)
      offsets_[a * 256 + v] = ((v * (points_[a] - 1)) >> 8) * strides_[a];
  error_ = kTableOK;
  prepared_ = 1;
  return error_;
}

int32_t Convert4Dim4BitTable::Lookup8(uint8_t** channels, int32_t count) {
  if (count <= 0) return 0;
  if (!prepared_) return error_;
  for (int32_t i = 0; i < count; ++i) {
    int32_t frac[4];
    int32_t base = 0;
    for (int32_t a = 0; a < 4; ++a) {
      const uint8_t v = channels[a][i];
      base += offsets_[a * 256 + v];
      frac[a] = v & 15;
    }
    // Place of each input on the path: larger fractions first, ties in
    // input order.
    int32_t rank[4];
    for (int32_t a = 0; a < 4; ++a) {
      int32_t r = 0;
      for (int32_t b = 0; b < 4; ++b) r += frac[b] > frac[a] || (frac[b] == frac[a] && b < a);
      rank[a] = r;
    }
    int32_t offset[5];
    int32_t product[4];
    offset[0] = base;
    for (int32_t a = 0; a < 4; ++a) {
      offset[rank[a] + 1] = strides_[a];
      product[rank[a]] = 256 * 16 + frac[a];
    }
    for (int32_t step = 1; step <= 4; ++step) offset[step] += offset[step - 1];
    for (int32_t o = 0; o < 3; ++o) {
      int32_t value = grid_[base + o];
      for (int32_t step = 0; step < 4; ++step) {
        const int32_t d = value - grid_[offset[step + 1] + o];
        value -= products_[d * 16 + product[step]];
      }
      channels[o][i] = static_cast<uint8_t>(value);
    }
  }
  return 0;
}

int32_t Convert4Dim4BitTable::Lookup16(uint16_t** channels, int32_t count) {
  if (count <= 0) return 0;
  if (!prepared_) return error_;
  for (int32_t i = 0; i < count; ++i) {
    int32_t frac[4], order[4];
    int32_t base = 0;
    for (int32_t a = 0; a < 4; ++a) {
      const uint16_t v = channels[a][i];
      base += (v >> 12) * strides_[a];
      frac[a] = v & 0xFFF;
    }
    OrderByFraction(frac, 4, order);
    for (int32_t o = 0; o < 3; ++o) {
      int32_t value = grid_[base + o] * 256;
      int32_t offset = base;
      for (int32_t step = 0; step < 4; ++step) {
        const int32_t a = order[step];
        offset += strides_[a];
        const int32_t d = value - grid_[offset + o] * 256;
        // An arithmetic shift: floor for either sign.
        value -= (frac[a] * d) >> 12;
      }
      channels[o][i] = static_cast<uint16_t>(value & 0xFFFF);
    }
  }
  return 0;
}

void Convert4Dim4BitTable::LookupFloat(float* values) {
  if (values == nullptr) return;
  uint8_t bytes[4];
  for (int32_t a = 0; a < 4; ++a) bytes[a] = static_cast<uint8_t>(Quantise(values[a]));
  uint8_t* channels[4] = {&bytes[0], &bytes[1], &bytes[2], &bytes[3]};
  Lookup8(channels, 1);
  for (int32_t a = 0; a < 4; ++a) values[a] = static_cast<float>(bytes[a]) / 255.0f;
}

// --- CMYKConverter

CMYKConverter::CMYKConverter() = default;

CMYKConverter::~CMYKConverter() { Destroy(); }

CMYKConverter* CMYKConverter::Shared(std::mutex& engineMutex) {
  CMYKConverter* converter = gShared.load(std::memory_order_acquire);
  if (converter != nullptr) return converter;
  std::lock_guard<std::mutex> lock(engineMutex);
  converter = gShared.load(std::memory_order_acquire);
  if (converter == nullptr) {
    converter = new CMYKConverter;
    converter->Init();
    gTableReady.store(converter->loaded_ != 0 && converter->enabled_ != 0,
                      std::memory_order_release);
    gShared.store(converter, std::memory_order_release);
  }
  return converter;
}

std::mutex& CMYKConverter::SharedMutex(std::mutex&) { return ConversionMutex(); }

void CMYKConverter::ReleaseShared() {
  CMYKConverter* converter = nullptr;
  {
    std::lock_guard<std::mutex> lock(ConversionMutex());
    gTableReady.store(false, std::memory_order_release);
    converter = gShared.exchange(nullptr, std::memory_order_acq_rel);
  }
  delete converter;
}

void CMYKConverter::ToRgb(double c, double m, double y, double k, bool fast, double* r, double* g,
                          double* b) {
  constexpr double kWhite = static_cast<double>(0.0001f);
  if (std::fabs(c) < kWhite && std::fabs(m) < kWhite && std::fabs(y) < kWhite &&
      std::fabs(k) < kWhite) {
    *r = *g = *b = 1;
    return;
  }
  if (gShared.load(std::memory_order_acquire) == nullptr) Shared(PdfEncodingMutex());
  if (!fast && gTableReady.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(ConversionMutex());
    // Read again under the lock: a release may have come in between.
    CMYKConverter* converter = gShared.load(std::memory_order_acquire);
    if (converter != nullptr && converter->loaded_ && converter->enabled_) {
      uint8_t rgb[3];
      converter->Convert(Quantise(c), Quantise(m), Quantise(y), Quantise(k), &rgb[0], &rgb[1],
                         &rgb[2]);
      *r = rgb[0] / 255.0;
      *g = rgb[1] / 255.0;
      *b = rgb[2] / 255.0;
      return;
    }
  }
  CmykPolynomialToRgb(c, m, y, k, r, g, b);
}

bool CMYKConverter::Convert(int32_t c, int32_t m, int32_t y, int32_t k, uint8_t* r, uint8_t* g,
                            uint8_t* b) {
  const int32_t filled = count_ < 3 ? count_ : 3;
  for (int32_t slot = 0; slot < filled; ++slot) {
    const uint8_t* e = cache_[slot];
    if (std::abs(e[0] - c) <= 2 && std::abs(e[1] - m) <= 2 && std::abs(e[2] - y) <= 2 &&
        std::abs(e[3] - k) <= 2) {
      *r = e[4];
      *g = e[5];
      *b = e[6];
      return true;
    }
  }
  auto clampByte = [](int32_t v) -> uint8_t {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  };
  if (table_ == nullptr || channels_[0] == nullptr) {
    *r = clampByte(c);
    *g = clampByte(m);
    *b = clampByte(y);
    return false;
  }
  *channels_[0] = clampByte(c);
  *channels_[1] = clampByte(m);
  *channels_[2] = clampByte(y);
  *channels_[3] = clampByte(k);
  const uint8_t request[4] = {*channels_[0], *channels_[1], *channels_[2], *channels_[3]};
  table_->Lookup8(channels_, 1);
  *r = *channels_[0];
  *g = *channels_[1];
  *b = *channels_[2];
  uint8_t* e = cache_[count_ % 3];
  std::memcpy(e, request, 4);
  e[4] = *r;
  e[5] = *g;
  e[6] = *b;
  // Once all three slots are filled the count cycles 3, 4, 5.
  count_ = count_ + 1 >= 6 ? 3 : count_ + 1;
  return true;
}

int64_t CMYKConverter::FindImageData(IQvStream* stream) {
  if (stream == nullptr) return -1;
  uint8_t header[8];
  if (stream->Seek(0, 0) != QV_STREAM_OK || !ReadExactly(stream, header, 8)) return -1;
  if (Le16(header + 2) != 42) return -1;
  if (stream->Seek(Le32(header + 4), 0) != QV_STREAM_OK) return -1;
  uint8_t countBytes[2];
  if (!ReadExactly(stream, countBytes, 2)) return -1;
  const int32_t count = Le16(countBytes);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t entry[12];
    if (!ReadExactly(stream, entry, 12)) return -1;
    if (Le16(entry) == 273) return Le32(entry + 8);
  }
  return -1;
}

bool CMYKConverter::Load() {
  grid_ = nullptr;
  const std::string root = GetPdfResourceRoot();
  if (root.empty()) return false;
  const std::string path = root + "/" + kTableFile;
  IQvStream* stream = CreateFileStream(path.c_str());
  if (stream == nullptr) return false;
  bool ok = false;
  if (stream->Open(QV_STATE_READ) == QV_STREAM_OK) {
    grid_ = new (std::nothrow) uint8_t[Convert4Dim4BitTable::kGridBytes];
    const int64_t offset = grid_ != nullptr ? FindImageData(stream) : -1;
    if (offset >= 0 && stream->Seek(offset, 0) == QV_STREAM_OK &&
        stream->Read(grid_, Convert4Dim4BitTable::kGridBytes, nullptr) == QV_STREAM_OK) {
      table_ = new (std::nothrow) Convert4Dim4BitTable(grid_);
      // A table that cannot prepare would convert nothing: the polynomial
      // serves instead.
      ok = table_ != nullptr && table_->Prepare() == kTableOK;
    }
    stream->Close();
  }
  delete stream;
  if (!ok) {
    delete table_;
    table_ = nullptr;
    delete[] grid_;
    grid_ = nullptr;
  }
  return ok;
}

void CMYKConverter::Init() {
  if (Load()) {
    for (auto& channel : channels_) channel = new uint8_t[1]();
    loaded_ = 1;
  } else {
    Free();
    loaded_ = 0;
  }
}

void CMYKConverter::Free() {
  for (auto& channel : channels_) {
    delete[] channel;
    channel = nullptr;
  }
  delete table_;
  table_ = nullptr;
  delete[] grid_;
  grid_ = nullptr;
}

void CMYKConverter::Destroy() {
  Free();
  loaded_ = 0;
  count_ = 0;
}
