// Whole-process side of long_image_bench: a digest whose note is the text
// file's lines drawn as the share's long image and written as a PNG, as
// the share targets post it.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/SNS/Header/LongWeiboNotesTemplateView.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace {

// The digest as the share reads it: its passage and note by name.
class Digest : public NSObject {
  NS_CLASS(Digest, NSObject)
 public:
  Ref<NSString> content() { return content_; }
  Ref<NSString> notes() { return notes_; }
  static void registerMethods(NSMethodTable& t) {
    t.add("content", &Digest::content);
    t.add("notes", &Digest::notes);
  }
  Ref<NSString> content_, notes_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s BUNDLE RESOURCES NOTE.txt OUT.png\n", argv[0]);
    return 2;
  }
  // The date line is today's, as in the app.
  RunLoop::main().useWallClock(true);
  NSBundle::setMainBundlePath(NSString::fromUTF8(argv[1]));
  DocKernelAdapter::setScreenProvider(nullptr);
  if (!DocKernelAdapter::initialize(NSString::fromUTF8(argv[2]))) {
    std::fprintf(stderr, "the engines did not start from %s\n", argv[2]);
    return 1;
  }
  std::ifstream in(argv[3], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[3]);
    return 1;
  }
  std::string note = text.str();
  while (!note.empty() && note.back() == '\n') note.pop_back();

  auto digest = Digest::new_();
  digest->content_ = "Call me Ishmael. Some years ago, never mind how long precisely, having little or no money in "
                     "my purse, I thought I would sail about a little and see the watery part of the world."_ns;
  digest->notes_ = NSString::fromUTF8(note);
  auto info = NSMutableDictionary::of({{"share_type"_ns, NSNumber::numberWithUnsignedInteger(1)},
                                       {"digest_model"_ns, digest},
                                       {"user_info"_ns, NSDictionary::of({{"nick"_ns, "海边读者"_ns}})},
                                       {"book_title"_ns, "Moby-Dick; or, The Whale"_ns},
                                       {"book_author"_ns, "Herman Melville"_ns}});
  int written = -1;
  // Nothing to download: the picture comes within the call.
  LongWeiboNotesTemplateView::imageWithContent_withShareInfo_withCompletion(
      NSString::fromUTF8(note), info, [&](const Ref<UIImage>& image) {
        auto png = UIImagePNGRepresentation(image);
        std::ofstream out(argv[4], std::ios::binary);
        if (png) out.write(static_cast<const char*>(png->bytes()), static_cast<long>(png->length()));
        written = png && out ? 0 : 1;
      });
  DocKernelAdapter::destroy();
  if (written < 0) std::fprintf(stderr, "the long image was not drawn\n");
  return written == 0 ? 0 : 1;
}
