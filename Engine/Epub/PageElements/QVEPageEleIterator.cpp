#include "Engine/Epub/PageElements/Header/QVEPageEleIterator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEGalleryEle.h"
#include "Engine/Epub/PageElements/Header/QVEImgBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEInlineObjectEle.h"
#include "Engine/Epub/PageElements/Header/QVEPageContent.h"
#include "Engine/Epub/PageElements/Header/QVEPageEleImpl.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/Lang/Header/TextPieceList.h"

namespace {

constexpr int32_t kNothingFound = 1;
constexpr int32_t kNullOutput = 6;
constexpr double kTol = kQVEPageTolerance;

int32_t Low(uint64_t mode) { return static_cast<int32_t>(mode & 0xFFFFFFFFu); }
int32_t High(uint64_t mode) { return static_cast<int32_t>(mode >> 32); }

bool IsTextOrInvisible(int32_t k) { return k == QVE_ELE_TEXT || k == QVE_ELE_INVISIBLE; }
bool IsFootnote(int32_t k) { return k == QVE_ELE_FOOTNOTE; }
bool IsMedia(int32_t k) { return k == QVE_ELE_AUDIO || k == QVE_ELE_VIDEO; }
bool IsInput(int32_t k) { return k == QVE_ELE_INPUT; }
bool IsGallery(int32_t k) { return k == QVE_ELE_GALLERY; }
bool IsPreBlock(int32_t k) { return k == QVE_ELE_PREBLOCK; }
bool IsImgBlock(int32_t k) { return k == QVE_ELE_IMGBLOCK; }

// Multi-callout blocks carry their interface (the caller's).
void FillImgBlockInfo(QVEPageElement* e, QVE_IMAGEBLOCK_INFO* info) {
  if (static_cast<const QVEPageXElement*>(e)->GetBlockType() != QVE_IMGBLOCK_MULTICALLOUT) return;
  info->imgBlockType = QVE_IMGBLOCK_MULTICALLOUT;
  info->pMultiCallout = new QVEMultiCalloutEleImpl(dynamic_cast<QVEMultiCalloutEle*>(e));
}
bool IsTable(int32_t k) { return k == QVE_ELE_TABLE; }
bool IsExercise(int32_t k) { return k == QVE_ELE_EXERCISE; }
bool IsHitable(int32_t k) {
  return k != QVE_ELE_INVISIBLE && QVEPageEleIterator::IsHitableOrInvisibleIter(k);
}
bool IsRanged(int32_t k) {
  return k == QVE_ELE_GALLERY || k == QVE_ELE_TABLE || k == QVE_ELE_PREBLOCK ||
         k == QVE_ELE_IMGBLOCK;
}

QVEPageAtomElement* AsAtom(QVEPageElement* e) {
  return e && QVEPageElementTypes::IsLeafElementType(e->GetKind())
             ? static_cast<QVEPageAtomElement*>(e)
             : nullptr;
}
int32_t ActiveState(QVEPageElement* e) {
  const QVEPageAtomElement* a = AsAtom(e);
  return a ? a->GetActiveState() : 0;
}
int32_t RangeOf(QVEPageElement* e, QV_FLOWPOSITION* begin, QV_FLOWPOSITION* end) {
  if (!begin || !end) return kNullOutput;
  *begin = QV_FLOWPOSITION();
  *end = QV_FLOWPOSITION();
  if (!e || !IsRanged(e->GetKind())) return kNothingFound;
  const auto* x = static_cast<const QVEPageXElement*>(e);
  *begin = x->GetBegin();
  *end = x->GetEnd();
  return 0;
}

}  // namespace

// --- Cursor ---

QVEPageEleIterator::QVEPageEleIterator(const std::vector<QVEPageElement*>& elements,
                                       int32_t writingMode, int32_t writingModeSecond)
    : elements_(elements), writingMode_{writingMode, writingModeSecond} {
  for (const QVEPageElement* e : elements_) {
    if (e->GetKind() == QVE_ELE_TEXT) {
      hasText_ = 1;
      break;
    }
  }
}

