// A digest: a highlighted passage with one of four colours and an optional
// note.
#pragma once

#include "Classes/ReadingData/Header/BaseDataModel.h"
#include "Classes/ReadingData/Header/RefContent.h"
#include "Platform/Graphics/Header/UIColor.h"

class DigestModel : public BaseDataModel {
  NS_CLASS(DigestModel, BaseDataModel)
 public:
  // The four highlight colours; a colour's index is its place here.
  static Ref<NSArray> allDigestLineColors();
  // 0 to 3, or -1 (also for nil).
  static int64_t digestColorIndexForColor(const Ref<UIColor>& color);
  // Colour 0 for an index outside the table.
  static Ref<UIColor> digestLineColorForIndex(int64_t index);

  // "content", "notes" and "setNotes:" by name, as the share screens
  // below this module reach the digest.
  static void registerMethods(NSMethodTable& t);

  Ref<DigestModel> init();
  Ref<DigestModel> initWithBookWrapper_startPosition_endPosition_content_notes(
      const Ref<QVBookWrapper>& wrapper, const QVFlowPosition& start, const QVFlowPosition& end,
      const Ref<NSString>& content, const Ref<NSString>& notes);
  Ref<DigestModel> initWithBookWrapper_startPosition_startChapterOffset_endPosition_endChapterOffset_content_notes(
      const Ref<QVBookWrapper>& wrapper, const QVFlowPosition& start,
      const Ref<QVChapterOffset>& startOffset, const QVFlowPosition& end,
      const Ref<QVChapterOffset>& endOffset, const Ref<NSString>& content, const Ref<NSString>& notes);
  ~DigestModel() override;

  // The highlighted text; taken from the book first when contentUpdated is NO.
  Ref<NSString> content();
  // Trimmed, line breaks made "\n" and runs of them one.
  void setContent(const Ref<NSString>& content);
  const Ref<NSString>& storedContent() const { return content_; }

  const Ref<NSString>& notes() const { return notes_; }
  void setNotes(const Ref<NSString>& v);  // copied, as given
  const Ref<RefContent>& start() const { return start_; }
  void setStart(const Ref<RefContent>& v) { start_ = v; }
  const Ref<RefContent>& end() const { return end_; }
  void setEnd(const Ref<RefContent>& v) { end_ = v; }
  bool contentUpdated() const { return contentUpdated_; }
  void setContentUpdated(bool v) { contentUpdated_ = v; }
  const Ref<QVBookWrapper>& bookWrapper() const { return wrapper_; }

  const Ref<UIColor>& lineColor() const { return lineColor_; }
  // A table colour is kept; any other colour, and nil, becomes colour 0.
  void setLineColor(const Ref<UIColor>& color);
  int64_t digestColorIndex() const { return digestColorIndexForColor(lineColor_); }

  QVFlowPosition startPos() const;  // (0, 0, 0) without a start
  QVFlowPosition endPos() const;

 private:
  Ref<QVBookWrapper> wrapper_;
  bool contentUpdated_ = true;
  Ref<RefContent> start_;
  Ref<RefContent> end_;
  Ref<NSString> content_;
  Ref<NSString> notes_;
  Ref<UIColor> lineColor_;
};
