// Sound and movie files for the media tests, made once per test program by
// libavcodec's encoders (through the ffmpeg program) in a scratch folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace media_test {

inline const std::filesystem::path& FixtureDir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() /
             ("sorvel-media-" + std::to_string(static_cast<long>(::getpid())));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// Which files: tone.wav, tone.mp3, tone.aac (1 s of 440 Hz, one channel),
// tone-stereo.aac (the same in two channels, a 22050 Hz rate), tone.m4a
// (AAC in MP4), movie.mp4 (2 s of the test pattern, 64x48 at 10 fps, H.264
// with AAC sound). Empty when the encoder program is missing.
inline std::string Fixture(const std::string& name) {
  const auto path = FixtureDir() / name;
  if (std::filesystem::exists(path)) return path.string();
  std::string args;
  const std::string tone = "-f lavfi -i sine=frequency=440:duration=1:sample_rate=44100 ";
  if (name == "tone.wav") args = tone + "-ac 2 -c:a pcm_s16le";
  else if (name == "tone.mp3") args = tone + "-c:a libmp3lame -b:a 64k";
  else if (name == "tone.aac") args = tone + "-c:a aac -b:a 64k";
  else if (name == "tone-stereo.aac") args = tone + "-ac 2 -ar 22050 -c:a aac -b:a 64k";
  else if (name == "tone.m4a") args = tone + "-c:a aac -b:a 64k";
  else if (name == "movie.mp4")
    args = "-f lavfi -i testsrc=size=64x48:rate=10:duration=2 -f lavfi -i sine=duration=2 "
           "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 10 -c:a aac -b:a 48k -shortest";
  else return "";
  const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " '" + path.string() +
                          "' > /dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(path)) return "";
  return path.string();
}

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string WriteAll(const std::string& name, const std::vector<uint8_t>& bytes) {
  const auto path = FixtureDir() / name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

}  // namespace media_test
