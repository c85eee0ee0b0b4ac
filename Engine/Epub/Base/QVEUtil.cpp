#include "Engine/Epub/Base/Header/QVEUtil.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Codecs/Factory/Header/Codec.h"
#include "Engine/Kernel/Lang/Header/CharClass.h"
#include "Engine/Kernel/Stream/Header/SubStream.h"

namespace QVEUtil {
namespace {

struct MediaTypeEntry {
  int32_t code;
  const char* name;
  int32_t resourceClass;
};

// Index = code; codes 15, 16 and 22 have no string.
constexpr MediaTypeEntry kMediaTypes[] = {
    {0, nullptr, -1},
    {1, "application/oebps-package+xml", QVE_RESOURCE_PACKAGE},
    {2, "text/css", QVE_RESOURCE_TEXT},
    {3, "application/x-dtbncx+xml", QVE_RESOURCE_PACKAGE},
    {4, "application/xhtml+xml", QVE_RESOURCE_TEXT},
    {5, "application/smil+xml", QVE_RESOURCE_MEDIA},
    {6, "application/x-dtbook+xml", QVE_RESOURCE_TEXT},
    {7, "image/gif", QVE_RESOURCE_IMAGE},
    {8, "image/jpeg", QVE_RESOURCE_IMAGE},
    {9, "image/png", QVE_RESOURCE_IMAGE},
    {10, "image/bmp", QVE_RESOURCE_IMAGE},
    {11, "image/tiff", QVE_RESOURCE_IMAGE},
    {12, "image/webp", QVE_RESOURCE_IMAGE},
    {13, "image/svg+xml", QVE_RESOURCE_IMAGE},
    {14, "application/x-font-truetype", QVE_RESOURCE_FONT},
    {15, nullptr, QVE_RESOURCE_UNKNOWN},
    {16, nullptr, QVE_RESOURCE_UNKNOWN},
    {17, "video/ogg", QVE_RESOURCE_MEDIA},
    {18, "video/mp4", QVE_RESOURCE_MEDIA},
    {19, "video/webm", QVE_RESOURCE_MEDIA},
    {20, "audio/ogg", QVE_RESOURCE_MEDIA},
    {21, "audio/mpeg", QVE_RESOURCE_MEDIA},
    {22, nullptr, QVE_RESOURCE_MEDIA},
    {23, "application/x-latex", QVE_RESOURCE_TEXT},
    {24, "model/vnd.collada+xml", QVE_RESOURCE_MEDIA},
};
static_assert(std::size(kMediaTypes) == QVE_MEDIA_LAST + 1);

// Data URI field lengths read at most.
constexpr size_t kDataUriFieldMax = 64;
constexpr double kEpsilon = static_cast<double>(0.0001f);

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

struct StreamDeleter {
  void operator()(IQvStream* s) const { delete s; }
};

}  // namespace

int32_t MediaTypeCode(const char* mediaType) {
  if (!mediaType) return 0;
  for (const MediaTypeEntry& e : kMediaTypes) {
    if (e.name && strcasecmp(e.name, mediaType) == 0) return e.code;
  }
  return 0;
}

bool IsImageMediaType(int32_t code) { return code >= QVE_MEDIA_GIF && code <= QVE_MEDIA_WEBP; }

int32_t MediaFormatFromType(int32_t code) {
  if (code >= 17 && code <= 21) return code - 16;
  if (code == 22) return 5;
  return 0;
}

int32_t ResourceClassFromType(int32_t code) {
  if (code < 1 || code > QVE_MEDIA_LAST) return QVE_RESOURCE_UNKNOWN;
  return kMediaTypes[code].resourceClass;
}

const char* ImageMimeType(int32_t imageType) {
  switch (imageType) {
    case 1: return "image/jpeg";
    case 2: return "image/png";
    case 3: return "image/bmp";
    case 4: return "image/gif";
    case 5: return "image/tiff";
    case 6: return "image/webp";
    default: return nullptr;
  }
}

int32_t ExerciseKindFromCode(int32_t elementKind) {
  if (elementKind >= 18 && elementKind <= 21) return elementKind - 17;
  return 0;
}

uint8_t* DecodeDataUri(const char* uri, int32_t* mediaType, uint64_t* length) {
  if (!uri || !mediaType || !length) return nullptr;
  // A field ends at one of `stops` or the end of the text, within the limit.
  auto field = [](const char* p, const char* stops, size_t* n) {
    size_t i = 0;
    while (p[i] && !std::strchr(stops, p[i])) {
      if (++i > kDataUriFieldMax) return false;
    }
    *n = i;
    return true;
  };
  size_t n = 0;
  if (!field(uri, ":", &n) || n != 4 || std::strncmp(uri, "data", 4) != 0 || uri[n] != ':')
    return nullptr;
  const char* p = uri + n + 1;
  if (!field(p, ";,", &n) || p[n] != ';') return nullptr;
  char type[kDataUriFieldMax + 1];
  std::memcpy(type, p, n);
  type[n] = 0;
  const int32_t code = MediaTypeCode(type);
  if (!IsImageMediaType(code) && code != QVE_MEDIA_LATEX) return nullptr;
  *mediaType = code;
  p += n + 1;
  if (!field(p, ",", &n) || p[n] != ',') return nullptr;
  p += n + 1;
  const size_t dataLength = std::strlen(p);
  if (dataLength > kMaxDataUriLength) return nullptr;

  IQvStream* source = CreateMemoryStream(p, static_cast<int64_t>(dataLength),
                                         static_cast<int64_t>(dataLength));
  if (!source) return nullptr;
  CodecParams params{};
  std::unique_ptr<IQvStream, StreamDeleter> decoder(
      CreateDecodeStream(CODEC_BASE64, source, &params, 0));
  if (!decoder || decoder->Open(QV_STATE_READ) != QV_STREAM_OK) return nullptr;
  uint8_t* bytes = nullptr;
  int64_t got = 0;
  if (decoder->ReadAll(&bytes, &got) != QV_STREAM_OK || !bytes || got < 0) {
    std::free(bytes);
    return nullptr;
  }
  *length = static_cast<uint64_t>(got);
  return bytes;
}

const char* SkipUtf8Bom(const char* text) {
  if (!text) return nullptr;
  const auto* b = reinterpret_cast<const unsigned char*>(text);
  if (b[0] == 0xEF && ((b[1] == 0xBB && b[2] == 0xBF) || (b[1] == 0xBF && (b[2] == 0xBE || b[2] == 0xBF))))
    return text + 3;
  return text;
}

IQvStream* SkipStreamBom(IQvStream* stream) {
  if (!stream) return nullptr;
  std::unique_ptr<IQvStream, StreamDeleter> owned(stream);
  if (stream->GetState() != QV_STATE_READY) return nullptr;
  if (stream->Open(QV_STATE_READ) != QV_STREAM_OK) return nullptr;
  const int64_t size = stream->GetSize();
  if (size < 1) return nullptr;
  unsigned char head[9] = {};
  int64_t got = 0;
  if (stream->Read(head, std::min<int64_t>(size, sizeof head), &got) != QV_STREAM_OK) return nullptr;
  const bool bom = got >= 3 && head[0] == 0xEF &&
                   ((head[1] == 0xBB && head[2] == 0xBF) ||
                    (head[1] == 0xBF && (head[2] == 0xBE || head[2] == 0xBF)));
  if (!bom) {
    if (stream->Seek(0, 0) != QV_STREAM_OK) return nullptr;
    return owned.release();
  }
  IQvStream* window = CreateSubStream(stream, 3, size - 3, 0);
  if (!window) return nullptr;
  owned.release();
  if (window->Open(QV_STATE_READ) != QV_STREAM_OK) {
    delete window;
    return nullptr;
  }
  return window;
}

wchar_t* ToWideCString(const UnicodeString& text) {
  const uint64_t n = text.GetLength();
  if (n == 0) return nullptr;
  auto* out = static_cast<wchar_t*>(std::malloc((n + 1) * sizeof(wchar_t)));
  if (!out) return nullptr;
  std::memcpy(out, text.GetBuffer(), n * sizeof(wchar_t));
  out[n] = 0;
  return out;
}

int32_t ReadWholeStream(IQvStream* stream, uint8_t** data, int64_t* length) {
  if (!stream) return 5;
  if (!data || !length) return 6;
  *data = nullptr;
  *length = 0;
  return stream->ReadAll(data, length);
}

void ConvertToTraditionalInPlace(wchar_t* text) {
  if (!text) return;
  for (wchar_t* p = text; *p; ++p) {
    wchar_t t = 0;
    if (IsCJKIdeograph(*p) && SimplifiedToTraditional(*p, &t)) *p = t;
  }
}

uint64_t HashName(const char* text, bool ignoreCase) {
  uint64_t h = 0;
  if (!text) return 0;
  for (const char* p = text; *p; ++p) {
    int c = static_cast<signed char>(*p);
    if (ignoreCase && c >= 'A' && c <= 'Z') c += 'a' - 'A';
    h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(c));
  }
  return h;
}

