// FFmpeg's libraries, opened on first use: they and what they pull in are
// over a hundred shared objects, whose loading and relocation would
// otherwise be paid by every launch of the app, books with sound or video
// or not.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace media::libav {

// The entry points the media container calls, each from its library.
#define SORVEL_LIBAV_FUNCTIONS(X)                                                                     \
  X(avutil, av_channel_layout_compare)                                                                \
  X(avutil, av_channel_layout_copy)                                                                   \
  X(avutil, av_channel_layout_default)                                                                \
  X(avutil, av_channel_layout_uninit)                                                                 \
  X(avutil, av_frame_alloc)                                                                           \
  X(avutil, av_frame_free)                                                                            \
  X(avutil, av_frame_unref)                                                                           \
  X(avutil, av_free)                                                                                  \
  X(avutil, av_freep)                                                                                 \
  X(avutil, av_log_set_level)                                                                         \
  X(avutil, av_malloc)                                                                                \
  X(avutil, av_max_alloc)                                                                             \
  X(avutil, av_strdup)                                                                                \
  X(avcodec, av_packet_alloc)                                                                         \
  X(avcodec, av_packet_free)                                                                          \
  X(avcodec, avcodec_alloc_context3)                                                                  \
  X(avcodec, avcodec_find_decoder)                                                                    \
  X(avcodec, avcodec_flush_buffers)                                                                   \
  X(avcodec, avcodec_free_context)                                                                    \
  X(avcodec, avcodec_open2)                                                                           \
  X(avcodec, avcodec_parameters_to_context)                                                           \
  X(avcodec, avcodec_receive_frame)                                                                   \
  X(avcodec, avcodec_send_packet)                                                                     \
  X(avformat, av_find_best_stream)                                                                    \
  X(avformat, av_read_frame)                                                                          \
  X(avformat, av_seek_frame)                                                                          \
  X(avformat, avformat_alloc_context)                                                                 \
  X(avformat, avformat_close_input)                                                                   \
  X(avformat, avformat_find_stream_info)                                                              \
  X(avformat, avformat_open_input)                                                                    \
  X(avformat, avformat_seek_file)                                                                     \
  X(avformat, avio_alloc_context)                                                                     \
  X(avformat, avio_context_free)                                                                      \
  X(swresample, swr_alloc_set_opts2)                                                                  \
  X(swresample, swr_close)                                                                            \
  X(swresample, swr_convert)                                                                          \
  X(swresample, swr_free)                                                                             \
  X(swresample, swr_get_out_samples)                                                                  \
  X(swresample, swr_init)                                                                             \
  X(swscale, sws_freeContext)                                                                         \
  X(swscale, sws_getCachedContext)                                                                    \
  X(swscale, sws_scale)

struct Api {
#define SORVEL_LIBAV_MEMBER(lib, name) decltype(&::name) name = nullptr;
  SORVEL_LIBAV_FUNCTIONS(SORVEL_LIBAV_MEMBER)
#undef SORVEL_LIBAV_MEMBER
};

// The libraries opened (once, by their build's major versions) and every
// entry point found; null when one is missing, with the reason in *error.
const Api* load(const char** error = nullptr);

}  // namespace media::libav
