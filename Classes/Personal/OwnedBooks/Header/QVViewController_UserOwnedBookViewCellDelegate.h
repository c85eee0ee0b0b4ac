// What every screen of owned-book rows does (the owned books, a
// category's books, the cloud space): it keeps the rows' states in step
// with the download notices and carries out the rows' taps: the store
// page, download, stop, resume, open, getting the product first, adding a
// serial, hiding a purchase. A screen derives from QVViewController and
// from this, sets itself as each row's delegate, calls
// addDownloadNotification when its view loads and removeDownloadNotification
// when it goes, and overrides cellForNotification (the visible row of the
// notice's book) and hideBookFinish. Main thread.
#pragma once

#include <functional>
#include <vector>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Personal/OwnedBooks/Header/UserOwnedBookViewCell.h"

class QVViewController_UserOwnedBookViewCellDelegate : public UserOwnedBookViewCellDelegate {
 public:
  // The tag of the reading screen among the shell's view changes.
  static constexpr int32_t kViewChangeTagReading = 4;
  // What the rows ask of the shell, which sits above them (installed at
  // start; unset: nothing happens).
  using ViewChanger = std::function<void(int32_t tag, const Ref<NSDictionary>& parameters)>;
  static void setViewChanger(ViewChanger changer);

  QVViewController_UserOwnedBookViewCellDelegate();
  ~QVViewController_UserOwnedBookViewCellDelegate() override;

  // The five download notices of both queues.
  void addDownloadNotification();
  void removeDownloadNotification();
  // The row a notice is about, when it is on screen; nil in the base.
  virtual Ref<UserOwnedBookViewCell> cellForNotification(const Ref<NSNotification>& note);
  void onDownloadTaskDidStart(const Ref<NSNotification>& note);
  void onDownloadTaskDidFinish(const Ref<NSNotification>& note);
  void onDownloadTaskDidFailed(const Ref<NSNotification>& note);
  void onDownloadTaskDidReceiveBytes(const Ref<NSNotification>& note);
  void onAddDownloadTaskToQueue(const Ref<NSNotification>& note);

  void userOwnedBookViewCellOnCoverClick(const Ref<UserOwnedBookViewCell>& cell) override;
  void userOwnedBookViewCellOnActionButtonClick(const Ref<UserOwnedBookViewCell>& cell) override;
  // Offers to hide the purchased book (signed in, a store or serial id).
  void userOwnedBookViewCellOnLongPressed(const Ref<UserOwnedBookViewCell>& cell) override;
  // After a hide: "publish_all_count" and "publish_count", or
  // "fiction_all_count" and "fiction_count"; nothing in the base.
  virtual void hideBookFinish(const Ref<NSDictionary>&) {}
  // The screen's search field, which gives up the keyboard before the
  // hide alert; none in the base.
  virtual Ref<UIView> ownedBooksSearchBar() { return nullptr; }

  // The row actions (also reached through the action button).
  void getProductForCell(const Ref<UserOwnedBookViewCell>& cell, const Ref<NSString>& bookId);
  void addSerialForCell(const Ref<UserOwnedBookViewCell>& cell, const Ref<NSString>& bookId);
  void openBook(const Ref<NSString>& bookId);

 protected:
  // The QVViewController this screen also is (nil when it is none).
  Ref<QVViewController> ownedBooksScreen();

 private:
  void refreshRowOf(const Ref<NSNotification>& note);
  void startPurchase(const Weak<UserOwnedBookViewCell>& cell, const Ref<NSString>& bookId,
                     const Ref<NSDictionary>& book);
  std::vector<id> observers_;
};