bool QVEPageEleIterator::IsText(int32_t kind) { return kind == QVE_ELE_TEXT; }

bool QVEPageEleIterator::IsImage(int32_t k) {
  return k == QVE_ELE_IMAGE || k == QVE_ELE_STATIC_IMAGE || k == QVE_ELE_SINGLE_IMAGE ||
         k == QVE_ELE_CROSSPAGE_IMAGE || k == QVE_ELE_MULTIFRAME;
}

bool QVEPageEleIterator::IsHitableOrInvisibleIter(int32_t k) {
  switch (k) {
    case QVE_ELE_TEXT: case QVE_ELE_FOOTNOTE: case QVE_ELE_GALLERY: case QVE_ELE_INVISIBLE:
    case QVE_ELE_TABLE: case QVE_ELE_AUDIO: case QVE_ELE_VIDEO: case QVE_ELE_PREBLOCK:
    case QVE_ELE_IMGBLOCK: case QVE_ELE_FORMULA: case QVE_ELE_3DMODEL:
      return true;
    default:
      return IsImage(k);
  }
}

QVEPageElement* QVEPageEleIterator::Current() const {
  return current_ < elements_.size() ? elements_[current_] : nullptr;
}

QVEPageElement* QVEPageEleIterator::CurrentOf(KindSet set) const {
  QVEPageElement* e = Current();
  return e && set(e->GetKind()) ? e : nullptr;
}

QV_BOX QVEPageEleIterator::BoxAt(size_t i) const {
  const QV_BOX b = QVEPageContent::PageBox(elements_[i]);
  return writingMode_[0] == 1 ? QVEPageContent::TurnBox(b) : b;
}

void QVEPageEleIterator::Land(size_t i, QV_BOX* stored) {
  current_ = i;
  atStart_ = 0;
  if (stored) *stored = BoxAt(i);
}

void QVEPageEleIterator::LandText(size_t i) {
  Land(i, nullptr);
  textColumn_ = i;
}

QV_BOX QVEPageEleIterator::TextColumn() const {
  return textColumn_ < elements_.size() ? BoxAt(textColumn_) : QV_BOX();
}

// A hyphen put in at a line break stands at the position of the character
// after it.
bool QVEPageEleIterator::IsHyphenAt(size_t i) const {
  const QVEPageElement* e = elements_[i];
  if (e->GetKind() != QVE_ELE_TEXT || static_cast<const QVETextEle*>(e)->GetValue() != 45) {
    return false;
  }
  if (i + 1 >= elements_.size()) return false;
  const QVEPageElement* n = elements_[i + 1];
  return n->GetKind() == QVE_ELE_TEXT && n->GetSortPosition() == e->GetSortPosition();
}

bool QVEPageEleIterator::MoveToNextOf(KindSet set) {
  const size_t n = elements_.size();
  if (n == 0 || current_ >= n) return false;
  const size_t from = atStart_ ? 0 : current_ + 1;
  for (size_t j = from; j < n; ++j) {
    if (set(elements_[j]->GetKind())) {
      Land(j, nullptr);
      return true;
    }
  }
  return false;
}

bool QVEPageEleIterator::TextMoveToNext() {
  const size_t n = elements_.size();
  if (!hasText_ || current_ >= n) return false;
  if (atStart_) {
    for (size_t j = 0; j < n; ++j) {
      if (elements_[j]->GetKind() == QVE_ELE_TEXT) {
        LandText(j);
        return true;
      }
    }
    return false;
  }
  for (size_t j = current_ + 1; j < n; ++j) {
    if (!IsTextOrInvisible(elements_[j]->GetKind())) continue;
    LandText(IsHyphenAt(j) ? j + 1 : j);
    return true;
  }
  return false;
}

