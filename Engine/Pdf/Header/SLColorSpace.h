// PDF colour spaces: one class per family behind SLColorSpace, built by
// SLColorSpace::Parse from a name or an array. No colour management: the
// calibrated spaces convert as their device counterparts and ICC profiles
// are not read. Every result lies in 0..1 (NaN reads as 0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Pdf/Header/PDFFunction.h"

class OLObject;

inline constexpr int32_t kSLColorComponents = 8;

// A colour value: the first GetComponentCount values are meaningful.
// Conversions read colours from buffers of kSLColorComponents doubles.
struct SLColor {
  double values[kSLColorComponents] = {};
};

struct SLRGB {
  double r = 0, g = 0, b = 0;
};

struct SLCMYK {
  double c = 0, m = 0, y = 0, k = 0;
};

enum SLColorFamily : int32_t {
  SL_CS_DEVICEGRAY = 0,
  SL_CS_DEVICERGB = 1,
  SL_CS_DEVICECMYK = 2,
  SL_CS_CALGRAY = 3,
  SL_CS_CALRGB = 4,
  SL_CS_LAB = 5,
  SL_CS_ICCBASED = 6,
  SL_CS_INDEXED = 7,
  SL_CS_SEPARATION = 8,
  SL_CS_DEVICEN = 9,
  SL_CS_PATTERN = 10,
};

class SLColorSpace {
 public:
  SLColorSpace() = default;
  SLColorSpace(const SLColorSpace&) = delete;
  SLColorSpace& operator=(const SLColorSpace&) = delete;
  virtual ~SLColorSpace() = default;
  // A deep, independent copy; null when memory runs out.
  virtual SLColorSpace* Clone() const = 0;
  virtual int32_t GetFamily() const = 0;
  virtual void GetGray(const double* color, double* gray) const = 0;
  // fast lets DeviceCMYK skip its lookup table.
  virtual void GetRGB(const double* color, SLRGB* rgb, bool fast) const = 0;
  virtual void GetCMYK(const double* color, SLCMYK* cmyk) const = 0;
  virtual int32_t GetComponentCount() const = 0;
  // Per component, the value of sample 0 and the span to maxSample.
  virtual void GetDefaultDecode(double* low, double* extent, int32_t maxSample) const;

  // A new space owned by the caller, or null. A missing or null object is
  // DeviceGray.
  static SLColorSpace* Parse(OLObject* object);
  // The same inside a larger parse, sharing its depth and budget.
  static SLColorSpace* Parse(OLObject* object, PDFParseBudget* budget);
};

// Pixel bytes blue, green, red, alpha 255; each colour byte is x × 255
// truncated, x clipped to 0..1 first.
void SLPackColor(const SLRGB& rgb, uint8_t* out);

class SLDeviceGrayColorSpace : public SLColorSpace {
 public:
  SLColorSpace* Clone() const override;
  int32_t GetFamily() const override { return SL_CS_DEVICEGRAY; }
  void GetGray(const double* color, double* gray) const override;
  void GetRGB(const double* color, SLRGB* rgb, bool fast) const override;
  void GetCMYK(const double* color, SLCMYK* cmyk) const override;
  int32_t GetComponentCount() const override { return 1; }
};

class SLDeviceRGBColorSpace : public SLColorSpace {
 public:
  SLColorSpace* Clone() const override;
  int32_t GetFamily() const override { return SL_CS_DEVICERGB; }
  void GetGray(const double* color, double* gray) const override;
  void GetRGB(const double* color, SLRGB* rgb, bool fast) const override;
  void GetCMYK(const double* color, SLCMYK* cmyk) const override;
  int32_t GetComponentCount() const override { return 3; }
};

class SLDeviceCMYKColorSpace : public SLColorSpace {
 public:
  SLColorSpace* Clone() const override;
  int32_t GetFamily() const override { return SL_CS_DEVICECMYK; }
  void GetGray(const double* color, double* gray) const override;
  void GetRGB(const double* color, SLRGB* rgb, bool fast) const override;
  void GetCMYK(const double* color, SLCMYK* cmyk) const override;
  int32_t GetComponentCount() const override { return 4; }
};

class SLCalGrayColorSpace : public SLDeviceGrayColorSpace {
 public:
  SLColorSpace* Clone() const override;
  int32_t GetFamily() const override { return SL_CS_CALGRAY; }
};

class SLCalRGBColorSpace : public SLDeviceRGBColorSpace {
 public:
  SLColorSpace* Clone() const override;
  int32_t GetFamily() const override { return SL_CS_CALRGB; }
};

class SLLabColorSpace : public SLColorSpace {
 public:
  // white: X, Y, Z; range: a-min, a-max, b-min, b-max.
  SLLabColorSpace(const double* white, const double* range);
  SLColorSpace* Clone() const override;
  int32_t GetFamily() const override { return SL_CS_LAB; }
  void GetGray(const double* color, double* gray) const override;
  void GetRGB(const double* color, SLRGB* rgb, bool fast) const override;
  void GetCMYK(const double* color, SLCMYK* cmyk) const override;
  int32_t GetComponentCount() const override { return 3; }
  void GetDefaultDecode(double* low, double* extent, int32_t maxSample) const override;

