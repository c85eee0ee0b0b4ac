// The personal centre: the menu the main screen slides in from its side. A
// header (avatar, nickname, signature, the message button with its unread
// badge, or a sign-in prompt) above eight rows in four sections, three of
// them with counters: the wish list and the read books from the discovery
// counters, the owned books from the account's purchased books and serials.
//
// The rows open the user's screens; those of modules above this one (the
// my-books container, the notes summary, the coordinator's views) are
// reached through the shell the app installs. Main thread: the account,
// summary, purchase and message-count notices are handled on the main
// queue, the discovery counters on the thread that posts them (main).
#pragma once

#include <functional>
#include <vector>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Personal/Header/UserReadingStatViewController.h"
#include "Platform/UIKit/Header/UIKit.h"

inline constexpr NSConstantString kPersonalMenuHeaderReusedIndentifier{"kPersonalMenuHeaderReusedIndentifier"};
inline constexpr NSConstantString kPersonalMenuCellViewReusedIndentifier{"kPersonalMenuCellViewReusedIndentifier"};

// One row's data: "menu_cell_image", "menu_cell_title", "menu_cell_count"
// (0 hides it) and "menu_cell_tag" (16 x section + row). Values of the
// wrong kind read as absent.
namespace NSMutableDictionary_QVPersonalMenuCell {
Ref<NSMutableDictionary> dictionaryWithImage_title_count_tag(const Ref<UIImage>& image, const Ref<NSString>& title,
                                                             NSInteger count, NSInteger tag);
Ref<UIImage> cellImage(const Ref<NSDictionary>& item);
Ref<NSString> cellTitle(const Ref<NSDictionary>& item);
NSInteger cellCount(const Ref<NSDictionary>& item);
NSInteger cellTag(const Ref<NSDictionary>& item);
void setCellCount(const Ref<NSMutableDictionary>& item, NSInteger count);
}  // namespace NSMutableDictionary_QVPersonalMenuCell

class QVPersonalMenuViewCell : public UICollectionViewCell {
  NS_CLASS(QVPersonalMenuViewCell, UICollectionViewCell)
 public:
  Ref<QVPersonalMenuViewCell> initWithFrame(CGRect frame);
  void updateImage(const Ref<UIImage>& image);
  void updateTitle(const Ref<NSString>& title);
  // 0 hides the counter; a positive count shows in decimals.
  void updateCount(NSInteger count);
  // A grey bottom line, or none.
  void updateUnderLine(bool on);
  bool underLineShown() const { return underLine_; }
  void layoutSubviews() override;

  const Ref<UIView>& cellContentView() const { return cellContentView_; }
  const Ref<UIImageView>& iconView() const { return imageView_; }
  const Ref<UILabel>& labelTitle() const { return labelTitle_; }
  const Ref<UILabel>& labelCount() const { return labelCount_; }

 private:
  Ref<UIView> cellContentView_;
  Ref<UIImageView> imageView_;
  Ref<UILabel> labelTitle_, labelCount_;
  bool underLine_ = false;
};

class QVPersonalInfoView;

class QVPersonalInfoViewDelegate : public virtual NSProtocol {
 public:
  virtual void personalInfoView_onIconButtonClick(const Ref<QVPersonalInfoView>& view, const Ref<UIButton>& button) = 0;
  virtual void personalInfoView_onLoginButtonClick(const Ref<QVPersonalInfoView>& view, const Ref<UIButton>& button) = 0;
  virtual void personalInfoView_onMessageButton(const Ref<QVPersonalInfoView>& view, const Ref<UIButton>& button) = 0;
};

class QVPersonalInfoView : public UICollectionReusableView {
  NS_CLASS(QVPersonalInfoView, UICollectionReusableView)
 public:
  static void registerMethods(NSMethodTable& t);
  // 186 on phones, 206 on iPad.
  static CGFloat headerHeight();

  Ref<QVPersonalInfoView> initWithFrame(CGRect frame);
  ~QVPersonalInfoView() override;

  Ref<QVPersonalInfoViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<QVPersonalInfoViewDelegate>& d) { delegate_ = d; }

  void updateLoginStatus(bool loggedIn);
  void updateUserNickName(const Ref<NSString>& nick);
  // nil clears; "" shows the default text; another text replaces a
  // different one.
  void updateUserSignature(const Ref<NSString>& signature);
  // An empty or missing URL resets the avatar.
  void updateUserPortraitUrlString(const Ref<NSString>& url);
  // The badge shows for a count other than 0, and only while signed in.
  void updateMessageUnreadCount(int64_t count);

  void onIconButtonClick(const id& sender);
  void onLoginButtonClick(const id& sender);
  void onMessageButtonClick(const id& sender);

  const Ref<QVUserIcon>& userIcon() const { return userIcon_; }
  const Ref<UIButton>& btnMessage() const { return btnMessage_; }
  const Ref<UIImageView>& badgeMessage() const { return badgeMessage_; }
  const Ref<UIView>& noLoginViews() const { return noLoginViews_; }
  const Ref<UIView>& loginViews() const { return loginViews_; }
  const Ref<UIButton>& btnNick() const { return btnNick_; }
  const Ref<UILabel>& labelSignature() const { return labelSignature_; }
  const Ref<UILabel>& labelLoginInfo() const { return labelLoginInfo_; }
  const Ref<UIButton>& btnLogin() const { return btnLogin_; }
  int64_t unreadedMessageCount() const { return unreadedMessageCount_; }

 private:
  Weak<QVPersonalInfoViewDelegate> delegate_;
  Ref<QVUserIcon> userIcon_;
  Ref<UIButton> btnMessage_;
  Ref<UIImageView> badgeMessage_;
  Ref<UIView> noLoginViews_, loginViews_;
  Ref<UIButton> btnNick_;
  Ref<UILabel> labelSignature_;
  Ref<UILabel> labelLoginInfo_;
  Ref<UIButton> btnLogin_;
  int64_t unreadedMessageCount_ = 0;
  bool loggedIn_ = false;
};

