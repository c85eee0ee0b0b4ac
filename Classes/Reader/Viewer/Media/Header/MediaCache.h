// Where media taken out of a book for playback are kept: "AudioCache" and
// "VideoCache" under the temporary folder. A book's path names the file
// only when it stays inside the folder; a file is reused only when it holds
// the whole stream.
#pragma once

#include "Classes/EngineBridge/Header/QVStreamWrapper.h"
#include "Platform/Foundation/Header/NSString.h"

namespace MediaCache {

inline constexpr NSConstantString kAudioFolder{"AudioCache"};
inline constexpr NSConstantString kVideoFolder{"VideoCache"};
// Audio up to this size plays from memory.
inline constexpr uint64_t kAudioInMemoryLimit = 4194304;
// A seekable video above this size is copied in the background.
inline constexpr uint64_t kVideoSyncLimit = 8388608;

// temporary folder / folder / name, or nil when the name leaves the folder.
Ref<NSString> pathFor(const NSConstantString& folder, const Ref<NSString>& name);
// Whether a file of exactly `length` bytes is at path.
bool isComplete(const Ref<NSString>& path, uint64_t length);
// Copies the stream to path unless a complete copy is there; a short one
// is replaced. Sets *wrote when this call wrote the file.
bool extract(const Ref<QVStreamWrapper>& stream, const Ref<NSString>& path, uint64_t length, bool* wrote = nullptr);
// The stream's length and whether it seeks (opened and closed).
uint64_t lengthOf(const Ref<QVStreamWrapper>& stream, bool* seekable = nullptr);
// Both folders, when the book closes.
void removeAll();

}  // namespace MediaCache
