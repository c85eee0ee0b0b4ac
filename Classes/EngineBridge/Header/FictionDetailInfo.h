// A serial fiction's detail: the serial's fields and its chapter list, read
// from the serial folder's "detail.json" (or answer bytes), the contents
// list the engine opens the serial with, and whether a chapter's file is in
// the serial's folder yet (chapters arrive one by one as they are bought).
//
// No lock of its own: a holder uses it on one thread or one serial queue.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Platform/Data/Header/XMLDocument.h"
#include "Platform/Foundation/Header/Foundation.h"

// Answer bytes past this are refused: a detail of thousands of chapters
// stays far below it.
inline constexpr size_t kFictionDetailMaxBytes = size_t{16} << 20;

class FictionDetailInfo : public NSObject {
  NS_CLASS(FictionDetailInfo, NSObject)
 public:
  // The serial's "detail.json", normal or raw (raw: the list as the service
  // gives it, hidden chapters kept and flagged, no file touched).
  Ref<FictionDetailInfo> initWithBookID(const Ref<NSString>& bookID);
  Ref<FictionDetailInfo> initWithBookID_withRawData(const Ref<NSString>& bookID, bool raw);
  // Answer bytes; the folder still serves for the file checks.
  Ref<FictionDetailInfo> initWithBookID_andData(const Ref<NSString>& bookID, const Ref<NSData>& data);
  // The lists of a serial opened from a folder (the book wrapper's own):
  // nil when the lists differ in length.
  Ref<FictionDetailInfo> initWithFolder_chapterIDs_paths(const Ref<NSString>& folder,
                                                          const Ref<NSArray>& chapterIDs,
                                                          const Ref<NSArray>& paths);

  // ---------------------------------------------------------------- serial
  Ref<NSString> bookID() const { return bookID_; }
  Ref<NSString> infoPath() const { return infoPath_; }
  Ref<NSString> bookFolder() const { return infoPath_; }
  Ref<NSString> fictionTitle() const { return rawTitle_; }
  Ref<NSString> fictionAuthors() const { return rawAuthors_; }
  Ref<NSString> coverURL() const { return rawCover_; }
  int64_t chapterCount() const { return static_cast<int64_t>(ids_.size()); }
  id price() const { return price_; }
  bool isFreeRead() const { return isFreeRead_; }
  bool isFinished() const { return isFinished_; }
  int64_t updateTime() const { return updateTime_; }
  Ref<NSArray> arrRelated() const { return related_; }
  id specialNumber() const { return special_; }
  bool hasSpecialPrice() const { return special_ != nullptr; }
  // "special" as single precision widened; 0 without one.
  double specialPrice() const;
  Ref<NSDictionary> dictDiscount() const { return discount_; }
  // Minimum chapter count to percent off, while the discount lasts.
  std::map<int64_t, int64_t> discountStrategy() const;

  // ------------------------------------------------------------- chapters
  Ref<NSString> chapterIDForIndex(int64_t index) const;
  Ref<NSString> chapterNameForIndex(int64_t index) const;
  int64_t priceFromChapter(int64_t index) const;
  int64_t oldPriceFromChapter(int64_t index) const;
  // "blank" for a chapter that cannot be read from a file.
  Ref<NSString> chapterPathForIndex(int64_t index) const;
  bool chapterFileOnLocal(int64_t index) const;
  bool chapterIsHidden(int64_t index) const { return hidden_.count(index) > 0; }
  bool chapterIsDummy(int64_t index) const { return dummy_.count(index) > 0; }
  bool chapterIsDirty(int64_t index) const { return dirty_.count(index) > 0; }
  bool chapterIsFree(int64_t index) const { return isFreeRead_ || free_.count(index) > 0; }
  void setChapterDirtyForIndex(int64_t index) { dirty_.insert(index); }
  // Index -> YES of the dummy chapters.
  Ref<NSDictionary> dictChaptersDummy() const;
  int64_t chapterIndexForChapterId(const Ref<NSString>& chapterID) const;
  // Whether the chapter's file is in the serial's folder now.
  bool chapterFileExist(const Ref<NSString>& chapterID) const;
  Ref<NSSet> chapterIdsOnLoacal() const;
  Ref<NSSet> chapterIdsPurchased() const;
  // Where the chapter's file lies in the folder; nil for an id that names
  // no file there.
  Ref<NSString> chapterFilePath(const Ref<NSString>& chapterID) const;

  // ------------------------------------------------------------ the engine
  // {"toc": navMap text, "chapters": ids, "paths": file names}.
  Ref<NSDictionary> tocInfosForKernel();
  // Points these chapters (indexes) at their files.
  void redirectChapterToc(const Ref<NSArray>& indexes);

  // Takes a newer detail (parsed raw) into this one.
  void updateWithObject(const Ref<FictionDetailInfo>& newer);

  // The steps of parsing, run once at creation.
  void parseJsonData_withRawData(const Ref<NSData>& data, bool raw);
  void resetTocInfo_withRawData(const Ref<NSDictionary>& item, bool raw);

 private:
  void initMembers(const Ref<NSString>& bookID);
  bool validIndex(int64_t index) const { return index >= 0 && index < chapterCount(); }
  Ref<XMLElement> navPointFor(int64_t index) const;

  Ref<NSString> bookID_, infoPath_;
  Ref<NSString> rawTitle_, rawAuthors_, rawCover_;
  bool isFinished_ = false, isFreeRead_ = false;
  id price_, special_;
  int64_t updateTime_ = 0;
  Ref<NSArray> related_;
  Ref<NSDictionary> discount_;
  std::vector<Ref<NSString>> ids_, names_, paths_;
  std::vector<int64_t> prices_, oldPrices_;
  std::set<int64_t> hidden_, dummy_, free_, dirty_;
  std::map<std::u16string, int64_t> idToIndex_;
  Ref<XMLElement> navMap_;
};
