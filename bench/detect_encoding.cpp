// detect_encoding FILE: prints the encoding the engine finds for the text
// file, as `uchardet FILE` prints the one it finds; charset_bench times the
// two as whole processes.
#include <cstdio>
#include <memory>

#include "Engine/Kernel/Lang/Header/CharsetDetect.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/KernelEncoding.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: detect_encoding FILE\n");
    return 2;
  }
  std::unique_ptr<IQvStream> file(CreateFileStream(argv[1]));
  if (!file || file->Open(QV_STATE_READ) != QV_STREAM_OK) {
    std::fprintf(stderr, "detect_encoding: cannot open %s\n", argv[1]);
    return 1;
  }
  const char* name = GetEncodingName(DetectStreamEncoding(file.get()));
  std::printf("%s\n", name != nullptr ? name : "UTF-8");
  return 0;
}
