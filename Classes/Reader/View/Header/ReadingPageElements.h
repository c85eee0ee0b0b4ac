// The viewers the reading view places over a page's live elements. Each
// kind is made by the maker its viewer's module installs; a kind without a
// maker gets a ReadingElementView, which keeps what a viewer is given and
// answers the animation calls, so pages show where their elements are.
// Main thread.
#pragma once

#include <functional>
#include <string>

#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/Reader/View/Header/ReadingPanelPage.h"

class ReadingView;

// Element object types the loader places.
enum ReadingElementType : int32_t {
  kReadingElementInteractiveImage = 4,
  kReadingElementVideo = 5,
  kReadingElementAudio = 6,
  kReadingElementGallery = 7,
  kReadingElementCodeBlock = 19,
  kReadingElementImageBlock = 20,
  kReadingElementSpreadImage = 21,
  kReadingElementGif = 22,
};

// Everything the loader hands to a viewer of one element.
struct ReadingElementPlacement {
  int32_t type = 0;
  Ref<QVEHitTestObjectInfo> record;
  Weak<ReadingPanelPage> page;  // the viewer's page (its old view)
  Weak<ReadingView> view;      // the image model's data source where it has one
  bool modelHasDataSource = false;
  ReadingIndex readingIndex{};
  int64_t elementIndex = -1;   // -1: not set
  CGRect frame{};
  CGRect clipBox{};
  Ref<UIImage> picture;
  id gifWrapper;                 // GIF source
  CGRect navigationRect{};       // image blocks, in the viewer
  CGRect imageBlockRect{};
  QVEMatrix matrix{};            // spread images
  CGRect pageFrame{};
  CGRect panelBounds{};
  CGSize maxSize{};              // code blocks: the reading view's size
  // Galleries: the title strip.
  CGRect titleFrame{};
  int64_t cellCount = 0;
  bool nightTitles = false;
  Ref<NSMutableArray> titles;
};

class ReadingElementView : public UIView {
  NS_CLASS(ReadingElementView, UIView)
 public:
  static void registerMethods(NSMethodTable& table);
  Ref<ReadingElementView> initWithPlacement(const ReadingElementPlacement& placement);
  const ReadingElementPlacement& placement() const { return placement_; }
  int32_t type() const { return placement_.type; }
  int64_t elementIndex() const { return placement_.elementIndex; }
  // The gallery title strip linked to a gallery viewer.
  const Ref<UIView>& titleView() const { return titleView_; }
  void setTitleView(const Ref<UIView>& v) { titleView_ = v; }
  bool isAnimating() const { return animating_; }
  void startAnimating() { animating_ = true; }
  void stopAnimating() { animating_ = false; }
  void pauseAnimating() { animating_ = false; }
  void resumeAnimating() { animating_ = true; }
  void pause() {}

 private:
  ReadingElementPlacement placement_;
  Ref<UIView> titleView_;
  bool animating_ = false;
};

// Makers by element type; a gallery's title strip has its own. An empty
// maker (or one answering nil) falls back to ReadingElementView.
namespace ReadingElementViewers {
using Maker = std::function<Ref<UIView>(const ReadingElementPlacement&)>;
void setMaker(int32_t type, Maker maker);
// The gallery title strip; linked to its viewer by "setTitleView:".
void setGalleryTitleMaker(Maker maker);
Ref<UIView> make(const ReadingElementPlacement& placement);
Ref<UIView> makeGalleryTitle(const ReadingElementPlacement& placement);
void reset();
// The makers of the image viewers: interactive images, GIFs, image
// blocks, spreads, galleries and their title strips.
void installImageViewers();
}  // namespace ReadingElementViewers

class QVEGalleryWrapper;
// A gallery's title strip runs from below its pictures to its bottom; the
// gallery places its titles from its own origin.
CGRect galleryTitleStripFrame(const Ref<QVEGalleryWrapper>& gallery);
CGPoint galleryTitleStripOffset(const Ref<QVEGalleryWrapper>& gallery);