 private:
  double white_[3];
  double range_[4];
  double kr_, kg_, kb_;
};

class SLICCBasedColorSpace : public SLColorSpace {
 public:
  // Takes the alternate.
  SLICCBasedColorSpace(int32_t n, SLColorSpace* alternate, const double* min, const double* max);
  ~SLICCBasedColorSpace() override;
  SLColorSpace* Clone() const override;
  int32_t GetFamily() const override { return SL_CS_ICCBASED; }
  void GetGray(const double* color, double* gray) const override;
  void GetRGB(const double* color, SLRGB* rgb, bool fast) const override;
  void GetCMYK(const double* color, SLCMYK* cmyk) const override;
  int32_t GetComponentCount() const override { return n_; }
  void GetDefaultDecode(double* low, double* extent, int32_t maxSample) const override;
  const SLColorSpace* GetAlternate() const { return alternate_; }

 private:
  int32_t n_;
  SLColorSpace* alternate_;
  double min_[4];
  double max_[4];
};

class SLIndexedColorSpace : public SLColorSpace {
 public:
  // Takes the base; lookup holds (hival + 1) × base components bytes.
  SLIndexedColorSpace(SLColorSpace* base, int32_t hival, std::vector<uint8_t> lookup);
  ~SLIndexedColorSpace() override;
  SLColorSpace* Clone() const override;
  int32_t GetFamily() const override { return SL_CS_INDEXED; }
  void GetGray(const double* color, double* gray) const override;
  void GetRGB(const double* color, SLRGB* rgb, bool fast) const override;
  void GetCMYK(const double* color, SLCMYK* cmyk) const override;
  int32_t GetComponentCount() const override { return 1; }
  void GetDefaultDecode(double* low, double* extent, int32_t maxSample) const override;
  const SLColorSpace* GetBase() const { return base_; }
  int32_t GetHival() const { return hival_; }
  const std::vector<uint8_t>& GetLookup() const { return lookup_; }
  // The base colour of an index value (integer part of value + 0.5,
  // clamped to 0..hival).
  void LookUp(double value, double* base) const;

 private:
  SLColorSpace* base_;
  int32_t hival_;
  std::vector<uint8_t> lookup_;
};

class SLSeparationColorSpace : public SLColorSpace {
 public:
  // Takes the alternate and the tint transform.
  SLSeparationColorSpace(std::string name, SLColorSpace* alternate, PDFFunction* tint);
  ~SLSeparationColorSpace() override;
  SLColorSpace* Clone() const override;
  int32_t GetFamily() const override { return SL_CS_SEPARATION; }
  void GetGray(const double* color, double* gray) const override;
  void GetRGB(const double* color, SLRGB* rgb, bool fast) const override;
  void GetCMYK(const double* color, SLCMYK* cmyk) const override;
  int32_t GetComponentCount() const override { return 1; }
  const std::string& GetName() const { return name_; }
  const SLColorSpace* GetAlternate() const { return alternate_; }

 private:
  void Tint(const double* color, double* out) const;

  std::string name_;
  SLColorSpace* alternate_;
  PDFFunction* tint_;
};

class SLDeviceNColorSpace : public SLColorSpace {
 public:
  // Takes the alternate and the tint transform; at most eight names.
  SLDeviceNColorSpace(std::vector<std::string> names, SLColorSpace* alternate, PDFFunction* tint);
  ~SLDeviceNColorSpace() override;
  SLColorSpace* Clone() const override;
  int32_t GetFamily() const override { return SL_CS_DEVICEN; }
  void GetGray(const double* color, double* gray) const override;
  void GetRGB(const double* color, SLRGB* rgb, bool fast) const override;
  void GetCMYK(const double* color, SLCMYK* cmyk) const override;
  int32_t GetComponentCount() const override { return static_cast<int32_t>(names_.size()); }
  const std::vector<std::string>& GetNames() const { return names_; }
  const SLColorSpace* GetAlternate() const { return alternate_; }

 private:
  void Tint(const double* color, double* out) const;

  std::vector<std::string> names_;
  SLColorSpace* alternate_;
  PDFFunction* tint_;
};

class SLPatternColorSpace : public SLColorSpace {
 public:
  // Takes the underlying space (null for coloured patterns).
  explicit SLPatternColorSpace(SLColorSpace* under = nullptr) : under_(under) {}
  ~SLPatternColorSpace() override;
  SLColorSpace* Clone() const override;
  int32_t GetFamily() const override { return SL_CS_PATTERN; }
  void GetGray(const double* color, double* gray) const override;
  void GetRGB(const double* color, SLRGB* rgb, bool fast) const override;
  void GetCMYK(const double* color, SLCMYK* cmyk) const override;
  int32_t GetComponentCount() const override { return 0; }
  const SLColorSpace* GetUnderlying() const { return under_; }

 private:
  SLColorSpace* under_;
};
