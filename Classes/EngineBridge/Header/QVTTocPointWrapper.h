// The contents of a plain-text book: a flat list of headings (title and
// byte offset) found once by the engine's scan, kept in a property-list file
// beside the book's data and read back on later openings. The user's
// deletions stay because the list is saved again after them.
#pragma once

#include <cstdint>
#include <limits>
#include <mutex>

#include "Classes/EngineBridge/Header/QVTocPointWrapper.h"

class IQVTBook;

class QVTTocPointWrapper : public QVTocPointWrapper {
  NS_CLASS(QVTTocPointWrapper, QVTocPointWrapper)
 public:
  // Offsets must ascend and stay below this; a file that breaks it is
  // not used and may be built again.
  static constexpr uint64_t kNoLimit = std::numeric_limits<uint32_t>::max();

  Ref<QVTTocPointWrapper> initWithTitle_depth_flowPosition(const Ref<NSString>& title,
                                                            int64_t depth,
                                                            const QVFlowPosition& position);
  // A root loaded from the file when it holds a good list; empty otherwise.
  Ref<QVTTocPointWrapper> initWithFile(const Ref<NSString>& path, uint64_t fileSize = kNoLimit);

  Ref<NSString> getTitle() override;
  Ref<NSString> getDest() override { return nullptr; }
  QVFlowPosition getDestPosition() override { return flowPos_; }
  int64_t getDepth() override { return depth_; }
  bool isContentValid() override { return true; }
  int64_t getChildCount() override;
  Ref<QVTocPointWrapper> getChildByIndex(int64_t index) override;
  // The file is not written; call save.
  bool removeChildByIndex(int64_t index) override;
  void addChild(const Ref<QVTTocPointWrapper>& child);
  bool save() override;

  // Scans the book and saves the list at path: NO without a book, when a
  // good list is already saved there, when the scan finds nothing or the
  // write fails.
  bool buildAndSaveTocWithBookHandle_filePath(IQVTBook* book, const Ref<NSString>& path);
  // The entries' offsets become the book's chapter starts.
  bool resetTocWithBookHandle(IQVTBook* book);
  void loadConfigFile(const Ref<NSString>& path, uint64_t fileSize = kNoLimit);
  bool saveConfigFile(const Ref<NSString>& path);

  Ref<NSString> configFilePath() const;
  void setConfigFilePath(const Ref<NSString>& path);
  Ref<NSString> title() const { return title_; }
  void setTitle(const Ref<NSString>& t) { title_ = t; }
  int64_t depth() const { return depth_; }
  void setDepth(int64_t d) { depth_ = d; }
  QVFlowPosition flowPos() const { return flowPos_; }
  void setFlowPos(const QVFlowPosition& p) { flowPos_ = p; }
  Ref<NSString> description() const override;

 private:
  mutable std::mutex lock_;
  Ref<NSString> configFilePath_;
  Ref<NSString> title_;
  int64_t depth_ = 0;
  Ref<NSMutableArray> children_;
  QVFlowPosition flowPos_ = QVFlowPositionMake(1, 0, 0);
  // The file at configFilePath held a list that could not be used.
  bool badFile_ = false;
};
