// The menu over a text selection or a tapped digest: highlight, note,
// share, delete, copy, define and error report, four colours for a digest,
// a top row that pages when it is too wide, and the definition area under
// it (the lookup of the selected text and a second row: system dictionary,
// encyclopedia, search in the book). The menu changes no reading data
// itself: each action goes to its delegate with the menu's digest.
// Main thread.
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Dict/Header/QVDictScrollView.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIScrollView.h"

class ReadingSelectionViewController;

class ReadingSelectionViewControllerDelegate : public virtual NSProtocol {
 public:
  using Animations = std::function<void()>;
  virtual void selectionDigestColorChanged_digestModel(int64_t colorIndex, const Ref<DigestModel>& digest) = 0;
  virtual void readingSelectionViewController_addDigest_animations(const Ref<ReadingSelectionViewController>& menu,
                                                                   const Ref<DigestModel>& digest,
                                                                   Animations animations) = 0;
  virtual void selectionNote_digestModel(bool hasNote, const Ref<DigestModel>& digest) = 0;
  virtual void selectionRemoveDigestOrNote(const Ref<DigestModel>& digest) = 0;
  virtual void selectionCopy(const Ref<DigestModel>& digest) = 0;
  virtual void selectionCorrection(const Ref<DigestModel>& digest) = 0;
  virtual void selectionShare(const Ref<DigestModel>& digest) = 0;
  // The definition area.
  virtual void readingSelectionViewController_selectionDictAction_expandDict_animations(
      const Ref<ReadingSelectionViewController>& menu, const Ref<DigestModel>& digest, bool expand,
      Animations animations) = 0;
  virtual void readingSelectionViewController_defHeightChangedWithAnimations(
      const Ref<ReadingSelectionViewController>& menu, Animations animations) = 0;
  virtual void selectionSearchInEmbededDict(const Ref<DigestModel>& digest) = 0;
  virtual void selectionSearchInOnlineWiki(const Ref<DigestModel>& digest) = 0;
  virtual void selectionSearch(const Ref<DigestModel>& digest) = 0;
  virtual void gotoDictSetting(const Ref<ReadingSelectionViewController>& menu) = 0;
};

class ReadingSelectionViewControllerDatasource : public virtual NSProtocol {
 public:
  virtual bool existDigest(const Ref<DigestModel>& digest) = 0;
  virtual bool enableCorrection() = 0;
  virtual bool autoShowDict() = 0;
  virtual int64_t digestColorIndex(const Ref<DigestModel>& digest) = 0;
};

// The menu's text buttons.
namespace UIButton_ReadingSelectionType {
Ref<UIButton> makeDefaultButton(const Ref<NSString>& title);
Ref<UIButton> makeDefaultMoreButton(const Ref<NSString>& title);
// The title on one line in a 1000 x 100 box, plus 4.
double getTitleWidth(const Ref<UIButton>& button);
}  // namespace UIButton_ReadingSelectionType