bool QVEPageEleIterator::TextMoveToPrev() {
  if (!hasText_ || current_ >= elements_.size()) return false;
  if (atStart_) return TextMoveToNext();
  for (size_t j = current_; j > 0; --j) {
    if (!IsTextOrInvisible(elements_[j - 1]->GetKind())) continue;
    const size_t at = j - 1;
    LandText(IsHyphenAt(at) && at > 0 ? at - 1 : at);
    return true;
  }
  return false;
}

bool QVEPageEleIterator::SameLine(size_t earlier, size_t later, bool objects) const {
  if (objects) {
    QVEPageElement* e = elements_[earlier];
    const int32_t k = e->GetKind();
    if (k == QVE_ELE_GALLERY) return false;
    if ((IsImage(k) || IsMedia(k)) && ActiveState(e) != 2) return false;
  }
  const QV_BOX a = BoxAt(earlier), b = BoxAt(later);
  return a.y1 - b.y0 > kTol && a.y0 - b.y1 < -kTol;
}

bool QVEPageEleIterator::LineMove(bool forward, KindSet set, const QV_BOX& column, bool objects) {
  const size_t n = elements_.size();
  // Members of the set in walking order, starting after the current one.
  std::vector<size_t> order;
  if (forward) {
    for (size_t j = current_ + 1; j < n; ++j) {
      if (set(elements_[j]->GetKind())) order.push_back(j);
    }
  } else {
    for (size_t j = current_; j > 0; --j) {
      if (set(elements_[j - 1]->GetKind())) order.push_back(j - 1);
    }
  }
  size_t prev = current_;
  size_t k = 0;
  // A pair not on one line starts the neighbouring line.
  for (; k < order.size(); ++k) {
    const bool same = forward ? SameLine(prev, order[k], objects) : SameLine(order[k], prev, objects);
    if (!same) break;
    prev = order[k];
  }
  if (k == order.size()) return false;
  size_t end = k + 1;
  for (; end < order.size(); ++end) {
    const size_t a = order[end - 1], b = order[end];
    const bool same = forward ? SameLine(a, b, objects) : SameLine(b, a, objects);
    if (!same) break;
  }
  // The line's members in list order.
  std::vector<size_t> line(order.begin() + static_cast<std::ptrdiff_t>(k),
                           order.begin() + static_cast<std::ptrdiff_t>(end));
  if (!forward) std::reverse(line.begin(), line.end());
  for (size_t j : line) {
    const QV_BOX b = BoxAt(j);
    if (std::fabs(b.x0 - column.x0) <= kTol || column.x0 < b.x0 + std::fabs(b.x1 - b.x0) / 2) {
      Land(j, nullptr);
      return true;
    }
  }
  Land(line.back(), nullptr);
  return true;
}

bool QVEPageEleIterator::TextMoveToNextLine() {
  if (!hasText_ || current_ >= elements_.size()) return false;
  if (atStart_) return TextMoveToNext();
  return LineMove(true, IsTextOrInvisible, TextColumn(), false);
}

bool QVEPageEleIterator::TextMoveToPrevLine() {
  if (!hasText_ || current_ >= elements_.size()) return false;
  if (atStart_) return TextMoveToNext();
  return LineMove(false, IsTextOrInvisible, TextColumn(), false);
}

bool QVEPageEleIterator::ObjectMoveToNext() {
  const size_t n = elements_.size();
  if (n == 0 || current_ >= n) return false;
  if (atStart_) {
    for (size_t j = 0; j < n; ++j) {
      if (IsHitable(elements_[j]->GetKind())) {
        Land(j, &objectBox_);
        return true;
      }
    }
    return false;
  }
  for (size_t j = current_ + 1; j < n; ++j) {
    if (!IsHitableOrInvisibleIter(elements_[j]->GetKind())) continue;
    Land(IsHyphenAt(j) ? j + 1 : j, &objectBox_);
    return true;
  }
  return false;
}