int32_t ClampColorComponent(int32_t value) { return std::clamp(value, 0, 255); }

int32_t HexDigitValue(int ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return 0;
}

bool PointInAreaShape(double x, double y, int32_t shapeType, std::span<const int32_t> coords) {
  // Rect and circle test the point truncated to whole pixels.
  auto whole = [](double v) -> int64_t {
    if (!(std::fabs(v) < 9.0e15)) return v < 0 ? INT64_MIN / 4 : INT64_MAX / 4;
    return static_cast<int64_t>(v);
  };
  switch (shapeType) {
    case QVE_AREA_DEFAULT:
      return true;
    case QVE_AREA_RECT: {
      if (coords.size() != 4) return false;
      const int64_t px = whole(x), py = whole(y);
      return coords[0] <= px && px <= coords[2] && coords[1] <= py && py <= coords[3];
    }
    case QVE_AREA_CIRCLE: {
      if (coords.size() != 3) return false;
      if (std::isnan(x) || std::isnan(y)) return false;
      const int64_t px = whole(x), py = whole(y);
      const int64_t r = coords[2];
      const long double dx = static_cast<long double>(px - coords[0]);
      const long double dy = static_cast<long double>(py - coords[1]);
      return static_cast<long double>(r) * r >= dx * dx + dy * dy;
    }
    case QVE_AREA_POLY: {
      if (coords.size() < 2 || coords.size() % 2 != 0) return false;
      std::vector<QV_POS> points;
      points.reserve(coords.size() / 2 + 1);
      for (size_t i = 0; i < coords.size(); i += 2) points.push_back({double(coords[i]), double(coords[i + 1])});
      points.push_back(points.front());
      return PointInPolygon(x, y, points);
    }
    default:
      return false;
  }
}

