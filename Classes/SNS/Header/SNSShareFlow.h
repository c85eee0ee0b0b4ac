// The share sheet manager as the dispatcher's: made once, given to the
// dispatcher (which then shows the chooser for each share and takes the
// chosen target's steps through it), with the dispatcher answering the
// manager's delegate operations. Beside it, the reader's starters: a digest,
// a book and a page picture of the open book. Main thread.
#pragma once

#include "Classes/SNS/Header/SNSShareManager.h"
#include "Classes/SNS/Header/SNSShareViewManager.h"

class SNSShareFlow : public NSObject, public SNSShareViewDelegate {
  NS_CLASS(SNSShareFlow, NSObject)
 public:
  // Made on first use with its share sheet manager, kept for the process.
  static Ref<SNSShareFlow> shared();
  // Gives the dispatcher the share sheet manager (again after a reset).
  static void install();
  Ref<SNSShareFlow> init();
  const Ref<SNSShareViewManager>& viewManager() const { return viewManager_; }

  // Starters: each makes the screen the data source, fills the payload
  // afresh and opens the chooser.
  // A digest of the open book (a digest record, answering its texts by name).
  void snsShareDigest_withBookId_withBookTitle(const Weak<SNSShareDatasource>& from, const id& digest,
                                               const Ref<NSString>& bookId, const Ref<NSString>& bookTitle);
  // A book of the library, with its own cover.
  void snsShareBookWithBookId(const Weak<SNSShareDatasource>& from, const Ref<NSString>& bookId);
  // A picture from a book page, with the text around it.
  void snsShareImageInBook_withBookId_withBookTitle_withContent(const Weak<SNSShareDatasource>& from,
                                                                const Ref<UIImage>& image, const Ref<NSString>& bookId,
                                                                const Ref<NSString>& bookTitle,
                                                                const Ref<NSString>& content);

  // The share sheet manager's delegate: the dispatcher's answers.
  NSUInteger availableTypes() override;
  void shareTo(NSUInteger type) override;
  void shareWithComment_withComplete_withFailed(const Ref<NSString>& comment, Handler complete, Handler failed) override;
  void shareLocalBook_withComplete_withFailed(bool sendFile, Handler complete, Handler failed) override;
  void cancelShare() override;

 private:
  void start(const Weak<SNSShareDatasource>& from);
  void addCommonInfo(const Ref<NSString>& bookId);
  Ref<SNSShareViewManager> viewManager_;
};
