// An app object over an engine stream (audio, video and other resources of
// a book): open, read, seek, and copy the whole resource into a file, at
// once or on a background queue with progress, so players can read it from
// a file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "Platform/Foundation/Header/Foundation.h"

class IQvStream;

class QVStreamWrapper : public NSObject {
  NS_CLASS(QVStreamWrapper, NSObject)
 public:
  using ProgressBlock = std::function<void(int percent)>;
  using Block = std::function<void()>;

  QVStreamWrapper();
  ~QVStreamWrapper() override;
  // Works on its own clone of the stream, made closed; the stream passed in
  // stays its owner's and is not touched again. nil for a null stream or
  // one that cannot be cloned.
  Ref<QVStreamWrapper> initWithStream_andMimeType(IQvStream* stream, const Ref<NSString>& mimeType);
  Ref<NSString> mimeType() const { return mimeType_; }

  // Opens for reading; false when the engine refuses.
  bool open();
  void close();
  uint64_t contentLength();
  uint64_t tell();
  bool canSeek();
  // From the start; false on any engine error.
  bool seek(uint64_t offset);
  // Up to count bytes (fewer near the end); nil at the end or when the read
  // fails.
  Ref<NSData> readDataOfLength(uint32_t count);
  // The rest of the stream from the current position; nil when the read
  // fails.
  Ref<NSData> readAll();

  // Copies the whole stream into the file, which appears only once it is
  // complete; a file already there is kept and counts as saved. Both close
  // the stream at the end.
  bool saveToFile(const Ref<NSString>& path);
  // The same on the default global queue; progress in whole percent, only
  // when it grows; every block runs on the main queue, and exactly one of
  // complete and failed runs.
  void asyncSaveToFile_progressBlock_completeBlock_failedBlock(const Ref<NSString>& path,
                                                              ProgressBlock progress,
                                                              Block complete, Block failed);

 private:
  enum class SaveResult { kExisted, kSaved, kFailed };
  SaveResult copyToFile(const Ref<NSString>& path, const ProgressBlock& progress);

  std::mutex mutex_;  // one engine call at a time
  std::unique_ptr<IQvStream> stream_;
  Ref<NSString> mimeType_;
};
