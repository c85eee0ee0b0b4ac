#include "Engine/Epub/PageElements/Header/QVEPageUnit.h"

#include "Engine/Epub/PageElements/Header/QVEGalleryEle.h"
#include "Engine/Epub/PageElements/Header/QVEImageEle.h"
#include "Engine/Epub/PageElements/Header/QVEInlineObjectEle.h"
#include "Engine/Epub/PageElements/Header/QVEPageContent.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"

namespace {

// The five operations every atom unit answers from its element.
template <typename Interface, int32_t Type, typename Element>
class AtomUnit : public Interface {
 public:
  explicit AtomUnit(Element* element) : element_(element) {}
  int32_t GetUnitType() override { return Type; }
  QV_BOX GetBoundary() override { return element_->GetBox(); }
  QV_FLOWPOSITION GetPosition() override { return element_->GetPosition(); }

 protected:
  Element* element_;
};

class QVETextEleData : public AtomUnit<IQVEPageText, QVE_UNIT_TEXT, QVETextEle> {
 public:
  using AtomUnit::AtomUnit;
  void GetTextInfo(QVE_TEXT_INFO* info) override { element_->GetTextInfo(info); }
  void FreeTextInfo(QVE_TEXT_INFO* info) override { QVETextEle::FreeTextInfo(info); }
};

class QVEFootnoteEleData : public AtomUnit<IQVEPageFootnote, QVE_UNIT_FOOTNOTE, QVEFootnoteEle> {
 public:
  using AtomUnit::AtomUnit;
  int32_t GetFootnoteInfo(QVE_FOOTNOTE_INFO* info) override {
    return element_->GetFootnoteInfo(info, true);
  }
  void FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info) override { QVEFootnoteEle::FreeFootnoteInfo(info); }
};

class QVEImageEleData : public AtomUnit<IQVEPageImage, QVE_UNIT_IMAGE, QVEImageEle> {
 public:
  using AtomUnit::AtomUnit;
  int32_t GetImageInfo(QVE_HITTEST_OBJECT_INFO* info) override {
    return element_->GetImageInfo(info);
  }
  void FreeImageInfo(QVE_HITTEST_OBJECT_INFO* info) override { QVEImageEle::FreeImageInfo(info); }
  bool IsInLink() override { return element_->GetStyleByte() != 0; }
};

class QVEMediaEleData : public AtomUnit<IQVEPageMedia, QVE_UNIT_MEDIA, QVEMediaEle> {
 public:
  using AtomUnit::AtomUnit;
  int32_t GetMediaInfo(QVE_HITTEST_OBJECT_INFO* info) override {
    return element_->GetMediaInfo(info);
  }
  void FreeMediaInfo(QVE_HITTEST_OBJECT_INFO* info) override { QVEMediaEle::FreeMediaInfo(info); }
};

class QVEBGImageEleData : public AtomUnit<IQVEPageBGImage, QVE_UNIT_BGIMAGE, QVEBGImageEle> {
 public:
  using AtomUnit::AtomUnit;
  int32_t GetBGImageInfo(QVE_BGIMAGE_INFO* info) override { return element_->GetImageInfo(info); }
  void FreeBGImageInfo(QVE_BGIMAGE_INFO* info) override { QVEBGImageEle::FreeImageInfo(info); }
};

class QVEPathEleData : public IQVEPagePath {
 public:
  explicit QVEPathEleData(QVEPathEle* element) : element_(element) {}
  int32_t GetUnitType() override { return QVE_UNIT_PATH; }
  QV_BOX GetBoundary() override { return element_->GetInnerBoundary(); }
  QV_FLOWPOSITION GetPosition() override { return {}; }
  int32_t GetPathData(QVEPathData* data) override { return element_->GetPathData(data); }
  void FreePathData(QVEPathData* data) override { element_->FreePathData(data); }
  void GetBorderInfo(void* info) override { element_->GetBorderInfo(info); }