bool PointInPolygon(double px, double py, std::span<const QV_POS> p) {
  if (p.size() < 2) return false;
  double last = px;
  size_t left = 0;
  for (size_t i = 1; i < p.size(); ++i) {
    const QV_POS a = p[i - 1];
    const QV_POS b = p[i];
    double l;
    if (std::fabs(b.y - a.y) > kEpsilon) {
      // A vertical edge would cross at its x for any py: count an edge only
      // where py lies within its y range.
      if (py < std::min(a.y, b.y) || py > std::max(a.y, b.y)) continue;
      l = b.x - (b.x - a.x) * (b.y - py) / (b.y - a.y);
      if (l < std::min(a.x, b.x) || l > std::max(a.x, b.x)) continue;
    } else {
      if (!(std::fabs(a.y - py) <= kEpsilon) || px < std::min(a.x, b.x) || px > std::max(a.x, b.x))
        continue;
      l = px;
    }
    if (l == px) return true;
    if (l != last) {
      last = l;
      if (l < px) ++left;
    }
  }
  return left % 2 == 1;
}

bool IsYes(const char* text) { return text && std::strcmp(text, "yes") == 0; }
bool IsTrue(const char* text) { return text && std::strcmp(text, "true") == 0; }

QV_BOX ParseBox(const char* text) {
  if (!text) return {};
  double v[4] = {0, 0, 0, 0};
  const char* p = text;
  const char* end = text + std::strlen(text);
  auto skipSeparators = [&] {
    while (p < end && (IsBlank(*p) || *p == ',')) ++p;
  };
  skipSeparators();
  for (double& value : v) {
    const char* start = p;
    if (start < end && *start == '+') ++start;  // from_chars takes no '+'
    double parsed = 0;
    auto [next, ec] = std::from_chars(start, end, parsed, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) return {};
    if (ec == std::errc()) {
      if (!std::isfinite(parsed)) return {};
      value = parsed;
      p = next;
    } else {
      // Not a number: it reads as 0 and its sign and digit characters go.
      while (p < end && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-' ||
                         *p == '.'))
        ++p;
    }
    skipSeparators();
  }
  return {v[0], v[1], v[2], v[3]};
}

