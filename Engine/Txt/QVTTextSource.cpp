#include "Engine/Txt/QVTTextSource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Engine/Kernel/Lang/Header/CharsetDetect.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/KernelEncoding.h"

namespace {

// The window holds at least this many characters.
constexpr uint32_t kMinWindowChars = 524288;

// Code 0 reads as UTF-8, as the system encoding is here.
int32_t IterCode(int32_t encoding) { return encoding == KE_SYSTEM ? KE_UTF8 : encoding; }

struct IterDeleter {
  void operator()(CharIter* it) const { delete it; }
};
using IterPtr = std::unique_ptr<CharIter, IterDeleter>;

}  // namespace

QVTTextSource::QVTTextSource(IQvStream* source, int32_t encoding)
    : source_(source), encoding_(encoding) {
  IQvStream* s = AcquireStream();
  if (s != nullptr) {
    fileLength_ = s->GetSize();
    if (encoding_ == 0) {
      s->Seek(0, 0);
      encoding_ = DetectStreamEncoding(s);
    }
  }
  if (encoding_ == 0) encoding_ = KE_GB18030;
  ReleaseStream(s);
  fileEncoding_ = encoding_;
  // A book in an escape-sequence encoding that cannot be decoded whole has no
  // other way in; Windows-1258 then reads byte by byte, its marks uncomposed.
  if (IsDecodedWhole(encoding_) && !DecodeWhole() && IsStatefulEncoding(encoding_)) {
    encoding_ = fileEncoding_ = KE_GB18030;
  }
}

bool QVTTextSource::DecodeWhole() {
  if (fileLength_ < 0 || fileLength_ > kMaxWholeDecodeBytes) return false;
  IQvStream* s = AcquireStream();
  if (s == nullptr) return false;
  const size_t n = static_cast<size_t>(fileLength_);
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[n + 1]);
  int64_t got = 0;
  const bool read = bytes && s->Seek(0, 0) == QV_STREAM_OK &&
                    (n == 0 || (s->Read(bytes.get(), static_cast<int64_t>(n), &got) == QV_STREAM_OK &&
                                got == static_cast<int64_t>(n)));
  ReleaseStream(s);
  if (!read) return false;
  size_t length = 0;
  char* text = ConvertWholeToUtf8(encoding_, bytes.get(), n, &length);
  if (text == nullptr) return false;
  decoded_.reset(text);
  std::unique_ptr<IQvStream> memory(CreateMemoryStream(text, static_cast<int64_t>(length),
                                                       static_cast<int64_t>(length)));
  if (!memory) {
    decoded_.reset();
    return false;
  }
  // The handles read the file; from now on they read the decoded text.
  for (PoolEntry& e : pool_) {
    delete e.stream;
    e = PoolEntry{};
  }
  decodedStream_ = std::move(memory);
  source_ = decodedStream_.get();
  fileLength_ = static_cast<int64_t>(length);
  encoding_ = KE_UTF8;
  return true;
}

QVTTextSource::~QVTTextSource() {
  std::free(window_);
  for (int i = kPoolSize - 1; i >= 0; --i) delete pool_[i].stream;
}

IQvStream* QVTTextSource::OpenClone() {
  if (source_ == nullptr) return nullptr;
  IQvStream* clone = source_->Clone();
  if (clone == nullptr) return nullptr;
  const int32_t rc = clone->Open(QV_STATE_READ);
  if (rc != QV_STREAM_OK && rc != QV_STREAM_ALREADYOPEN) {
    delete clone;
    return nullptr;
  }
  return clone;
}

IQvStream* QVTTextSource::AcquireStream() {
  {
    std::lock_guard<std::mutex> lock(poolMutex_);
    for (PoolEntry& e : pool_) {
      if (e.stream == nullptr) {
        e.stream = OpenClone();
        if (e.stream == nullptr) return nullptr;
        e.inUse = true;
        return e.stream;
      }
      if (!e.inUse) {
        e.inUse = true;
        return e.stream;
      }
    }
  }
  // All five are out: a handle of no entry, opened outside the lock.
  return OpenClone();
}

void QVTTextSource::ReleaseStream(IQvStream* stream) {
  if (stream == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(poolMutex_);
    for (PoolEntry& e : pool_) {
      if (e.stream == stream) {
        e.inUse = false;
        return;
      }
    }
  }
  delete stream;
}

uint8_t* QVTTextSource::ReadBytes(uint32_t first, uint32_t end) {
  if (first >= end) return nullptr;
  IQvStream* s = AcquireStream();
  if (s == nullptr) return nullptr;
  const size_t n = static_cast<size_t>(end - first);
  uint8_t* buffer = nullptr;
  if (s->Seek(first, 0) == QV_STREAM_OK) {
    buffer = static_cast<uint8_t*>(std::calloc(n + 12, 1));
    int64_t got = 0;
    if (buffer != nullptr && (s->Read(buffer, static_cast<int64_t>(n), &got) != QV_STREAM_OK ||
                              got != static_cast<int64_t>(n))) {
      std::free(buffer);
      buffer = nullptr;
    }
  }
  ReleaseStream(s);
  return buffer;
}

