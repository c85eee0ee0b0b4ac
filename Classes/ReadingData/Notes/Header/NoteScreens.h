// The personal centre's notes: the grid of books with notes, one book's
// notes with their cells. Main thread.
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/EngineBridge/Header/QVFlowPosition.h"
#include "Classes/Reader/ChildScreens/Header/ChildScreens.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Classes/Reader/SettingBase/Header/QVMailComposeViewController.h"
#include "Classes/SNS/Header/QVEvernoteHelper.h"
#include "Classes/SNS/Header/SNSShareManager.h"
#include "Platform/UIKit/Header/UIKit.h"

// ---------------------------------------------------------------- records

// A note record: "dataid", "create_time", "content", "notes", "line_color".
namespace NSDictionary_UserNoteDetail {
Ref<NSString> noteID(const Ref<NSDictionary>& d);
Ref<NSString> noteTimeString(const Ref<NSDictionary>& d);
Ref<UIColor> noteLineColor(const Ref<NSDictionary>& d);
Ref<NSString> noteContent(const Ref<NSDictionary>& d);
Ref<NSString> noteComment(const Ref<NSDictionary>& d);
// How a note's time is shown; by default the social lists' relative time
// ("5 minutes ago"). Tests set a fixed one.
void setTimeTextMaker(std::function<Ref<NSString>(const Ref<NSDate>&)> maker);
}  // namespace NSDictionary_UserNoteDetail

namespace UILabel_UserNoteDetailContent {
Ref<UILabel> labelOfContent(const Ref<NSString>& text);
Ref<UILabel> labelOfNote(const Ref<NSString>& text);
void setContent(const Ref<UILabel>& label, const Ref<NSString>& text);
void setNote(const Ref<UILabel>& label, const Ref<NSString>& text);
}  // namespace UILabel_UserNoteDetailContent

// ------------------------------------------------------------------ cells

class UserNoteDetailViewCell;
class UserNoteDetailActionViewCell;

class UserNoteDetailViewCellDelegate : public virtual NSProtocol {
 public:
  virtual void userNoteDetailViewCell_didDeleteNote(const Ref<UserNoteDetailViewCell>& cell,
                                                    const Ref<NSDictionary>& note) = 0;
  virtual void userNoteDetailViewCell_didShareNote(const Ref<UserNoteDetailViewCell>& cell,
                                                   const Ref<NSDictionary>& note) = 0;
  virtual void userNoteDetailViewCell_didOpenNoteInBook(const Ref<UserNoteDetailViewCell>& cell,
                                                        const Ref<NSDictionary>& note) = 0;
};

class UserNoteDetailActionViewCellDelegate : public virtual NSProtocol {
 public:
  virtual void userNoteDetailActionViewCell_didDeleteClicked(const Ref<UserNoteDetailActionViewCell>& cell,
                                                             const Ref<UIButton>& button) = 0;
  virtual void userNoteDetailActionViewCell_didExportClicked(const Ref<UserNoteDetailActionViewCell>& cell,
                                                             const Ref<UIButton>& button) = 0;
};

inline constexpr NSConstantString kUserNoteDetailViewCellIdentifier{"UserNoteDetailViewCellIndentifier"};
inline constexpr NSConstantString kUserNoteDetailActionViewCellIdentifier{"UserNoteDetailActionViewCellIndentifier"};

class UserNoteDetailViewCell : public UICollectionViewCell {
  NS_CLASS(UserNoteDetailViewCell, UICollectionViewCell)
 public:
  static CGFloat minHeightOfNote_maxWidth(const Ref<NSDictionary>& note, CGFloat maxWidth);
  Ref<UserNoteDetailViewCell> initWithFrame(CGRect frame);
  ~UserNoteDetailViewCell() override;
  void setNoteDetailInfo(const Ref<NSDictionary>& info);
  void layoutSubviews() override;
  const Ref<NSDictionary>& dictNoteDetailInfo() const { return info_; }
  bool openButtonHidden() const { return openButtonHidden_; }
  void setOpenButtonHidden(bool hidden);
  void setDelegate(const Weak<UserNoteDetailViewCellDelegate>& d) { delegate_ = d; }
  void didDeleteClicked(const id& sender);
  void didShareClicked(const id& sender);
  void didOpenBookClicked(const id& sender);
  const Ref<UILabel>& labelContent() const { return labelContent_; }
  const Ref<UILabel>& labelNote() const { return labelNote_; }
  const Ref<UILabel>& labelTime() const { return labelTime_; }
  const Ref<UIView>& viewBottom() const { return viewBottom_; }
  const Ref<UIButton>& btnDelete() const { return btnDelete_; }
  const Ref<UIButton>& btnShare() const { return btnShare_; }
  const Ref<UIButton>& btnOpenBook() const { return btnOpenBook_; }
  const Ref<UIImageView>& imageViewCircle() const { return imageViewCircle_; }
  static void registerMethods(NSMethodTable& t);

