#pragma once
// The element cursor behind every typed iterator, and the iterators. A
// cursor walks a list it does not own (the page's leaves, a gallery cell's
// list, the exercises); vertical blocks compare boxes a quarter turn from
// the page.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/Epub/Header/QVEPageIterators.h"
#include "Engine/Epub/PageElements/Header/QVEPageElement.h"

class QVEPageEleIterator {
 public:
  using KindSet = bool (*)(int32_t kind);

  QVEPageEleIterator(const std::vector<QVEPageElement*>& elements, int32_t writingMode,
                     int32_t writingModeSecond);
  virtual ~QVEPageEleIterator() = default;
  QVEPageEleIterator(const QVEPageEleIterator&) = delete;
  QVEPageEleIterator& operator=(const QVEPageEleIterator&) = delete;

  // Null outside the list.
  QVEPageElement* Current() const;
  // The current element when its kind is in the set, else null.
  QVEPageElement* CurrentOf(KindSet set) const;

  bool MoveToNextOf(KindSet set);
  bool TextMoveToNext();
  bool TextMoveToPrev();
  bool TextMoveToNextLine();
  bool TextMoveToPrevLine();
  bool ObjectMoveToNext();
  bool ObjectMoveToPrev();
  bool ObjectMoveToLast();
  bool ObjectMoveToNextLine();
  bool ObjectMoveToPrevLine();
  int32_t GetBoxInfo(QVE_BOX_INFO* info) const;
  QV_FLOWPOSITION GetPosition() const;
  QV_BOX GetBoundary() const;
  int32_t GetType() const;

  static bool IsText(int32_t kind);
  static bool IsImage(int32_t kind);
  static bool IsHitableOrInvisibleIter(int32_t kind);

 private:
  QV_BOX BoxAt(size_t i) const;
  bool IsHyphenAt(size_t i) const;
  bool LineMove(bool forward, KindSet set, const QV_BOX& column, bool objects);
  bool SameLine(size_t earlier, size_t later, bool objects) const;
  void Land(size_t i, QV_BOX* stored);
  void LandText(size_t i);
  QV_BOX TextColumn() const;

  const std::vector<QVEPageElement*>& elements_;
  int32_t writingMode_[2];
  size_t current_ = 0;
  // Where the last step by character landed, the column a line move keeps
  // (none: an empty box); its box is looked up only by a line move.
  static constexpr size_t kNoColumn = static_cast<size_t>(-1);
  size_t textColumn_ = kNoColumn;
  QV_BOX objectBox_;
  uint8_t hasText_ = 0;
  uint8_t atStart_ = 1;
};

class QVETextIterator : public IQVETextIterator {
 public:
  QVETextIterator(const std::vector<QVEPageElement*>& elements, uint64_t writingMode);
  bool MoveToNext() override { return cursor_.TextMoveToNext(); }
  bool MoveToPrev() override { return cursor_.TextMoveToPrev(); }
  bool MoveToPrevLine() override { return cursor_.TextMoveToPrevLine(); }
  bool MoveToNextLine() override { return cursor_.TextMoveToNextLine(); }
  int32_t GetCurrentBoxInfo(QVE_BOX_INFO* info) override { return cursor_.GetBoxInfo(info); }

 private:
  QVEPageEleIterator cursor_;
};

class QVEFootnoteIterator : public IQVEFootnoteIterator {
 public:
  QVEFootnoteIterator(const std::vector<QVEPageElement*>& elements, uint64_t writingMode);
  bool MoveToNext() override;
  int32_t GetCurrentFootnoteInfo(QVE_FOOTNOTE_INFO* info) override;
  void FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info) override;
  QV_FLOWPOSITION GetCurrentPosition() override { return cursor_.GetPosition(); }

 private:
  QVEPageEleIterator cursor_;
};

class QVEImageIterator : public IQVEImageIterator {
 public:
  QVEImageIterator(const std::vector<QVEPageElement*>& elements, uint64_t writingMode);
  bool MoveToNext() override;
  int32_t GetCurrentType() override { return cursor_.GetType(); }
  int32_t GetCurrentImageInfo(QVE_HITTEST_OBJECT_INFO* info) override;
  void FreeImageInfo(QVE_HITTEST_OBJECT_INFO* info) override;
  QV_BOX GetCurrentBoundary() override { return cursor_.GetBoundary(); }
  int32_t GetCurrentImageBox(double* left, double* top, double* right, double* bottom) override;
  int32_t GetCurrentImageSize(int32_t* width, int32_t* height) override;
  wchar_t* GetCurrentImagePath() override;
  void FreeString(wchar_t* text) override;
  int32_t GetCurrentImageTitles(TextPieceList** mainTitle, TextPieceList** subtitle) override;
  void FreeImageTitles(TextPieceList* mainTitle, TextPieceList* subtitle) override;
  QV_FLOWPOSITION GetCurrentPosition() override { return cursor_.GetPosition(); }
  int32_t GetCurrentImageFormat() override;

 private:
  // The image's record without its bytes; 1 when the cursor is on no image.
  int32_t Facts(QVE_HITTEST_OBJECT_INFO* info) const;
  QVEPageEleIterator cursor_;
};

class QVEMediaIterator : public IQVEMediaIterator {
 public:
  QVEMediaIterator(const std::vector<QVEPageElement*>& elements, uint64_t writingMode);
  bool MoveToNext() override;
  int32_t GetCurrentMediaInfo(QVE_HITTEST_OBJECT_INFO* info) override;
  void FreeMediaInfo(QVE_HITTEST_OBJECT_INFO* info) override;
  QV_BOX GetCurrentBoundary() override { return cursor_.GetBoundary(); }
  QV_FLOWPOSITION GetCurrentPosition() override { return cursor_.GetPosition(); }

