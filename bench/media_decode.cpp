// The media kit's whole-process peer of `ffmpeg -i x.mp3 -f null -`: the
// file played to its end through an audio player on the null sink, the
// run loop's virtual clock moved past its duration so the sound is decoded
// as fast as the decoder goes. Exit 0 when the player finished.
#include <cstdio>

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Media/Header/AVFoundation.h"

namespace {
class Done : public NSObject, public AVAudioPlayerDelegate {
  NS_CLASS(Done, NSObject)
 public:
  Done() { implements(&AVAudioPlayerDelegate::audioPlayerDidFinishPlaying_successfully); }
  bool finished = false;
  void audioPlayerDidFinishPlaying_successfully(const Ref<AVAudioPlayer>&, bool ok) override { finished = ok; }
};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: media_decode FILE\n");
    return 2;
  }
  Ref<NSError> error;
  auto player = AVAudioPlayer::alloc()->initWithContentsOfURL_error(
      NSURL::fileURLWithPath(NSString::stringWithUTF8String(argv[1])), &error);
  if (!player) return 1;
  auto done = Done::new_();
  player->setDelegate(done);
  player->play();
  RunLoop::main().advance(player->duration() + 1);
  return done->finished ? 0 : 1;
}
