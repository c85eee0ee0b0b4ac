// The worked example of the kit's README: a class with a delegate
// protocol, a notification, a delayed perform and work on a queue. Kept as
// a test so the README cannot drift from what compiles.
#include "Platform/Foundation/Tests/FaultWatch.h"

namespace {

// --- the protocol: required members are pure, optional ones have a body.
class DownloadTask;
class DownloadTaskDelegate : public virtual NSProtocol {
 public:
  virtual void downloadTask_didFinishWithData(const Ref<DownloadTask>& task,
                                              const Ref<NSData>& data) = 0;
  virtual void downloadTask_didProgress(const Ref<DownloadTask>&, double) {}  // optional
};

inline constexpr NSConstantString kDownloadTaskFinishedNotification{
    "DownloadTaskFinishedNotification"};

// --- the class: NS_CLASS first, then alloc + init... construction.
class DownloadTask : public NSObject {
  NS_CLASS(DownloadTask, NSObject)
 public:
  Ref<DownloadTask> initWithBookID(const Ref<NSString>& bookID) {
    if (!bookID) return nullptr;
    bookID_ = bookID;
    return self();
  }
  Weak<DownloadTaskDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<DownloadTaskDelegate>& d) { delegate_ = d; }
  Ref<NSString> bookID() const { return bookID_; }

  // Work on a serial queue, the result handed back on the main queue.
  void start() {
    auto me = self();
    dispatch_async(queue(), [me] {
      auto data = me->bookID_->dataUsingEncoding(NSUTF8StringEncoding);  // "downloads"
      dispatch_async(dispatch_get_main_queue(), [me, data] { me->finishWithData(data); });
    });
  }
  // Retries later by name: the selector is one of registerMethods.
  void retryLater() { performSelector_withObject_afterDelay("start", nullptr, 2.0); }
  void cancelRetry() { NSObject::cancelPreviousPerformRequestsWithTarget(self()); }

  static void registerMethods(NSMethodTable& t) {
    t.add("start", &DownloadTask::start);
    t.add("bookID", &DownloadTask::bookID);
  }

 private:
  static const dispatch_queue_t& queue() {
    static const dispatch_queue_t q = dispatch_queue_create("com.sorvel.download", DISPATCH_QUEUE_SERIAL);
    return q;
  }
  void finishWithData(const Ref<NSData>& data) {
    sendOptional(delegate_, &DownloadTaskDelegate::downloadTask_didProgress, self(), 1.0);
    send(delegate_, &DownloadTaskDelegate::downloadTask_didFinishWithData, self(), data);
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
        kDownloadTaskFinishedNotification, self(), NSDictionary::of({{"bytes"_ns, box(data->length())}}));
  }
  Ref<NSString> bookID_;
  Weak<DownloadTaskDelegate> delegate_;
};

// --- a delegate that flags the optional member it implements.
class Shelf : public NSObject, public DownloadTaskDelegate {
  NS_CLASS(Shelf, NSObject)
 public:
  Shelf() { implements(&DownloadTaskDelegate::downloadTask_didProgress); }
  void downloadTask_didFinishWithData(const Ref<DownloadTask>& task, const Ref<NSData>& data) override {
    finished.push_back(task->bookID()->utf8() + ":" + std::to_string(data->length()));
  }
  void downloadTask_didProgress(const Ref<DownloadTask>&, double p) override { progress = p; }
  void onFinished(const Ref<NSNotification>& note) {
    notified = as<NSNumber>(note->userInfo()->objectForKey("bytes"_ns))->integerValue();
  }
  static void registerMethods(NSMethodTable& t) { t.add("onFinished:", &Shelf::onFinished); }

  std::vector<std::string> finished;
  double progress = 0;
  NSInteger notified = 0;
};

using ExampleTest = FoundationTest;

TEST_F(ExampleTest, TheReadmeExampleRuns) {
  auto shelf = Shelf::new_();
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      shelf, "onFinished:", kDownloadTaskFinishedNotification, nullptr);
  auto task = DownloadTask::alloc()->initWithBookID("b42"_ns);
  task->setDelegate(shelf);
  task->start();
  RunLoop::main().runUntilIdle();  // the queue's block, then the main-queue block
  EXPECT_EQ(shelf->finished, (std::vector<std::string>{"b42:3"}));
  EXPECT_EQ(shelf->progress, 1.0);
  EXPECT_EQ(shelf->notified, 3);

  task->retryLater();
  RunLoop::main().advance(1.9);
  EXPECT_EQ(shelf->finished.size(), 1u);
  RunLoop::main().advance(0.1);  // two seconds on the virtual clock
  EXPECT_EQ(shelf->finished.size(), 2u);

  task->retryLater();
  task->cancelRetry();
  RunLoop::main().advance(5);
  EXPECT_EQ(shelf->finished.size(), 2u);
  NSNotificationCenter::defaultCenter()->removeObserver(shelf);
}

}  // namespace
