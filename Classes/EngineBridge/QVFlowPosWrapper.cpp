#include "Classes/EngineBridge/Header/QVFlowPosWrapper.h"

#include <algorithm>

void QVChapterOffset::setChapterID(const Ref<NSString>& id) {
  chapterID_ = id ? NSString::stringWithString(id) : nullptr;
}

Ref<QVFlowPosWrapper> QVFlowPosWrapper::initWithPos(const QVFlowPosition& pos) {
  pos_ = pos;
  return self();
}

Ref<QVFlowPosWrapper> QVFlowPosWrapper::initWithString(const Ref<NSString>& text) {
  if (!text) return nullptr;
  auto scanner = NSScanner::scannerWithString(text);
  long long v[3] = {};
  for (long long& x : v) {
    if (!scanner->scanLongLong(&x)) return nullptr;
  }
  return initWithPos(QVFlowPositionMake(v[0], v[1], v[2]));
}

Ref<NSString> QVFlowPosWrapper::stringRepresentation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stringRepr_) {
    stringRepr_ = NSString::stringWithFormat("%d %d %d", static_cast<int32_t>(pos_.chapterIndex),
                                             static_cast<int32_t>(pos_.paraIndex),
                                             static_cast<int32_t>(pos_.atomIndex));
  }
  return stringRepr_;
}

QVFlowPosition QVFlowPosWrapper::pos() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pos_;
}

void QVFlowPosWrapper::setPos(const QVFlowPosition& pos) {
  std::lock_guard<std::mutex> lock(mutex_);
  pos_ = pos;
  // A kept string would name the old position.
  stringRepr_ = nullptr;
}

namespace NSValue_QVFlowPosition {

Ref<NSValue> valueWithFlowPosition(const QVFlowPosition& pos) {
  return NSValue::valueWith(pos, kQVFlowPositionEncoding);
}

QVFlowPosition flowPostionValue(const Ref<NSValue>& value) {
  QVFlowPosition pos = QVFlowPositionNone();
  if (value) value->getValue_size(&pos, std::min<NSUInteger>(sizeof(pos), value->byteSize()));
  return pos;
}

}  // namespace NSValue_QVFlowPosition
