// One screen-sized slot of the reading view: one page or a two-page spread,
// laid out, zoomed and scrolled, with its drop shadows and its header,
// footer, spine and ribbons. It knows nothing of books: it asks its delegate
// for page shapes and writing direction and reports movements back.
// Main thread.
#pragma once

#include "Classes/Reader/View/Header/PinchStep.h"

#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/View/Header/ReaderWidgets.h"
#include "Classes/Reader/View/Header/ReadingPanelPage.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIScrollView.h"

class ReadingPanel;

// The panel's owner (the reading view). Every member has a zero answer.
class ReadingPanelDelegate : public virtual NSProtocol {
 public:
  virtual bool isFullscreenSpread(const Ref<ReadingPanelPage>&) { return false; }
  virtual bool isFullscreenPage(const Ref<ReadingPanelPage>&) { return false; }
  virtual bool isCustomLastPage(const Ref<ReadingPanelPage>&) { return false; }
  virtual bool isShowBatteryAndDate(const Ref<ReadingPanelPage>&) { return false; }
  virtual bool readingPanelIsVerticalWritingMode() { return false; }
  virtual double readingPanelCurrentLineGap() { return 0; }
  // state: 1 began, 2 changed, 3 ended.
  virtual void readingPanelPanPageAtState_point(int64_t /*state*/, CGPoint /*point*/) {}
  virtual CGPoint readingPanelPanOffset() { return CGPointZero; }
  // Width / height of the page at an index.
  virtual double readingPanel_pageAspectRatioForIndex(const Ref<ReadingPanel>&, const ReadingIndex&) { return 0; }
  virtual void readingPanel_didZoomPageToScale(const Ref<ReadingPanel>&, double /*scale*/) {}
  virtual void readingPanel_didScrollToOffset(const Ref<ReadingPanel>&, CGPoint /*offset*/) {}
  virtual void readingPanelMoved(const Ref<ReadingPanel>&) {}
};

class ReadingPanel : public UIView, public UIScrollViewDelegate {
  NS_CLASS(ReadingPanel, UIView)
 public:
  inline static constexpr double kMinZoom = 1;
  inline static constexpr double kMaxZoom = 16;

  // Makes the page views of addPageByReadingIndex; a plain ReadingPanelPage
  // when unset.
  using PageFactory = std::function<Ref<ReadingPanelPage>(const Ref<ReadingPanel>& panel)>;
  static void setPageFactory(PageFactory factory);

  Ref<ReadingPanel> initWithFrame(CGRect frame) { return initWithFrame_bookSetting(frame, nullptr); }
  Ref<ReadingPanel> initWithFrame_bookSetting(CGRect frame, const Ref<BookSetting>& setting);
  ~ReadingPanel() override;

