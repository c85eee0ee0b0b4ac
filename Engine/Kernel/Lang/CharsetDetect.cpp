#include "Engine/Kernel/Lang/Header/CharsetDetect.h"

#include <strings.h>
#include <uchardet/uchardet.h>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/KernelEncoding.h"

namespace {

// Bytes handed to the detector per step; it decides after every chunk.
constexpr int64_t kChunkBytes = 1024;
// BOM-less 16-bit text: at least this many zero bytes on one side of the
// units, and this many times as many as on the other side.
constexpr uint64_t kUtf16MinZeros = 4;
constexpr uint64_t kUtf16Dominance = 8;

struct NamedEncoding {
  const char* name;
  int32_t code;
};

constexpr NamedEncoding kCharsetNames[] = {
    {"UTF-8", KE_UTF8},        {"UTF-16LE", KE_UTF16LE}, {"UTF-16BE", KE_UTF16BE},
    {"gb18030", KE_GB18030},   {"Big5", KE_BIG5},        {"Shift_JIS", KE_SHIFT_JIS},
    {"ISO-8859-1", KE_LATIN1}, {"UTF-32LE", KE_UCS4LE},  {"UTF-32BE", KE_UCS4BE},
};

// Verdicts that a detector limited to the Chinese, Japanese and Korean
// probers can give. The library also runs its single-byte probers, whose
// guesses can beat the UTF-8 prober on text with few non-ASCII characters.
constexpr const char* kMultiByteVerdicts[] = {
    "UTF-8",       "UTF-16",      "UTF-16LE",    "UTF-16BE",   "UTF-32", "GB18030",
    "BIG5",        "SHIFT_JIS",   "EUC-JP",      "EUC-KR",     "EUC-TW", "UHC",
    "ISO-2022-JP", "ISO-2022-KR", "ISO-2022-CN", "HZ-GB-2312", "JOHAB",
};

bool IsMultiByteVerdict(const char* name) {
  for (const char* v : kMultiByteVerdicts) {
    if (strcasecmp(v, name) == 0) return true;
  }
  return false;
}

bool HasBom(const uint8_t head[2], uint64_t seen) {
  return seen >= 2 &&
         ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF) ||
          (head[0] == 0xEF && head[1] == 0xBB));
}

// The charset of a 32-bit byte-order mark, or null. Checked before the 16-bit
// marks: FF FE 00 00 also starts like a UTF-16LE mark.
const char* Utf32Mark(const uint8_t head[4], uint64_t seen) {
  if (seen < 4) return nullptr;
  if (head[0] == 0xFF && head[1] == 0xFE && head[2] == 0 && head[3] == 0) return "UTF-32LE";
  if (head[0] == 0 && head[1] == 0 && head[2] == 0xFE && head[3] == 0xFF) return "UTF-32BE";
  return nullptr;
}

}  // namespace

int32_t MapCharsetName(const char* name) {
  if (name == nullptr) return KE_GB18030;
  for (const NamedEncoding& e : kCharsetNames) {
    if (strcasecmp(e.name, name) == 0) return e.code;
  }
  return KE_GB18030;
}

int32_t GetWindowsCharset(int32_t index) {
  switch (index) {
    case 1:
      return 134;
    case 2:
      return 136;
    default:
      return 0;
  }
}

int32_t ToLigareFontMode(int32_t mode) { return static_cast<uint32_t>(mode) <= 5 ? mode : 0; }

InternalCharsetDetector::InternalCharsetDetector() : detector_(uchardet_new()) {}

InternalCharsetDetector::~InternalCharsetDetector() {
  if (detector_ != nullptr) uchardet_delete(detector_);
}

