#include "Platform/Media/Source/MediaContainer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "Platform/Foundation/Header/NSString.h"
#include "Platform/Media/Source/Libav.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace media {
namespace {

// Only once a container's open has loaded the libraries.
const libav::Api& Av() { return *libav::load(); }

// Demuxers of the sound and video books carry; anything else (playlists,
// network formats, images, subtitles) is refused before it is probed.
constexpr const char* kDemuxers = "mp3,aac,mov,ogg,wav,flac";
// Decoders those containers hold.
constexpr const char* kDecoders =
    "mp3,mp3float,aac,aac_fixed,vorbis,opus,flac,alac,pcm_s16le,pcm_s16be,pcm_s24le,pcm_s32le,"
    "pcm_f32le,pcm_u8,pcm_alaw,pcm_mulaw,h264,hevc,mpeg4,theora,vp8,vp9";
constexpr size_t kIoBufferBytes = 64 * 1024;
constexpr int64_t kProbeBytes = 2 * 1024 * 1024;
constexpr size_t kMaxAllocBytes = 64 * 1024 * 1024;
// Packets one stream may hold while the other is read.
constexpr size_t kMaxQueuedPackets = 2048;

bool Allowed(const char* list, const char* name) {
  if (!name) return false;
  const size_t n = std::strlen(name);
  for (const char* p = list; *p;) {
    const char* e = std::strchr(p, ',');
    const size_t len = e ? static_cast<size_t>(e - p) : std::strlen(p);
    if (len == n && std::strncmp(p, name, n) == 0) return true;
    if (!e) break;
    p = e + 1;
  }
  return false;
}

// Nested files (a movie's external references, playlists) are never opened.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

struct PacketQueue {
  std::deque<AVPacket*> packets;
  void push(AVPacket* p) {
    if (packets.size() >= kMaxQueuedPackets) {
      Av().av_packet_free(&packets.front());
      packets.pop_front();
    }
    packets.push_back(p);
  }
  AVPacket* pop() {
    if (packets.empty()) return nullptr;
    AVPacket* p = packets.front();
    packets.pop_front();
    return p;
  }
  void clear() {
    for (AVPacket* p : packets) Av().av_packet_free(&p);
    packets.clear();
  }
  ~PacketQueue() { clear(); }
};

}  // namespace

struct MediaContainer::Impl {
  // The source.
  std::shared_ptr<const std::vector<uint8_t>> data;
  FILE* file = nullptr;
  int64_t size = 0;
  int64_t pos = 0;

  AVIOContext* io = nullptr;
  AVFormatContext* fmt = nullptr;
  int audioIndex = -1, videoIndex = -1;
  AVCodecContext* audio = nullptr;
  AVCodecContext* video = nullptr;
  SwrContext* swr = nullptr;
  // What swr converts from; a decoded frame of another kind rebuilds it.
  AVChannelLayout swrLayout{};
  int swrRate = 0;
  int swrFormat = -1;
  SwsContext* sws = nullptr;
  AVFrame* frame = nullptr;
  PacketQueue audioPackets, videoPackets;
  bool demuxEnded = false;
  bool audioFlushed = false, videoFlushed = false;
  std::vector<int16_t> pending;  // converted samples not yet handed out
  size_t pendingAt = 0;
  double audioBase = 0;          // time of the first sample after the last seek
  double trimBefore = 0;         // decoded sound before this time is dropped after a seek
  uint64_t framesOut = 0;
  double videoTarget = 0;

  ~Impl() {
    if (!libav::load()) {  // nothing of theirs was made
      if (file) std::fclose(file);
      return;
    }
    audioPackets.clear();
    videoPackets.clear();
    Av().av_frame_free(&frame);
    Av().swr_free(&swr);
    Av().av_channel_layout_uninit(&swrLayout);
    Av().sws_freeContext(sws);
    Av().avcodec_free_context(&audio);
    Av().avcodec_free_context(&video);
    if (fmt) Av().avformat_close_input(&fmt);
    if (io) {
      Av().av_freep(&io->buffer);
      Av().avio_context_free(&io);
    }
    if (file) std::fclose(file);
  }

