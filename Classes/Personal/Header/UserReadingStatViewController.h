// The reading statistics screen: one tall page with the avatar over a
// header picture, the ranking, three round counters, a chart of reading by
// hour of the day with the busiest two hours, the days since the
// statistics began and a share button; and the summary cell at the top of
// the read-books list. The page is built from the in-app web API's
// statistics record (QvAppURLProtocol::getJsonForReadingStats), read on a
// background queue; everything else runs on the main thread.
#pragma once

#include <functional>
#include <vector>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/SNS/Header/SNSShareManager.h"
#include "Platform/UIKit/Header/UIKit.h"

// The avatar button: a picture clipped to a circle, the placeholder
// "v4_account_placeholder" until the URL's picture has come.
class QVUserIcon : public UIButton {
  NS_CLASS(QVUserIcon, UIButton)
 public:
  static Ref<QVUserIcon> iconWithFrame(CGRect frame);
  void setIconType(NSInteger type);
  NSInteger iconType() const { return iconType_; }
  void setImageURLString(const Ref<NSString>& url);
  void setImageInset(CGFloat inset);
  void resetIcon();
  void layoutSubviews() override;
  const Ref<UIImageView>& picture() const { return picture_; }

 private:
  Ref<UIImageView> picture_;
  NSInteger iconType_ = 0;
  CGFloat inset_ = 0;
};

class ReadingStatLineGraphView : public UIView {
  NS_CLASS(ReadingStatLineGraphView, UIView)
 public:
  Ref<ReadingStatLineGraphView> initWithFrame(CGRect frame);
  Ref<NSArray> xAxisValues() const { return xAxisValues_; }
  void setXAxisValues(const Ref<NSArray>& v) { xAxisValues_ = v; }
  const std::vector<NSInteger>& xPointValues() const { return xPointValues_; }
  void setXPointValues(std::vector<NSInteger> v) { xPointValues_ = std::move(v); }
  double yAxisRange() const { return yAxisRange_; }
  void setYAxisRange(double v) { yAxisRange_ = v; }
  Ref<NSArray> plottingValues() const { return plottingValues_; }
  void setPlottingValues(const Ref<NSArray>& v) { plottingValues_ = v; }
  const std::vector<Ref<CAShapeLayer>>& arrLayers() const { return arrLayers_; }
  const std::vector<Ref<UILabel>>& arrXLabels() const { return arrXLabels_; }

  void setupTheView();
  void drawXLabels();
  void drawPlot();
  // The points of the values in a chart of that size, and the pieces of the
  // line (straight pieces and curves drawn as 19 pieces each).
  static std::vector<CGPoint> pointsFor(const std::vector<double>& values, double max, CGSize size);
  struct Plot {
    Ref<UIBezierPath> line, fill, dots;
    int curves = 0;
    std::vector<NSInteger> dotted;
  };
  static Plot plotFor(const std::vector<double>& values, double max, CGSize size, const std::vector<NSInteger>& dotted);

 private:
  Ref<NSArray> xAxisValues_ = NSArray::array();
  std::vector<NSInteger> xPointValues_;
  double yAxisRange_ = 0;
  Ref<NSArray> plottingValues_ = NSArray::array();
  std::vector<Ref<CAShapeLayer>> arrLayers_;
  std::vector<Ref<UILabel>> arrXLabels_;
};

class QVUserReadingStatView;
class QVUserReadingStatViewDelegate : public virtual NSProtocol {
 public:
  virtual void userReadingStatView_didShareClicked(const Ref<QVUserReadingStatView>& view, const Ref<UIButton>& button) = 0;
};

class QVUserReadingStatView : public UIScrollView {
  NS_CLASS(QVUserReadingStatView, UIScrollView)
 public:
  Ref<QVUserReadingStatView> initWithFrame(CGRect frame);
  static void registerMethods(NSMethodTable& t);
  void setShareDelegate(const Weak<QVUserReadingStatViewDelegate>& d) { shareDelegate_ = d; }
  void rebuildInfo(const Ref<NSDictionary>& stats);
  void setTotalReadingBooks(NSInteger n);
  void setTotalReadedBooks(NSInteger n);
  void setTotalHours(NSInteger n);
  void setTotalDays(NSInteger n);
  void setPercent(const Ref<NSString>& ratio);
  void setInterval(const Ref<NSString>& interval);
  void onShareClicked(const id& sender);
  void layoutSubviews() override;

