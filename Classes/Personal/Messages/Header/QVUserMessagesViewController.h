// The message centre: two pages under a two-tab title bar, the comments
// (type list 5,10,17,18,19) and the system messages (13), each a paged list
// of the account's message box, 15 a page, the senders' user cards fetched
// on a worker. Loading a first page marks its kind read in the box; a
// failed load marks nothing. Records of unknown types are left out when a
// page loads. A tap opens the message's page. Main thread: the lists
// change there only.
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Bookshelf/Header/QVBadgeView.h"
#include "Classes/Personal/Header/UserReadingStatViewController.h"
#include "Platform/UIKit/Header/UIKit.h"

inline constexpr NSConstantString UserMessagesViewCellReuseIdentify{"UserMessagesViewCellReuseIdentify"};

class UserMessageCell : public UICollectionViewCell {
  NS_CLASS(UserMessageCell, UICollectionViewCell)
 public:
  Ref<UserMessageCell> initWithFrame(CGRect frame);

  // 12 on phones, 14 on iPad.
  static CGFloat fontSize();
  static Ref<NSAttributedString> messageContentAttributedString(const Ref<NSDictionary>& m);
  static Ref<NSAttributedString> messageRefAttributedString(const Ref<NSDictionary>& m);
  static Ref<NSAttributedString> userInfoAttributedString(const Ref<NSDictionary>& m);
  static CGFloat messageContentHeight_fitWidth(const Ref<NSDictionary>& m, CGFloat width);
  static CGFloat messageRefHeight_fitWidth(const Ref<NSDictionary>& m, CGFloat width);
  static CGFloat messageHeight_collectionViewWidth(const Ref<NSDictionary>& m, CGFloat width);

  void setMessageInfo(const Ref<NSDictionary>& m);
  void layoutSubviews() override;
  void showUnderLine(bool show);
  bool underLineShown() const { return underLine_; }

  const Ref<UILabel>& labelUserNick() const { return labelUserNick_; }
  const Ref<UILabel>& labelInfo() const { return labelInfo_; }
  const Ref<UILabel>& labelDate() const { return labelDate_; }
  const Ref<UILabel>& labelContent() const { return labelContent_; }
  const Ref<QVUserIcon>& btnUserIcon() const { return btnUserIcon_; }
  const Ref<UIView>& refViews() const { return refViews_; }
  const Ref<UILabel>& labelRef() const { return labelRef_; }

 private:
  Ref<UIView> cellContentView_;
  Ref<UILabel> labelUserNick_, labelInfo_, labelDate_, labelContent_;
  Ref<QVUserIcon> btnUserIcon_;
  Ref<UIView> refViews_;
  Ref<UIImageView> refBackground_;
  Ref<UILabel> labelRef_;
  bool underLine_ = false;
  Ref<NSDictionary> message_;
  void layoutMessage();
};

class QVMessageViewController;

class QVMessageViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void messageViewController_didSelectedMessage(const Ref<QVMessageViewController>& list,
                                                        const Ref<NSDictionary>& message) = 0;
  virtual void messageViewController_loadMessageFinished(const Ref<QVMessageViewController>& list, bool success) = 0;
};

