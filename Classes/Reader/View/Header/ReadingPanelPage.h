// The page view a reading panel lays out: its reading index, the scales it
// is drawn at and the part of it on screen. The reader's own page class
// derives from it; the plain one serves panels made before a page renderer
// is wired in, and tests.
#pragma once

#include "Classes/Reader/Header/ReadingIndexFunctions.h"
#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/UIKit/Header/UIView.h"

class DigestModel;

// A digest line on a page as the reading view finds it under a finger.
class ReadingDigestMark : public virtual NSProtocol {
 public:
  virtual const Ref<DigestModel>& digestModel() const = 0;
  virtual bool isLastLine() const = 0;
};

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
  bool discarded() const { return discarded_; }
  virtual void setDiscarded(bool d) { discarded_ = d; }

  // What the reader's page keeps over its image; a plain page has none.
  virtual Ref<NSMutableArray> digestViews() { return nullptr; }
  virtual void addDigestViewByDigestModel_andRect_andIsLastRect(const Ref<DigestModel>&, CGRect, bool) {}
  virtual void removeDigestViewByDigestModel(const Ref<DigestModel>&) {}
  virtual void removeAllDigestViews() {}
  virtual const Ref<NSMutableArray>& imageBrowsers() const { return none(); }
  virtual const Ref<NSMutableArray>& videoBrowsers() const { return none(); }
  virtual const Ref<NSMutableArray>& audioBrowsers() const { return none(); }
  virtual const Ref<NSMutableArray>& codeBrowsers() const { return none(); }

 private:
  static const Ref<NSMutableArray>& none() {
    static const Ref<NSMutableArray> empty;
    return empty;
  }
  ReadingIndex pageNumber_{};
  double fitScale_ = 1;
  double userScale_ = 1;
  CGRect visibleFrame_{};
  int32_t state_ = kReadingPanelPageIdle;
  bool discarded_ = false;
};
