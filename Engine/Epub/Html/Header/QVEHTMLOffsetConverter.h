#pragma once
// Maps between a character index of one text run and the byte offset in the
// chapter file where that character starts, by re-reading the run's source
// span and matching it against the run's decoded, collapsed text.
#include <cstdint>

class IQvStream;

enum : int32_t {
  QVE_OFFSET_READ_FAILED = 2801,  // a character cannot be read
  QVE_OFFSET_STREAM_FAILED = 2802,  // the stream cannot be opened or positioned
  QVE_OFFSET_MISMATCH = 2803,  // the span does not match the text
};

class QVEHTMLOffsetConverter {
 public:
  // encoding: 7 UTF-8 or 8 Latin-1. exactMode 1: the text holds the
  // source characters one for one (preformatted runs). Stream and text are
  // borrowed for the converter's life.
  QVEHTMLOffsetConverter(IQvStream* stream, int32_t encoding, int64_t sourceStart,
                         int64_t sourceLength, const wchar_t* text, int32_t exactMode);
  virtual ~QVEHTMLOffsetConverter() = default;
  QVEHTMLOffsetConverter(const QVEHTMLOffsetConverter&) = delete;
  QVEHTMLOffsetConverter& operator=(const QVEHTMLOffsetConverter&) = delete;

  // 0, 6 null output, 2801-2803. An index at or past the text's end gives
  // the span's end.
  int32_t CharIndexToByteOffset(uint32_t index, int64_t* offset);
  // 0, 6, 2801-2803. An offset at or past the span's end gives the text's
  // length.
  int32_t ByteOffsetToCharIndex(int64_t offset, int32_t* index);

 private:
  // One decoded character at the stream's position; *has false when a
  // character reference decoded to nothing.
  int32_t ReadChar(uint32_t* c, bool* has, bool* fromReference);
  int32_t ReadCharRef(uint32_t* c, bool* has);
  int32_t ReadEntityRef(int first, uint32_t* c);
  int32_t SkipMarkup();
  int32_t Walk(bool toOffset, uint32_t index, int64_t byteOffset, int64_t* offsetOut,
               int32_t* indexOut);

  // Reading window over the stream; at is the reading position.
  static constexpr int64_t kWindowBytes = 512;
  bool Fill();
  int NextByte();
  int PeekNext();

  IQvStream* stream;
  int32_t encoding;
  int64_t sourceStart;
  int64_t sourceLength;
  const wchar_t* text;
  int32_t exactMode;
  uint8_t window[kWindowBytes];
  int64_t windowStart = 0;
  int64_t windowLength = 0;
  int64_t at = 0;
};