  static int Read(void* opaque, uint8_t* buf, int n) {
    auto* s = static_cast<Impl*>(opaque);
    if (n <= 0) return 0;
    if (s->pos >= s->size) return AVERROR_EOF;
    const int64_t take = std::min<int64_t>(n, s->size - s->pos);
    if (s->data) {
      std::memcpy(buf, s->data->data() + s->pos, static_cast<size_t>(take));
    } else {
      if (std::fseek(s->file, static_cast<long>(s->pos), SEEK_SET) != 0) return AVERROR(EIO);
      const size_t got = std::fread(buf, 1, static_cast<size_t>(take), s->file);
      if (got == 0) return AVERROR_EOF;
      s->pos += static_cast<int64_t>(got);
      return static_cast<int>(got);
    }
    s->pos += take;
    return static_cast<int>(take);
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* s = static_cast<Impl*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return s->size;
    int64_t to = offset;
    if (whence == SEEK_CUR) to = s->pos + offset;
    else if (whence == SEEK_END) to = s->size + offset;
    else if (whence != SEEK_SET) return -1;
    if (to < 0 || to > s->size) return -1;
    s->pos = to;
    return to;
  }

  bool openCodec(int index, AVCodecContext** out, std::string* error) {
    AVStream* st = fmt->streams[index];
    const AVCodec* codec = Av().avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec || !Allowed(kDecoders, codec->name)) {
      *error = "the stream's codec is not one that books carry";
      return false;
    }
    AVCodecContext* c = Av().avcodec_alloc_context3(codec);
    if (!c || Av().avcodec_parameters_to_context(c, st->codecpar) < 0) {
      Av().avcodec_free_context(&c);
      *error = "the stream's parameters are unreadable";
      return false;
    }
    c->thread_count = 1;
    c->pkt_timebase = st->time_base;
    if (Av().avcodec_open2(c, codec, nullptr) < 0) {
      Av().avcodec_free_context(&c);
      *error = "the stream's decoder does not open";
      return false;
    }
    *out = c;
    return true;
  }

  bool open(std::string* error, MediaInfo* info) {
    // The library's own messages would only repeat what the caller is told.
    static std::once_flag quiet;
    const char* missing = nullptr;
    if (!libav::load(&missing)) {
      *error = std::string("sound and video cannot be read here: ") + missing;
      return false;
    }
    // No buffer of a book's sound or video comes near the cap (a 4K frame is
    // 33 MB); lengths a file only claims (a tag of gigabytes in a few bytes)
    // are refused at it instead of allocated and zeroed.
    std::call_once(quiet, [] {
      Av().av_log_set_level(AV_LOG_QUIET);
      Av().av_max_alloc(kMaxAllocBytes);
    });
    if (size <= 0) {
      *error = "empty media";
      return false;
    }
    if (size > kMaxFileBytes) {
      *error = "media larger than 4 GB";
      return false;
    }
    auto* buffer = static_cast<uint8_t*>(Av().av_malloc(kIoBufferBytes));
    if (!buffer) return false;
    io = Av().avio_alloc_context(buffer, kIoBufferBytes, 0, this, &Read, nullptr, &Seek);
    if (!io) {
      Av().av_free(buffer);
      return false;
    }
    fmt = Av().avformat_alloc_context();
    if (!fmt) return false;
    fmt->pb = io;
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    fmt->format_whitelist = Av().av_strdup(kDemuxers);
    fmt->codec_whitelist = Av().av_strdup(kDecoders);
    fmt->protocol_whitelist = Av().av_strdup("none");
    fmt->io_open = &RefuseOpen;
    fmt->probesize = kProbeBytes;
    fmt->max_analyze_duration = 5 * AV_TIME_BASE;
    if (Av().avformat_open_input(&fmt, nullptr, nullptr, nullptr) < 0) {
      fmt = nullptr;  // freed by the failed open
      *error = "not a sound or video file of a known kind";
      return false;
    }
    if (Av().avformat_find_stream_info(fmt, nullptr) < 0) {
      *error = "the file's streams are unreadable";
      return false;
    }
    info->format = fmt->iformat && fmt->iformat->name ? fmt->iformat->name : "";
    audioIndex = Av().av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    videoIndex = Av().av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex >= 0 &&
        (fmt->streams[videoIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC))
      videoIndex = -1;  // cover art of a sound file, not a movie
    if (audioIndex < 0 && videoIndex < 0) {
      *error = "the file has no sound or picture";
      return false;
    }
    if (audioIndex >= 0) {
      const AVCodecParameters* p = fmt->streams[audioIndex]->codecpar;
      if (p->sample_rate <= 0 || p->sample_rate > kMaxSampleRate || p->ch_layout.nb_channels <= 0 ||
          p->ch_layout.nb_channels > kMaxChannels) {
        *error = "the sound's rate or channels are out of range";
        return false;
      }
      if (!openCodec(audioIndex, &audio, error)) return false;
      if (!makeResampler(audio->ch_layout, audio->sample_rate, audio->sample_fmt)) {
        *error = "the sound cannot be resampled";
        return false;
      }
      info->hasAudio = true;
      info->sampleRate = p->sample_rate;
      info->channels = p->ch_layout.nb_channels;
    }
    if (videoIndex >= 0) {
      AVStream* st = fmt->streams[videoIndex];
      const AVCodecParameters* p = st->codecpar;
      if (p->width <= 0 || p->height <= 0 || p->width > kMaxVideoSide || p->height > kMaxVideoSide) {
        *error = "the picture's size is out of range";
        return false;
      }
      if (!openCodec(videoIndex, &video, error)) return false;
      info->hasVideo = true;
      info->width = p->width;
      info->height = p->height;
      const AVRational r = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
      info->frameRate = r.den > 0 ? av_q2d(r) : 0;
      if (!(info->frameRate > 0 && info->frameRate <= 240)) info->frameRate = 25;
    }
    double d = fmt->duration > 0 ? static_cast<double>(fmt->duration) / AV_TIME_BASE : 0;
    for (int index : {audioIndex, videoIndex}) {
      if (index < 0 || d > 0) continue;
      AVStream* st = fmt->streams[index];
      if (st->duration > 0) d = static_cast<double>(st->duration) * av_q2d(st->time_base);
    }
    info->duration = d > 0 && d < kMaxDuration ? d : 0;
    frame = Av().av_frame_alloc();
    return frame != nullptr;
  }

  // One packet from the file into its stream's queue; false at the end.
  bool pump(bool* failed) {
    if (demuxEnded) return false;
    AVPacket* p = Av().av_packet_alloc();
    if (!p) {
      *failed = true;
      return false;
    }
    const int r = Av().av_read_frame(fmt, p);
    if (r < 0) {
      Av().av_packet_free(&p);
      demuxEnded = true;
      if (r != AVERROR_EOF && r != AVERROR(EIO)) *failed = true;
      return false;
    }
    if (p->stream_index == audioIndex && audio) {
      audioPackets.push(p);
    } else if (p->stream_index == videoIndex && video) {
      videoPackets.push(p);
    } else {
      Av().av_packet_free(&p);
    }
    return true;
  }

  // (Re)builds swr to convert from the given sound to the output's.
  bool makeResampler(const AVChannelLayout& layout, int rate, int format) {
    Av().swr_free(&swr);
    Av().av_channel_layout_uninit(&swrLayout);
    swrRate = 0;
    swrFormat = -1;
    if (layout.nb_channels <= 0 || layout.nb_channels > kMaxChannels || rate <= 0 || rate > kMaxSampleRate ||
        format < 0)
      return false;
    AVChannelLayout in{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
      Av().av_channel_layout_default(&in, layout.nb_channels);
    else if (Av().av_channel_layout_copy(&in, &layout) < 0)
      return false;
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    const int r = Av().swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, kOutputRate, &in,
                                           static_cast<AVSampleFormat>(format), rate, 0, nullptr);
    if (r < 0 || Av().swr_init(swr) < 0) {
      Av().swr_free(&swr);
      Av().av_channel_layout_uninit(&in);
      return false;
    }
    swrLayout = in;
    swrRate = rate;
    swrFormat = format;
    return true;
  }

  // Whether swr converts this frame, rebuilding it when the stream changed
  // its channels, rate or sample format midway (AAC may).
  bool resamplerFits(const AVFrame* f) {
    if (swr && f->sample_rate == swrRate && f->format == swrFormat &&
        f->ch_layout.nb_channels == swrLayout.nb_channels &&
        (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
         Av().av_channel_layout_compare(&f->ch_layout, &swrLayout) == 0))
      return true;
    return makeResampler(f->ch_layout, f->sample_rate, f->format);
  }

  // Feeds the next packet of a stream to its decoder; false at its end.
  bool feed(AVCodecContext* c, PacketQueue& q, bool* flushed, bool* failed) {
    while (q.packets.empty()) {
      if (!pump(failed)) {
        if (*failed) return false;
        if (!*flushed) {
          *flushed = true;
          Av().avcodec_send_packet(c, nullptr);
          return true;
        }
        return false;
      }
    }
    AVPacket* p = q.pop();
    const int r = Av().avcodec_send_packet(c, p);
    Av().av_packet_free(&p);
    if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF) *failed = true;
    return !*failed;
  }

  double frameTime(int index, const AVFrame* f) const {
    const int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    if (ts == AV_NOPTS_VALUE) return -1;
    AVStream* st = fmt->streams[index];
    double t = static_cast<double>(ts) * av_q2d(st->time_base);
    if (st->start_time != AV_NOPTS_VALUE) t -= static_cast<double>(st->start_time) * av_q2d(st->time_base);
    return t;
  }

  // Decodes one more block of sound into pending; false at the end.
  bool decodeAudio(bool* failed) {
    for (;;) {
      const int r = Av().avcodec_receive_frame(audio, frame);
      if (r == 0) {
        const double t = frameTime(audioIndex, frame);
        const double len = frame->sample_rate > 0 ? static_cast<double>(frame->nb_samples) / frame->sample_rate : 0;
        if (t >= 0 && t + len <= trimBefore) {
          Av().av_frame_unref(frame);
          continue;
        }
        if (!resamplerFits(frame)) {
          NSLog("media: a sound frame of %d channels at %d Hz cannot be converted; dropped",
                frame->ch_layout.nb_channels, frame->sample_rate);
          Av().av_frame_unref(frame);
          continue;
        }
        const int maxOut = Av().swr_get_out_samples(swr, frame->nb_samples);
        if (maxOut < 0 || maxOut > 16 * kOutputRate) {
          *failed = true;
          return false;
        }
        std::vector<int16_t> buf(static_cast<size_t>(maxOut) * kOutputChannels);
        uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(buf.data())};
        const int got = Av().swr_convert(swr, outPlanes, maxOut,
                                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        Av().av_frame_unref(frame);
        if (got < 0) {
          *failed = true;
          return false;
        }
        size_t skip = 0;
        if (t >= 0 && t < trimBefore)
          skip = std::min<size_t>(static_cast<size_t>((trimBefore - t) * kOutputRate), static_cast<size_t>(got));
        trimBefore = 0;
        if (pendingAt > 0) {
          pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pendingAt));
          pendingAt = 0;
        }
        pending.insert(pending.end(), buf.begin() + static_cast<std::ptrdiff_t>(skip * kOutputChannels),
                       buf.begin() + static_cast<std::ptrdiff_t>(got) * kOutputChannels);
        return true;
      }
      if (r == AVERROR_EOF) return false;
      if (r != AVERROR(EAGAIN)) {
        *failed = true;
        return false;
      }
      if (!feed(audio, audioPackets, &audioFlushed, failed)) return false;
    }
  }
};