class QVMessageViewController : public QVViewController,
                                public UICollectionViewDataSource,
                                public UICollectionViewDelegateFlowLayout {
  NS_CLASS(QVMessageViewController, QVViewController)
 public:
  static constexpr int64_t kPageSize = 15;
  // 0 the system list, 1 the comments list.
  Ref<QVMessageViewController> initWithMessageType(int32_t type);

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  // The list over the page: full width on phones, 0.8 of it centred on iPad.
  void layoutList();

  Ref<NSString> messageTypeString() const;
  void checkAndReload();
  void reload();
  void loadMore();
  static Ref<NSArray> getUserIds(const Ref<NSArray>& messages);
  void onMessageLoadComplete(const Ref<NSArray>& messages);

  void setDelegate(const Weak<QVMessageViewControllerDelegate>& d) { delegate_ = d; }
  int32_t messageType() const { return messageType_; }
  bool hasMoreData() const { return hasMoreData_; }
  int64_t startIndex() const { return startIndex_; }
  // Where the last load started (1: a first page).
  int64_t lastLoadStart() const { return lastLoadStart_; }
  Ref<NSArray> messages() const { return messages_; }
  NSInteger fetchStatus() const { return fetchStatus_; }
  const Ref<UICollectionView>& collectionView();

  NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>& view, NSInteger section) override;
  Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& view,
                                                                  const Ref<NSIndexPath>& path) override;
  CGSize collectionView_layout_sizeForItemAtIndexPath(const Ref<UICollectionView>& view,
                                                      const Ref<UICollectionViewLayout>& layout,
                                                      const Ref<NSIndexPath>& path) override;
  CGFloat collectionView_layout_minimumLineSpacingForSectionAtIndex(const Ref<UICollectionView>&,
                                                                    const Ref<UICollectionViewLayout>&, NSInteger) override {
    return 0;
  }
  CGFloat collectionView_layout_minimumInteritemSpacingForSectionAtIndex(const Ref<UICollectionView>&,
                                                                         const Ref<UICollectionViewLayout>&,
                                                                         NSInteger) override {
    return 0;
  }
  void collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>& view, const Ref<NSIndexPath>& path) override;

 private:
  void setStatus(NSInteger status);
  void finish(bool success);
  void onAnswer(const Ref<NSDictionary>& answer, int64_t start);
  void onFailure();

  bool hasMoreData_ = false;
  int32_t messageType_ = 1;
  Weak<QVMessageViewControllerDelegate> delegate_;
  Ref<UICollectionView> collectionView_;
  Ref<UICollectionViewFlowLayout> layout_;
  Ref<NSMutableArray> messages_;
  double lastUpdate_ = 0;
  int64_t startIndex_ = 1;
  NSInteger fetchStatus_ = 0;
  int64_t lastLoadStart_ = 0;
  bool replaceNext_ = false;
};

class QVUserMessagesViewController : public QVViewController,
                                     public QVMessageViewControllerDelegate,
                                     public UIGestureRecognizerDelegate {
  NS_CLASS(QVUserMessagesViewController, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);

  Ref<QVUserMessagesViewController> init();
  ~QVUserMessagesViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void updateMessageCount();
  void onBackButtonClick(const id& sender);
  void onLeftButtonClick(const id& sender);
  void onRightButtonClick(const id& sender);
  void onNotifyMessageCountChange(const Ref<NSNotification>& note);
  void deviceRotate(const Ref<NSNotification>& note);

  void messageViewController_didSelectedMessage(const Ref<QVMessageViewController>& list,
                                                const Ref<NSDictionary>& message) override;
  void messageViewController_loadMessageFinished(const Ref<QVMessageViewController>& list, bool success) override;
  bool gestureRecognizer_shouldRequireFailureOfGestureRecognizer(const Ref<UIGestureRecognizer>& g,
                                                                 const Ref<UIGestureRecognizer>& other) override;

  // The pages' scroll view reports here.
  void pagesDidScroll();
  void pagesDidEndDecelerating();

  const Ref<UIButton>& btnLeft() const { return btnLeft_; }
  const Ref<UIButton>& btnRight() const { return btnRight_; }
  const Ref<QVBadgeView>& badgeLeft() const { return badgeLeft_; }
  const Ref<QVBadgeView>& badgeRight() const { return badgeRight_; }
  const Ref<QVMessageViewController>& leftController() const { return leftController_; }
  const Ref<QVMessageViewController>& rightController() const { return rightController_; }
  const Ref<UIScrollView>& scrollView() const { return scrollView_; }
  const Ref<UIView>& viewIndicator() const { return viewIndicator_; }

 private:
  void select(bool left, bool scroll);
  void openPath(const Ref<NSString>& path);
  void layoutPages();

  Ref<UIView> viewNavBar_, viewSegment_, viewIndicator_;
  Ref<UIButton> btnLeft_, btnRight_;
  Ref<QVBadgeView> badgeLeft_, badgeRight_;
  Ref<QVMessageViewController> leftController_, rightController_;
  Ref<UIScrollView> scrollView_;
  Ref<UIButton> btnBack_;
  Weak<UIGestureRecognizerDelegate> popGestureDelegate_;
  std::shared_ptr<UIScrollViewDelegate> pagesDelegate_;
  std::vector<id> observers_;
};
