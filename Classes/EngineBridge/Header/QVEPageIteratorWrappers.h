#pragma once
// Walks over the footnote marks and pictures of an EPUB page, each engine
// record turned into an app record and given back at once. A wrapper owns
// its engine iterator until the walk ends or the wrapper goes; when the
// page's elements or the page go first, the iterator is given back then and
// the wrapper answers as an empty one.
#include <cstdint>
#include <memory>

#include "Classes/EngineBridge/Header/QVEPageWrapper.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"

class IQVEFootnoteIterator;
class IQVEImageIterator;
class IQVEMediaIterator;
struct QVEBookGuard;

class QVEFootnoteIteratorWrapper : public NSObject, public QVEPageObjectHolder {
  NS_CLASS(QVEFootnoteIteratorWrapper, NSObject)
 public:
  ~QVEFootnoteIteratorWrapper() override;
  // The iterator becomes the wrapper's; the page stays the book's.
  Ref<QVEFootnoteIteratorWrapper> initWithHandle_pageHandle(IQVEFootnoteIterator* iterator,
                                                            IQVEPage* page);
  Ref<QVEFootnoteIteratorWrapper> init();
  // Guards the walk with the page's lock and hears when its elements go.
  void attachToPage(const Ref<QVEPageWrapper>& page);

  IQVEFootnoteIterator* fnIteratorHandle() const { return iterator_; }
  IQVEPage* pageHandle() const { return page_; }

  // Whether there is a current mark; after the end it keeps answering no.
  bool moveToNext();
  // Always a new record; empty without a current mark.
  Ref<QVEFootnoteInfo> getCurrentFootnoteInfo();

  void pageObjectsWillGo() override;

 private:
  void giveBack();
  std::shared_ptr<QVEBookGuard> guard_;
  IQVEFootnoteIterator* iterator_ = nullptr;
  IQVEPage* page_ = nullptr;
  bool attached_ = false;
  // Kept so the page can still tell the walk when its engine page goes.
  Ref<QVEPageWrapper> pageWrapper_;
};

class QVEImageIteratorWrapper : public NSObject, public QVEPageObjectHolder {
  NS_CLASS(QVEImageIteratorWrapper, NSObject)
 public:
  ~QVEImageIteratorWrapper() override;
  Ref<QVEImageIteratorWrapper> initWithHandle_pageHandle_chapterType(IQVEImageIterator* iterator,
                                                                     IQVEPage* page,
                                                                     int64_t chapterType);
  Ref<QVEImageIteratorWrapper> init();
  void attachToPage(const Ref<QVEPageWrapper>& page);

  IQVEImageIterator* imgIteratorHandle() const { return iterator_; }
  IQVEPage* pageHandle() const { return page_; }
  int64_t chapterType() const { return chapterType_; }

  // Steps to the next picture the reading view shows (plain, titled,
  // extended and animated ones); decorations are passed over.
  bool moveToNext();
  // Always a new record; object type 0 for a kind not shown.
  Ref<QVEHitTestObjectInfo> getCurrentImageInfo();

  void pageObjectsWillGo() override;
  // Keeps the owner of a walk made without a page alive with the walk.
  void keepAlive(const id& owner) { owner_ = owner; }

 private:
  void giveBack();
  std::shared_ptr<QVEBookGuard> guard_;
  id owner_;
  IQVEImageIterator* iterator_ = nullptr;
  IQVEPage* page_ = nullptr;
  bool attached_ = false;
  // Kept so the page can still tell the walk when its engine page goes.
  Ref<QVEPageWrapper> pageWrapper_;
  int64_t chapterType_ = 0;
};

class QVEMediaIteratorWrapper : public NSObject, public QVEPageObjectHolder {
  NS_CLASS(QVEMediaIteratorWrapper, NSObject)
 public:
  ~QVEMediaIteratorWrapper() override;
  Ref<QVEMediaIteratorWrapper> initWithHandle_pageHandle(IQVEMediaIterator* iterator,
                                                         IQVEPage* page);
  Ref<QVEMediaIteratorWrapper> init();
  void attachToPage(const Ref<QVEPageWrapper>& page);

  IQVEMediaIterator* mediaIteratorHandle() const { return iterator_; }
  IQVEPage* pageHandle() const { return page_; }

  bool moveToNext();
  // Always a new record: type 5 audio or 6 video with its media details,
  // 0 for anything else.
  Ref<QVEHitTestObjectInfo> getCurrentMediaInfo();
  // The MIME type of a source's format code; empty for codes not known.
  static Ref<NSString> mimeTypeOfFormat(int32_t format);

  void pageObjectsWillGo() override;

 private:
  void giveBack();
  std::shared_ptr<QVEBookGuard> guard_;
  IQVEMediaIterator* iterator_ = nullptr;
  IQVEPage* page_ = nullptr;
  bool attached_ = false;
  // Kept so the page can still tell the walk when its engine page goes.
  Ref<QVEPageWrapper> pageWrapper_;
};
