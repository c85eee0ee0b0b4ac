#include "Engine/Epub/Book/Header/QVEComics.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEImageEle.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Output/Header/QvOutputImageIO.h"

namespace {

QV_BOX ThreadBox(const QVEComicsThread* thread, int64_t index) {
  if (!thread || index < 0 || index >= static_cast<int64_t>(thread->size())) return {};
  const QVEOPFComicsFrame& f = (*thread)[static_cast<size_t>(index)];
  return QV_BOX(f.x0, f.y0, f.x1, f.y1);
}

}  // namespace

// --- Frame ---

QVEComicsFrame::QVEComicsFrame(StructureGetter structure, QVEResourceOpenFunction opener,
                               int32_t frameIndex, int32_t chapterIndex,
                               const QVEComicsThread* thread, const QV_BOX& targetBox)
    : structure_(std::move(structure)),
      opener_(std::move(opener)),
      targetBox_(targetBox),
      frameIndex_(frameIndex),
      chapterIndex_(chapterIndex),
      thread_(thread) {}

const QVEHTMLImageItem* QVEComicsFrame::ImageEntry() {
  if (!structure_) return nullptr;
  const QVEHTMLStructureDoc* doc = structure_();
  if (!doc) return nullptr;
  return doc->FindImageItem(QV_FLOWPOSITION{chapterIndex_, 0, 0});
}

QV_BOX QVEComicsFrame::GetFrameBoundaryOnImage() {
  if (!thread_ || thread_->empty()) return {};
  return ThreadBox(thread_, frameIndex_);
}

QV_BOX QVEComicsFrame::GetImageSize() {
  const QVEHTMLImageItem* entry = ImageEntry();
  if (!entry) return {};
  return QV_BOX(0, 0, entry->naturalWidth, entry->naturalHeight);
}

QV_BOX QVEComicsFrame::FitFrame(const QV_BOX& r, const QV_BOX& s) {
  const double W = std::fabs(r.x1 - r.x0), H = std::fabs(r.y1 - r.y0);
  const double w = std::fabs(s.x1 - s.x0), h = std::fabs(s.y1 - s.y0);
  // A frame that is a line has nothing to scale.
  if (!(w > 0) || !(h > 0)) return {};
  const double sx = W / w, sy = H / h;
  if (sx < sy) {
    const double top = r.y0 + (H - sx * h) * 0.5;
    return QV_BOX(r.x0, top, r.x1, top + sx * h);
  }
  const double left = r.x0 + (W - w * sy) * 0.5;
  return QV_BOX(left, r.y0, left + w * sy, r.y1);
}

int32_t QVEComicsFrame::RenderRect(const QV_BOX* r, QV_BITMAP* target) {
  if (!r || (r->x0 == r->x1 && r->y0 == r->y1)) return 4;
  if (!thread_ || !structure_ || !opener_) return 4;
  const QV_BOX s = GetFrameBoundaryOnImage();
  if (s.x0 == s.x1 && s.y0 == s.y1) return 1;
  const QVEHTMLImageItem* entry = ImageEntry();
  if (!entry) return 1;
  // Zero width or height: nothing to draw (and nothing to divide by).
  if (s.x0 == s.x1 || s.y0 == s.y1) return 1;
  if (!target) return 5;
  const QV_BOX d = FitFrame(*r, s);
  IQvStream* raw = nullptr;
  if (opener_(entry->sourcePath, &raw) != 0 || !raw) return 1;
  std::unique_ptr<IQvStream> stream(raw);
  if (stream->Open(3) != 0) return 1;
  const QV_PAINT_TARGET paint{1, target};
  return DrawImageStream(&paint, &d, &s, stream.get(), 1.0);
}

int32_t QVEComicsFrame::GetImage(QVE_COVERINFO* info) {
  if (!info) return 6;
  const QVEHTMLImageItem* entry = ImageEntry();
  if (!entry) return 1;
  GetFileExtUpper(entry->sourcePath, 32, info->imageType);
  std::unique_ptr<IQvStream> opened;
  IQvStream* stream = entry->dataStream;
  if (entry->sourcePath.GetLength() > 0) {
    IQvStream* raw = nullptr;
    if (!opener_) return 1;
    const int32_t r = opener_(entry->sourcePath, &raw);
    if (r != 0) return r;
    if (!raw) return 1;
    opened.reset(raw);
    stream = raw;
  }
  if (!stream) return 1;
  uint8_t* data = nullptr;
  int64_t length = 0;
  const int32_t r = stream->ReadAll(&data, &length);
  if (r != 0) return r;
  info->data = data;
  info->length = static_cast<int32_t>(length);
  return 0;
}

void QVEComicsFrame::FreeImage(QVE_COVERINFO* info) {
  if (!info) return;
  std::free(info->data);
  std::memset(info, 0, sizeof(*info));
}

wchar_t* QVEComicsFrame::GetImagePath() {
  const QVEHTMLImageItem* entry = ImageEntry();
  if (!entry || entry->sourcePath.GetLength() == 0) return nullptr;
  return QVEUtil::ToWideCString(entry->sourcePath);
}

void QVEComicsFrame::FreeImagePath(wchar_t* path) { std::free(path); }

// --- Iterator ---

QVEComicsFrameIterator::QVEComicsFrameIterator(const QVEComicsThread* thread,
                                               const std::vector<int32_t>* indexes,
                                               const QV_MATRIX& transform)
    : thread_(thread), indexes_(indexes), transform_(transform) {}