bool QVEPageEleIterator::ObjectMoveToPrev() {
  const size_t n = elements_.size();
  if (n == 0 || current_ >= n) return false;
  if (atStart_) return ObjectMoveToNext();
  for (size_t j = current_; j > 0; --j) {
    if (!IsHitableOrInvisibleIter(elements_[j - 1]->GetKind())) continue;
    const size_t at = j - 1;
    Land(IsHyphenAt(at) && at > 0 ? at - 1 : at, &objectBox_);
    return true;
  }
  return false;
}

bool QVEPageEleIterator::ObjectMoveToLast() {
  for (size_t j = elements_.size(); j > 0; --j) {
    if (IsHitableOrInvisibleIter(elements_[j - 1]->GetKind())) {
      Land(j - 1, &objectBox_);
      return true;
    }
  }
  return false;
}

bool QVEPageEleIterator::ObjectMoveToNextLine() {
  if (elements_.empty() || current_ >= elements_.size()) return false;
  if (atStart_) return ObjectMoveToNext();
  return LineMove(true, IsHitableOrInvisibleIter, objectBox_, true);
}

bool QVEPageEleIterator::ObjectMoveToPrevLine() {
  if (elements_.empty() || current_ >= elements_.size()) return false;
  if (atStart_) return ObjectMoveToNext();
  return LineMove(false, IsHitableOrInvisibleIter, objectBox_, true);
}

int32_t QVEPageEleIterator::GetBoxInfo(QVE_BOX_INFO* info) const {
  if (!info) return kNullOutput;
  *info = QVE_BOX_INFO{};
  QVEPageElement* e = Current();
  if (!hasText_ || !e) return kNothingFound;
  info->box = QVEPageContent::PageBox(e);
  if (const QVEPageAtomElement* a = AsAtom(e)) {
    info->value = a->GetValue();
    info->position = a->GetPosition();
  }
  return 0;
}

QV_FLOWPOSITION QVEPageEleIterator::GetPosition() const {
  const QVEPageElement* e = Current();
  return e ? e->GetSortPosition() : QV_FLOWPOSITION();
}

QV_BOX QVEPageEleIterator::GetBoundary() const { return QVEPageContent::PageBox(Current()); }

int32_t QVEPageEleIterator::GetType() const {
  const QVEPageElement* e = Current();
  return e ? e->GetKind() : 0;
}

// --- Typed iterators ---

QVETextIterator::QVETextIterator(const std::vector<QVEPageElement*>& elements, uint64_t mode)
    : cursor_(elements, Low(mode), High(mode)) {}

QVEFootnoteIterator::QVEFootnoteIterator(const std::vector<QVEPageElement*>& elements,
                                         uint64_t mode)
    : cursor_(elements, Low(mode), High(mode)) {}
bool QVEFootnoteIterator::MoveToNext() { return cursor_.MoveToNextOf(IsFootnote); }
int32_t QVEFootnoteIterator::GetCurrentFootnoteInfo(QVE_FOOTNOTE_INFO* info) {
  if (!info) return kNullOutput;
  *info = QVE_FOOTNOTE_INFO{};
  QVEPageAtomElement* mark = AsAtom(cursor_.CurrentOf(IsFootnote));
  return mark ? mark->FillFootnoteInfo(info, false) : kNothingFound;
}
void QVEFootnoteIterator::FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info) {
  QVEPageContent::FreeFootnoteInfo(info);
}

QVEImageIterator::QVEImageIterator(const std::vector<QVEPageElement*>& elements, uint64_t mode)
    : cursor_(elements, Low(mode), High(mode)) {}