wchar_t* QVTTextSource::ReadText(uint32_t first, uint32_t end, bool* hadNul, uint32_t* length) {
  if (hadNul != nullptr) *hadNul = false;
  if (length != nullptr) *length = 0;
  uint8_t* bytes = ReadBytes(first, end);
  if (bytes == nullptr) return nullptr;
  const size_t n = static_cast<size_t>(end - first);
  auto* text = static_cast<wchar_t*>(std::calloc(n + 1, sizeof(wchar_t)));
  if (text == nullptr) {
    std::free(bytes);
    return nullptr;
  }
  size_t inCount = n, outCount = n * sizeof(wchar_t);
  ConvertEncodingRetry(encoding_, KE_UCS4LE, bytes, &inCount, text, &outCount);
  std::free(bytes);
  const size_t chars = std::min(outCount / sizeof(wchar_t), n);
  text[chars] = 0;
  bool nul = false;
  for (size_t i = 0; i < chars; ++i) {
    if (text[i] == 0) {
      text[i] = L' ';
      nul = true;
    }
  }
  if (hadNul != nullptr) *hadNul = nul;
  if (length != nullptr) *length = static_cast<uint32_t>(chars);
  return text;
}

bool QVTTextSource::BuildBlockIndex(int32_t blockSize) {
  if (blockSize < 10 || blockSize > kMaxBlockSize) return false;
  if (fileLength_ < 0) return false;
  blockSize_ = blockSize;
  const uint32_t n = static_cast<uint32_t>(blockSize);
  const size_t maxChar = static_cast<size_t>(GetMaxCharBytes(IterCode(encoding_)));
  const size_t bufferSize = static_cast<size_t>(n) * 6 + 64;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bufferSize]);
  if (!buffer) return false;
  IQvStream* s = AcquireStream();
  if (s == nullptr || s->Seek(0, 0) != QV_STREAM_OK) {
    ReleaseStream(s);
    return false;
  }
  index_.clear();
  uint8_t* const buf = buffer.get();
  int64_t remaining = fileLength_;
  size_t pending = 0;
  uint64_t bufferStart = 0;  // file offset of buf[0]
  IterPtr iter;
  while (remaining > 0) {
    const size_t want = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(bufferSize - pending), remaining));
    int64_t got = 0;
    if (s->Read(buf + pending, static_cast<int64_t>(want), &got) != QV_STREAM_OK || got <= 0) break;
    remaining -= got;
    const size_t valid = pending + static_cast<size_t>(got);
    const bool atEnd = remaining <= 0 || static_cast<size_t>(got) < want;
    if (!iter) {
      iter.reset(CreateCharIter(buf, static_cast<uint32_t>(valid), IterCode(encoding_)));
      if (!iter) break;
      index_.push_back(0);
    } else {
      iter->SetRange(buf, buf + valid);
    }
    // Every boundary the buffer surely holds; a character cut by the buffer
    // end waits for the next read.
    const uint8_t* cur = iter->Position();
    for (;;) {
      const uint32_t passed = iter->Next(n, nullptr);
      const uint8_t* p = iter->Position();
      const bool whole = atEnd || static_cast<size_t>(p - buf) + maxChar <= valid;
      if (passed != n || !whole) {
        iter->SetRange(cur, buf + valid);
        break;
      }
      const uint64_t offset = bufferStart + static_cast<uint64_t>(p - buf);
      if (offset < static_cast<uint64_t>(fileLength_)) index_.push_back(static_cast<uint32_t>(offset));
      cur = p;
    }
    if (atEnd) break;
    const size_t used = static_cast<size_t>(cur - buf);
    pending = valid - used;
    std::memmove(buf, cur, pending);
    bufferStart += used;
  }
  ReleaseStream(s);
  return true;
}

uint32_t QVTTextSource::GetBlockOffset(int64_t block) const {
  if (block < 0 || block >= static_cast<int64_t>(index_.size())) return 0;
  return index_[static_cast<size_t>(block)];
}

int32_t QVTTextSource::FindBlock(uint32_t offset) const {
  if (index_.empty()) return 0;
  auto it = std::upper_bound(index_.begin(), index_.end(), offset);
  if (it == index_.begin()) return 0;
  return static_cast<int32_t>(it - index_.begin()) - 1;
}

uint8_t* QVTTextSource::ReadBlock(int32_t block, uint32_t* start, uint32_t* length) {
  const size_t b = static_cast<size_t>(block);
  *start = index_[b];
  const uint32_t end =
      b + 1 < index_.size() ? index_[b + 1] : static_cast<uint32_t>(fileLength_);
  *length = end > *start ? end - *start : 0;
  return ReadBytes(*start, end);
}

