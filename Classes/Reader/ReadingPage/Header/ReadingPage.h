// One page of a book inside a reader panel: the rendered image of the
// visible part at the current zoom, the digest underlines on it and the
// inline media viewers the reading view places. It decides when the shown
// image no longer covers what is visible and must be rendered again.
// Main thread; a background render only reads `discarded`.
#pragma once

#include "Classes/Reader/Header/ReadingIndexFunctions.h"
#include "Classes/Reader/View/Header/ReadingPanelPage.h"
#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIView.h"

class DigestModel;
class ReadingPage;

class ReadingPageDelegate : public virtual NSProtocol {
 public:
  virtual bool readingPageIsReflow() = 0;
  virtual bool readingPageIsVerticalWritingMode() = 0;
  virtual double readingPageCurrentLineGap() = 0;
  virtual void readingPageLoadFail(const Ref<ReadingPage>& page) = 0;
  virtual bool isFullscreenSpread(const Ref<ReadingPanelPage>& page) = 0;
};

// Render states of a page (the panel's page states).
enum : int32_t {
  kReadingPageDirty = kReadingPanelPageIdle,
  kReadingPageRendering = kReadingPanelPageLoading,
  kReadingPageReady = kReadingPanelPageLoaded,
  kReadingPageLoadFailed = kReadingPanelPageFailed,
};

// One line of a digest drawn as a hand-drawn underline, with the note
// icon at the end of the digest's last line when it has a note.
class ReadingDigestView : public UIView {
  NS_CLASS(ReadingDigestView, UIView)
 public:
  Ref<ReadingDigestView> initWithFrame_scale_digestModel_isLastLine_isVertical_currentLineGap(
      CGRect frame, double scale, const Ref<DigestModel>& digest, bool isLastLine, bool isVertical,
      double currentLineGap);
  void setScale(double scale);
  void setFrame(CGRect frame) override;
  void drawRect(CGRect rect) override;

  const Ref<DigestModel>& digestModel() const { return digest_; }
  bool isLastLine() const { return isLastLine_; }
  CGRect unscaledFrame() const { return unscaledFrame_; }

  // Where the band and the icon go in a view of this size (the drawing
  // uses the same): the band's rectangle and the icon's, empty without one.
  struct Layout {
    CGRect band;
    CGRect icon;
  };
  Layout layoutForBounds(CGRect bounds) const;
  // The texture start before the leading edge, from the phase table.
  double texturePhase() const;

 private:
  Ref<DigestModel> digest_;
  bool isLastLine_ = false;
  bool vertical_ = false;
  double lineGap_ = 0;
  CGRect unscaledFrame_{};
};

class ReadingPage : public ReadingPanelPage {
  NS_CLASS(ReadingPage, ReadingPanelPage)
 public:
  Ref<ReadingPage> initWithDelegate(const Ref<ReadingPageDelegate>& delegate);
  ~ReadingPage() override;

  void setFrame(CGRect frame) override;
  void setVisibleFrame(CGRect frame) override;
  void setFitScale(double scale) override;
  void setUserScale(double scale) override;
  // What must be rendered now: NO when nothing of the page is to be shown.
  bool getNeededPageScale_bounds(double* scale, CGRect* bounds) const override;
  // An image rendered at scale whose top-left lies at offset (page view
  // coordinates at that scale).
  void setPageImage_scale_offset(const Ref<UIImage>& image, double scale, CGPoint offset) override;
  void clearPageImage(bool failed) override;

  void addDigestViewByDigestModel_andRect_andIsLastRect(const Ref<DigestModel>& digest, CGRect rect,
                                                       bool isLast);
  void removeDigestViewByDigestModel(const Ref<DigestModel>& digest);
  void removeAllDigestViews();
  // Pauses the inline videos; audio goes on.
  void stopMedias();

  void setDiscarded(bool d) override;
  Ref<ReadingPageDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Ref<ReadingPageDelegate>& d) { delegate_ = d; }
  const Ref<UIImageView>& pageContentView() const { return pageContentView_; }
  const Ref<UIImageView>& bgBorderView() const { return bgBorderView_; }
  Ref<NSMutableArray> digestViews();

 private:
  void setDirty();
  void placeImage(const Ref<UIImage>& image, double scale, CGPoint offset, bool forced);
  bool isReflow() const;

  Weak<ReadingPageDelegate> delegate_;
  double imageScale_ = 0;
  CGPoint imageOffset_{};
  Ref<UIImageView> pageContentView_;
  Ref<UIImageView> bgBorderView_;
  Ref<NSMutableArray> digestViews_;
};
