// A bookmark: a place in the book and a short quote of the text there.
#pragma once

#include "Classes/ReadingData/Header/BaseDataModel.h"
#include "Classes/ReadingData/Header/RefContent.h"

class DigestModel;

class BookmarkModel : public BaseDataModel {
  NS_CLASS(BookmarkModel, BaseDataModel)
 public:
  // Units a bookmark quotes (an ASCII character counts one half).
  static int64_t defaultLength() { return 60; }

  Ref<BookmarkModel> init();
  Ref<BookmarkModel> initWithBookWrapper_content_refPos(const Ref<QVBookWrapper>& wrapper,
                                                        const Ref<NSString>& content,
                                                        const QVFlowPosition& pos);
  Ref<BookmarkModel> initWithBookWrapper_chapterOffset_content_refPos(
      const Ref<QVBookWrapper>& wrapper, const Ref<QVChapterOffset>& offset,
      const Ref<NSString>& content, const QVFlowPosition& pos);
  ~BookmarkModel() override;

  // The quote; taken from the book first when contentUpdated is NO.
  Ref<NSString> content();
  // Trimmed, line breaks made blanks; contentUpdated becomes YES.
  void setContent(const Ref<NSString>& content);
  // The stored quote, never taken from the book.
  const Ref<NSString>& storedContent() const { return content_; }

  const Ref<RefContent>& refPos() const { return refPos_; }
  void setRefPos(const Ref<RefContent>& v) { refPos_ = v; }
  bool contentUpdated() const { return contentUpdated_; }
  void setContentUpdated(bool v) { contentUpdated_ = v; }
  const Ref<QVBookWrapper>& bookWrapper() const { return wrapper_; }

  // A digest at this place with this quote and no note; new id and
  // last-modify time, this bookmark's create time.
  Ref<DigestModel> convertToDigestModel();

 private:
  Ref<QVBookWrapper> wrapper_;
  bool contentUpdated_ = true;
  Ref<RefContent> refPos_;
  Ref<NSString> content_;
};
