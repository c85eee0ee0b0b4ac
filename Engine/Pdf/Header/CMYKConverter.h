// CMYK to RGB: the process-wide converter over the four-dimensional lookup
// table of "Resource/Cmyk2rgb.dat", and the sixteen-corner polynomial that
// serves when the table is missing or a caller asks for the fast form.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class IQvStream;

// Preparation results of a lookup table.
enum : int32_t {
  kTableOK = 0,
  kTableNoMemory = 65534,
  kTableBadShape = 65535,
};

// A colour lookup table over a regular grid (3 or 4 inputs, 3 or 4 outputs;
// the general form quantises float inputs to 1024 steps).
class MultiDimTable {
 public:
  // grid is borrowed; points gives the grid points per input.
  MultiDimTable(const uint8_t* grid, int32_t inputs, int32_t outputs, const int32_t* points);
  MultiDimTable(const MultiDimTable&) = delete;
  MultiDimTable& operator=(const MultiDimTable&) = delete;
  virtual ~MultiDimTable();
  // values: the inputs in, the outputs out (0..1).
  virtual void LookupFloat(float* values);
  virtual int32_t Lookup8(uint8_t** channels, int32_t count);
  virtual int32_t Lookup16(uint16_t** channels, int32_t count);
  // Builds the offset, index and product tables; the answer is also kept.
  virtual int32_t Prepare();

  bool IsPrepared() const { return prepared_ != 0; }
  int32_t GetError() const { return error_; }

 protected:
  const uint8_t* grid_;
  int32_t inputs_;
  int32_t outputs_;
  int32_t points_[4] = {};
  uint8_t prepared_ = 0;
  int32_t strides_[4] = {};
  int32_t* products_ = nullptr;
  int32_t* offsets_ = nullptr;  // four tables of 256 entries
  uint8_t* indexes_ = nullptr;  // 1024 grid indexes, then 1024 fractions, per input
  int32_t error_ = 0;
};

// The CMYK table: 17 grid points per input, RGB triples, byte arithmetic.
class Convert4Dim4BitTable : public MultiDimTable {
 public:
  static constexpr int32_t kPoints = 17;
  static constexpr int32_t kGridBytes = 17 * 17 * 17 * 17 * 3;
  explicit Convert4Dim4BitTable(const uint8_t* grid);
  void LookupFloat(float* values) override;
  int32_t Lookup8(uint8_t** channels, int32_t count) override;
  int32_t Lookup16(uint16_t** channels, int32_t count) override;
  int32_t Prepare() override;
};

// The sixteen-corner blend, each result clipped to 0..1 (NaN gives 0).
void CmykPolynomialToRgb(double c, double m, double y, double k, double* r, double* g, double* b);

class CMYKConverter {
 public:
  static constexpr const char* kTableFile = "Resource/Cmyk2rgb.dat";

  CMYKConverter();
  CMYKConverter(const CMYKConverter&) = delete;
  CMYKConverter& operator=(const CMYKConverter&) = delete;
  ~CMYKConverter();

  // The process-wide converter, made and loaded on first use under the
  // engine mutex.
  static CMYKConverter* Shared(std::mutex& engineMutex);
  // The lock every table conversion holds. It lives as long as the
  // process, so a release cannot pull it from under a waiting conversion.
  static std::mutex& SharedMutex(std::mutex& engineMutex);
  // Deletes the shared converter (the next conversion makes it again); the
  // caller holds the engine mutex. Waits for a running table conversion.
  static void ReleaseShared();
  // RGB 0..1 of a CMYK colour: white, the table (unless fast or absent),
  // else the polynomial.
  static void ToRgb(double c, double m, double y, double k, bool fast, double* r, double* g,
                    double* b);

  // Reads the table file under the engine's resource root.
  bool Load();
  void Init();
  void Free();
  void Destroy();
  // Bytes 0..255 in; true when the table (or its cache) gave the result.
  // The caller holds SharedMutex.
  bool Convert(int32_t c, int32_t m, int32_t y, int32_t k, uint8_t* r, uint8_t* g, uint8_t* b);
  // Offset of the grid in a TIFF-structured file, or -1.
  static int64_t FindImageData(IQvStream* stream);

  bool IsLoaded() const { return loaded_ != 0; }
  int32_t GetCount() const { return count_; }

 private:
  Convert4Dim4BitTable* table_ = nullptr;
  uint8_t* grid_ = nullptr;
  uint8_t* channels_[4] = {};
  uint8_t enabled_ = 1;
  int32_t count_ = 0;
  uint8_t cache_[3][7] = {};
  uint8_t loaded_ = 0;
};