  const Ref<ReadingStatLineGraphView>& lineGraph() const { return lineGraph_; }
  const Ref<UILabel>& labelReading() const { return labelReading_; }
  const Ref<UILabel>& labelReaded() const { return labelReaded_; }
  const Ref<UILabel>& labelTime() const { return labelTime_; }
  const Ref<UILabel>& labelPercent() const { return labelPercent_; }
  const Ref<UILabel>& labelInterval() const { return labelInterval_; }
  const Ref<UILabel>& labelDays() const { return labelDays_; }
  const Ref<UIButton>& btnShare() const { return btnShare_; }
  const Ref<QVUserIcon>& userIcon() const { return userIcon_; }

 private:
  Weak<QVUserReadingStatViewDelegate> shareDelegate_;
  Ref<UIView> maskView_, itemViews_, distributionViews_, viewBottom_;
  Ref<UIImageView> imageViewBook_, imageViewRock_, imageViewEarth_;
  std::vector<Ref<UIImageView>> circles_;
  Ref<QVUserIcon> userIcon_;
  Ref<UILabel> labelReading_, labelReaded_, labelTime_, labelPercent_, labelInterval_, labelDays_;
  Ref<UIButton> btnShare_;
  Ref<ReadingStatLineGraphView> lineGraph_;
};

class UserReadingStatViewController : public QVViewController,
                                      public QVUserReadingStatViewDelegate,
                                      public SNSShareDatasource {
  NS_CLASS(UserReadingStatViewController, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<UserReadingStatViewController> init();
  ~UserReadingStatViewController() override;
  void viewDidLoad() override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override;
  void asyncReadingStat(std::function<void()> completion);
  void asyncReadingStatsHistoryDataFinish(const Ref<NSNotification>& note);
  void userReadingStatView_didShareClicked(const Ref<QVUserReadingStatView>& view, const Ref<UIButton>& button) override;
  std::shared_ptr<UIViewController> currentViewControllerForSNSShare() override { return self(); }
  std::shared_ptr<UIView> currentViewForSNSShare() override { return view(); }
  void onBackButtonClick(const id& sender);

  // The share text's average per day: the number and its unit key.
  static std::pair<NSInteger, const char*> averagePerDay(NSInteger seconds, NSInteger days);

  const Ref<QVUserReadingStatView>& scrollView() const { return scrollView_; }
  Ref<NSDictionary> dictReadingStat() const { return dictReadingStat_; }
  int rebuilds() const { return rebuilds_; }

 private:
  Ref<QVUserReadingStatView> scrollView_;
  Ref<NSDictionary> dictReadingStat_;
  int rebuilds_ = 0;
};

class UserReadedStatCell;
class UserReadedStatCellDelegate : public virtual NSProtocol {
 public:
  virtual void userReadedStatCell_didGotoStatClicked(const Ref<UserReadedStatCell>& cell, const id& control) = 0;
  virtual void userReadedStatCell_didSyncDataClicked(const Ref<UserReadedStatCell>& cell, const id& control) = 0;
};

class UserReadedStatCell : public UICollectionViewCell {
  NS_CLASS(UserReadedStatCell, UICollectionViewCell)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<UserReadedStatCell> initWithFrame(CGRect frame);
  void setDelegate(const Weak<UserReadedStatCellDelegate>& d) { delegate_ = d; }
  void setPercent(NSInteger percent);
  // The ratio text of the cell: "%ld%%" up to 9900, "%.02f%%" above.
  static Ref<NSString> percentText(NSInteger percent);
  void didStatClicked(const id& sender);
  void didSwitchCloudShelfChanged(const id& sender);
  void layoutSubviews() override;
  const Ref<UIView>& viewSync() const { return viewSync_; }
  const Ref<UIView>& viewContent() const { return viewContent_; }
  const Ref<UILabel>& labelPercent() const { return labelPercent_; }
  const Ref<UIImageView>& rocket() const { return rocket_; }
  const Ref<UISwitch>& syncSwitch() const { return switch_; }

 private:
  Weak<UserReadedStatCellDelegate> delegate_;
  Ref<UIView> viewSync_, viewContent_;
  Ref<UILabel> labelPercent_, labelSync_;
  Ref<UISwitch> switch_;
  Ref<UIImageView> cloud_, rocket_;
  Ref<UIButton> button_;
  bool syncShown_ = true;
};