 private:
  // The texts' and the bar's frames for the cell's present size.
  void layoutTexts();
  void layoutBar();
  bool openButtonHidden_ = true;
  Weak<UserNoteDetailViewCellDelegate> delegate_;
  Ref<UILabel> labelContent_, labelNote_, labelTime_;
  Ref<UIView> viewBottom_;
  Ref<UIButton> btnDelete_, btnShare_, btnOpenBook_;
  Ref<UIImageView> imageViewCircle_;
  Ref<NSDictionary> info_;
};

class UserNoteDetailActionViewCell : public UICollectionViewCell {
  NS_CLASS(UserNoteDetailActionViewCell, UICollectionViewCell)
 public:
  Ref<UserNoteDetailActionViewCell> initWithFrame(CGRect frame);
  ~UserNoteDetailActionViewCell() override;
  void layoutSubviews() override;
  Ref<UIButton> btnDelete();
  Ref<UIButton> btnExport();
  void setDelegate(const Weak<UserNoteDetailActionViewCellDelegate>& d) { delegate_ = d; }
  void didDeleteClicked(const id& sender);
  void didExportClicked(const id& sender);
  static void registerMethods(NSMethodTable& t);

 private:
  Weak<UserNoteDetailActionViewCellDelegate> delegate_;
  Ref<UIButton> btnDelete_, btnExport_;
};

// ExportNotesViewController and its delegate are the reader's child screen.

// ------------------------------------------------------------ the screens

class UserNoteDetailViewController;

class UserNoteDetailViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void userNoteDetailViewController_didBackClickedWithNotes(const Ref<UserNoteDetailViewController>& screen,
                                                                    const Ref<NSArray>& notes) = 0;
};

// What the screens hand to the rest of the app; each has the app's own way
// as its default, and tests set their own.
struct NoteScreenHooks {
  // Opening a book: the shell's request by tag (4, start reading).
  std::function<void(int32_t tag, const Ref<NSDictionary>& parameters)> requestViewChange;
  // Where a book's notes are pushed (the main screen's navigation).
  std::function<Ref<UINavigationController>()> navigation;
  static NoteScreenHooks& shared();
};

class UserNoteSummaryViewFlowLayout : public UICollectionViewFlowLayout {
  NS_CLASS(UserNoteSummaryViewFlowLayout, UICollectionViewFlowLayout)
 public:
  struct Metrics {
    CGSize item;
    NSInteger columns;
    CGFloat spacing;
    UIEdgeInsets inset;
    CGFloat lineSpacing;
  };
  // For a grid of that width; never fewer than one column.
  static Metrics metricsForWidth(CGFloat width, bool pad);
  void prepareLayout() override;
};

class UserNoteSummaryViewController : public QVViewController,
                                      public UICollectionViewDataSource,
                                      public UICollectionViewDelegate,
                                      public UserNoteDetailViewControllerDelegate {
  NS_CLASS(UserNoteSummaryViewController, QVViewController)
 public:
  Ref<UserNoteSummaryViewController> init();
  void viewDidLoad() override;
  void refreshNotes();
  void onBackButtonClick(const id& sender);
  NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>& view, NSInteger section) override;
  Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& view,
                                                                  const Ref<NSIndexPath>& path) override;
  void collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>& view,
                                               const Ref<NSIndexPath>& path) override;
  void userNoteDetailViewController_didBackClickedWithNotes(const Ref<UserNoteDetailViewController>& screen,
                                                            const Ref<NSArray>& notes) override;
  const Ref<NSMutableArray>& notes() const { return notes_; }
  const Ref<UICollectionView>& collectionView() const { return collectionView_; }
  const Ref<UserNoteSummaryViewFlowLayout>& flowLayout() const { return flowLayout_; }
  // Refreshes that have not ended yet.
  int refreshing() const { return refreshing_; }
  static void registerMethods(NSMethodTable& t);

 private:
  void applyNotes(const Ref<NSArray>& list);
  Ref<NSMutableArray> notes_ = NSMutableArray::array();
  Ref<UICollectionView> collectionView_;
  Ref<UserNoteSummaryViewFlowLayout> flowLayout_;
  int refreshing_ = 0;
};

