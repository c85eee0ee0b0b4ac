// Notifications: posted from any thread and delivered synchronously on the
// posting thread (or on the observer's operation queue, waiting for it).
// Observers are held weakly; a freed observer is never called.
#pragma once

#include "Platform/Foundation/Header/NSDictionary.h"

class NSOperationQueue;

class NSNotification : public NSObject {
  NS_CLASS(NSNotification, NSObject)
 public:
  static Ref<NSNotification> notificationWithName_object_userInfo(const Ref<NSString>& name,
                                                                  const id& object,
                                                                  const Ref<NSDictionary>& info);
  static Ref<NSNotification> notificationWithName_object(const Ref<NSString>& name,
                                                         const id& object) {
    return notificationWithName_object_userInfo(name, object, nullptr);
  }
  Ref<NSString> name() const { return name_; }
  id object() const { return object_; }
  Ref<NSDictionary> userInfo() const { return userInfo_; }
  Ref<NSString> description() const override;

 private:
  Ref<NSString> name_;
  id object_;
  Ref<NSDictionary> userInfo_;
};

class NSNotificationCenter : public NSObject {
  NS_CLASS(NSNotificationCenter, NSObject)
 public:
  using Block = std::function<void(const Ref<NSNotification>& note)>;

  static Ref<NSNotificationCenter> defaultCenter();

  // The selector is one of the observer's methods known by name, taking
  // the notification (or nothing). A nil name or object matches all.
  void addObserver_selector_name_object(const id& observer, SEL sel, const Ref<NSString>& name,
                                        const id& object);
  // Answers the observer token that removeObserver takes. The block runs on
  // the posting thread, or on queue when given (the post waits for it).
  id addObserverForName_object_queue_usingBlock(const Ref<NSString>& name, const id& object,
                                                const Ref<NSOperationQueue>& queue, Block block);
  void removeObserver(const id& observer);
  void removeObserver_name_object(const id& observer, const Ref<NSString>& name,
                                  const id& object);

  void postNotification(const Ref<NSNotification>& note);
  void postNotificationName_object(const Ref<NSString>& name, const id& object);
  void postNotificationName_object_userInfo(const Ref<NSString>& name, const id& object,
                                            const Ref<NSDictionary>& userInfo);

  size_t observerCount() const;

 private:
  struct Observer {
    uint64_t serial = 0;
    Weak<NSObject> observer;
    const void* observerKey = nullptr;  // identity, for removal after it is freed
    SEL sel;
    Ref<NSString> name;
    Weak<NSObject> object;
    const void* objectKey = nullptr;
    Block block;
    Ref<NSOperationQueue> queue;
    id keep;  // a block observer's token
    bool removed = false;
  };
  void prune();
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Observer>> observers_;
  uint64_t serial_ = 0;
};