bool QVEImageIterator::MoveToNext() { return cursor_.MoveToNextOf(QVEPageEleIterator::IsImage); }
int32_t QVEImageIterator::GetCurrentImageInfo(QVE_HITTEST_OBJECT_INFO* info) {
  if (!info) return kNullOutput;
  QVEPageAtomElement* image = AsAtom(cursor_.CurrentOf(QVEPageEleIterator::IsImage));
  return image ? image->FillObjectInfo(info, true) : kNothingFound;
}
void QVEImageIterator::FreeImageInfo(QVE_HITTEST_OBJECT_INFO* info) {
  if (info && QVEPageEleIterator::IsImage(info->kind)) QVEPageContent::FreeHitTestObject(info);
}
int32_t QVEImageIterator::Facts(QVE_HITTEST_OBJECT_INFO* info) const {
  QVEPageAtomElement* image = AsAtom(cursor_.CurrentOf(QVEPageEleIterator::IsImage));
  return image ? image->FillObjectInfo(info, false) : kNothingFound;
}
int32_t QVEImageIterator::GetCurrentImageBox(double* left, double* top, double* right,
                                             double* bottom) {
  if (!left || !top || !right || !bottom) return kNullOutput;
  *left = *top = *right = *bottom = 0;
  QVE_HITTEST_OBJECT_INFO facts;
  const int32_t rc = Facts(&facts);
  if (rc == 0) {
    *left = facts.shownPart[0];
    *top = facts.shownPart[1];
    *right = facts.shownPart[2];
    *bottom = facts.shownPart[3];
  }
  FreeImageInfo(&facts);
  return rc;
}
int32_t QVEImageIterator::GetCurrentImageSize(int32_t* width, int32_t* height) {
  if (!width || !height) return kNullOutput;
  *width = *height = 0;
  QVE_HITTEST_OBJECT_INFO facts;
  const int32_t rc = Facts(&facts);
  if (rc == 0) {
    *width = facts.pixelWidth;
    *height = facts.pixelHeight;
  }
  FreeImageInfo(&facts);
  return rc;
}
wchar_t* QVEImageIterator::GetCurrentImagePath() {
  QVE_HITTEST_OBJECT_INFO facts;
  wchar_t* path = nullptr;
  if (Facts(&facts) == 0) std::swap(path, facts.imagePath);
  FreeImageInfo(&facts);
  return path;
}
void QVEImageIterator::FreeString(wchar_t* text) { std::free(text); }
int32_t QVEImageIterator::GetCurrentImageTitles(TextPieceList** mainTitle,
                                                TextPieceList** subtitle) {
  if (!mainTitle || !subtitle) return kNullOutput;
  *mainTitle = *subtitle = nullptr;
  QVE_HITTEST_OBJECT_INFO facts;
  const int32_t rc = Facts(&facts);
  if (rc == 0) {
    std::swap(*mainTitle, facts.mainTitle);
    std::swap(*subtitle, facts.subtitle);
  }
  FreeImageInfo(&facts);
  return rc;
}
void QVEImageIterator::FreeImageTitles(TextPieceList* mainTitle, TextPieceList* subtitle) {
  delete mainTitle;
  delete subtitle;
}
int32_t QVEImageIterator::GetCurrentImageFormat() {
  QVE_HITTEST_OBJECT_INFO facts;
  const int32_t format = Facts(&facts) == 0 ? facts.imageFormat : 0;
  FreeImageInfo(&facts);
  return format;
}

QVEMediaIterator::QVEMediaIterator(const std::vector<QVEPageElement*>& elements, uint64_t mode)
    : cursor_(elements, Low(mode), High(mode)) {}
bool QVEMediaIterator::MoveToNext() { return cursor_.MoveToNextOf(IsMedia); }
int32_t QVEMediaIterator::GetCurrentMediaInfo(QVE_HITTEST_OBJECT_INFO* info) {
  if (!info) return kNullOutput;
  QVEPageAtomElement* media = AsAtom(cursor_.CurrentOf(IsMedia));
  return media ? media->FillObjectInfo(info, true) : kNothingFound;
}
void QVEMediaIterator::FreeMediaInfo(QVE_HITTEST_OBJECT_INFO* info) {
  if (info && IsMedia(info->kind)) QVEPageContent::FreeHitTestObject(info);
}