void InternalCharsetDetector::HandleData(std::span<const uint8_t> chunk) {
  if (detector_ == nullptr || chunk.empty()) return;
  for (uint8_t b : chunk) {
    if (seen_ < 4) head_[seen_] = b;
    if (b == 0) ++((seen_ & 1) ? zeroOdd_ : zeroEven_);
    ++seen_;
    if (b >= 0x80) highByte_ = true;
    if (!utf8Valid_) continue;
    if (utf8Owed_ > 0) {
      if ((b & 0xC0) == 0x80) {
        --utf8Owed_;
      } else {
        utf8Valid_ = false;
      }
    } else if (b >= 0x80) {
      if (b >= 0xC2 && b <= 0xDF) {
        utf8Owed_ = 1;
      } else if (b >= 0xE0 && b <= 0xEF) {
        utf8Owed_ = 2;
      } else if (b >= 0xF0 && b <= 0xF4) {
        utf8Owed_ = 3;
      } else {
        utf8Valid_ = false;
      }
      if (utf8Valid_) ++utf8Multi_;
    }
  }
  uchardet_handle_data(detector_, reinterpret_cast<const char*>(chunk.data()), chunk.size());
}

bool InternalCharsetDetector::LooksLikeUtf8() const {
  // A sequence cut off by the end of the chunk still counts as well formed.
  return utf8Valid_ && utf8Multi_ > 0;
}

int32_t InternalCharsetDetector::Utf16Order() const {
  if (zeroOdd_ >= kUtf16MinZeros && zeroEven_ * kUtf16Dominance <= zeroOdd_) return KE_UTF16LE;
  if (zeroEven_ >= kUtf16MinZeros && zeroOdd_ * kUtf16Dominance <= zeroEven_) return KE_UTF16BE;
  return 0;
}

void InternalCharsetDetector::DataEnd() {
  if (detector_ == nullptr || seen_ == 0) return;
  uchardet_data_end(detector_);
  if (const char* wide = Utf32Mark(head_, seen_)) {
    Report(wide);
    done_ = true;
    return;
  }
  const char* verdict = uchardet_get_charset(detector_);
  bool bom = HasBom(head_, seen_);
  if (!bom) {
    // The library has no prober for 16-bit text without a mark.
    if (int32_t order = Utf16Order()) {
      Report(order == KE_UTF16LE ? "UTF-16LE" : "UTF-16BE");
      done_ = true;
      return;
    }
  }
  if (verdict == nullptr || *verdict == '\0') return;
  if (strcasecmp(verdict, "ASCII") == 0) {
    // The library settles on ASCII for an all-ASCII chunk and then ignores
    // what follows; start it afresh so that later chunks are still judged.
    uchardet_reset(detector_);
    return;
  }
  if (!IsMultiByteVerdict(verdict) && LooksLikeUtf8()) {
    Report("UTF-8");
    return;
  }
  Report(verdict);
  if (bom && IsMultiByteVerdict(verdict)) done_ = true;
}

void InternalCharsetDetector::Report(const char* charset) {
  reported_ = true;
  if (charset != nullptr && strcasecmp(charset, "UTF-16") == 0 && seen_ >= 2) {
    // The library names the mark's encoding without its byte order.
    if (head_[0] == 0xFF && head_[1] == 0xFE) {
      result_ = KE_UTF16LE;
      return;
    }
    if (head_[0] == 0xFE && head_[1] == 0xFF) {
      result_ = KE_UTF16BE;
      return;
    }
  }
  result_ = MapCharsetName(charset);
}

int32_t GetDetectedEncoding(const InternalCharsetDetector& detector) {
  if (!detector.IsDone() && !detector.SawHighByte()) return KE_GB18030;
  return detector.GetResult();
}

int32_t DetectStreamEncoding(IQvStream* stream) {
  if (stream == nullptr) return KE_GB18030;
  int64_t start = stream->Tell();
  InternalCharsetDetector detector;
  if (detector.IsReady()) {
    uint8_t chunk[kChunkBytes];
    for (;;) {
      int64_t count = 0;
      if (stream->Read(chunk, kChunkBytes, &count) != 0 || count < 1) break;
      if (count > kChunkBytes) count = kChunkBytes;
      detector.HandleData(std::span<const uint8_t>(chunk, static_cast<size_t>(count)));
      detector.DataEnd();
      if (detector.IsReported()) break;
    }
  }
  if (stream->CanSeek()) stream->Seek(start, 0);
  return GetDetectedEncoding(detector);
}