bool QVEComicsFrameIterator::MoveToNext() {
  if (!thread_ || !indexes_ || indexes_->empty()) return false;
  if (beforeFirst_) {
    beforeFirst_ = false;
    return true;
  }
  if (cursor_ + 1 >= indexes_->size()) return false;
  ++cursor_;
  return true;
}

bool QVEComicsFrameIterator::MoveToPrevious() {
  if (!thread_ || !indexes_ || cursor_ == 0) return false;
  --cursor_;
  return true;
}

bool QVEComicsFrameIterator::MoveToLast() {
  if (!thread_ || !indexes_ || indexes_->empty()) return false;
  cursor_ = indexes_->size() - 1;
  return true;
}

int64_t QVEComicsFrameIterator::GetCurrentFrameIndex() {
  if (!indexes_ || cursor_ >= indexes_->size()) return -1;
  return (*indexes_)[cursor_];
}

QV_BOX QVEComicsFrameIterator::GetCurrentFrameBoxOnImage() {
  return ThreadBox(thread_, GetCurrentFrameIndex());
}

QV_BOX QVEComicsFrameIterator::GetCurrentFrameBoxOnPage() {
  return QVEUtil::TransformBoxBounds(transform_, GetCurrentFrameBoxOnImage());
}

// --- Page ---

QVEComicsPage::QVEComicsPage(QVEPageOwner* owner, const QV_FLOWPOSITION& begin,
                             const QV_FLOWPOSITION& end, const QV_BOX& box,
                             const QVEComicsThread* thread,
                             const std::vector<int32_t>* frameIndexes)
    : QVEPage(owner, begin, end, box.x0, box.y0, box.x1, box.y1, box.x0, box.y0, box.x1, box.y1),
      thread_(thread),
      indexes_(frameIndexes) {}

const QVEPageElement* QVEComicsPage::ImageElement() {
  if (!root_) return nullptr;
  const std::vector<QVEPageElement*>& leaves = root_->GetElements();
  if (leaves.empty() || leaves.front()->GetKind() != QVE_ELE_IMAGE) return nullptr;
  return leaves.front();
}

QV_MATRIX QVEComicsPage::ImagePlacement(const QVEPageElement* element) {
  QV_MATRIX m = element->GetTransform();
  const auto* image = dynamic_cast<const QVEImageEle*>(element);
  if (!image) return m;
  // The element draws the shown part of the picture into its box: that
  // scale and shift take image pixels onto the page, before the element's
  // own transform.
  const QV_BOX shown = image->GetShownImageRect();
  const QV_BOX& box = image->GetBox();
  const double sw = shown.x1 - shown.x0, sh = shown.y1 - shown.y0;
  if (!(sw > 0) || !(sh > 0)) return m;
  const double sx = (box.x1 - box.x0) / sw, sy = (box.y1 - box.y0) / sh;
  const double tx = box.x0 - shown.x0 * sx, ty = box.y0 - shown.y0 * sy;
  QV_MATRIX out;
  out.a = static_cast<float>(m.a * sx);
  out.b = static_cast<float>(m.b * sx);
  out.c = static_cast<float>(m.c * sy);
  out.d = static_cast<float>(m.d * sy);
  out.e = static_cast<float>(m.a * tx + m.c * ty + m.e);
  out.f = static_cast<float>(m.b * tx + m.d * ty + m.f);
  return out;
}

int64_t QVEComicsPage::GetFrameCount() {
  if (!thread_ || !indexes_) return 0;
  return static_cast<int64_t>(indexes_->size());
}

QV_BOX QVEComicsPage::GetFrameBoxOnImage(int64_t i) {
  if (i < 0 || i >= GetFrameCount()) return {};
  return ThreadBox(thread_, (*indexes_)[static_cast<size_t>(i)]);
}

QV_BOX QVEComicsPage::GetFrameBoxOnPage(int64_t i) {
  const QVEPageElement* image = ImageElement();
  if (!image || GetFrameCount() == 0) return {};
  return QVEUtil::TransformBoxBounds(ImagePlacement(image), GetFrameBoxOnImage(i));
}

int64_t QVEComicsPage::GetGlobalFrameIndex(int64_t i) {
  if (i < 0 || i >= GetFrameCount()) return -1;
  return (*indexes_)[static_cast<size_t>(i)];
}

int32_t QVEComicsPage::HitTestFrame(double x, double y, int64_t* index) {
  if (!(x >= pageBox_.x0 && x <= pageBox_.x1 && y >= pageBox_.y0 && y <= pageBox_.y1)) return 5;
  if (!index) return 6;
  *index = -1;
  if (!ImageElement()) return 1;
  for (int64_t i = 0; i < GetFrameCount(); ++i) {
    const QV_BOX b = GetFrameBoxOnPage(i);
    if (b.x0 <= x && x <= b.x1 && b.y0 <= y && y <= b.y1) {
      *index = GetGlobalFrameIndex(i);
      break;
    }
  }
  return 0;
}

IQVEComicsFrameIterator* QVEComicsPage::CreateFrameIterator() {
  const QVEPageElement* image = ImageElement();
  if (!image || GetFrameCount() == 0) return nullptr;
  return new QVEComicsFrameIterator(thread_, indexes_, ImagePlacement(image));
}