QVEInputIterator::QVEInputIterator(const std::vector<QVEPageElement*>& elements, uint64_t mode)
    : cursor_(elements, Low(mode), High(mode)) {}
bool QVEInputIterator::MoveToNext() { return cursor_.MoveToNextOf(IsInput); }
int32_t QVEInputIterator::GetCurrentInputInfo(QVE_INPUT_INFO* info) {
  if (!info) return kNullOutput;
  *info = QVE_INPUT_INFO{};
  QVEPageElement* e = cursor_.CurrentOf(IsInput);
  return e ? static_cast<const QVEInputEle*>(e)->GetNodeInfo(info) : kNothingFound;
}
void QVEInputIterator::FreeInputInfo(QVE_INPUT_INFO* info) { QVEUtil::FreeNodeInfo(info); }
const wchar_t* QVEInputIterator::GetCurrentFontFile() {
  QVEPageElement* e = cursor_.Current();
  if (e && e->GetKind() == QVE_ELE_INPUT) return static_cast<const QVEInputEle*>(e)->GetFontFile();
  if (!e || e->GetKind() != QVE_ELE_TEXT) return nullptr;
  const auto* text = static_cast<const QVETextEle*>(e);
  IQVFontEngineLite* engine = text->GetFontEngine();
  if (!engine) return nullptr;
  return engine->FindFontFile(text->GetFontFamily().GetBuffer(), text->GetStyleFlags());
}
double QVEInputIterator::GetCurrentFontSize() {
  QVEPageElement* e = cursor_.Current();
  if (e && e->GetKind() == QVE_ELE_INPUT) return static_cast<const QVEInputEle*>(e)->GetFontSize();
  if (!e || e->GetKind() != QVE_ELE_TEXT) return 0;
  return static_cast<const QVETextEle*>(e)->GetFontSize();
}
QVEFlexPage* QVEInputIterator::CreateCurrentRenderer() {
  QVEPageElement* e = cursor_.CurrentOf(IsInput);
  return e ? static_cast<const QVEInputEle*>(e)->CreateAnswerPage() : nullptr;
}
void QVEInputIterator::ReleaseRenderer(QVEFlexPage* renderer) {
  QVEPageXElement::ReleaseNodePage(renderer);
}

QVEGalleryIterator::QVEGalleryIterator(const std::vector<QVEPageElement*>& elements,
                                       uint64_t mode)
    : cursor_(elements, Low(mode), High(mode)) {}
bool QVEGalleryIterator::MoveToNext() { return cursor_.MoveToNextOf(IsGallery); }
int32_t QVEGalleryIterator::GetCurrentGallery(IQVEGallery** gallery) {
  if (!gallery) return kNullOutput;
  *gallery = nullptr;
  QVEPageElement* e = cursor_.CurrentOf(IsGallery);
  if (!e) return kNothingFound;
  *gallery = new QVEGalleryEleImpl(dynamic_cast<QVEGalleryEle*>(e));
  return 0;
}
void QVEGalleryIterator::ReleaseGallery(IQVEGallery* gallery) {
  QVEPageContent::FreeGallery(gallery);
}

QVEPreBlockIterator::QVEPreBlockIterator(const std::vector<QVEPageElement*>& elements,
                                         uint64_t mode)
    : cursor_(elements, Low(mode), High(mode)) {}
bool QVEPreBlockIterator::MoveToNext() { return cursor_.MoveToNextOf(IsPreBlock); }
int32_t QVEPreBlockIterator::GetCurrentPreBlockInfo(QVE_PREBLOCK_INFO* info) {
  if (!info) return kNullOutput;
  *info = QVE_PREBLOCK_INFO{};
  QVEPageElement* e = cursor_.CurrentOf(IsPreBlock);
  if (!e) return kNothingFound;
  QVEPageContent::FillPreBlockInfo(static_cast<const QVEPageXElement*>(e), info);
  return 0;
}
void QVEPreBlockIterator::FreePreBlockInfo(QVE_PREBLOCK_INFO* info) {
  QVEPageContent::FreePreBlockInfo(info);
}
int32_t QVEPreBlockIterator::GetCurrentRange(QV_FLOWPOSITION* begin, QV_FLOWPOSITION* end) {
  return RangeOf(cursor_.Current(), begin, end);
}