class ReadingSelectionViewController : public QVViewController,
                                       public UIScrollViewDelegate,
                                       public UIGestureRecognizerDelegate,
                                       public QVDictScrollViewDelegate {
  NS_CLASS(ReadingSelectionViewController, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  ~ReadingSelectionViewController() override;
  Ref<ReadingSelectionViewController> initWithDigestModel_showRect(const Ref<DigestModel>& digest, CGRect rect);
  void viewDidLoad() override;

  CGSize needSize();
  CGSize maxSize();

  Weak<ReadingSelectionViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<ReadingSelectionViewControllerDelegate>& d) { delegate_ = d; }
  Weak<ReadingSelectionViewControllerDatasource> datasource() const { return datasource_; }
  void setDatasource(const Weak<ReadingSelectionViewControllerDatasource>& d) { datasource_ = d; }
  const Ref<DigestModel>& digestModel() const { return digestModel_; }
  CGRect showRect() const { return showRect_; }
  bool forceShowDict() const { return forceShowDict_; }
  void setForceShowDict(bool b) { forceShowDict_ = b; }
  bool expandDict() const { return expandDict_; }
  bool expandColor() const { return expandColor_; }
  void setExpandColor(bool flag);
  double btnSpacing() const { return btnSpacing_; }
  int64_t digestColorIndex() const { return digestColorIndex_; }
  const Ref<NSMutableArray>& btnColors() const { return btnColors_; }
  const Ref<NSMutableArray>& btnArrays() const { return btnArrays_; }
  const Ref<UIButton>& btnShare() const { return btnShare_; }
  const Ref<UIView>& scrollBtnsShadow() const { return scrollBtnsShadow_; }
  const Ref<UIScrollView>& scrollBtns() const { return scrollBtns_; }
  const Ref<UIButton>& gotoLeft() const { return gotoLeft_; }
  const Ref<UIButton>& gotoRight() const { return gotoRight_; }
  int64_t currentShowTag() const { return currentShowTag_; }
  int64_t maxTag() const { return maxTag_; }
  double currentContentOffsetX() const { return currentContentOffsetX_; }
  double topBtnsAllWidth() const { return topBtnsAllWidth_; }
  double bottomBtnsAllWidth() const { return bottomBtnsAllWidth_; }
  double allNeedWidth() const { return allNeedWidth_; }
  double finalWidth() const { return finalWidth_; }
  const Ref<UIView>& separateLine() const { return separateLine_; }
  const Ref<UIView>& defContainerView() const { return defContainerView_; }
  const Ref<QVDictScrollView>& defScrollView() const { return defScrollView_; }
  const Ref<UIView>& moreBtnsView() const { return moreBtnsView_; }

  // Widths and layout of the top row.
  double maxWidth() const;
  double getTopBtnAllWidth();
  bool showAllBtns() const;
  double topBtnsContentWidth() const;
  double getFirstScreenWidth();
  void updateDigestButtons(bool exists);
  void adjustBtnsFrame();
  void layoutColorBtns();
  void layoutOtherBtns();
  void resetBtnsTag();
  void adjustScrollViewFrame(CGRect frame);
  void turnPageRight_completion(bool right, std::function<void()> completion);
  void updateTurnPageButton(std::function<void()> completion);
  bool rightBtnHidden();
  Ref<UIButton> createShareView_isLast(double x, bool last);
  static Ref<UIImage> getDigestIconByColor(const Ref<UIColor>& color);
  double allViewFinalHeight();
  void createMoreDictViews();
  void createDefViews();

  // Actions.
  void didAddDigest(const id& sender);
  void didNoteAction(const id& sender);
  void didShareAction(const id& sender);
  void didDeleteAction(const id& sender);
  void didCopyAction(const id& sender);
  void didDictAction(const id& sender);
  void didCorrectionAction(const id& sender);
  void didColorAction(const id& sender);
  void didLeftAction(const id& sender);
  void didRightAction(const id& sender);
  void didSystemDictAction(const id& sender);
  void didBakeAction(const id& sender);
  void didSearchAction(const id& sender);
  void onTapScrollView(const id& sender);
  void didQuerywordFinished(const Ref<NSNotification>& notification);
  void scrollViewWillEndDragging_withVelocity_targetContentOffset(const Ref<UIScrollView>& scrollView,
                                                                  CGPoint velocity, CGPoint* target) override;
  void dictSetting(const Ref<QVDictScrollView>& view) override;
  // The row's tap leaves touches on enabled buttons to the buttons.
  bool gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>& recognizer,
                                            const Ref<UITouch>& touch) override;

 private:
  Ref<ReadingSelectionViewController> me() {
    return std::static_pointer_cast<ReadingSelectionViewController>(self());
  }
  Ref<UIButton> addTopButton(const char* key, SEL action);
  void setAreaShown(bool shown);

  Weak<ReadingSelectionViewControllerDelegate> delegate_;
  Weak<ReadingSelectionViewControllerDatasource> datasource_;
  Ref<DigestModel> digestModel_;
  CGRect showRect_ = CGRectZero;
  bool forceShowDict_ = false;
  bool expandDict_ = false;
  bool expandColor_ = false;
  bool enableCorrection_ = false;
  double btnSpacing_ = 20;
  int64_t digestColorIndex_ = -1;
  Ref<NSMutableArray> btnColors_;
  Ref<NSMutableArray> btnArrays_;
  Ref<UIButton> btnShare_;
  Ref<UIButton> btnHighlight_;
  Ref<UIButton> btnDefine_;
  Ref<UIView> scrollBtnsShadow_;
  Ref<UIScrollView> scrollBtns_;
  Ref<UIButton> gotoLeft_;
  Ref<UIButton> gotoRight_;
  int64_t currentShowTag_ = 0;
  int64_t maxTag_ = 0;
  double currentContentOffsetX_ = 0;
  double topBtnsAllWidth_ = 0;
  double bottomBtnsAllWidth_ = 0;
  double allNeedWidth_ = 0;
  double finalWidth_ = 0;
  Ref<UIView> separateLine_;
  Ref<UIView> defContainerView_;
  Ref<QVDictScrollView> defScrollView_;
  Ref<UIView> moreBtnsView_;
};
