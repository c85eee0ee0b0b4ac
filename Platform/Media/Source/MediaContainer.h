// One media file opened with libavformat on our own I/O (bytes in memory or
// a file read through a handle), limited to the demuxers and codecs the
// books carry, with every size the file states checked before use. Sound
// comes out as 44.1 kHz interleaved stereo 16-bit; pictures as BGRA scaled
// by swscale.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace media {

// Caps on what a file may state about itself.
inline constexpr int64_t kMaxFileBytes = int64_t{4} << 30;  // 4 GB of container
inline constexpr int kMaxVideoSide = 8192;                  // pixels
inline constexpr int kMaxSampleRate = 384000;
inline constexpr int kMaxChannels = 16;
inline constexpr double kMaxDuration = 48 * 3600.0;  // a day and a half... of a talk book
inline constexpr int kOutputRate = 44100;
inline constexpr int kOutputChannels = 2;

struct MediaInfo {
  std::string format;  // demuxer name
  double duration = 0;  // seconds, 0 when unknown
  bool hasAudio = false;
  bool hasVideo = false;
  int width = 0, height = 0;
  double frameRate = 0;
  int sampleRate = 0, channels = 0;
};

// A decoded picture, BGRA premultiplied (opaque), rows of width * 4 bytes.
struct VideoFrame {
  int width = 0, height = 0;
  double time = 0;  // seconds from the start
  std::vector<uint8_t> pixels;
};

class MediaContainer {
 public:
  ~MediaContainer();
  MediaContainer(const MediaContainer&) = delete;
  MediaContainer& operator=(const MediaContainer&) = delete;

  // The bytes are shared, not copied. Null with a reason in *error.
  static std::unique_ptr<MediaContainer> openData(std::shared_ptr<const std::vector<uint8_t>> data,
                                                  std::string* error);
  static std::unique_ptr<MediaContainer> openFile(const std::string& path, std::string* error);

  const MediaInfo& info() const { return info_; }

  // Moves both streams to a time (seconds); false when the file cannot seek.
  bool seek(double seconds);

  // Up to frames stereo frames into out (2 * frames samples); answers how
  // many were written, 0 at the end. A packet that does not decode sets
  // *failed and ends the stream.
  size_t readAudio(int16_t* out, size_t frames, bool* failed);

  // The next picture at or after the time reached, scaled to w x h (the
  // natural size when 0). False at the end or on a fault (*failed).
  bool readVideo(VideoFrame* frame, int w, int h, bool* failed);

  // Time of the next audio sample to come out (seconds).
  double audioTime() const;

 private:
  struct Impl;
  explicit MediaContainer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  MediaInfo info_;
};

}  // namespace media
