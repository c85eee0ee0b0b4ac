#include "Engine/Epub/Package/Header/QVESmilReader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "Engine/Epub/Base/Header/QVEResult.h"
#include "Engine/Epub/Package/Utf8Text.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"
#include "Engine/Kernel/Text/Header/KernelEncoding.h"

namespace {

enum SmilElement : int32_t {
  kOther = 0,
  kAudio = 1,
  kBody = 2,
  kPar = 3,
  kSmil = 4,
  kText = 5,
};

int32_t ElementCode(const char* name) {
  if (!name) return kOther;
  static const struct { const char* name; int32_t code; } kCodes[] = {
      {"audio", kAudio}, {"body", kBody}, {"par", kPar}, {"smil", kSmil}, {"text", kText}};
  for (const auto& c : kCodes)
    if (std::strcmp(name, c.name) == 0) return c.code;
  return kOther;
}

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsPartChar(char c) { return IsAsciiAlnum(c) || c == '+' || c == '-' || c == '.'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSmilSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Seconds of one part of a clock value: its leading decimal number (read
// the same in every locale) scaled by a SMIL unit after it.
double PartSeconds(std::string_view part) {
  size_t i = 0;
  if (i < part.size() && (part[i] == '+' || part[i] == '-')) ++i;
  const size_t numberStart = i;
  while (i < part.size() && IsDigit(part[i])) ++i;
  bool digits = i > numberStart;
  if (i < part.size() && part[i] == '.') {
    const size_t fraction = ++i;
    while (i < part.size() && IsDigit(part[i])) ++i;
    digits = digits || i > fraction;
  }
  if (!digits) return 0;
  if (i < part.size() && (part[i] == 'e' || part[i] == 'E')) {
    size_t j = i + 1;
    if (j < part.size() && (part[j] == '+' || part[j] == '-')) ++j;
    if (j < part.size() && IsDigit(part[j])) {
      while (j < part.size() && IsDigit(part[j])) ++j;
      i = j;
    }
  }
  const size_t from = part[0] == '+' ? 1 : 0;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(part.data() + from, part.data() + i, value);
  if (ec != std::errc() || !std::isfinite(value)) return 0;
  const std::string_view unit = part.substr(i);
  if (unit == "h") return value * 3600;
  if (unit == "min") return value * 60;
  if (unit == "ms") return value / 1000;
  return value;
}

}  // namespace

QVESmilReader::QVESmilReader() = default;

QVESmilReader::~QVESmilReader() {
  Reset();
  resolver_ = nullptr;
  exists_ = nullptr;
}

void QVESmilReader::Reset() {
  parser_.reset();
  list_ = nullptr;
  smilPath_.Clear();
  stack_.clear();
  ClearEntry();
  current_ = nullptr;
  depth_ = 0;
  fed_ = 0;
  failed_ = false;
  begun_ = false;
}

void QVESmilReader::ClearEntry() { entry_ = QVEMediaOverlayEntry(); }

int32_t QVESmilReader::Parse(std::vector<QVEMediaOverlayEntry>* list, const UnicodeString& smilPath) {
  Reset();
  if (!list) return QVE_NULL_OUTPUT;
  list_ = list;
  smilPath_ = smilPath;
  parser_ = std::make_unique<XMLSaxParser>();
  const int32_t rc = parser_->Begin(KE_UTF8);
  if (rc != SAX_OK) {
    parser_.reset();
    return rc;
  }
  parser_->SetUserData(this);
  parser_->SetStartElementHandler(&QVESmilReader::OnStart);
  parser_->SetEndElementHandler(&QVESmilReader::OnEnd);
  begun_ = true;
  return QVE_OK;
}

int32_t QVESmilReader::Feed(const char* data, int64_t length, bool last) {
  if (!begun_ || !parser_) return QVE_NOT_READY;
  if (!data || length < 0) return QVE_BAD_ARGUMENT;
  if (!failed_ && length > kMaxSmilBytes - fed_) failed_ = true;
  if (!failed_) {
    fed_ += length;
    constexpr int64_t kMaxPiece = 1 << 30;
    do {
      const int64_t piece = length < kMaxPiece ? length : kMaxPiece;
      length -= piece;
      if (parser_->Feed(data, static_cast<int32_t>(piece), last && length == 0) != SAX_OK) {
        failed_ = true;
        break;
      }
      data += piece;
    } while (length > 0);
  }
  if (failed_) return QVE_FAIL;
  // A well-formed overlay closes every element it opened; before the last
  // chunk they are naturally still open.
  return last && !stack_.empty() ? QVE_FAIL : QVE_OK;
}

void QVESmilReader::OnStart(void* user, const unsigned char* name, const unsigned char** attributes) {
  static_cast<QVESmilReader*>(user)->Start(reinterpret_cast<const char*>(name),
                                           reinterpret_cast<const char**>(attributes));
}

void QVESmilReader::OnEnd(void* user, const unsigned char* name) {
  static_cast<QVESmilReader*>(user)->End(reinterpret_cast<const char*>(name));
}

void QVESmilReader::Start(const char* name, const char** attributes) {
  if (failed_) return;
  if (++depth_ > kMaxDepth) {
    failed_ = true;
    return;
  }
  const int32_t code = ElementCode(name);
  if (code == kOther) return;
  stack_.push_back(code);
  if (code == kPar) current_ = &entry_;
  if (!current_ || !attributes) return;
  for (const char** a = attributes; a[0]; a += 2) {
    const char* attr = a[0];
    const char* value = a[1];
    if (!value) continue;
    if (code == kPar && std::strcmp(attr, "id") == 0) {
      entry_.parId = qve_package::WideFromUtf8(value);
    } else if (std::strcmp(attr, "src") == 0) {
      ReadSrc(code, value);
    } else if (code == kAudio && std::strcmp(attr, "clipBegin") == 0) {
      ParseClockValue(value, &entry_.clipBegin);
    } else if (code == kAudio && std::strcmp(attr, "clipEnd") == 0) {
      ParseClockValue(value, &entry_.clipEnd);
    }
  }
}

void QVESmilReader::End(const char* name) {
  if (failed_) return;
  --depth_;
  const int32_t code = ElementCode(name);
  if (code == kOther || stack_.empty() || stack_.back() != code) return;
  if (code == kPar) {
    if (entry_.textPath.GetLength() > 0 && entry_.audioPath.GetLength() > 0 && list_ &&
        list_->size() < kMaxEntries)
      list_->push_back(entry_);
    ClearEntry();
    current_ = nullptr;
  }
  stack_.pop_back();
}

void QVESmilReader::ReadSrc(int32_t element, const char* value) {
  if (element != kAudio && element != kText) return;
  std::string_view src(value);
  while (!src.empty() && IsSmilSpace(src.front())) src.remove_prefix(1);
  while (!src.empty() && IsSmilSpace(src.back())) src.remove_suffix(1);
  if (src.empty()) return;
  const size_t hash = src.find('#');
  const std::string_view file = src.substr(0, hash);
  if (file.empty()) return;
  const UnicodeString written = qve_package::WideFromUtf8(file);
  if (written.GetLength() == 0) return;
  UnicodeString path = written;
  UnicodeString resolved;
  if (resolver_ && resolver_(smilPath_, written, &resolved) == 0 && exists_ && exists_(resolved))
    path = resolved;
  if (element == kAudio) {
    entry_.audioPath = path;
    return;
  }
  entry_.textPath = path;
  if (hash != std::string_view::npos) {
    entry_.textFragment = qve_package::WideFromUtf8(src.substr(hash + 1));
  }
}

int32_t QVESmilReader::ParseClockValue(const char* text, float* out) {
  if (!text || !out) return 1;
  const char* p = text;
  while (*p && !IsAsciiAlnum(*p)) ++p;
  if (!*p) return 1;
  double total = *out;
  double previous = 0;
  for (int32_t part = 0; part < 4; ++part) {
    const char* start = p;
    while (p - start < 16 && IsPartChar(*p)) ++p;
    if (part > 0) total = previous + total * 60;
    previous = PartSeconds(std::string_view(start, static_cast<size_t>(p - start)));
    if (*p != ':') break;
    ++p;
    if (!*p) break;
  }
  total = previous + total * 60;
  *out = static_cast<float>(total);
  return 1;
}
