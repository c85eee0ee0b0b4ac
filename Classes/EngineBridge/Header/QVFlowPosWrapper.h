// The small position objects the app stores and passes around: a position
// held as a chapter id and an offset (it survives a new revision of the
// book), a position boxed as an object with a string form, and positions
// boxed as values.
#pragma once

#include <cstdint>
#include <mutex>

#include "Classes/EngineBridge/Header/QVFlowPosition.h"
#include "Platform/Foundation/Header/Foundation.h"

class QVChapterOffset : public NSObject {
  NS_CLASS(QVChapterOffset, NSObject)
 public:
  Ref<NSString> chapterID() const { return chapterID_; }
  void setChapterID(const Ref<NSString>& id);  // copied
  int64_t offset() const { return offset_; }
  void setOffset(int64_t offset) { offset_ = offset; }

 private:
  Ref<NSString> chapterID_;
  int64_t offset_ = 0;
};

class QVFlowPosWrapper : public NSObject {
  NS_CLASS(QVFlowPosWrapper, NSObject)
 public:
  Ref<QVFlowPosWrapper> initWithPos(const QVFlowPosition& pos);
  // Three integers separated by white space ("12 3 0"); anything after the
  // third is ignored. nil for a nil text or fewer than three integers.
  Ref<QVFlowPosWrapper> initWithString(const Ref<NSString>& text);
  // "chapter paragraph atom", each printed as a 32-bit integer; made once
  // and kept until the position changes.
  Ref<NSString> stringRepresentation() const;
  QVFlowPosition pos() const;
  void setPos(const QVFlowPosition& pos);

 private:
  mutable std::mutex mutex_;
  QVFlowPosition pos_ = QVFlowPositionNone();
  mutable Ref<NSString> stringRepr_;
};

// NSValue(QVFlowPosition)
namespace NSValue_QVFlowPosition {
inline constexpr const char* kQVFlowPositionEncoding = "{QVFlowPosition=qqq}";
Ref<NSValue> valueWithFlowPosition(const QVFlowPosition& pos);
// The boxed position, read over (-1, 0, 0): a nil or shorter value leaves
// the rest of it.
QVFlowPosition flowPostionValue(const Ref<NSValue>& value);
}  // namespace NSValue_QVFlowPosition
