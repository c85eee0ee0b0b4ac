// How a share goes from its starter to its target: the screen that starts
// it becomes the data source, the dispatcher's payload is filled, the
// chooser opens, and the chosen target is carried on through the share
// sheet manager (cover, content, compose screen, book-share view, microblog
// sign-in or a direct post) to the dispatcher's adapters. The dispatcher
// keeps the payload and posts; this keeps the screens. Main thread.
#pragma once

#include "Classes/SNS/Header/SNSShareManager.h"
#include "Classes/SNS/Header/SNSShareViewManager.h"

class SNSShareFlow : public NSObject, public SNSShareViewDelegate {
  NS_CLASS(SNSShareFlow, NSObject)
 public:
  // Made on first use with its share sheet manager, kept for the process.
  static Ref<SNSShareFlow> shared();
  Ref<SNSShareFlow> init();
  const Ref<SNSShareViewManager>& viewManager() const { return viewManager_; }

  // The screen to present over, for the dispatcher and the screens alike.
  void setDatasource(const Weak<SNSShareDatasource>& d);
  // The chooser over the data source's screen, for the payload as the
  // dispatcher holds it now.
  void presentSNSSelectView();

  // Starters: each fills the payload afresh and opens the chooser.
  // A digest of the open book (a digest record, answering its texts by name).
  void snsShareDigest_withBookId_withBookTitle(const id& digest, const Ref<NSString>& bookId,
                                               const Ref<NSString>& bookTitle);
  // A book of the library, with its own cover.
  void snsShareBookWithBookId(const Ref<NSString>& bookId);
  // A picture from a book page, with the text around it.
  void snsShareImageInBook_withBookId_withBookTitle_withContent(const Ref<UIImage>& image, const Ref<NSString>& bookId,
                                                                const Ref<NSString>& bookTitle,
                                                                const Ref<NSString>& content);

  // The share sheet manager's delegate, over the dispatcher.
  NSUInteger availableTypes() override;
  void shareTo(NSUInteger type) override;
  void shareWithComment_withComplete_withFailed(const Ref<NSString>& comment, Handler complete, Handler failed) override;
  void shareLocalBook_withComplete_withFailed(bool sendFile, Handler complete, Handler failed) override;
  void cancelShare() override;

 private:
  // What every share carries when known: the user's card, the book's
  // title (without a file extension), author and cover.
  void addCommonInfo(const Ref<NSString>& bookId);
  Ref<SNSShareViewManager> viewManager_;
};
