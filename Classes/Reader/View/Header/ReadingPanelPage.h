// The page view a reading panel lays out: its reading index, the scales it
// is drawn at and the part of it on screen. The reader's own page class
// derives from it; the plain one serves panels made before a page renderer
// is wired in, and tests.
#pragma once

#include <atomic>

#include "Classes/Reader/Header/ReadingIndexFunctions.h"
#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/UIKit/Header/UIView.h"

enum ReadingPanelPageState : int32_t {
  kReadingPanelPageIdle = 0,
  kReadingPanelPageLoading = 1,
  kReadingPanelPageLoaded = 2,
  kReadingPanelPageFailed = 3,
};

class ReadingPanelPage : public UIView {
  NS_CLASS(ReadingPanelPage, UIView)
 public:
  const ReadingIndex& pageNumber() const { return pageNumber_; }
  virtual void setPageNumber(const ReadingIndex& index) { pageNumber_ = index; }
  double fitScale() const { return fitScale_; }
  virtual void setFitScale(double s) { fitScale_ = s; }
  double userScale() const { return userScale_; }
  virtual void setUserScale(double s) { userScale_ = s; }
  CGRect visibleFrame() const { return visibleFrame_; }
  virtual void setVisibleFrame(CGRect r) { visibleFrame_ = r; }
  int32_t state() const { return state_; }
  void setState(int32_t s) { state_ = s; }
  // Atomic: a background render checks it after the image is made.
  bool discarded() const { return discarded_.load(); }
  virtual void setDiscarded(bool d) { discarded_.store(d); }
  const std::atomic<bool>& discardedFlag() const { return discarded_; }

  // Rendering, answered by the reader's page; the plain page renders the
  // visible part at fit x user scale and only records its state.
  virtual bool getNeededPageScale_bounds(double* scale, CGRect* bounds) const;
  virtual void setPageImage_scale_offset(const Ref<UIImage>& image, double scale, CGPoint offset);
  virtual void clearPageImage(bool failed);

  // The live element views placed over the image; each list is made on
  // first use.
  Ref<NSMutableArray> imageBrowsers();
  void setImageBrowsers(const Ref<NSMutableArray>& a) { imageBrowsers_ = a; }
  Ref<NSMutableArray> videoBrowsers();
  void setVideoBrowsers(const Ref<NSMutableArray>& a) { videoBrowsers_ = a; }
  Ref<NSMutableArray> audioBrowsers();
  void setAudioBrowsers(const Ref<NSMutableArray>& a) { audioBrowsers_ = a; }
  Ref<NSMutableArray> codeBrowsers();
  void setCodeBrowsers(const Ref<NSMutableArray>& a) { codeBrowsers_ = a; }
  void removeAllImageBrowsers();
  void removeAllCodeBrowsers();
  void removeAllMediaBrowsers();

 private:
  ReadingIndex pageNumber_{};
  double fitScale_ = 1;
  double userScale_ = 1;
  CGRect visibleFrame_{};
  int32_t state_ = kReadingPanelPageIdle;
  std::atomic<bool> discarded_{false};
  Ref<NSMutableArray> imageBrowsers_, videoBrowsers_, audioBrowsers_, codeBrowsers_;
};
