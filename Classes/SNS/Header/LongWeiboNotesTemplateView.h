// One share drawn as one tall picture, the long image: the sharer's avatar
// and name, what they did, the date, their note, the quoted passage, the
// book (cover, title, author) and a footer. The template comes from the
// interface file "LongWeiboNotesTemplateView", whose builder is code (no
// archive); the view only changes the texts, pictures and frames it holds.
// Main thread.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSString.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIView.h"

inline constexpr NSConstantString kLongWeiboNotesTemplateViewFile{"LongWeiboNotesTemplateView"};

#define LONG_IMAGE_OUTLET(T, name, Name)           \
 public:                                          \
  const Ref<T>& name() const { return name##_; }  \
  void set##Name(const Ref<T>& v) { name##_ = v; } \
                                                  \
 private:                                         \
  Ref<T> name##_;

class LongWeiboNotesTemplateView : public UIView {
  NS_CLASS(LongWeiboNotesTemplateView, UIView)
 public:
  using ImageCompletion = std::function<void(const Ref<UIImage>& image)>;

  // Draws the share: the completion gets the card's picture (not opaque,
  // one pixel a point) exactly once: within the call when nothing is to be
  // downloaded, else on the main thread once the avatar's and the store
  // cover's downloads have ended, whether they succeeded or not (a stalled
  // download ends at the image cache's time-out). The handlers keep the
  // text and the payload alive until then.
  static void imageWithContent_withShareInfo_withCompletion(const Ref<NSString>& content,
                                                           const Ref<NSDictionary>& shareInfo,
                                                           ImageCompletion completion);

  Ref<LongWeiboNotesTemplateView> initWithFrame(CGRect frame);
  void awakeFromNib() override;
  // The look that code sets beside the interface file: corners, fonts, the
  // footer's text.
  void initializeSubViews();

  // Fetches the avatar, then fills the template; the completion runs when
  // the card is in its final state.
  void loadContent(std::function<void()> completion);
  void downloadAvatarBeforeShareWithComplete(std::function<void()> completion);
  // The quoted passage, the note and the picture for the share type.
  void parseContent_withNotes_withImage(Ref<NSString>* content, Ref<NSString>* notes, Ref<UIImage>* image);
  // The action line, nil for a type that has none.
  Ref<NSString> getActionByShareType();
  // The text's picture at the screen's scale, nil when nothing lays out.
  Ref<UIImage> imageWithText_fontSize_textColor_margins_withMaxSize(const Ref<NSString>& text, double fontSize,
                                                                   const Ref<UIColor>& textColor,
                                                                   UIEdgeInsets margins, CGSize maxSize);
  // "yyyy-MM-dd"; one formatter for the process.
  static Ref<NSString> shortStringFromDate(const Ref<NSDate>& date);
  void adjustTitle();
  void adjustBookInfo();
  void adjustBookCoverScaledFrame(CGRect frame);

  // What the template reads from the payload (nil once it is gone).
  NSUInteger shareType();
  Ref<NSDictionary> userInfo();
  Ref<NSString> textToShare();
  Ref<UIImage> imageToShare();
  Ref<NSString> bookId();
  Ref<NSString> bookTitle();
  Ref<NSString> bookAuthor();
  Ref<NSString> bookContent();
  Ref<NSString> description_();
  id digestToShare();
  Ref<UIImage> bookCover();
  Ref<NSString> userName();

  // Not owned: the caller keeps both until its completion has run.
  Ref<NSDictionary> shareInfo() const { return shareInfo_.lock(); }
  void setShareInfo(const Ref<NSDictionary>& v) { shareInfo_ = v; }
  Ref<NSString> commentText() const { return commentText_.lock(); }
  void setCommentText(const Ref<NSString>& v) { commentText_ = v; }

  LONG_IMAGE_OUTLET(UIView, allView, AllView)
  LONG_IMAGE_OUTLET(UIView, viewTop, ViewTop)
  LONG_IMAGE_OUTLET(UIImageView, imageAvator, ImageAvator)
  LONG_IMAGE_OUTLET(UILabel, labelName, LabelName)
  LONG_IMAGE_OUTLET(UILabel, labelAction, LabelAction)
  LONG_IMAGE_OUTLET(UILabel, labelTime, LabelTime)
  LONG_IMAGE_OUTLET(UIView, viewContent, ViewContent)
  LONG_IMAGE_OUTLET(UIImageView, imageMiddleLine, ImageMiddleLine)
  LONG_IMAGE_OUTLET(UIImageView, imageNoteRenderResult, ImageNoteRenderResult)
  LONG_IMAGE_OUTLET(UIView, viewDigest, ViewDigest)
  LONG_IMAGE_OUTLET(UIView, viewDigestContent, ViewDigestContent)
  LONG_IMAGE_OUTLET(UIView, viewDigestRenderResult, ViewDigestRenderResult)
  LONG_IMAGE_OUTLET(UIImageView, imageDigestRenderResult, ImageDigestRenderResult)
  LONG_IMAGE_OUTLET(UIView, viewBookSummary, ViewBookSummary)
  LONG_IMAGE_OUTLET(UIImageView, imageBookCover, ImageBookCover)
  LONG_IMAGE_OUTLET(UILabel, labelBookName, LabelBookName)
  LONG_IMAGE_OUTLET(UILabel, labelBookAuthor, LabelBookAuthor)
  LONG_IMAGE_OUTLET(UILabel, labelFromSorvel, LabelFromSorvel)

 public:
  // The interface file's builder (registered once; loading registers it).
  static void registerInterfaceFile();

 private:
  // Steps after the avatar: the texts, the pictures, the book block.
  void fillTemplate(std::function<void()> completion);
  void finishTemplate(double offset);

  Weak<NSDictionary> shareInfo_;
  Weak<NSString> commentText_;
};

#undef LONG_IMAGE_OUTLET