  Ref<ReadingPanelDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<ReadingPanelDelegate>& d) { delegate_ = d; }
  const std::vector<Ref<ReadingPanelPage>>& readingPages() const { return pages_; }
  const Ref<BookSetting>& bookSetting() const { return bookSetting_; }
  void setBookSetting(const Ref<BookSetting>& s) { bookSetting_ = s; }
  int32_t pageSequence() const { return pageSequence_; }
  void setPageSequence(int32_t sequence);
  int32_t fadeStyle() const { return fadeStyle_; }
  void setFadeStyle(int32_t s) { fadeStyle_ = s; }
  const Ref<UIScrollView>& pageScroll() const { return pageScroll_; }
  const Ref<UIView>& scrollContent() const { return scrollContent_; }
  const std::vector<CGRect>& pageOrigBounds() const { return pageOrigBounds_; }
  const std::vector<Ref<UIImageView>>& shadowImageViews() const { return shadowImageViews_; }

  // Pages.
  void addPageByReadingIndex(const ReadingIndex& index);
  void addReadingPage(const Ref<ReadingPanelPage>& page);
  Ref<ReadingPanelPage> firstPage() const;
  Ref<ReadingPanelPage> lastPage() const;
  Ref<ReadingPanelPage> leftPage() const;
  Ref<ReadingPanelPage> rightPage() const;
  bool isErrorPanel() const;

  // Layout and zoom.
  double currentPageScale() const { return zoomScale_; }
  CGPoint currentPageOffsetRatio() const;
  CGSize actualLayoutSize() const;
  CGSize actualLayoutSizeForScale(double scale) const;
  CGRect pageBounds() const { return pageBounds_; }
  CGPoint pageBoundsOffset() const { return pageBoundsOffset_; }
  void layoutPagesWithRedraw_scale_offsetRatio(bool redraw, const double* scale, const CGPoint* offsetRatio);
  void layoutPagesWithRedraw(bool redraw) { layoutPagesWithRedraw_scale_offsetRatio(redraw, nullptr, nullptr); }
  void layoutPagesWithDefaultScale() { layoutPagesWithRedraw(true); }
  void layoutPagesWithScale_offsetRatio_redraw(double scale, CGPoint ratio, bool redraw) {
    layoutPagesWithRedraw_scale_offsetRatio(redraw, &scale, &ratio);
  }
  void zoomPageWithScale_offset_redraw(double scale, CGPoint offset, bool redraw);
  CGPoint normalizeOffset_byScale(CGPoint offset, double scale) const;
  CGAffineTransform transformForScale_offset(double scale, CGPoint offset) const;
  void animateZoomPageToScale_beginPoint_endPoint(double scale, CGPoint begin, CGPoint end);
  void makePageVisible_rect(const Ref<ReadingPanelPage>& page, CGRect rect);
  void onTwoFingerGesture(const Ref<UIGestureRecognizer>& gesture);
  void onDoubleTapGesture(const Ref<UIGestureRecognizer>& gesture);
  void scrollPanelToOffset(CGPoint offset);
  void updatePageBoundsOffset();
  void refreshPageVisibleFrame();
  void onContinousPositionChanged() { refreshPageVisibleFrame(); }
  void refreshPageShadows();
  CGPoint normalizeScrollOffset(CGPoint offset) const;
  void panPageAtState_force(int64_t state, bool force);

  // Page delegate answers.
  bool readingPageIsReflow() const;
  bool readingPageIsVerticalWritingMode() const;
  double readingPageCurrentLineGap() const;
  bool isFullscreenSpread(const Ref<ReadingPanelPage>& page) const;
  void readingPageLoadFail(const Ref<ReadingPanelPage>& page);

  // Scroll view.
  void scrollViewWillBeginDragging(const Ref<UIScrollView>&) override;
  void scrollViewDidScroll(const Ref<UIScrollView>&) override;
  void scrollViewWillEndDragging_withVelocity_targetContentOffset(const Ref<UIScrollView>&, CGPoint velocity,
                                                                 CGPoint* target) override;
  void scrollViewDidEndDragging_willDecelerate(const Ref<UIScrollView>&, bool decelerate) override;
  void scrollViewWillBeginDecelerating(const Ref<UIScrollView>&) override;
  void scrollViewDidEndDecelerating(const Ref<UIScrollView>&) override;

  // Header, footer and markers.
  const Ref<UIView>& textView() const { return textView_; }
  const Ref<UILabel>& bookNameLabel() const { return bookNameLabel_; }
  const Ref<UILabel>& chapterNameLabel() const { return chapterNameLabel_; }
  const Ref<UILabel>& leftPageNumberLabel() const { return leftPageNumberLabel_; }
  const Ref<UILabel>& rightPageNumberLabel() const { return rightPageNumberLabel_; }
  const Ref<UILabel>& timeTipLabel() const { return timeTipLabel_; }
  const Ref<QVBatteryView>& batteryView() const { return batteryView_; }
  const Ref<UIImageView>& syncStatusView() const { return syncStatusView_; }
  const Ref<UIView>& parseProgressView() const { return parseProgressView_; }
  const Ref<UILabel>& progressTipLabel() const { return progressTipLabel_; }
  const std::vector<Ref<UILabel>>& progressNumberLabels() const { return progressNumberLabels_; }
  const std::string& currentProgress() const { return currentProgress_; }
  const Ref<UIImageView>& middleView() const { return middleView_; }
  const Ref<UIImageView>& bookmarkView() const { return bookmarkView_; }
  const Ref<UIImageView>& bookmarkView2() const { return bookmarkView2_; }
  bool marked() const { return marked_; }
  void setMarked(bool m);
  bool showBookmarkView() const;
  void setShowBookmarkView(bool show);
  // Builds the header and footer views on first use.
  void makeTextViews();
  Ref<UIColor> labelTextColor() const;
  void observeValueForKeyPath_ofObject_change_context(const Ref<NSString>& keyPath, const id& object,
                                                      const Ref<NSDictionary>& change, void* context) override;
  void adjustTitleLabelSize();
  void upDatePanelIsLeft(bool isLeft);
  void layoutMiddleView();
  void layoutPageSpine();
  void createMiddleView();
  bool showBatteryAndData() const;
  void updateBatteryLevel();
  void updateBatteryView();
  void updateDate();
  void updateBatteryAndDateAlpha();
  void startSyncAnimation();
  void stopSyncAnimation();
  void setParseProgress(const std::string& progress);
  void hideParseProgress();

 private:
  void doInit();
  bool continuous() const;
  bool horizontal() const;
  bool reflow() const;
  double turningLength(CGSize s) const { return horizontal() ? s.width : s.height; }

  Weak<ReadingPanelDelegate> delegate_;
  std::vector<Ref<ReadingPanelPage>> pages_;
  Ref<BookSetting> bookSetting_;
  int32_t pageSequence_ = 2;
  int32_t fadeStyle_ = 0;
  Ref<UIScrollView> pageScroll_;
  Ref<UIView> scrollContent_;
  std::vector<CGRect> pageOrigBounds_;
  std::vector<Ref<UIImageView>> shadowImageViews_;
  CGRect pageBounds_ = CGRectNull;
  CGPoint pageBoundsOffset_{};
  double zoomScale_ = 1;
  bool isDragging_ = false;
  bool isChangingOffset_ = false;
  CGPoint panOffset_{};
  bool dragFromPrev_ = false;
  bool dragFromNext_ = false;
  CGPoint dragBeginPoint_{};
  PinchTrack pinch_;

  Ref<UIView> textView_;
  Ref<UILabel> bookNameLabel_, chapterNameLabel_, leftPageNumberLabel_, rightPageNumberLabel_, timeTipLabel_;
  Ref<QVBatteryView> batteryView_;
  Ref<UIImageView> syncStatusView_;
  Ref<UIView> parseProgressView_;
  Ref<UILabel> progressTipLabel_;
  std::vector<Ref<UILabel>> progressNumberLabels_;
  std::string currentProgress_;
  Ref<UIImageView> middleView_, bookmarkView_, bookmarkView2_;
  bool marked_ = false;
  bool showBookmarkView_ = false;
  bool observesBattery_ = false;
  std::vector<Ref<UILabel>> progressLabels_;  // caption, digits, percent
  void makeBookmarkViews();
};
