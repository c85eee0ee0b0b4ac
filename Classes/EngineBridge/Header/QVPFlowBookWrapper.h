// A PDF read reflowed: the engine lays the text of the pages out anew in
// the reading page box (or, for scans, places image segments one after
// another). Pages are found by the position they start at and walked by
// position; the ten most recently made are cached.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "Classes/EngineBridge/Header/QVBookWrapper.h"
#include "Classes/EngineBridge/Header/QVPageWrapper.h"
#include "Engine/Pdf/Header/ReflowPiece.h"

class IQVPDoc;
class IQVPPageEx;
class IQvStream;
struct QV_POS;

class QVPFlowPageWrapper : public QVPageWrapper {
  NS_CLASS(QVPFlowPageWrapper, QVPageWrapper)
 public:
  ~QVPFlowPageWrapper() override;
  Ref<QVPFlowPageWrapper> initWithBox_andHandle_bookHandle_flowPos_dpi(CGRect box, IQVPPageEx* page,
                                                                      IQVPDoc* doc,
                                                                      const QVFlowPosition& position,
                                                                      int32_t dpi);
  void setRenderLock(std::shared_ptr<std::recursive_mutex> lock) { renderLock_ = std::move(lock); }
  const QVFlowPosition& flowPosition() const { return flowPosition_; }
  IQVPPageEx* pageHandle() const { return page_; }
  // Gives the engine page back; later calls find none.
  void onRelease();

  double aspectRatio() override;
  // The whole page box, whatever scale and part are asked.
  Ref<UIImage> renderPageWithColorMode_scale_bounds(uint64_t colorMode, double scale,
                                                    CGRect bounds) override;
  QVFlowPosition getBeginPosition() override;
  QVFlowPosition getEndPosition() override;
  Ref<NSString> getTextContent() override;
  Ref<QVETextContentData> getTextContentDataFromFlowStart_toEnd(const QVFlowPosition& start,
                                                                const QVFlowPosition& end) override;
  Ref<QVETextContentData> getTextContentDataFromFixedStart_toEnd_strictMode(CGPoint start,
                                                                            CGPoint end,
                                                                            bool strict) override;
  Ref<QVETextContentData> hitTestTextByPoint_mode(CGPoint point, int32_t mode) override;
  // Reflowed pages have no links.
  Ref<QVELinkInfo> hitTestLinkByPoint(CGPoint) override { return QVELinkInfo::new_(); }
  // A view point in page pixels, kept inside the reading margins.
  QV_POS convertPoint(CGPoint point) const;

 private:
  std::unique_lock<std::recursive_mutex> lockRender() const;

  IQVPDoc* doc_ = nullptr;
  IQVPPageEx* page_ = nullptr;
  std::shared_ptr<std::recursive_mutex> renderLock_;
  QVFlowPosition flowPosition_{};
};

class QVPFlowBookWrapper : public QVBookWrapper {
  NS_CLASS(QVPFlowBookWrapper, QVBookWrapper)
 public:
  static constexpr size_t kCachedPages = 10;
  // Forward steps remembered, so that a step back lands where the forward
  // walk started the page.
  static constexpr size_t kRememberedSteps = 64;

  Ref<QVPFlowBookWrapper> initWithHandle(IQVPDoc* doc);
  Ref<QVPFlowBookWrapper> initWithHandle_andPassword(IQVPDoc* doc, const Ref<NSString>& password);

  bool prepareParseContent() override;
  void onClose() override;
  IQVPDoc* document() const { return doc_; }
  std::shared_ptr<std::recursive_mutex> renderLock() const { return renderLock_; }
  QVP_REARRANGE_PARSER_OPTION curParseOption() const;
  CGRect pageBox() const;

  int64_t getChapterCount() override { return chapterCount_; }
  int64_t getPageCountOfChapter(int64_t) override { return 0; }
  Ref<QVPageWrapper> getPage_ofChapter(int64_t, int64_t) override { return nullptr; }
  bool parseChapter(int64_t chapter) override { return chapter == 0 || chapter == 1; }
  int64_t getChapterTypeByIndex(int64_t) override { return 1; }
  bool supportBuildTocRoot() override { return false; }

  void setBodyFontSize(double size) override;
  void setLineGap(double gap) override;
  void setParaSpacing(double spacing) override;
  void setTabStop(double) override {}
  void setFirstLineIndent(double) override {}
  void setParseOption(const Ref<QVParseOption>& option) override;
  // crop: x, y the negated fractions cut off at the left and top, width and
  // height those kept; mirrored, even pages keep the mirror image.
  void setParseOption_pageCrop_pageCropMirror(const Ref<QVParseOption>& option, CGRect crop,
                                              bool mirror) override;

  Ref<QVPageWrapper> getPageFromPosition(const QVFlowPosition& position) override;
  Ref<QVPFlowPageWrapper> getCachedPageWithFlowPos(const QVFlowPosition& position);
  void cachePage(const Ref<QVPFlowPageWrapper>& page);
  size_t cachedPageCount() const;
  // (-1, 0, 0) when there is no such page.
  QVFlowPosition getNextPagePosition(const QVFlowPosition& position);
  QVFlowPosition getPrevPagePosition(const QVFlowPosition& position);
  void releaseAllPages() override;

  Ref<QVTocPointWrapper> getTocRoot() override;
  Ref<UIImage> getBookCover() override;
  Ref<QVEBookMetaData> getBookInfo() override;
  bool isImageSegmentReflow() override;
  QVFlowPosition getPositionByPageNumber_ofChapter(int64_t, int64_t) override {
    return QVFlowPositionNone();
  }
  Ref<QVETextSnippet> getFoundTextSnippetAt_withText_andEllipsis_andSnippetLength(
      const QVFlowPosition&, const Ref<NSString>&, const Ref<NSString>&, int64_t) override {
    return nullptr;
  }
  Ref<NSArray> findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
      const Ref<NSString>& keyword, const QVFlowPosition& start, int64_t maxCount,
      int64_t maxChapter, QVFlowPosition* next) override;
  int64_t findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
      const Ref<NSString>& keyword, const QVFlowPosition& start, int64_t maxCount,
      QVFlowPosition* next, const FoundBlock& success, const ErrorBlock& error) override;
  Ref<NSString> getTextFromPosition_toPosition(const QVFlowPosition& a,
                                               const QVFlowPosition& b) override;

 private:
  // The engine's walk answer: the position, or (-1, 0, 0).
  QVFlowPosition stepFrom(const QVFlowPosition& position, int32_t mode);
  void dropCachedPages();
  // Steps laid out with an option that changed no longer hold.
  void forgetSteps();

  int64_t chapterCount_ = 0;
  std::shared_ptr<std::recursive_mutex> renderLock_ = std::make_shared<std::recursive_mutex>();
  IQVPDoc* doc_ = nullptr;
  IQvStream* stream_ = nullptr;
  Ref<QVTocPointWrapper> tocRoot_;
  mutable std::recursive_mutex cacheLock_;
  std::deque<Ref<QVPFlowPageWrapper>> cachedPages_;
  // (start, end) of pages stepped over forward, newest first.
  std::deque<std::pair<QVFlowPosition, QVFlowPosition>> steps_;
  uint64_t optionChanges_ = 0;
  bool closed_ = false;
  CGRect pageBox_ = CGRectZero;
  QVP_REARRANGE_PARSER_OPTION option_;
};
