#pragma once
// Media query lists (a CSS 2.1 and Media Queries 3 subset): an optional
// "only" or "not", a media type and "and"-joined feature tests, matched
// against the reading device's description.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Css/Header/QVECSSValues.h"

// A resolution as written: unit 0 dpi, 1 dpcm.
struct QVECSSResolution {
  int32_t value = 0;
  int32_t unit = -1;
};

class ICSSMediaFeature {
 public:
  virtual ~ICSSMediaFeature() = default;
  virtual int32_t GetNameId() const = 0;
  // The feature kind (0 width ... 10 resolution).
  virtual int32_t GetFeatureId() const = 0;
  virtual const QVECSSLength* GetLengthValue() const = 0;
  virtual double GetRatioValue() const = 0;
  virtual int32_t GetIntegerValue() const = 0;
  virtual bool GetBooleanValue() const = 0;
  virtual const QVECSSResolution* GetResolutionValue() const = 0;
  // -1 unset, 0 portrait, 1 landscape.
  virtual int32_t GetOrientation() const = 0;
  // Reads the value after the ':' (or at the ')' of a bare name): the
  // position of the closing ')' or what follows the value, or null.
  virtual const char* Parse(const char* text) = 0;
};

class CSSMediaFeatureBase : public ICSSMediaFeature {
 public:
  CSSMediaFeatureBase(int32_t featureId, int32_t nameId) : featureId_(featureId), nameId_(nameId) {}
  int32_t GetNameId() const override { return nameId_; }
  int32_t GetFeatureId() const override { return featureId_; }
  const QVECSSLength* GetLengthValue() const override { return nullptr; }
  double GetRatioValue() const override { return 0.0; }
  int32_t GetIntegerValue() const override { return 0; }
  bool GetBooleanValue() const override { return booleanValue_; }
  const QVECSSResolution* GetResolutionValue() const override { return nullptr; }
  int32_t GetOrientation() const override { return -1; }

 protected:
  // The exact (neither min- nor max-) form of a feature name.
  bool IsExactName() const;
  // At ')': no value; the exact form is true in boolean context.
  const char* ParseBare(const char* text);

  int32_t featureId_;
  int32_t nameId_;
  bool booleanValue_ = false;
};

class CSSMediaLengthFeature : public CSSMediaFeatureBase {
 public:
  using CSSMediaFeatureBase::CSSMediaFeatureBase;
  const QVECSSLength* GetLengthValue() const override {
    return length_.unit == 0 ? nullptr : &length_;
  }
  const char* Parse(const char* text) override;

 private:
  QVECSSLength length_;
};

class CSSMediaOrientation : public CSSMediaFeatureBase {
 public:
  using CSSMediaFeatureBase::CSSMediaFeatureBase;
  int32_t GetOrientation() const override { return orientation_; }
  const char* Parse(const char* text) override;

 private:
  int32_t orientation_ = -1;
};

class CSSMediaRatioFeature : public CSSMediaFeatureBase {
 public:
  using CSSMediaFeatureBase::CSSMediaFeatureBase;
  double GetRatioValue() const override { return ratio_; }
  const char* Parse(const char* text) override;

 private:
  double ratio_ = 0.0;
};

class CSSMediaIntegerFeature : public CSSMediaFeatureBase {
 public:
  using CSSMediaFeatureBase::CSSMediaFeatureBase;
  int32_t GetIntegerValue() const override { return value_; }
  const char* Parse(const char* text) override;

 private:
  int32_t value_ = 0;
};

class CSSMediaResolution : public CSSMediaFeatureBase {
 public:
  using CSSMediaFeatureBase::CSSMediaFeatureBase;
  const QVECSSResolution* GetResolutionValue() const override {
    return resolution_.unit == -1 ? nullptr : &resolution_;
  }
  const char* Parse(const char* text) override;

 private:
  QVECSSResolution resolution_;
};

// Media type codes; any other name is -1 and never matches.
enum QVECSSMediaType : int32_t {
  QVE_CSS_MEDIA_UNKNOWN = -1,
  QVE_CSS_MEDIA_ALL = 0,
  QVE_CSS_MEDIA_HANDHELD = 1,
  QVE_CSS_MEDIA_SCREEN = 2,
  QVE_CSS_MEDIA_PRINT = 3,
  QVE_CSS_MEDIA_BRAILLE = 4,
  QVE_CSS_MEDIA_EMBOSSED = 5,
  QVE_CSS_MEDIA_PROJECTION = 6,
  QVE_CSS_MEDIA_SPEECH = 7,
  QVE_CSS_MEDIA_TTY = 8,
  QVE_CSS_MEDIA_TV = 9,
};

struct QVECSSMediaQuery {
  int32_t modifier = -1;  // 0 none or "only", 1 "not"; -1 while read
  int32_t mediaType = QVE_CSS_MEDIA_UNKNOWN;
  std::vector<std::unique_ptr<ICSSMediaFeature>> features;
};

class QVECSSMediaQueryList {
 public:
  // Feature tests one query may hold; a longer query is dropped.
  static constexpr size_t kMaxFeatures = 64;
  // Queries one list keeps; the rest are read and dropped.
  static constexpr size_t kMaxQueries = 256;

  QVECSSMediaQueryList() = default;
  QVECSSMediaQueryList(const QVECSSMediaQueryList&) = delete;
  QVECSSMediaQueryList& operator=(const QVECSSMediaQueryList&) = delete;

  // The position where the list ends (the end of the text, ';' or '{'), or
  // null for a null text. Queries that do not read are left out.
  const char* Parse(const char* text);
  bool Matches(const QVE_MEDIA_DESCRIPTION* media) const;
  // Whether some query names all, handheld or screen or is a "not" query.
  bool CanMatch() const;

  const std::vector<std::unique_ptr<QVECSSMediaQuery>>& GetQueries() const { return queries_; }

  // A new test of the name id's class, or null outside 0-30.
  static ICSSMediaFeature* CreateFeature(int32_t nameId);
  static bool EvaluateFeature(const QVE_MEDIA_DESCRIPTION* media, const ICSSMediaFeature* feature);

 private:
  static const char* ParseQuery(const char* text, QVECSSMediaQuery* query);
  static const char* ParseMediaType(const char* text, QVECSSMediaQuery* query);
  static const char* ParseFeatures(const char* text, QVECSSMediaQuery* query);

  std::vector<std::unique_ptr<QVECSSMediaQuery>> queries_;
};
