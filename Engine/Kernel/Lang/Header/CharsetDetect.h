// Guessing the encoding of plain text, and small conversions used where
// engine records meet the typesetting kit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "Engine/Kernel/Text/Header/QvBox.h"

class IQvStream;
struct uchardet;

// The KernelEncoding code of a charset name reported by the detector
// (ASCII case ignored): "UTF-8" 7, "UTF-16LE" 4, "UTF-16BE" 5, "GB18030" 1,
// "Big5" 2, "Shift_JIS" 3, "ISO-8859-1" 8, "UTF-32LE" 6, "UTF-32BE" 9, the
// code pages of the codes above 9 by their names; any other name or null 1.
int32_t MapCharsetName(const char* name);

// Receives the detector's warnings (a charset was named that no converter
// here reads). Null restores the default, which writes them to stderr.
using CharsetWarningSink = void (*)(const char* message);
void SetCharsetWarningSink(CharsetWarningSink sink);

// The code of a charset that the pass with every language's probers named;
// 1 (GB18030), with a warning, when no converter here reads that charset.
int32_t CodeOfNamedCharset(const char* charset);

// Windows charset number of a Chinese script variant: 0 -> 0 (default),
// 1 -> 134 (GB2312), 2 -> 136 (Big5), anything else 0.
int32_t GetWindowsCharset(int32_t index);

// Font modes the typesetting kit's font engines know: 0-5; anything else 0.
int32_t ToLigareFontMode(int32_t mode);

// The universal charset detector (uchardet) plus the report the engine keeps:
// the result as a KernelEncoding code (GB18030 until something is reported)
// and whether a report came.
class InternalCharsetDetector {
 public:
  InternalCharsetDetector();
  ~InternalCharsetDetector();
  InternalCharsetDetector(const InternalCharsetDetector&) = delete;
  InternalCharsetDetector& operator=(const InternalCharsetDetector&) = delete;

  // False when the library's detector could not be created.
  bool IsReady() const { return detector_ != nullptr; }
  // Feeds a chunk of the text.
  void HandleData(std::span<const uint8_t> chunk);
  // Ends the data seen so far: reports the charset once it is known or, for
  // text with bytes above 127, the library's best guess.
  void DataEnd();
  // Stores the KernelEncoding of a reported charset name.
  void Report(const char* charset);

  bool IsReported() const { return reported_; }
  int32_t GetResult() const { return result_; }
  // Whether a verdict was certain (a byte-order mark, 16-bit units).
  bool IsDone() const { return done_; }
  bool SawHighByte() const { return highByte_; }
  // Whether the report was a single-byte code page or nothing came for text
  // with bytes above 127: the Chinese, Japanese and Korean probers were not
  // sure, and a pass with every language's probers decides.
  bool NeedsFullPass() const { return highByte_ && !done_ && (!reported_ || otherVerdict_); }
  // The bytes seen were well-formed UTF-8 with at least one multi-byte
  // sequence (one cut off by the end counts as well formed).
  bool LooksLikeUtf8() const;

 private:
  // 4 or 5 when the zero bytes fall on one side of 16-bit units, else 0.
  int32_t Utf16Order() const;

  uchardet* detector_;
  int32_t result_ = 1;
  bool reported_ = false;
  bool done_ = false;
  bool highByte_ = false;
  bool otherVerdict_ = false;
  // First four bytes, for the byte-order marks of 16- and 32-bit text.
  uint8_t head_[4] = {0, 0, 0, 0};
  uint64_t seen_ = 0;
  // Zero bytes at even and odd offsets.
  uint64_t zeroEven_ = 0;
  uint64_t zeroOdd_ = 0;
  // UTF-8 shape of the bytes so far: continuation bytes still owed, whether
  // everything was well formed, and how many multi-byte sequences there were.
  int utf8Owed_ = 0;
  bool utf8Valid_ = true;
  uint64_t utf8Multi_ = 0;
};

// The final code: 1 (GB18030) when nothing certain was found in text whose
// bytes were all below 128, otherwise the reported result.
int32_t GetDetectedEncoding(const InternalCharsetDetector& detector);

// The KernelEncoding of the text from the stream's current position, which
// must be open for reading. The Chinese, Japanese and Korean verdict of the
// first chunks stands when it is sure; otherwise a sample of the text is
// judged with every language's probers. A seekable stream is put back where
// it was; from another stream the bytes read stay consumed. 1 for a null
// stream.
int32_t DetectStreamEncoding(IQvStream* stream);
