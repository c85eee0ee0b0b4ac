// What the wrappers answer instead of engine records: the object, link,
// footnote, text range, search hit and media-overlay entry found on a page,
// and a page number. App positions and points only; no engine pointers.
#pragma once

#include <cstdint>

#include "Classes/EngineBridge/Header/QVFlowPosition.h"
#include "Classes/EngineBridge/Header/QVProperty.h"
#include "Platform/Foundation/Header/Foundation.h"

class QVStreamWrapper;
class UIImage;

// An object's affine transform on the page.
struct QVEMatrix {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};

class ImageObjectInfo : public NSObject {
  NS_CLASS(ImageObjectInfo, NSObject)
  // The image as stored in the book, and its enlarged or other form.
  QV_PROPERTY(Ref<UIImage>, srcImageData, setSrcImageData)
  QV_PROPERTY(Ref<UIImage>, extImageData, setExtImageData)
  QV_PROPERTY(Ref<NSString>, mainTitle, setMainTitle)
  QV_PROPERTY(Ref<NSString>, subTitle, setSubTitle)
};

class MediaObjectInfo : public NSObject {
  NS_CLASS(MediaObjectInfo, NSObject)
  QV_PROPERTY(Ref<NSData>, srcMediaData, setSrcMediaData)
  // The media bytes.
  QV_PROPERTY(Ref<QVStreamWrapper>, stream, setStream)
  // Shown before and while playing.
  QV_PROPERTY(Ref<UIImage>, poster, setPoster)
  QV_PROPERTY(Ref<UIImage>, activeStatePoster, setActiveStatePoster)
  QV_PROPERTY(Ref<NSString>, srcUrl, setSrcUrl)
  QV_PROPERTY(Ref<NSString>, mimeType, setMimeType)
  QV_PROPERTY(Ref<NSString>, title, setTitle)
  QV_PROPERTY(bool, autoplay, setAutoplay, false)
  QV_PROPERTY(bool, controls, setControls, false)
  QV_PROPERTY(bool, loop, setLoop, false)
  QV_PROPERTY(bool, muted, setMuted, false)
};

// What lies under a touch.
class QVEHitTestObjectInfo : public NSObject {
  NS_CLASS(QVEHitTestObjectInfo, NSObject)
 public:
  // All bits set until a filler names the object.
  static constexpr uint64_t kNoObject = ~0ULL;
  // The box is rounded outwards to whole points, the clip box to the
  // nearest (halves away from zero), both in single precision.
  const CGRect& boundingBox() const { return boundingBox_; }
  void setBoundingBox(const CGRect& box);
  const CGRect& clipBox() const { return clipBox_; }
  void setClipBox(const CGRect& box);

  // The app's object type (see the page wrappers).
  QV_PROPERTY(uint64_t, objType, setObjType, kNoObject)
  QV_PROPERTY(Ref<NSString>, altText, setAltText)
  // The app-side wrapper of the engine object the screens need next (a
  // gallery, image block or multi-callout).
  QV_PROPERTY(id, otherPoint, setOtherPoint)
  QV_PROPERTY(Ref<ImageObjectInfo>, imageInfo, setImageInfo)
  QV_PROPERTY(Ref<MediaObjectInfo>, mediaInfo, setMediaInfo)
  QV_PROPERTY(QVFlowPosition, startPos, setStartPos)
  QV_PROPERTY(QVFlowPosition, endPos, setEndPos)
  QV_PROPERTY(QVEMatrix, matrix, setMatrix)

 private:
  CGRect boundingBox_ = CGRectZero;
  CGRect clipBox_ = CGRectZero;
};

class QVELinkInfo : public NSObject {
  NS_CLASS(QVELinkInfo, NSObject)
  // 0 no link, 1 a link with target, anchor and file type (PDF pages: 2).
  QV_PROPERTY(uint64_t, linkType, setLinkType, 0)
  // The link's rectangles (boxed CGRects).
  QV_PROPERTY(Ref<NSArray>, rects, setRects)
  QV_COPY_PROPERTY(linkTarget, setLinkTarget)
  // The element id inside the target.
  QV_COPY_PROPERTY(linkAnchor, setLinkAnchor)
  QV_PROPERTY(uint64_t, fileType, setFileType, 0)
  QV_PROPERTY(QVFlowPosition, flowPos, setFlowPos)
};

class QVEFootnoteInfo : public NSObject {
  NS_CLASS(QVEFootnoteInfo, NSObject)
  QV_PROPERTY(CGRect, boundingBox, setBoundingBox, CGRectZero)
  // 1 the note's text is in noteText, 2 noteId names the note's element.
  QV_PROPERTY(int32_t, footnotetype, setFootnotetype, 0)
  QV_COPY_PROPERTY(noteText, setNoteText)
  QV_COPY_PROPERTY(noteId, setNoteId)
};

class QVETextContentData : public NSObject {
  NS_CLASS(QVETextContentData, NSObject)
  QV_COPY_PROPERTY(content, setContent)
  // The range's line rectangles (boxed CGRects).
  QV_PROPERTY(Ref<NSMutableArray>, textRects, setTextRects)
  QV_PROPERTY(QVFlowPosition, startPos, setStartPos)
  QV_PROPERTY(QVFlowPosition, endPos, setEndPos)
};

// The text around a search hit; the keyword's place in it in UTF-16 units.
class QVETextSnippet : public NSObject {
  NS_CLASS(QVETextSnippet, NSObject)
 public:
  static Ref<QVETextSnippet> textSnippetWithText_startPos_endPos(const Ref<NSString>& text,
                                                                 uint64_t start, uint64_t end);
  QV_PROPERTY(Ref<NSString>, snippetText, setSnippetText)
  QV_PROPERTY(uint64_t, keywordStartPos, setKeywordStartPos, 0)
  QV_PROPERTY(uint64_t, keywordEndPos, setKeywordEndPos, 0)
};

class QVEFindTextResult : public NSObject {
  NS_CLASS(QVEFindTextResult, NSObject)
 public:
  static Ref<QVEFindTextResult> findTextResultWithFlowPos_withEndPos(const QVFlowPosition& start,
                                                                     const QVFlowPosition& end);
  QV_PROPERTY(QVFlowPosition, startPos, setStartPos)
  QV_PROPERTY(QVFlowPosition, endPos, setEndPos)
  // Made later by the formats that make snippets on demand.
  QV_PROPERTY(Ref<QVETextSnippet>, snippet, setSnippet)
};

// One entry of a chapter's media overlay.
class QVESmilParInfo : public NSObject {
  NS_CLASS(QVESmilParInfo, NSObject)
  // Seconds into the audio.
  QV_PROPERTY(float, clipBegin, setClipBegin, 0)
  QV_PROPERTY(float, clipEnd, setClipEnd, 0)
  // The text read aloud.
  QV_PROPERTY(QVFlowPosition, textStartPos, setTextStartPos)
  QV_PROPERTY(QVFlowPosition, textEndPos, setTextEndPos)
  // The audio source's path inside the book.
  QV_COPY_PROPERTY(audioURL, setAudioURL)
};

class DocPageData : public NSObject {
  NS_CLASS(DocPageData, NSObject)
  QV_PROPERTY(uint64_t, pageNumber, setPageNumber, 0)
};
