// Asks the store, in one request for every serial the device keeps a time
// for, which changed since; then has the library refresh the detail of each
// changed serial, one after another. After a good answer the next check
// waits at least an hour. Runs on the main thread; the time table is
// written there only.
#pragma once

#include <cstdint>
#include <functional>

#include "Platform/Foundation/Header/Foundation.h"

class BookManager;
class HTTPRequest;

class FictionChapterUpdatedChecker : public NSObject {
  NS_CLASS(FictionChapterUpdatedChecker, NSObject)
 public:
  // Makes the library's serial chapter queue and checker with each library
  // and hooks the library's serial events to them (at start).
  static void registerWithBookManager();

  Ref<FictionChapterUpdatedChecker> initWithBookManager(const Ref<BookManager>& books);
  void load();
  void save();
  void startCheckIfNeed();
  void forceStartCheck();
  void forceStop();
  void updateNextItem();

  Ref<NSMutableDictionary> updateTimeDict() const { return updateTimeDict_; }
  double lastUpdateTime() const { return lastUpdateTime_; }
  bool updating() const { return updating_; }
  int64_t updateItemCount() const { return updateItemCount_; }
  Ref<NSArray> needUpdateItems() const { return needUpdateItems_; }
  void setCompletionBlock(std::function<void(const Ref<NSDictionary>&)> b) { completionBlock_ = std::move(b); }
  void setProgressBlock(std::function<void()> b) { progressBlock_ = std::move(b); }
  // The library's refresh stored a serial's time (on main).
  void setUpdateTime_forFiction(double time, const Ref<NSString>& fictionID);
  void removeFiction(const Ref<NSString>& fictionID);

  // The check answer's cap.
  static constexpr NSUInteger kAnswerMaxBytes = NSUInteger{1} << 20;
  // The outcome an answer body gives: {"result": 0|1} and the fields read.
  static Ref<NSDictionary> parseAnswer(const Ref<NSData>& body);

 private:
  void tell(const Ref<NSDictionary>& outcome);
  void onAnswer(const Ref<NSData>& body);

  Ref<NSMutableDictionary> updateTimeDict_;
  double lastUpdateTime_ = 0;
  Ref<NSArray> needUpdateItems_;
  int64_t updateItemCount_ = 0, currentUpdateItemIndex_ = 0;
  bool updating_ = false, stoped_ = false;
  std::function<void(const Ref<NSDictionary>&)> completionBlock_;
  std::function<void()> progressBlock_;
  Weak<BookManager> bookManger_;
  Ref<HTTPRequest> request_;
};