 private:
  QVEPathEle* element_;
};

}  // namespace

IQVEPageUnit* QVEBlockEleData::MakeUnit(QVEPageElement* e) {
  if (!e) return nullptr;
  switch (e->GetKind()) {
    case QVE_ELE_TEXT:
      return new QVETextEleData(static_cast<QVETextEle*>(e));
    case QVE_ELE_FOOTNOTE:
      return new QVEFootnoteEleData(static_cast<QVEFootnoteEle*>(e));
    case QVE_ELE_IMAGE: case QVE_ELE_STATIC_IMAGE: case QVE_ELE_SINGLE_IMAGE:
    case QVE_ELE_MULTIFRAME:
      return new QVEImageEleData(static_cast<QVEImageEle*>(e));
    case QVE_ELE_PATH:
      return new QVEPathEleData(static_cast<QVEPathEle*>(e));
    case QVE_ELE_AUDIO: case QVE_ELE_VIDEO:
      return new QVEMediaEleData(static_cast<QVEMediaEle*>(e));
    case QVE_ELE_BGIMAGE:
      return new QVEBGImageEleData(static_cast<QVEBGImageEle*>(e));
    case QVE_ELE_GALLERY: case QVE_ELE_BLOCK: case QVE_ELE_TABLE: case QVE_ELE_PREBLOCK:
    case QVE_ELE_IMGBLOCK: case QVE_ELE_EXERCISE:
      return new QVEBlockEleData(static_cast<QVEPageXElement*>(e));
    default:
      // Cross-page images, invisible markers, inputs, formulas, 3D models.
      return new QVEPageUnit(e);
  }
}

QVEBlockEleData::QVEBlockEleData(QVEPageXElement* element)
    : type_(element && element->GetKind() == QVE_ELE_GALLERY ? QVE_UNIT_GALLERY : QVE_UNIT_BLOCK),
      element_(element) {}

QVEBlockEleData::~QVEBlockEleData() { DeleteChildren(); }

void QVEBlockEleData::DeleteChildren() {
  for (IQVEPageUnit* u : children_) delete u;
  children_.clear();
  current_ = nullptr;
}

QV_BOX QVEBlockEleData::GetBoundary() { return element_ ? element_->GetBoundary().box : QV_BOX(); }
QV_FLOWPOSITION QVEBlockEleData::GetPosition() { return GetBeginPosition(); }
QV_FLOWPOSITION QVEBlockEleData::GetBeginPosition() {
  return element_ ? element_->GetBegin() : QV_FLOWPOSITION();
}
QV_FLOWPOSITION QVEBlockEleData::GetEndPosition() {
  return element_ ? element_->GetEnd() : QV_FLOWPOSITION();
}

int32_t QVEBlockEleData::BeginChildren() {
  DeleteChildren();
  return element_ ? element_->BeginChildren() : 0;
}

bool QVEBlockEleData::NextChild() {
  current_ = nullptr;
  return element_ && element_->NextChild();
}

IQVEPageUnit* QVEBlockEleData::CurrentChild() {
  if (current_ || !element_) return current_;
  QVEPageElement* child = element_->CurrentChild();
  if (!child) return nullptr;
  current_ = MakeUnit(child);
  children_.push_back(current_);
  return current_;
}

int32_t QVEBlockEleData::EndChildren() {
  DeleteChildren();
  return element_ ? element_->EndChildren() : 0;
}

int32_t QVEBlockEleData::GetCellCount() {
  if (type_ != QVE_UNIT_GALLERY || !element_) return -1;
  return static_cast<int32_t>(static_cast<QVEGalleryEle*>(element_)->GetCellCount());
}

void QVEBlockEleData::SetCurrentCell(int32_t index) {
  if (type_ == QVE_UNIT_GALLERY && element_) {
    static_cast<QVEGalleryEle*>(element_)->SetActiveCell(index);
  }
}
