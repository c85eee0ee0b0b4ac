// The viewer of a gallery: one cell shown at a time, the next and previous
// ones loaded beside it; a horizontal swipe moves from cell to cell. On the
// page a swipe past the first or last cell is left to the reader, which
// turns the page; full screen the ends stretch and spring back. Main thread.
#pragma once

#include <cstdint>

#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"
#include "Classes/Reader/Viewer/Header/QVGalleryTitleView.h"

class QVImageGalleryBrowser : public QVImageBrowser {
  NS_CLASS(QVImageGalleryBrowser, QVImageBrowser)
 public:
  ~QVImageGalleryBrowser() override;
  Ref<QVImageGalleryBrowser> initWithFrame(CGRect frame);
  void prepareToShow() override;
  int64_t getChildIndex();
  void loadImageForIndex(int64_t index);
  void prepareOtherImages();
  void clearUselessImages();
  void removeImageAtIndex(int64_t index);
  void removeAllImages();
  void layoutImages() { layoutImages(0); }
  void layoutImages(double offset);
  // State 1 began, 2 changed, anything else ended; points in the browser's
  // coordinates. Whether the gallery took the movement.
  bool panAtState_beginPoint_currentPoint(UIGestureRecognizerState state, CGPoint begin, CGPoint current) override;
  // Towards later cells (left) or earlier ones: whether that end is reached.
  bool isReachSideSwipLeft(bool left) override;
  Ref<QVEHitTestObjectInfo> hitTestWithPoint(CGPoint point) override;
  void resetView() override;
  void didEnterFullscreen() override;
  void didExitFullscreen() override;
  void prepareToZoom() override;
  void finishFromZoom() override;

  QV_PROPERTY(Ref<QVGalleryTitleView>, titleView, setTitleView)
  // The page loader links the strip it placed by "setTitleView:".
  void setTitleStrip(const Ref<UIView>& strip) { setTitleView(as<QVGalleryTitleView>(strip)); }
  static void registerMethods(NSMethodTable& t);
  QV_PROPERTY(Ref<NSMutableDictionary>, images, setImages)

 public:
  // The loaded cells, lowest first (for tests and the page's teardown).
  std::vector<int64_t> loadedCells();

 private:
  Ref<QVImageBrowserObject> imageAt(int64_t index);
  void showOnlyCurrent();
  void showAll();
};
