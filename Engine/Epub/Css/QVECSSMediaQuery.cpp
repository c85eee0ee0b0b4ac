#include "Engine/Epub/Css/Header/QVECSSMediaQuery.h"

#include <cmath>
#include <string>

#include "Engine/Epub/Css/CssText.h"
#include "Engine/Epub/Css/Header/QVECSSLexer.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"

namespace {

using qve_css::EqualNoCase;

// The single-precision 0.0001 of the comparisons, widened.
const double kEpsilon = static_cast<double>(0.0001f);

const char* Blanks(const char* p) { return QVECSSLexer::SkipBlanksAndComments(p); }

bool AtQueryEnd(char c) { return c == '\0' || c == ',' || c == ';' || c == '{'; }

int32_t MediaTypeOf(const std::string& name) {
  static const char* const kTypes[] = {"all",      "handheld",   "screen", "print", "braille",
                                       "embossed", "projection", "speech", "tty",   "tv"};
  for (int32_t i = 0; i < 10; ++i) {
    if (EqualNoCase(name.c_str(), kTypes[i])) return i;
  }
  return QVE_CSS_MEDIA_UNKNOWN;
}

// A length in pixels under the device's resolution and base font size.
double ToPixels(const QVECSSLength& length, const QVE_MEDIA_DESCRIPTION& media) {
  if (media.resolutionDpi == 0) return 0.0;
  const double v = length.value;
  const double r = static_cast<double>(static_cast<uint32_t>(media.resolutionDpi));
  const double font = media.fontSize > 0.0 ? media.fontSize : 0.0;
  switch (length.unit) {
    case QVE_CSS_UNIT_PERCENT:
      return font * v / 100.0;
    case QVE_CSS_UNIT_EM:
    case QVE_CSS_UNIT_REM:
    case QVE_CSS_UNIT_NUMBER:
      return font * v;
    case QVE_CSS_UNIT_EX:
      return font * v * 0.5;
    case QVE_CSS_UNIT_IN:
      return r * v;
    case QVE_CSS_UNIT_CM:
      return r * v * 10.0 / 25.4;
    case QVE_CSS_UNIT_MM:
      return r * v / 25.4;
    case QVE_CSS_UNIT_PT:
      return r * v / 72.0;
    case QVE_CSS_UNIT_PC:
      return r * v / 6.0;
    case QVE_CSS_UNIT_PX:
      return v;
    default:
      return 0.0;
  }
}

// 0 exact, 1 min-, 2 max-: the names of a kind come in that order.
int32_t Comparison(int32_t nameId) {
  if (nameId < 0 || nameId > 30) return -1;
  if (nameId == 12) return 0;  // orientation stands alone
  const int32_t first = nameId < 12 ? 0 : 13;
  return (nameId - first) % 3;
}

}  // namespace

bool CSSMediaFeatureBase::IsExactName() const { return Comparison(nameId_) == 0; }

const char* CSSMediaFeatureBase::ParseBare(const char* text) {
  if (IsExactName()) booleanValue_ = true;
  return text;
}

const char* CSSMediaLengthFeature::Parse(const char* text) {
  if (!text || featureId_ < 0 || featureId_ > 3) return nullptr;
  if (*text == ')') return ParseBare(text);
  QVECSSLength length;
  const char* p = QVECSSLexer::ReadLength(text, QVE_CSS_UNIT_PX, false, &length);
  if (!p) return nullptr;
  length_ = length;
  if (IsExactName()) booleanValue_ = length_.unit != 0;
  return p;
}

const char* CSSMediaOrientation::Parse(const char* text) {
  if (!text || featureId_ != 4) return nullptr;
  if (*text == ')') return ParseBare(text);
  std::string word;
  const char* p = QVECSSLexer::ReadIdentifier(text, &word);
  if (p && EqualNoCase(word.c_str(), "portrait")) {
    orientation_ = 0;
  } else if (p && EqualNoCase(word.c_str(), "landscape")) {
    orientation_ = 1;
  } else {
    booleanValue_ = orientation_ != -1;
    return nullptr;
  }
  booleanValue_ = true;
  return p;
}

const char* CSSMediaRatioFeature::Parse(const char* text) {
  if (!text || (featureId_ != 5 && featureId_ != 6)) return nullptr;
  if (*text == ')') return ParseBare(text);
  double first = 0.0;
  const char* p = QVECSSLexer::ReadNumber(text, &first);
  if (!p) return nullptr;
  double ratio = first;
  if (*p == '/') {
    double second = 0.0;
    p = QVECSSLexer::ReadNumber(p + 1, &second);
    // A zero height is no ratio.
    if (!p || second == 0.0) return nullptr;
    ratio = first / second;
  } else {
    p = Blanks(p);
  }
  if (*p != ')' || !std::isfinite(ratio)) return nullptr;
  ratio_ = ratio;
  if (IsExactName()) booleanValue_ = ratio_ > 0.0;
  return p;
}

