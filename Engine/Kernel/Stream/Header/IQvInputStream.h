// A minimal positional reader, and its file implementation.
#pragma once

#include <cstdint>

class IQvInputStream {
 public:
  virtual ~IQvInputStream() = default;
  // A new reader on the same source, opened anew (check IsOpen), or null.
  virtual IQvInputStream* Clone() = 0;
  virtual bool IsOpen() = 0;
  // The source's current size, taken at every call; -1 when unknown.
  virtual int64_t GetSize() = 0;
  // Bytes read at `offset` from the start (0 up to length); never negative
  // for a FileInputStream.
  virtual int64_t ReadAt(int64_t offset, void* buffer, int64_t length) = 0;
};

// A reader over the file at `path` (system encoding), owned by the caller;
// null when the file cannot be opened.
IQvInputStream* CreateFileInputStream(const char* path);