QVEImgBlockIterator::QVEImgBlockIterator(const std::vector<QVEPageElement*>& elements,
                                         uint64_t mode)
    : cursor_(elements, Low(mode), High(mode)) {}
bool QVEImgBlockIterator::MoveToNext() { return cursor_.MoveToNextOf(IsImgBlock); }
int32_t QVEImgBlockIterator::GetCurImgBlockType() {
  QVEPageElement* e = cursor_.CurrentOf(IsImgBlock);
  return e ? static_cast<const QVEPageXElement*>(e)->GetBlockType() : 0;
}
int32_t QVEImgBlockIterator::GetCurImgBlockInfo(QVE_IMAGEBLOCK_INFO* info) {
  if (!info) return kNullOutput;
  *info = QVE_IMAGEBLOCK_INFO{};
  QVEPageElement* e = cursor_.CurrentOf(IsImgBlock);
  if (!e) return kNothingFound;
  FillImgBlockInfo(e, info);
  return 0;
}
void QVEImgBlockIterator::FreeImgBlockInfo(QVE_IMAGEBLOCK_INFO* info) {
  QVEPageContent::FreeImageBlockInfo(info);
}

QVETableIterator::QVETableIterator(const std::vector<QVEPageElement*>& elements, uint64_t mode)
    : cursor_(elements, Low(mode), High(mode)) {}
bool QVETableIterator::MoveToNext() { return cursor_.MoveToNextOf(IsTable); }
int32_t QVETableIterator::GetCurrentTableType() {
  QVEPageElement* e = cursor_.CurrentOf(IsTable);
  return e ? static_cast<const QVEPageXElement*>(e)->GetTableType() : 0;
}
int32_t QVETableIterator::GetCurrentTableInfo(QVE_TABLE_INFO* info) {
  if (!info) return kNullOutput;
  *info = QVE_TABLE_INFO{};
  QVEPageElement* e = cursor_.CurrentOf(IsTable);
  if (!e) return kNothingFound;
  QVEPageContent::FillTableInfo(static_cast<const QVEPageXElement*>(e), info);
  return 0;
}
void QVETableIterator::FreeTableInfo(QVE_TABLE_INFO* info) { QVEPageContent::FreeTableInfo(info); }
int32_t QVETableIterator::GetCurrentRange(QV_FLOWPOSITION* begin, QV_FLOWPOSITION* end) {
  return RangeOf(cursor_.Current(), begin, end);
}

QVEExerciseIterator::QVEExerciseIterator(const std::vector<QVEPageElement*>& elements,
                                         uint64_t mode)
    : cursor_(elements, Low(mode), High(mode)) {}
bool QVEExerciseIterator::MoveToNext() { return cursor_.MoveToNextOf(IsExercise); }
IQVEExerciseEleImpl* QVEExerciseIterator::CreateCurrentExerciseImpl() {
  QVEPageElement* e = cursor_.CurrentOf(IsExercise);
  return e ? new QVEExerciseEleImpl(static_cast<QVEBlockEle*>(e)) : nullptr;
}
void QVEExerciseIterator::ReleaseExerciseImpl(IQVEExerciseEleImpl* impl) { delete impl; }

QVEHitableObjIterator::QVEHitableObjIterator(const std::vector<QVEPageElement*>& elements,
                                             uint64_t mode)
    : cursor_(elements, Low(mode), High(mode)) {}