const char* CSSMediaIntegerFeature::Parse(const char* text) {
  if (!text || featureId_ < 7 || featureId_ > 9) return nullptr;
  if (*text == ')') return ParseBare(text);
  int32_t value = 0;
  const char* p = QVECSSLexer::ReadInteger(text, &value);
  if (!p) return nullptr;
  value_ = value;
  if (IsExactName()) booleanValue_ = value_ != 0;
  return p;
}

const char* CSSMediaResolution::Parse(const char* text) {
  if (!text || featureId_ != 10) return nullptr;
  if (*text == ')') return ParseBare(text);
  int32_t value = 0;
  const char* p = QVECSSLexer::ReadInteger(text, &value);
  if (!p) return nullptr;
  std::string unit;
  p = QVECSSLexer::ReadIdentifier(p, &unit);
  if (!p) return nullptr;
  if (EqualNoCase(unit.c_str(), "dpi")) {
    resolution_.unit = 0;
  } else if (EqualNoCase(unit.c_str(), "dpcm")) {
    resolution_.unit = 1;
  } else {
    return nullptr;
  }
  resolution_.value = value;
  if (IsExactName()) booleanValue_ = true;
  return p;
}

ICSSMediaFeature* QVECSSMediaQueryList::CreateFeature(int32_t nameId) {
  const int32_t kind = QVECSSMediaFeatures::GetKind(nameId);
  if (kind >= 0 && kind <= 3) return new CSSMediaLengthFeature(kind, nameId);
  if (kind == 4) return new CSSMediaOrientation(kind, nameId);
  if (kind == 5 || kind == 6) return new CSSMediaRatioFeature(kind, nameId);
  if (kind >= 7 && kind <= 9) return new CSSMediaIntegerFeature(kind, nameId);
  if (kind == 10) return new CSSMediaResolution(kind, nameId);
  return nullptr;
}

const char* QVECSSMediaQueryList::Parse(const char* text) {
  if (!text) return nullptr;
  const char* p = Blanks(text);
  while (true) {
    auto query = std::make_unique<QVECSSMediaQuery>();
    const char* end = ParseQuery(p, query.get());
    if (!end) {
      end = QVECSSLexer::SkipToQueryEnd(p);
    } else if (queries_.size() < kMaxQueries) {
      queries_.push_back(std::move(query));
    }
    p = end;
    if (*p == ',') ++p;
    p = Blanks(p);
    if (*p == '\0' || *p == ';' || *p == '{') return p;
  }
}

const char* QVECSSMediaQueryList::ParseQuery(const char* text, QVECSSMediaQuery* query) {
  if (*text == '(') {
    const char* p = ParseFeatures(text, query);
    if (!p) return nullptr;
    query->modifier = 0;
    query->mediaType = QVE_CSS_MEDIA_ALL;
    return p;
  }
  const char* p = ParseMediaType(text, query);
  if (!p) return nullptr;
  p = Blanks(p);
  if (AtQueryEnd(*p)) return p;
  std::string word;
  const char* q = QVECSSLexer::ReadIdentifier(p, &word);
  if (q && EqualNoCase(word.c_str(), "and")) {
    q = Blanks(q);
    if (*q == '(') {
      q = ParseFeatures(q, query);
      if (q) return q;
    }
  }
  query->mediaType = QVE_CSS_MEDIA_UNKNOWN;
  return nullptr;
}

const char* QVECSSMediaQueryList::ParseMediaType(const char* text, QVECSSMediaQuery* query) {
  std::string word;
  const char* p = QVECSSLexer::ReadIdentifier(text, &word);
  if (!p) return nullptr;
  if (EqualNoCase(word.c_str(), "not") || EqualNoCase(word.c_str(), "only")) {
    query->modifier = EqualNoCase(word.c_str(), "not") ? 1 : 0;
    word.clear();
    p = QVECSSLexer::ReadIdentifier(Blanks(p), &word);
  }
  query->mediaType = MediaTypeOf(word);
  if (query->modifier == -1) query->modifier = 0;
  return p;
}