 private:
  QVEPageEleIterator cursor_;
};

class QVEInputIterator : public IQVEInputIterator {
 public:
  QVEInputIterator(const std::vector<QVEPageElement*>& elements, uint64_t writingMode);
  bool MoveToNext() override;
  int32_t GetCurrentInputInfo(QVE_INPUT_INFO* info) override;
  void FreeInputInfo(QVE_INPUT_INFO* info) override;
  QV_BOX GetCurrentBoundary() override { return cursor_.GetBoundary(); }
  const wchar_t* GetCurrentFontFile() override;
  double GetCurrentFontSize() override;
  QV_FLOWPOSITION GetCurrentPosition() override { return cursor_.GetPosition(); }
  QVEFlexPage* CreateCurrentRenderer() override;
  void ReleaseRenderer(QVEFlexPage* renderer) override;

 private:
  QVEPageEleIterator cursor_;
};

class QVEGalleryIterator : public IQVEGalleryIterator {
 public:
  QVEGalleryIterator(const std::vector<QVEPageElement*>& elements, uint64_t writingMode);
  bool MoveToNext() override;
  int32_t GetCurrentGallery(IQVEGallery** gallery) override;
  void ReleaseGallery(IQVEGallery* gallery) override;

 private:
  QVEPageEleIterator cursor_;
};

class QVEPreBlockIterator : public IQVEPreBlockIterator {
 public:
  QVEPreBlockIterator(const std::vector<QVEPageElement*>& elements, uint64_t writingMode);
  bool MoveToNext() override;
  int32_t GetCurrentPreBlockInfo(QVE_PREBLOCK_INFO* info) override;
  void FreePreBlockInfo(QVE_PREBLOCK_INFO* info) override;
  int32_t GetCurrentRange(QV_FLOWPOSITION* begin, QV_FLOWPOSITION* end) override;

 private:
  QVEPageEleIterator cursor_;
};

class QVEImgBlockIterator : public IQVEImgBlockIterator {
 public:
  QVEImgBlockIterator(const std::vector<QVEPageElement*>& elements, uint64_t writingMode);
  bool MoveToNext() override;
  int32_t GetCurImgBlockType() override;
  int32_t GetCurImgBlockInfo(QVE_IMAGEBLOCK_INFO* info) override;
  void FreeImgBlockInfo(QVE_IMAGEBLOCK_INFO* info) override;

 private:
  QVEPageEleIterator cursor_;
};

class QVETableIterator : public IQVETableIterator {
 public:
  QVETableIterator(const std::vector<QVEPageElement*>& elements, uint64_t writingMode);
  bool MoveToNext() override;
  int32_t GetCurrentTableType() override;
  int32_t GetCurrentTableInfo(QVE_TABLE_INFO* info) override;
  void FreeTableInfo(QVE_TABLE_INFO* info) override;
  int32_t GetCurrentRange(QV_FLOWPOSITION* begin, QV_FLOWPOSITION* end) override;

 private:
  QVEPageEleIterator cursor_;
};

class QVEExerciseIterator : public IQVEExerciseIterator {
 public:
  QVEExerciseIterator(const std::vector<QVEPageElement*>& elements, uint64_t writingMode);
  bool MoveToNext() override;
  IQVEExerciseEleImpl* CreateCurrentExerciseImpl() override;
  void ReleaseExerciseImpl(IQVEExerciseEleImpl* impl) override;

 private:
  QVEPageEleIterator cursor_;
};

class QVEHitableObjIterator : public IQVEHitableObjIterator {
 public:
  QVEHitableObjIterator(const std::vector<QVEPageElement*>& elements, uint64_t writingMode);
  bool MoveToNext() override { return cursor_.ObjectMoveToNext(); }
  bool MoveToPrev() override { return cursor_.ObjectMoveToPrev(); }
  bool MoveToPrevLine() override { return cursor_.ObjectMoveToPrevLine(); }
  bool MoveToNextLine() override { return cursor_.ObjectMoveToNextLine(); }
  bool MoveToLast() override { return cursor_.ObjectMoveToLast(); }
  int32_t GetCurrentType() override { return cursor_.GetType(); }
  QV_FLOWPOSITION GetCurrentPosition() override { return cursor_.GetPosition(); }
  QV_BOX GetCurrentBoundary() override { return cursor_.GetBoundary(); }
  int32_t GetCurrentBoxInfo(QVE_BOX_INFO* info) override { return cursor_.GetBoxInfo(info); }
  bool IsCurrentActive() override;
  int32_t GetCurrentObjectInfo(QVE_HITTEST_OBJECT_INFO* info) override;
  void FreeObjectInfo(QVE_HITTEST_OBJECT_INFO* info) override;
  int32_t GetCurrentFootnoteInfo(QVE_FOOTNOTE_INFO* info) override;
  void FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info) override;
  int32_t GetCurrentGallery(IQVEGallery** gallery) override;
  void ReleaseGallery(IQVEGallery* gallery) override;
  int32_t GetCurrentPreBlockInfo(QVE_PREBLOCK_INFO* info) override;
  void FreePreBlockInfo(QVE_PREBLOCK_INFO* info) override;
  int32_t GetCurrentTableInfo(QVE_TABLE_INFO* info) override;
  void FreeTableInfo(QVE_TABLE_INFO* info) override;
  int32_t GetCurrentImgBlockInfo(QVE_IMAGEBLOCK_INFO* info) override;
  void FreeImgBlockInfo(QVE_IMAGEBLOCK_INFO* info) override;
  // The element interface of the current element, by kind; the caller
  // deletes it.
  IQVEPageEleImpl* CreateExerciseImpl();

 private:
  QVEPageEleIterator cursor_;
};
