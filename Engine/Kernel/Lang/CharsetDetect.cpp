#include "Engine/Kernel/Lang/Header/CharsetDetect.h"

#include <strings.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/KernelEncoding.h"

namespace {

// Bytes handed to the detector per step; it decides after every chunk.
constexpr int64_t kChunkBytes = 1024;
// Bytes the pass with every language's probers judges: enough for the
// single-byte probers' statistics, little against a large book.
constexpr size_t kSampleBytes = 32 * 1024;
// Below this many bytes above 127, a single-byte verdict is too weak to
// overrule the Chinese default for text shaped like double-byte characters.
constexpr size_t kFewHighBytes = 32;
// Johab, which the library does not know, is taken only over this many
// Hangul syllables.
constexpr size_t kJohabMinSyllables = 16;
// BOM-less 16-bit text: at least this many zero bytes on one side of the
// units, and this many times as many as on the other side.
constexpr uint64_t kUtf16MinZeros = 4;
constexpr uint64_t kUtf16Dominance = 8;
// A DOS code page the library does not know is taken only when this many
// high bytes are there, nearly all of them letters of the page's script.
constexpr size_t kDosMinHighBytes = 8;
constexpr double kDosLetterShare = 0.9;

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

namespace {

void WriteToStderr(const char* message) { std::fprintf(stderr, "sorvel: warning: %s\n", message); }

std::atomic<CharsetWarningSink> g_warningSink{&WriteToStderr};

void Warn(const std::string& message) { g_warningSink.load()(message.c_str()); }

// Every high byte a Johab pair (with a trail byte of the pair's range), at
// least a few Hangul syllables, and iconv's Johab converter reading the
// whole sample but a pair cut off at its end.
bool LooksLikeJohab(const std::vector<uint8_t>& sample) {
  size_t syllables = 0;
  size_t i = 0;
  while (i < sample.size()) {
    const uint8_t b = sample[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (i + 1 >= sample.size()) break;  // cut off by the sample's end
    const uint8_t t = sample[i + 1];
    if (b >= 0x84 && b <= 0xD3) {
      if (!((t >= 0x41 && t <= 0x7E) || (t >= 0x81 && t <= 0xFE))) return false;
      ++syllables;
    } else if ((b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9)) {
      if (!((t >= 0x31 && t <= 0x7E) || (t >= 0x91 && t <= 0xFE))) return false;
    } else {
      return false;
    }
    i += 2;
  }
  if (syllables < kJohabMinSyllables) return false;
  std::vector<uint8_t> out(i * 4 + 4);
  size_t inCount = i;
  size_t outCount = out.size();
  const size_t rc = IconvConvert(KE_JOHAB, KE_UCS4LE, sample.data(), &inCount, out.data(), &outCount);
  return rc != static_cast<size_t>(-1) && inCount == i;
}

// A few characters of two bytes each, as a short Chinese text is: fewer than
// kFewHighBytes bytes above 127, in runs of even length, all of it readable
// as GB18030. (Western text has its accented letters alone between ASCII.)
bool FewDoubleByteCharacters(const std::vector<uint8_t>& sample) {
  size_t high = 0, run = 0;
  for (uint8_t b : sample) {
    if (b >= 0x80) {
      ++high;
      ++run;
      continue;
    }
    if (run % 2 != 0) return false;
    run = 0;
  }
  if (run % 2 != 0 || high == 0 || high >= kFewHighBytes) return false;
  std::vector<uint8_t> out(sample.size() * 4 + 4);
  size_t inCount = sample.size();
  size_t outCount = out.size();
  return IconvConvert(KE_GB18030, KE_UCS4LE, sample.data(), &inCount, out.data(), &outCount) !=
             static_cast<size_t>(-1) &&
         inCount == sample.size();
}

bool IsWellFormedUtf8(const std::vector<uint8_t>& bytes) {
  size_t owed = 0;
  bool multi = false;
  for (uint8_t b : bytes) {
    if (owed > 0) {
      if ((b & 0xC0) != 0x80) return false;
      --owed;
    } else if (b >= 0x80) {
      if (b >= 0xC2 && b <= 0xDF) {
        owed = 1;
      } else if (b >= 0xE0 && b <= 0xEF) {
        owed = 2;
      } else if (b >= 0xF0 && b <= 0xF4) {
        owed = 3;
      } else {
        return false;
      }
      multi = true;
    }
  }
  return multi;
}

// The characters of the high bytes 0x80-0xFF in a single-byte code page
// (U+FFFD where the page has none).
std::vector<uint32_t> HighHalf(int32_t code) {
  std::vector<uint32_t> out(128, 0xFFFD);
  for (int b = 0x80; b <= 0xFF; ++b) {
    const uint8_t in = static_cast<uint8_t>(b);
    uint32_t c = 0;
    size_t inCount = 1, outCount = sizeof c;
    // The counts come back as bytes consumed and made.
    if (IconvConvert(code, KE_UCS4LE, &in, &inCount, &c, &outCount) != static_cast<size_t>(-1) &&
        inCount == 1 && outCount == sizeof c)
      out[b - 0x80] = c;
  }
  return out;
}

enum class Script { kLatin, kGreek, kHebrew };

bool IsLetterOf(Script script, uint32_t c) {
  switch (script) {
    case Script::kLatin:
      return c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7;
    case Script::kGreek:
      return c >= 0x386 && c <= 0x3CE && c != 0x387;
    case Script::kHebrew:
      return c >= 0x5D0 && c <= 0x5EA;
  }
  return false;
}

// Whether nearly every high byte of the sample is a letter of the script in
// the code page.
bool ReadsAsLettersOf(const std::vector<uint8_t>& sample, int32_t code, Script script) {
  const std::vector<uint32_t> half = HighHalf(code);
  size_t high = 0, letters = 0;
  for (uint8_t b : sample) {
    if (b < 0x80) continue;
    ++high;
    if (IsLetterOf(script, half[b - 0x80])) ++letters;
  }
  return high >= kDosMinHighBytes &&
         static_cast<double>(letters) >= kDosLetterShare * static_cast<double>(high);
}

// Bytes that Windows-1252 prose hardly uses (gaps, daggers, angle quotes,
// per mille) and that are letters in the DOS Latin pages: å Å ø Ø among them.
bool IsOddInWindows1252(uint8_t b) {
  constexpr uint8_t kOdd[] = {0x81, 0x86, 0x87, 0x89, 0x8B, 0x8D, 0x8F, 0x90, 0x9B, 0x9D};
  return std::find(std::begin(kOdd), std::end(kOdd), b) != std::end(kOdd);
}

// Danish and Norwegian DOS text: its letters are letters in IBM865, not in
// Windows-1252, and a tenth of them or more are bytes Windows-1252 text does
// not use. (Curly quotes and dashes alone are letters in IBM865 too.)
bool ReadsAsIbm865(const std::vector<uint8_t>& sample) {
  size_t high = 0, odd = 0;
  for (uint8_t b : sample) {
    if (b < 0x80) continue;
    ++high;
    if (IsOddInWindows1252(b)) ++odd;
  }
  return odd * 10 >= high && ReadsAsLettersOf(sample, KE_IBM865, Script::kLatin) &&
         !ReadsAsLettersOf(sample, KE_WINDOWS_1252, Script::kLatin);
}

// DOS code pages the library has no prober for, told by their letters:
// Hebrew (logical order) and Greek give no verdict, Danish and Norwegian
// read as Windows-1252. 0 when none fits.
int32_t DosCodePageByLetters(const std::vector<uint8_t>& sample, bool latinVerdict) {
  if (latinVerdict) return ReadsAsIbm865(sample) ? KE_IBM865 : 0;
  // Hebrew first: its letters are Greek capitals in CP737.
  if (ReadsAsLettersOf(sample, KE_IBM862, Script::kHebrew)) return KE_IBM862;
  if (ReadsAsLettersOf(sample, KE_CP737, Script::kGreek)) return KE_CP737;
  if (ReadsAsIbm865(sample)) return KE_IBM865;
  return 0;
}

bool IsAsciiLetter(uint8_t b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }
bool IsAsciiDigit(uint8_t b) { return b >= '0' && b <= '9'; }
bool IsLatin1Letter(uint8_t b) { return IsAsciiLetter(b) || (b >= 0xC0 && b != 0xD7 && b != 0xF7); }

// Latin-9 and Latin-1 (and Windows-1252 without its 0x80-0x9F) differ in
// eight bytes: the euro sign for the currency sign, and Š š Ž ž Œ œ Ÿ for
// marks and fractions. Latin-9 when those bytes read as its characters do:
// a euro beside a number, the letters inside words; and more often than as
// fractions beside digits. (0xB4 stays out: Latin-1 text uses its acute
// accent as an apostrophe between letters.)
bool ReadsAsLatin9(const std::vector<uint8_t>& sample) {
  size_t latin9 = 0, latin1 = 0;
  const size_t n = sample.size();
  auto at = [&](size_t i) -> uint8_t { return i < n ? sample[i] : 0; };
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = sample[i];
    if (b >= 0x80 && b <= 0x9F) return false;  // C1 controls in both
    const uint8_t before = i > 0 ? sample[i - 1] : 0;
    const uint8_t after = at(i + 1);
    const bool digitBeside = IsAsciiDigit(before) || IsAsciiDigit(after) ||
                             (before == ' ' && i > 1 && IsAsciiDigit(sample[i - 2])) ||
                             (after == ' ' && IsAsciiDigit(at(i + 2)));
    switch (b) {
      case 0xA4:
        if (digitBeside) ++latin9;
        break;
      case 0xA6:
      case 0xA8:
      case 0xB8:
      case 0xBC:
      case 0xBD:
      case 0xBE:
        if (IsLatin1Letter(before) && IsLatin1Letter(after)) ++latin9;
        if (b >= 0xBC && (IsAsciiDigit(before) || IsAsciiDigit(after))) ++latin1;
        break;
      default:
        break;
    }
  }
  return latin9 > latin1;
}

// The pass with every language's probers over the sample: the code of the
// library's verdict; GB18030, with a warning, for a charset that nothing here
// converts or when the library has no verdict.
int32_t JudgeSample(const std::vector<uint8_t>& sample) {
  if (IsWellFormedUtf8(sample)) return KE_UTF8;
  uchardet* d = uchardet_new();
  if (d == nullptr) return KE_GB18030;
  uchardet_handle_data(d, reinterpret_cast<const char*>(sample.data()), sample.size());
  uchardet_data_end(d);
  const std::string verdict = uchardet_get_charset(d) ? uchardet_get_charset(d) : "";
  uchardet_delete(d);
  if (verdict.empty() || strcasecmp(verdict.c_str(), "ASCII") == 0) {
    if (LooksLikeJohab(sample)) return KE_JOHAB;
    if (const int32_t dos = DosCodePageByLetters(sample, false)) return dos;
    return KE_GB18030;
  }
  const int32_t code = CodeOfNamedCharset(verdict.c_str());
  if (GetMaxCharBytes(code) == 1 && FewDoubleByteCharacters(sample)) return KE_GB18030;
  if (code == KE_LATIN1 || code == KE_WINDOWS_1252) {
    if (const int32_t dos = DosCodePageByLetters(sample, true)) return dos;
    if (ReadsAsLatin9(sample)) return KE_ISO_8859_15;
  }
  return code;
}

}  // namespace

int32_t CodeOfNamedCharset(const char* charset) {
  const int32_t code = FindEncodingByName(charset);
  if (code >= 0 && IsEncodingAvailable(code)) return code;
  Warn(std::string("the text looks like ") + (charset != nullptr ? charset : "(none)") +
       ", which cannot be converted; reading it as GB18030");
  return KE_GB18030;
}

void SetCharsetWarningSink(CharsetWarningSink sink) {
  g_warningSink.store(sink != nullptr ? sink : &WriteToStderr);
}

int32_t MapCharsetName(const char* name) {
  if (name == nullptr) return KE_GB18030;
  for (const NamedEncoding& e : kCharsetNames) {
    if (strcasecmp(e.name, name) == 0) return e.code;
  }
  // Code pages of other languages; "UTF-16" (no byte order) is no code.
  const int32_t code = FindEncodingByName(name);
  return code > KE_UCS4BE ? code : KE_GB18030;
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

bool InternalCharsetDetector::LooksLikeUtf8() const { return utf8Valid_ && utf8Multi_ > 0; }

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
  // A single-byte code page is no answer of the Chinese, Japanese and Korean
  // probers: the full pass decides.
  otherVerdict_ = !IsMultiByteVerdict(verdict);
  Report(verdict);
  if (bom && IsMultiByteVerdict(verdict)) done_ = true;
  // The escape-sequence prober names a charset only once it has seen that
  // charset's designations: a sure answer, though every byte is below 128.
  if (IsStatefulEncoding(MapCharsetName(verdict))) done_ = true;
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
  // The last bytes read, for the full pass: from the chunk where the high
  // bytes began (the all-ASCII chunks before it tell the probers nothing).
  std::vector<uint8_t> sample;
  uint8_t chunk[kChunkBytes];
  bool atEnd = false;
  if (detector.IsReady()) {
    for (;;) {
      int64_t count = 0;
      if (stream->Read(chunk, kChunkBytes, &count) != 0 || count < 1) {
        atEnd = true;
        break;
      }
      if (count > kChunkBytes) count = kChunkBytes;
      const bool hadHigh = detector.SawHighByte();
      detector.HandleData(std::span<const uint8_t>(chunk, static_cast<size_t>(count)));
      if (!hadHigh) sample.clear();
      if (sample.size() < kSampleBytes) sample.insert(sample.end(), chunk, chunk + count);
      detector.DataEnd();
      if (detector.IsReported()) break;
    }
  }
  int32_t result = GetDetectedEncoding(detector);
  if (detector.NeedsFullPass()) {
    while (!atEnd && sample.size() < kSampleBytes) {
      int64_t count = 0;
      const int64_t want = std::min<int64_t>(kChunkBytes * 16, kSampleBytes - sample.size());
      std::vector<uint8_t> more(static_cast<size_t>(want));
      if (stream->Read(more.data(), want, &count) != 0 || count < 1) break;
      if (count > want) count = want;
      sample.insert(sample.end(), more.begin(), more.begin() + count);
    }
    result = JudgeSample(sample);
  }
  if (stream->CanSeek()) stream->Seek(start, 0);
  return result;
}
