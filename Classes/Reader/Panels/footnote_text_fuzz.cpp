// Footnote texts as books carry them, with character boxes as the line
// breaker could give them (hyphen boxes anywhere): the links found stay
// within the text, colouring never leaves the pixel buffer, and the HTML
// page built from the text runs none of it and loads only itself.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Classes/Reader/Panels/Header/FootNoteViewController.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "tools/fuzz/fuzz_flags.h"

namespace {
size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  sorvel_fuzz::FewRareFeatures(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 4096) return 0;
  const uint8_t hyphenEvery = data[0];
  const double pageWidth = 20 + data[1];
  const uint64_t width = 1 + data[2] % 64, height = 1 + data[3] % 32;
  auto text = NSString::fromUTF8(std::string(reinterpret_cast<const char*>(data + 4), size - 4));
  if (!text) return 0;

  auto chars = NSMutableArray::array();
  const NSUInteger length = text->length();
  for (NSUInteger i = 0; i < length; ++i) {
    auto c = CharacterInfo::new_();
    const double x = static_cast<double>((i * 7) % static_cast<NSUInteger>(pageWidth));
    const double y = static_cast<double>(i / 12) * 18;
    c->setCharacterBounds(CGRectMake(x, y, 7, 16));
    c->setBaseLine(y + 13);
    chars->addObject(c);
    if (hyphenEvery > 0 && i % hyphenEvery == 0) {
      auto h = CharacterInfo::new_();
      h->setHyphen(true);
      h->setCharacterBounds(CGRectMake(x + 7, y, 4, 16));
      chars->addObject(h);
    }
  }
  // Boxes may also run short of the text.
  if (data[0] & 1)
    while (chars->count() > length / 2) chars->removeLastObject();

  auto found = FootNoteFindLinks(text, chars, pageWidth);
  if (found.underlines.size() != found.links->count()) std::abort();
  const std::string utf8 = text->utf8();
  for (NSUInteger i = 0; i < found.links->count(); ++i) {
    auto link = std::static_pointer_cast<FootNoteLinkInfo>(found.links->objectAtIndex(i));
    const CGRect r = link->rect();
    if (!link->url() || link->url()->length() == 0 || utf8.find(link->url()->utf8()) == std::string::npos) std::abort();
    if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width)) std::abort();
  }

  // The buffer with a guard after it.
  std::vector<uint8_t> pixels(width * height * 4 + 64, 0x7f);
  std::memset(pixels.data() + width * height * 4, 0xab, 64);
  auto odd = FootNoteLinkInfo::new_();
  odd->setRect(CGRectMake(-static_cast<double>(data[1]), static_cast<double>(data[2]) - 100, data[3] * 3.0, 1e6));
  found.links->addObject(odd);
  FootNoteColorLinks(pixels.data(), width, height, 1 + data[0] % 3, found.links);
  for (size_t i = width * height * 4; i < pixels.size(); ++i)
    if (pixels[i] != 0xab) std::abort();

  // Only the page's own two scripts; no tag of the text survives.
  const std::string page = FootNoteViewController::footNoteToHtmlString(text)->utf8();
  if (Count(page, "<script") != 2 || Count(page, "<meta") != 3 || Count(page, "<style") != 1) std::abort();
  if (Count(page, "<a ") != Count(page, "</a>")) std::abort();

  auto popup = FootNoteViewController::alloc()->initWithHtmlString(text);
  RunLoop::main().runUntilIdle();
  auto web = std::static_pointer_cast<UIWebView>(popup->contentView());
  if (!web || !web->request() || web->request()->URL()->absoluteString()->utf8() != "about:blank") std::abort();
  return 0;
}
