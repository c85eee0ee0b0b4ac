// Table-of-contents entries as the catalog walks them: title, depth,
// destination and children. The base is an entry of any format with
// nothing behind it; the EPUB and serial-fiction entries wrap the engine's.
#pragma once

#include <cstdint>
#include <memory>

#include "Classes/EngineBridge/Header/QVFlowPosition.h"
#include "Platform/Foundation/Header/Foundation.h"

class IQVETocPoint;
struct QVEBookGuard;

class QVTocPointWrapper : public NSObject {
  NS_CLASS(QVTocPointWrapper, NSObject)
 public:
  virtual Ref<NSString> getTitle() { return nullptr; }
  // The destination's file, without the anchor.
  virtual Ref<NSString> getDest() { return nullptr; }
  virtual QVFlowPosition getDestPosition() { return QVFlowPositionMake(0, 0, 0); }
  virtual Ref<NSString> getDestAnchor() { return nullptr; }
  // The root has depth 0.
  virtual int64_t getDepth() { return -1; }
  virtual bool isContentValid() { return true; }
  virtual int64_t getChildCount() { return 0; }
  virtual Ref<QVTocPointWrapper> getChildByIndex(int64_t) { return nullptr; }
  // For contents the app edits and stores itself.
  virtual bool removeChildByIndex(int64_t) { return false; }
  virtual bool save() { return false; }
};

// An EPUB entry. Entries belong to the open book: once it closes, an entry
// still held answers as one without an engine entry.
class QVETocPointWrapper : public QVTocPointWrapper {
  NS_CLASS(QVETocPointWrapper, QVTocPointWrapper)
 public:
  Ref<QVETocPointWrapper> initWithHandle(IQVETocPoint* entry);
  IQVETocPoint* tocPointHandle() const { return entry_; }
  // The book's lock: entries are read under it, and not at all once the
  // book has closed.
  void setBookGuard(std::shared_ptr<QVEBookGuard> guard) { guard_ = std::move(guard); }

  // An empty title reads as the catalog's stand-in text.
  Ref<NSString> getTitle() override;
  Ref<NSString> getDest() override;
  // (-1, 0, 0) when the destination is not known.
  QVFlowPosition getDestPosition() override;
  Ref<NSString> getDestAnchor() override;
  int64_t getDepth() override;
  bool isContentValid() override;
  int64_t getChildCount() override;
  // A new entry over the child, whatever the engine answers.
  Ref<QVTocPointWrapper> getChildByIndex(int64_t index) override;
  // "dest -> {chapter,paragraph,atom}"
  Ref<NSString> description() const override;

 protected:
  // Runs body with the engine entry under the book's lock; the entry is
  // null when there is none or the book has closed.
  template <class F>
  auto withEntry(F&& body) const;
  IQVETocPoint* childEntry(int64_t index) const;
  std::shared_ptr<QVEBookGuard> guard() const { return guard_; }

 private:
  IQVETocPoint* entry_ = nullptr;
  std::shared_ptr<QVEBookGuard> guard_;
};

// An entry of a serial fiction, whose destinations are chapter indexes: an
// entry's index among its parent's children is its chapter.
class QVEFictionTocPointWrapper : public QVETocPointWrapper {
  NS_CLASS(QVEFictionTocPointWrapper, QVETocPointWrapper)
 public:
  Ref<QVEFictionTocPointWrapper> initWithHandle(IQVETocPoint* entry);
  int64_t childIndex() const { return childIndex_; }
  void setChildIndex(int64_t index) { childIndex_ = index; }

  // (childIndex, 0, 0), whatever the engine entry says.
  QVFlowPosition getDestPosition() override;
  bool isContentValid() override { return true; }
  // nil without an engine entry.
  Ref<QVTocPointWrapper> getChildByIndex(int64_t index) override;

 private:
  int64_t childIndex_ = 0;
};