bool QVEHitableObjIterator::IsCurrentActive() {
  QVEPageElement* e = cursor_.Current();
  if (!e) return false;
  const int32_t k = e->GetKind();
  return (QVEPageEleIterator::IsImage(k) || IsMedia(k)) && ActiveState(e) == 2;
}
int32_t QVEHitableObjIterator::GetCurrentObjectInfo(QVE_HITTEST_OBJECT_INFO* info) {
  if (!info) return kNullOutput;
  QVEPageElement* e = cursor_.Current();
  if (!e || !(QVEPageEleIterator::IsImage(e->GetKind()) || IsMedia(e->GetKind()))) {
    return kNothingFound;
  }
  return AsAtom(e)->FillObjectInfo(info, true);
}
void QVEHitableObjIterator::FreeObjectInfo(QVE_HITTEST_OBJECT_INFO* info) {
  if (info && (QVEPageEleIterator::IsImage(info->kind) || IsMedia(info->kind))) {
    QVEPageContent::FreeHitTestObject(info);
  }
}
int32_t QVEHitableObjIterator::GetCurrentFootnoteInfo(QVE_FOOTNOTE_INFO* info) {
  if (!info) return kNullOutput;
  *info = QVE_FOOTNOTE_INFO{};
  QVEPageAtomElement* mark = AsAtom(cursor_.CurrentOf(IsFootnote));
  return mark ? mark->FillFootnoteInfo(info, false) : kNothingFound;
}
void QVEHitableObjIterator::FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info) {
  QVEPageContent::FreeFootnoteInfo(info);
}
int32_t QVEHitableObjIterator::GetCurrentGallery(IQVEGallery** gallery) {
  if (!gallery) return kNullOutput;
  *gallery = nullptr;
  QVEPageElement* e = cursor_.CurrentOf(IsGallery);
  if (!e) return kNothingFound;
  *gallery = new QVEGalleryEleImpl(dynamic_cast<QVEGalleryEle*>(e));
  return 0;
}
void QVEHitableObjIterator::ReleaseGallery(IQVEGallery* gallery) {
  QVEPageContent::FreeGallery(gallery);
}
int32_t QVEHitableObjIterator::GetCurrentPreBlockInfo(QVE_PREBLOCK_INFO* info) {
  if (!info) return kNullOutput;
  *info = QVE_PREBLOCK_INFO{};
  QVEPageElement* e = cursor_.CurrentOf(IsPreBlock);
  if (!e) return kNothingFound;
  QVEPageContent::FillPreBlockInfo(static_cast<const QVEPageXElement*>(e), info);
  return 0;
}
void QVEHitableObjIterator::FreePreBlockInfo(QVE_PREBLOCK_INFO* info) {
  QVEPageContent::FreePreBlockInfo(info);
}
int32_t QVEHitableObjIterator::GetCurrentTableInfo(QVE_TABLE_INFO* info) {
  if (!info) return kNullOutput;
  *info = QVE_TABLE_INFO{};
  QVEPageElement* e = cursor_.CurrentOf(IsTable);
  if (!e) return kNothingFound;
  QVEPageContent::FillTableInfo(static_cast<const QVEPageXElement*>(e), info);
  return 0;
}
void QVEHitableObjIterator::FreeTableInfo(QVE_TABLE_INFO* info) {
  QVEPageContent::FreeTableInfo(info);
}
int32_t QVEHitableObjIterator::GetCurrentImgBlockInfo(QVE_IMAGEBLOCK_INFO* info) {
  if (!info) return kNullOutput;
  *info = QVE_IMAGEBLOCK_INFO{};
  QVEPageElement* e = cursor_.CurrentOf(IsImgBlock);
  if (!e) return kNothingFound;
  FillImgBlockInfo(e, info);
  return 0;
}
void QVEHitableObjIterator::FreeImgBlockInfo(QVE_IMAGEBLOCK_INFO* info) {
  QVEPageContent::FreeImageBlockInfo(info);
}
IQVEPageEleImpl* QVEHitableObjIterator::CreateExerciseImpl() {
  return QVECreateElementImpl(cursor_.Current());
}