uint32_t QVTTextSource::OffsetToCharIndex(uint32_t offset) {
  if (index_.empty()) return 0;
  const int32_t block = FindBlock(offset);
  uint32_t start = 0, length = 0;
  uint8_t* bytes = ReadBlock(block, &start, &length);
  if (bytes == nullptr) return 0;
  IterPtr iter(CreateCharIter(bytes, length, IterCode(encoding_)));
  uint32_t count = 0;
  if (iter) {
    const size_t skipped = static_cast<size_t>(iter->Position() - bytes);
    const size_t want = std::min<size_t>(offset - start, length);
    // A character counts once its last byte lies before the offset.
    if (want > skipped) count = iter->AdvanceBytes(static_cast<uint32_t>(want - skipped));
  }
  std::free(bytes);
  return static_cast<uint32_t>(block) * static_cast<uint32_t>(blockSize_) + count;
}

uint32_t QVTTextSource::CharIndexToOffset(uint32_t index) {
  if (index_.empty()) return 0;
  int64_t block = blockSize_ > 0 ? index / static_cast<uint32_t>(blockSize_) : 0;
  block = std::min<int64_t>(block, static_cast<int64_t>(index_.size()) - 1);
  uint32_t start = 0, length = 0;
  uint8_t* bytes = ReadBlock(static_cast<int32_t>(block), &start, &length);
  if (bytes == nullptr) return 0;
  IterPtr iter(CreateCharIter(bytes, length, IterCode(encoding_)));
  uint32_t result = 0;
  if (iter) {
    iter->Next(index - static_cast<uint32_t>(block) * static_cast<uint32_t>(blockSize_), nullptr);
    result = start + static_cast<uint32_t>(iter->Position() - bytes);
  }
  std::free(bytes);
  return result;
}

wchar_t* QVTTextSource::GetTextWindow(uint32_t first, uint32_t end, uint32_t* length) {
  *length = 0;
  const uint32_t c = OffsetToCharIndex(first);
  const uint32_t e = std::max(c, OffsetToCharIndex(end));
  first = CharIndexToOffset(c);
  if (static_cast<int64_t>(end) < fileLength_) end = CharIndexToOffset(e);
  const uint64_t needed = std::max<uint64_t>(kMinWindowChars, 2ull * (e - c));
  bool ready = false;
  if (window_ != nullptr && !windowNul_ && windowFirstByte_ <= first && first < windowEndByte_ &&
      static_cast<uint64_t>(windowCapacity_) >=
          (static_cast<uint64_t>(e) - windowFirstChar_ + 1) * sizeof(wchar_t)) {
    if (end <= windowEndByte_) {
      ready = true;
    } else {
      bool nul = false;
      uint32_t got = 0;
      wchar_t* more = ReadText(windowEndByte_, end, &nul, &got);
      if (more != nullptr && !nul && got == e - windowEndChar_) {
        std::memcpy(window_ + (windowEndChar_ - windowFirstChar_), more, got * sizeof(wchar_t));
        windowEndChar_ += got;
        windowEndByte_ = end;
        window_[windowEndChar_ - windowFirstChar_] = 0;
        ready = true;
      }
      std::free(more);
    }
  }
  if (!ready) {
    const uint64_t bytes = (needed + 1) * sizeof(wchar_t);
    if (bytes > UINT32_MAX) return nullptr;
    if (window_ == nullptr || windowCapacity_ < bytes) {
      std::free(window_);
      window_ = static_cast<wchar_t*>(std::calloc(needed + 1, sizeof(wchar_t)));
      windowCapacity_ = window_ != nullptr ? static_cast<uint32_t>(bytes) : 0;
    } else {
      std::memset(window_, 0, windowCapacity_);
    }
    windowFirstChar_ = windowEndChar_ = c;
    windowFirstByte_ = windowEndByte_ = first;
    windowNul_ = false;
    if (window_ == nullptr) return nullptr;
    uint32_t got = 0;
    bool nul = false;
    wchar_t* text = first < end ? ReadText(first, end, &nul, &got) : nullptr;
    if (text == nullptr && first < end) return nullptr;
    got = std::min<uint32_t>(got, windowCapacity_ / sizeof(wchar_t) - 1);
    if (text != nullptr) std::memcpy(window_, text, got * sizeof(wchar_t));
    std::free(text);
    window_[got] = 0;
    windowEndChar_ = c + got;
    windowEndByte_ = end;
    windowNul_ = nul;
  }
  const uint32_t upTo = std::min(e, windowEndChar_);
  const uint32_t count = upTo > c ? upTo - c : 0;
  auto* out = static_cast<wchar_t*>(std::malloc((static_cast<size_t>(count) + 1) * sizeof(wchar_t)));
  if (out == nullptr) return nullptr;
  std::memcpy(out, window_ + (c - windowFirstChar_), count * sizeof(wchar_t));
  out[count] = 0;
  *length = count;
  return out;
}