const char* QVECSSMediaQueryList::ParseFeatures(const char* text, QVECSSMediaQuery* query) {
  const char* p = text;
  while (*p == '(') {
    int32_t nameId = -1;
    p = QVECSSMediaFeatures::ReadName(p + 1, &nameId);
    if (!p || nameId < 0) return nullptr;
    p = Blanks(p);
    if (*p == ':') p = Blanks(p + 1);
    std::unique_ptr<ICSSMediaFeature> feature(CreateFeature(nameId));
    if (!feature) return nullptr;
    p = feature->Parse(p);
    if (!p || *p != ')') return nullptr;
    if (query->features.size() >= kMaxFeatures) return nullptr;
    query->features.push_back(std::move(feature));
    p = Blanks(p + 1);
    if (AtQueryEnd(*p)) return p;
    std::string word;
    const char* q = QVECSSLexer::ReadIdentifier(p, &word);
    if (!q || !EqualNoCase(word.c_str(), "and")) return nullptr;
    p = Blanks(q);
  }
  // "(color) and screen": the terms end before the word, which starts the
  // next query.
  return p;
}

bool QVECSSMediaQueryList::Matches(const QVE_MEDIA_DESCRIPTION* media) const {
  if (!media) return false;
  for (const auto& query : queries_) {
    bool holds = static_cast<uint32_t>(query->mediaType) <= QVE_CSS_MEDIA_SCREEN;
    for (size_t i = 0; holds && i < query->features.size(); ++i) {
      holds = EvaluateFeature(media, query->features[i].get());
    }
    if (query->modifier == 0 && holds) return true;
    if (query->modifier == 1 && !holds) return true;
  }
  return false;
}

bool QVECSSMediaQueryList::CanMatch() const {
  for (const auto& query : queries_) {
    if (query->modifier == 1) return true;
    if (query->mediaType == QVE_CSS_MEDIA_ALL || query->mediaType == QVE_CSS_MEDIA_HANDHELD ||
        query->mediaType == QVE_CSS_MEDIA_SCREEN) {
      return true;
    }
  }
  return false;
}

bool QVECSSMediaQueryList::EvaluateFeature(const QVE_MEDIA_DESCRIPTION* media,
                                           const ICSSMediaFeature* feature) {
  if (!media || !feature) return false;
  const bool b = feature->GetBooleanValue();
  const int32_t comparison = Comparison(feature->GetNameId());
  const int32_t kind = feature->GetFeatureId();
  if (kind >= 0 && kind <= 3) {
    const QVECSSLength* length = feature->GetLengthValue();
    if (!length) return b;
    const double d = ToPixels(*length, *media);
    const double fields[] = {media->viewportWidth, media->viewportHeight, media->deviceWidth,
                             media->deviceHeight};
    const double f = fields[kind];
    if (comparison == 0) return std::fabs(d - f) <= kEpsilon;
    if (comparison == 1) return d - f < kEpsilon;
    return d - f > -kEpsilon;
  }
  if (kind == 4) {
    const int32_t orientation = feature->GetOrientation();
    if (orientation == -1) return b;
    const double wh = media->viewportWidth - media->viewportHeight;
    return orientation == 1 ? wh > -kEpsilon : wh < kEpsilon;
  }
  if (kind == 5 || kind == 6) {
    if (std::fabs(media->viewportHeight) < kEpsilon || std::fabs(media->deviceHeight) < kEpsilon)
      return false;
    const double e = feature->GetRatioValue();
    const double a = kind == 5 ? media->viewportWidth / media->viewportHeight
                               : media->deviceWidth / media->deviceHeight;
    if (comparison == 0) return e == 0.0 ? b : std::fabs(e - a) <= kEpsilon;
    if (comparison == 1) return e - a < kEpsilon;
    return e - a > -kEpsilon;
  }
  if (kind >= 7 && kind <= 9) {
    const int32_t fields[] = {media->colorBits, media->colorIndex, media->monochromeBits};
    const uint32_t device = static_cast<uint32_t>(fields[kind - 7]);
    const uint32_t c = static_cast<uint32_t>(feature->GetIntegerValue());
    if (comparison == 0) {
      if (!b) return false;
      return c != 0 ? c == device : device != 0;
    }
    if (comparison == 1) return device >= c;
    return c >= device;
  }
  if (kind == 10) {
    const QVECSSResolution* resolution = feature->GetResolutionValue();
    if (!resolution) return b;
    uint32_t dpi = 0;
    if (resolution->unit == 0) {
      dpi = static_cast<uint32_t>(resolution->value);
    } else if (resolution->unit == 1) {
      dpi = static_cast<uint32_t>(
          static_cast<int64_t>(std::floor(resolution->value * 25.4 / 10.0)) + 1);
    } else {
      return false;
    }
    const uint32_t device = static_cast<uint32_t>(media->resolutionDpi);
    if (comparison == 0) return dpi == device;
    if (comparison == 1) return device >= dpi;
    return dpi >= device;
  }
  return false;
}
