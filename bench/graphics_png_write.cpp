// Whole-process peer of ImageMagick's convert in graphics_bench: raw BGRA
// pixels (premultiplied) in, a PNG out, through the kit's image writer.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "Platform/Graphics/Header/UIImage.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT IN.raw OUT.png\n", argv[0]);
    return 2;
  }
  const size_t w = std::strtoul(argv[1], nullptr, 10), h = std::strtoul(argv[2], nullptr, 10);
  std::ifstream in(argv[3], std::ios::binary);
  auto* pixels = new std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (pixels->size() != w * h * 4) {
    std::fprintf(stderr, "%s: %zu bytes, not %zu x %zu x 4\n", argv[3], pixels->size(), w, h);
    delete pixels;
    return 1;
  }
  CGImageRef img = CGImageCreateByAdoptingPixels(pixels->data(), w, h, w * 4,
                                                 kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst,
                                                 [pixels](void*) { delete pixels; });
  if (!img) {
    delete pixels;
    return 1;
  }
  Ref<NSData> png = UIImagePNGRepresentation(UIImage::imageWithCGImage(img));
  if (!png) return 1;
  std::ofstream out(argv[4], std::ios::binary);
  out.write(static_cast<const char*>(png->bytes()), static_cast<long>(png->length()));
  return out ? 0 : 1;
}