MediaContainer::MediaContainer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MediaContainer::~MediaContainer() = default;

std::unique_ptr<MediaContainer> MediaContainer::openData(
    std::shared_ptr<const std::vector<uint8_t>> data, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  auto impl = std::make_unique<Impl>();
  impl->size = data ? static_cast<int64_t>(data->size()) : 0;
  impl->data = std::move(data);
  MediaInfo info;
  if (!impl->open(error, &info)) return nullptr;
  std::unique_ptr<MediaContainer> c(new MediaContainer(std::move(impl)));
  c->info_ = info;
  return c;
}

std::unique_ptr<MediaContainer> MediaContainer::openFile(const std::string& path,
                                                         std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  auto impl = std::make_unique<Impl>();
  impl->file = std::fopen(path.c_str(), "rb");
  if (!impl->file) {
    *error = "the file cannot be opened";
    return nullptr;
  }
  if (std::fseek(impl->file, 0, SEEK_END) == 0) impl->size = std::ftell(impl->file);
  MediaInfo info;
  if (!impl->open(error, &info)) return nullptr;
  std::unique_ptr<MediaContainer> c(new MediaContainer(std::move(impl)));
  c->info_ = info;
  return c;
}

bool MediaContainer::seek(double seconds) {
  Impl& s = *impl_;
  if (!(seconds >= 0)) seconds = 0;
  const int64_t ts = static_cast<int64_t>(seconds * AV_TIME_BASE);
  if (Av().avformat_seek_file(s.fmt, -1, INT64_MIN, ts, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
      Av().av_seek_frame(s.fmt, -1, ts, AVSEEK_FLAG_BACKWARD) < 0)
    return false;
  s.audioPackets.clear();
  s.videoPackets.clear();
  if (s.audio) Av().avcodec_flush_buffers(s.audio);
  if (s.video) Av().avcodec_flush_buffers(s.video);
  if (s.swr) {
    Av().swr_close(s.swr);
    Av().swr_init(s.swr);
  }
  s.demuxEnded = s.audioFlushed = s.videoFlushed = false;
  s.pending.clear();
  s.pendingAt = 0;
  s.audioBase = seconds;
  s.trimBefore = seconds;
  s.framesOut = 0;
  s.videoTarget = seconds;
  return true;
}

size_t MediaContainer::readAudio(int16_t* out, size_t frames, bool* failed) {
  Impl& s = *impl_;
  bool dummy = false;
  if (!failed) failed = &dummy;
  if (!s.audio || !out) return 0;
  size_t done = 0;
  while (done < frames) {
    const size_t avail = (s.pending.size() - s.pendingAt) / kOutputChannels;
    if (avail == 0) {
      if (!s.decodeAudio(failed)) break;
      continue;
    }
    const size_t take = std::min(avail, frames - done);
    std::memcpy(out + done * kOutputChannels, s.pending.data() + s.pendingAt,
                take * kOutputChannels * sizeof(int16_t));
    s.pendingAt += take * kOutputChannels;
    done += take;
  }
  s.framesOut += done;
  return done;
}

double MediaContainer::audioTime() const {
  return impl_->audioBase + static_cast<double>(impl_->framesOut) / kOutputRate;
}

bool MediaContainer::readVideo(VideoFrame* out, int w, int h, bool* failed) {
  Impl& s = *impl_;
  bool dummy = false;
  if (!failed) failed = &dummy;
  if (!s.video || !out) return false;
  for (;;) {
    const int r = Av().avcodec_receive_frame(s.video, s.frame);
    if (r == 0) {
      AVFrame* f = s.frame;
      const double t = s.frameTime(s.videoIndex, f);
      if (f->width <= 0 || f->height <= 0 || f->width > kMaxVideoSide || f->height > kMaxVideoSide) {
        Av().av_frame_unref(f);
        *failed = true;
        return false;
      }
      if (t >= 0 && t + 0.001 < s.videoTarget) {  // before a seek's target
        Av().av_frame_unref(f);
        continue;
      }
      s.videoTarget = 0;
      const int dw = w > 0 ? std::min(w, kMaxVideoSide) : f->width;
      const int dh = h > 0 ? std::min(h, kMaxVideoSide) : f->height;
      s.sws = Av().sws_getCachedContext(s.sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), dw,
                                   dh, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
      if (!s.sws) {
        Av().av_frame_unref(f);
        *failed = true;
        return false;
      }
      out->width = dw;
      out->height = dh;
      out->time = t < 0 ? 0 : t;
      out->pixels.assign(static_cast<size_t>(dw) * static_cast<size_t>(dh) * 4, 0);
      uint8_t* planes[4] = {out->pixels.data(), nullptr, nullptr, nullptr};
      int strides[4] = {dw * 4, 0, 0, 0};
      Av().sws_scale(s.sws, f->data, f->linesize, 0, f->height, planes, strides);
      // BGRA from swscale leaves alpha as the source had none: opaque.
      for (size_t i = 3; i < out->pixels.size(); i += 4) out->pixels[i] = 255;
      Av().av_frame_unref(f);
      return true;
    }
    if (r == AVERROR_EOF) return false;
    if (r != AVERROR(EAGAIN)) {
      *failed = true;
      return false;
    }
    if (!s.feed(s.video, s.videoPackets, &s.videoFlushed, failed)) return false;
  }
}

}  // namespace media
