// Whole-process peer of ImageMagick's convert in graphics_bench: raw BGRA
// pixels (premultiplied) in, a PNG out, through the kit's image writer.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "Platform/Graphics/Header/UIImage.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT IN.raw OUT.png\n", argv[0]);
    return 2;
  }
  const size_t w = std::strtoul(argv[1], nullptr, 10), h = std::strtoul(argv[2], nullptr, 10);
  // The file mapped, not read: its pages are the image's pixels.
  const size_t n = w * h * 4;
  const int fd = open(argv[3], O_RDONLY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) != n) {
    std::fprintf(stderr, "%s: not %zu x %zu x 4 bytes\n", argv[3], w, h);
    return 1;
  }
  void* pixels = mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  close(fd);
  if (pixels == MAP_FAILED) return 1;
  CGImageRef img = CGImageCreateByAdoptingPixels(pixels, w, h, w * 4,
                                                 kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst,
                                                 [n](void* p) { munmap(p, n); });
  if (!img) {
    munmap(pixels, n);
    return 1;
  }
  Ref<NSData> png = UIImagePNGRepresentation(UIImage::imageWithCGImage(img));
  if (!png) return 1;
  std::ofstream out(argv[4], std::ios::binary);
  out.write(static_cast<const char*>(png->bytes()), static_cast<long>(png->length()));
  return out ? 0 : 1;
}