QV_POS ClampPointToBox(QV_POS point, const QV_BOX& box) {
  if (box.x0 == box.x1 && box.y0 == box.y1) return point;
  point.x = std::clamp(point.x, std::min(box.x0, box.x1), std::max(box.x0, box.x1));
  point.y = std::clamp(point.y, std::min(box.y0, box.y1), std::max(box.y0, box.y1));
  return point;
}

QV_BOX TransformBoxBounds(const QV_MATRIX& m, const QV_BOX& box) {
  const double a = m.a, b = m.b, c = m.c, d = m.d, e = m.e, f = m.f;
  const double xs[4] = {box.x0, box.x1, box.x1, box.x0};
  const double ys[4] = {box.y0, box.y0, box.y1, box.y1};
  QV_BOX out;
  for (int i = 0; i < 4; ++i) {
    const double x = a * xs[i] + c * ys[i] + e;
    const double y = b * xs[i] + d * ys[i] + f;
    if (i == 0 || x < out.x0) out.x0 = x;
    if (i == 0 || y < out.y0) out.y0 = y;
    if (i == 0 || x > out.x1) out.x1 = x;
    if (i == 0 || y > out.y1) out.y1 = y;
  }
  return out;
}

void FreeNodeInfo(QVENodeInfo* info) {
  if (!info) return;
  std::free(info->id);
  std::free(info->extraText);
  if (QVENodeTextList* list = info->textList) {
    if (list->texts) {
      for (int32_t i = 0; i < list->count; ++i) std::free(list->texts[i]);
    }
    std::free(list->texts);
    std::free(list->numbers);
    std::free(list);
  }
  *info = QVENodeInfo{};
}

}  // namespace QVEUtil

namespace QVEColor {

QVARGB InvertAndModulate(const QVARGB& c, const QVARGB& m) {
  return {c.alpha * m.alpha / 255, (255 - c.red) * m.red / 255, (255 - c.green) * m.green / 255,
          (255 - c.blue) * m.blue / 255};
}

QVARGB InvertWithAlpha(const QVARGB& c, double opacity) {
  QVARGB out{c.alpha, 255 - c.red, 255 - c.green, 255 - c.blue};
  if (!(std::fabs(opacity - 1.0) <= static_cast<double>(0.0001f))) {
    const double a = opacity * 255.0;
    out.alpha = std::isfinite(a) ? static_cast<int32_t>(std::clamp(a, -2147483648.0, 2147483647.0)) : 0;
  }
  return out;
}

QVARGB ApplyOpacity(const QVARGB& c, double opacity) {
  if (std::fabs(opacity - 1.0) <= static_cast<double>(0.0001f)) return c;
  const double l = 0.299 * c.red + 0.587 * c.green + 0.114 * c.blue;
  if (!(l < 128.0)) return c;
  const double x = opacity * 255.0;
  const double a = (x - (x - 128.0) * l / 127.0) * 255.0 / (255.0 - l);
  QVARGB out = c;
  out.alpha = std::isfinite(a) ? static_cast<int32_t>(std::clamp(a, -2147483648.0, 2147483647.0)) : 0;
  return out;
}

}  // namespace QVEColor

bool QVEPageElementTypes::IsContainerElementType(int32_t kind) {
  switch (kind) {
    case 7: case 11: case 12: case 16: case 17: case 22: return true;
    default: return false;
  }
}

bool QVEPageElementTypes::IsLeafElementType(int32_t kind) {
  switch (kind) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 10: case 13: case 14: case 19: case 20:
    case 21: return true;
    default: return false;
  }
}