class UserNoteDetailViewController : public QVViewController,
                                     public UICollectionViewDataSource,
                                     public UICollectionViewDelegateFlowLayout,
                                     public UserNoteDetailViewCellDelegate,
                                     public UserNoteDetailActionViewCellDelegate,
                                     public ExportNotesViewControllerDelegate,
                                     public SNSShareDatasource,
                                     public MFMailComposeViewControllerDelegate {
  NS_CLASS(UserNoteDetailViewController, QVViewController)
 public:
  Ref<UserNoteDetailViewController> init();
  ~UserNoteDetailViewController() override;
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void viewWillLayoutSubviews() override;
  void refreshNoteDetail();
  void onBackButtonClick(const id& sender);

  NSInteger numberOfSectionsInCollectionView(const Ref<UICollectionView>& view) override;
  NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>& view, NSInteger section) override;
  Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& view,
                                                                  const Ref<NSIndexPath>& path) override;
  CGSize collectionView_layout_sizeForItemAtIndexPath(const Ref<UICollectionView>& view,
                                                      const Ref<UICollectionViewLayout>& layout,
                                                      const Ref<NSIndexPath>& path) override;

  void userNoteDetailViewCell_didDeleteNote(const Ref<UserNoteDetailViewCell>& cell,
                                            const Ref<NSDictionary>& note) override;
  void userNoteDetailViewCell_didShareNote(const Ref<UserNoteDetailViewCell>& cell,
                                           const Ref<NSDictionary>& note) override;
  void userNoteDetailViewCell_didOpenNoteInBook(const Ref<UserNoteDetailViewCell>& cell,
                                                const Ref<NSDictionary>& note) override;
  void userNoteDetailActionViewCell_didDeleteClicked(const Ref<UserNoteDetailActionViewCell>& cell,
                                                     const Ref<UIButton>& button) override;
  void userNoteDetailActionViewCell_didExportClicked(const Ref<UserNoteDetailActionViewCell>& cell,
                                                     const Ref<UIButton>& button) override;
  void exportNotesViewControllerDidSelectEmail() override;
  void exportNotesViewControllerDidSelectEvernote() override;
  void exportNotesViewControllerDidCancel() override;
  void mailComposeController_didFinishWithResult_error(const Ref<MFMailComposeViewController>& composer,
                                                       MFMailComposeResult result,
                                                       const Ref<NSError>& error) override;
  std::shared_ptr<UIViewController> currentViewControllerForSNSShare() override { return self(); }
  std::shared_ptr<UIView> currentViewForSNSShare() override { return view(); }

  void openBookWithBookId_withFlowPos(const Ref<NSString>& bookID, const QVFlowPosition& pos);
  void openBookWithBookId(const Ref<NSString>& bookID);
  static Ref<DigestModel> digestModelFromTempReadingData_noteID(const Ref<NSString>& bookID,
                                                                const Ref<NSString>& noteID);

  void setDelegate(const Weak<UserNoteDetailViewControllerDelegate>& d) { delegate_ = d; }
  const Ref<NSDictionary>& summaryInfo() const { return summaryInfo_; }
  void setSummaryInfo(const Ref<NSDictionary>& d) { summaryInfo_ = d; }
  const Ref<NSMutableArray>& notes() const { return notes_; }
  const Ref<UICollectionView>& collectionView() const { return collectionView_; }
  // The chooser shown by the export button, while shown.
  const Ref<ExportNotesViewController>& exportChooser() const { return chooser_; }
  // Where the chooser was put, in the screen's view.
  CGRect exportChooserRect() const { return chooserRect_; }
  // Made on first read with the book of summaryInfo.
  const Ref<QVEvernoteHelper>& evernoteHelper();
  // The mail composer shown now, if any.
  const Ref<MFMailComposeViewController>& mailComposer() const { return mailComposer_; }
  int refreshing() const { return refreshing_; }
  static void registerMethods(NSMethodTable& t);

 private:
  NSInteger alertWidth() const;
  Weak<UserNoteDetailViewControllerDelegate> delegate_;
  Ref<NSDictionary> summaryInfo_;
  Ref<NSMutableArray> notes_ = NSMutableArray::array();
  Ref<UICollectionView> collectionView_;
  Ref<UICollectionViewFlowLayout> flowLayout_;
  Ref<ExportNotesViewController> chooser_;
  CGRect chooserRect_ = CGRectZero;
  Ref<QVEvernoteHelper> evernoteHelper_;
  Ref<MFMailComposeViewController> mailComposer_;
  int refreshing_ = 0;
};
