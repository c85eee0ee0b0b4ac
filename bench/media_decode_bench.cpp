// MP3 decoding as whole processes: the media kit's player on the null sink
// (media_decode) beside `ffmpeg -i x.mp3 -f null -`, both decoding the same
// ten-minute file to 16-bit PCM once. Real-time factor = 600 s / wall time.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchProcess.h"

namespace {

std::string MakeFile(const std::string& dir) {
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/talk.mp3";
  if (!std::filesystem::exists(path)) {
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                            "'sine=frequency=330:duration=600:sample_rate=44100' -ac 2 -c:a libmp3lame -b:a 128k '" +
                            path + "'";
    if (std::system(cmd.c_str()) != 0) return "";
  }
  return path;
}

const bool registered = [] {
  const std::string dir = std::filesystem::temp_directory_path().string() + "/sorvel-media-bench";
  const std::string file = MakeFile(dir);
  if (file.empty()) return false;
  bench_spawn::RegisterProcessBench("mp3_600s/media_decode", {SORVEL_MEDIA_DECODE, file}, dir + "/ours");
  bench_spawn::RegisterProcessBench(
      "mp3_600s/ffmpeg", {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "1", "-i", file, "-f",
                          "null", "-"},
      dir + "/peer");
  return true;
}();

}  // namespace