class QVPersonalMenuViewController : public QVViewController,
                                     public UICollectionViewDataSource,
                                     public UICollectionViewDelegateFlowLayout,
                                     public QVPersonalInfoViewDelegate {
  NS_CLASS(QVPersonalMenuViewController, QVViewController)
 public:
  // What the menu asks of the app, which installs it at start. Without a
  // main screen the menu pushes on its parent's navigation.
  struct Shell {
    // The coordinator's view change: 5 settings, 6 and 7 sign-in, 10 the
    // account edit view.
    std::function<void(NSInteger tag)> requestViewChangeByTag;
    // The main screen, whose navigation the screens are pushed on.
    std::function<Ref<QVViewController>()> mainViewController;
    // The my-books container and the notes summary (modules above this one).
    std::function<Ref<UIViewController>()> makeUserBooksViewController;
    std::function<Ref<UIViewController>()> makeNoteSummaryViewController;
  };
  static void installShell(Shell shell);
  static Shell shell();

  // Menu tags (16 x section + row).
  enum : NSInteger {
    kTagWish = 0,
    kTagReaded = 1,
    kTagOwned = 2,
    kTagBookList = 16,
    kTagNotes = 17,
    kTagVelcoin = 32,
    kTagCart = 33,
    kTagSetting = 48,
  };
  static constexpr CGFloat kRowHeight = 60;
  static constexpr CGFloat kSectionGap = 10;

  Ref<QVPersonalMenuViewController> init();
  ~QVPersonalMenuViewController() override;
  void viewDidLoad() override;

  void updatePersonalInfo();
  // The main screen calls it each time it shows the menu.
  void updateAccountInfo();
  void asyncUpdateSignature();
  void updateCounts();

  const Ref<NSArray>& arrSection();
  const Ref<NSMutableDictionary>& dictItem();
  Ref<NSArray> arrItemBySection(NSInteger section);
  Ref<NSMutableDictionary> dictItemByIndexPath(const Ref<NSIndexPath>& path);
  static Ref<NSIndexPath> indexPathFromMenuCellTag(NSInteger tag);
  const Ref<UICollectionView>& collectionView();
  const Ref<QVPersonalInfoView>& personalInfoView() const { return personalInfoView_; }

  // Notices.
  void onAccountModified(const Ref<NSNotification>& note);
  void onAccountLogin(const Ref<NSNotification>& note);
  void onAccountLogout(const Ref<NSNotification>& note);
  void onMySummaryUpdated(const Ref<NSNotification>& note);
  void onFavCountChanged(const Ref<NSNotification>& note);
  void onReadedCountChanged(const Ref<NSNotification>& note);
  void onPurchasedBooksChanged(const Ref<NSNotification>& note);
  void onMessageCountChanged(const Ref<NSNotification>& note);

  // The list.
  NSInteger numberOfSectionsInCollectionView(const Ref<UICollectionView>& view) override;
  NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>& view, NSInteger section) override;
  Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& view,
                                                                  const Ref<NSIndexPath>& path) override;
  Ref<UICollectionReusableView> collectionView_viewForSupplementaryElementOfKind_atIndexPath(
      const Ref<UICollectionView>& view, const Ref<NSString>& kind, const Ref<NSIndexPath>& path) override;
  CGSize collectionView_layout_sizeForItemAtIndexPath(const Ref<UICollectionView>& view,
                                                      const Ref<UICollectionViewLayout>& layout,
                                                      const Ref<NSIndexPath>& path) override;
  CGSize collectionView_layout_referenceSizeForHeaderInSection(const Ref<UICollectionView>& view,
                                                               const Ref<UICollectionViewLayout>& layout,
                                                               NSInteger section) override;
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

  // The header's taps.
  void personalInfoView_onIconButtonClick(const Ref<QVPersonalInfoView>& view, const Ref<UIButton>& button) override;
  void personalInfoView_onLoginButtonClick(const Ref<QVPersonalInfoView>& view, const Ref<UIButton>& button) override;
  void personalInfoView_onMessageButton(const Ref<QVPersonalInfoView>& view, const Ref<UIButton>& button) override;

 private:
  void requestViewChange(NSInteger tag);
  Ref<QVViewController> mainScreen();
  void pushOnMain(const Ref<UIViewController>& controller);
  void openSitePage(const char* phonePath, const char* padPath);
  void setCount(NSInteger tag, NSInteger count, bool redraw);

  Ref<NSArray> arrSection_;
  Ref<NSMutableDictionary> dictItem_;
  Ref<UICollectionView> collectionView_;
  Ref<QVPersonalInfoView> personalInfoView_;
  Ref<UIView> fillerView_;
  std::vector<id> observers_;
};
