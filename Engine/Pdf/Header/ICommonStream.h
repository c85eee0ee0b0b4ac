// The PDF layer's byte source: positioned reads, peeks, line and bit reads
// and sub-windows, over a file, a decoded stream or a page's content streams.
#pragma once

#include <cstdint>

class IQvStream;
class OLObject;

// What every byte source answers from GetKind.
inline constexpr int32_t kCommonStreamKind = 25;

class ICommonStream {
 public:
  ICommonStream() = default;
  ICommonStream(const ICommonStream&) = delete;
  ICommonStream& operator=(const ICommonStream&) = delete;
  virtual ~ICommonStream() = default;
  virtual int32_t Open() = 0;
  virtual int32_t GetState() = 0;
  virtual int32_t Rewind() = 0;
  virtual int32_t Close() = 0;
  virtual int32_t ReadByte() = 0;
  virtual int32_t PeekByte() = 0;
  virtual int32_t SkipByte() = 0;
  // Reads one line of at most capacity bytes into buffer, NUL-terminated
  // (capacity counts the NUL's place); *length is the line's length with its
  // end, 0 when no line end came. Null when nothing could be read.
  virtual char* ReadLine(char* buffer, int32_t capacity, int32_t* length);
  // The next n bits (1-32) most significant first, or -1 when the data runs
  // out (the pending bits are kept then).
  virtual int64_t ReadBits(int32_t n);
  virtual int64_t Tell() = 0;
  // A negative offset counts from the end.
  virtual int32_t Seek(int64_t offset) = 0;
  virtual int32_t Reserved13() { return 0; }
  virtual ICommonStream* CreateSubStream(int64_t offset, int64_t length, OLObject* object,
                                         bool ownsObject) = 0;
  virtual bool IsEOF() = 0;
  virtual int64_t GetSize() = 0;
  // True when at least one byte came; *count holds the bytes read.
  virtual bool Read(void* buffer, int64_t length, int64_t* count) = 0;
  virtual OLObject* GetObject() = 0;
  virtual ICommonStream* GetSource() = 0;
  virtual int32_t GetKind() = 0;
  virtual IQvStream* GetEngineStream() = 0;
  virtual int32_t GetImageWidth() = 0;
  virtual int32_t GetImageHeight() = 0;
  virtual bool FillBuffer() = 0;
  virtual void Release() { delete this; }

 protected:
  uint8_t pendingBits_[7] = {};
  int32_t pendingCount_ = 0;
};
