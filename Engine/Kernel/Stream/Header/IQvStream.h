// The engine's seekable byte stream and its three basic implementations.
#pragma once

#include <cstddef>
#include <cstdint>

// Stream kinds reported by IQvStream::GetKind.
enum QvStreamKind : int32_t {
  QV_STREAM_MEMORY = 0,
  QV_STREAM_FILE = 1,
  QV_STREAM_WINDOW = 2,
  QV_STREAM_ZIPENTRY = 3,
  QV_STREAM_FILTER = 4,
};

// StreamState codes reported by IQvStream::GetState; 3-5 are also open modes.
enum StreamState : int32_t {
  QV_STATE_UNUSABLE = 0,
  QV_STATE_FAILED = 1,
  QV_STATE_READY = 2,
  QV_STATE_READ = 3,
  QV_STATE_WRITE = 4,
  QV_STATE_READWRITE = 5,
};

// Result codes shared by every stream.
enum QvStreamError : int32_t {
  QV_STREAM_OK = 0,
  QV_STREAM_FAIL = 1,
  QV_STREAM_BADARG = 5,
  QV_STREAM_NOMEM = 8,
  QV_STREAM_UNSUPPORTED = 5500,
  QV_STREAM_BADMODE = 5501,
  QV_STREAM_ALREADYOPEN = 5502,
  QV_STREAM_NOTOPEN = 5503,
  QV_STREAM_OPENFAILED = 5504,
  QV_STREAM_SEEKRANGE = 5505,
  QV_STREAM_BADORIGIN = 5506,
  QV_STREAM_SHORTREAD = 5507,
  QV_STREAM_NOTREADABLE = 5508,
  QV_STREAM_NOTWRITABLE = 5509,
};

// Image description filled by decoder streams (four 32-bit values, zeroed by
// the caller): output size in bytes, image kind, width, height.
struct CodecOutputInfo {
  uint32_t size;
  uint32_t kind;
  uint32_t width;
  uint32_t height;
};

class IQvStream {
 public:
  virtual ~IQvStream() = default;
  virtual int32_t GetKind() = 0;
  // A new, independent stream on the same source in state 2, or null.
  virtual IQvStream* Clone() = 0;
  virtual int32_t Reserved4() = 0;
  virtual int32_t Open(int32_t mode) = 0;
  virtual int32_t Close() = 0;
  virtual int32_t GetState() = 0;
  virtual int32_t GetImageInfo(CodecOutputInfo* info) = 0;
  virtual int64_t Tell() = 0;
  virtual int64_t GetSize() = 0;
  virtual bool IsEOF() = 0;
  virtual int32_t Seek(int64_t offset, int32_t origin) = 0;
  virtual bool CanSeek() = 0;
  virtual int32_t Rewind() = 0;
  virtual int32_t SkipByte() = 0;
  // With count: may deliver fewer bytes (count set, 0 at end). Without: all
  // or 5507.
  virtual int32_t Read(void* buffer, int64_t length, int64_t* count) = 0;
  virtual int32_t ReadByte() = 0;
  virtual int32_t PeekByte() = 0;
  // Whole content in a malloc'ed buffer followed by zero bytes; caller frees.
  virtual int32_t ReadAll(uint8_t** data, int64_t* length) = 0;
  virtual int32_t Write(const void* data, int64_t length) = 0;
  virtual int32_t WriteByte(uint8_t byte) = 0;
  virtual int32_t Reserved22() = 0;
  virtual int32_t Reserved23() = 0;
};

// Factories: a new stream in state 2 owned by the caller, or null. No factory
// opens the stream.
// Null for a null or empty path, and for a path longer than 1022 bytes (it
// would have to be cut, naming another file).
IQvStream* CreateFileStream(const char* path);
IQvStream* CreateFileStreamW(const wchar_t* path);
// Read-only: its clones read the one open file (each at its own position,
// safe on several threads), so a file read in many pieces is opened once.
IQvStream* CreateSharedFileStream(const char* path);
IQvStream* CreateMemoryStream(const void* data, int64_t capacity, int64_t length);
IQvStream* CreateAutoMemStream();
