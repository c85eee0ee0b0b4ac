// A place in a book: the open book's flow position and a chapter offset
// (chapter id and character offset) that still means the same place after
// the book is replaced by a new revision. Only books with chapter-offset
// support (EPUB) have chapter ids; for the others the id stays nil and the
// offset 0.
#pragma once

#include <cstdint>

#include "Classes/EngineBridge/Header/QVBookWrapper.h"
#include "Classes/EngineBridge/Header/QVFlowPosWrapper.h"
#include "Classes/EngineBridge/Header/QVFlowPosition.h"
#include "Platform/Foundation/Header/Foundation.h"

// The annotation order: chapter, paragraph, atom, each compared signed.
int ReadingPositionCompare(const QVFlowPosition& a, const QVFlowPosition& b);

class RefContent : public NSObject {
  NS_CLASS(RefContent, NSObject)
 public:
  // Derives the chapter offset from the position.
  static Ref<RefContent> refContentWithBookWrapper_flowPos(const Ref<QVBookWrapper>& wrapper,
                                                           const QVFlowPosition& pos);
  // Keeps the given chapter offset and position as they are.
  static Ref<RefContent> refContentWithBookWrapper_chapterOffset_flowPos(
      const Ref<QVBookWrapper>& wrapper, const Ref<QVChapterOffset>& offset, const QVFlowPosition& pos);
  Ref<RefContent> initWithBookWrapper_flowPos(const Ref<QVBookWrapper>& wrapper, const QVFlowPosition& pos);
  Ref<RefContent> initWithBookWrapper_chapterOffset_flowPos(const Ref<QVBookWrapper>& wrapper,
                                                            const Ref<QVChapterOffset>& offset,
                                                            const QVFlowPosition& pos);

  const Ref<NSString>& chapterID() const { return chapterID_; }
  void setChapterID(const Ref<NSString>& id);  // copied
  int64_t offset() const { return offset_; }
  void setOffset(int64_t offset) { offset_ = offset; }
  const Ref<QVBookWrapper>& bookWrapper() const { return wrapper_; }
  void setBookWrapper(const Ref<QVBookWrapper>& wrapper) { wrapper_ = wrapper; }

  QVFlowPosition flowPos() const { return flowPos_; }
  // Stores the position and derives the chapter offset afresh (cleared
  // without chapter-offset support).
  void setFlowPos(const QVFlowPosition& pos);
  // A new object carrying the id and offset.
  Ref<QVChapterOffset> chapterOffset() const;
  // Copies both values; nil clears the id and sets the offset to 0.
  void setChapterOffset(const Ref<QVChapterOffset>& offset);

  // Moves the chapter offset across the book's revision patches; on success
  // the position is derived again. Answers what the book answered.
  bool updateOffsetWithSrcRevision_destRevision_deleted(const Ref<NSString>& src,
                                                        const Ref<NSString>& dest, bool* deleted);
  // The position of the chapter offset; NO (position kept) when the book
  // cannot place it.
  bool updateFlowPosFromOffset();
  // Fills a missing chapter offset from the position.
  bool updateOffsetFromFlowPosIfEmpty();

  bool supportsChapterOffset() const;

 private:
  Ref<NSString> chapterID_;
  int64_t offset_ = 0;
  Ref<QVBookWrapper> wrapper_;
  QVFlowPosition flowPos_{};
};
