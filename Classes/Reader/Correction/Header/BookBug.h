// One report of an error in a book's text, and the one sender that posts
// reports to the service and keeps those not yet delivered in "Bugs.plist".
// Main thread.
#pragma once

#include <functional>

#include "Classes/EngineBridge/Header/QVProperty.h"
#include "Platform/Foundation/Header/Foundation.h"

class BookBug : public NSObject {
  NS_CLASS(BookBug, NSObject)
 public:
  // Fills app, device and user from the running app.
  Ref<BookBug> init();
  // From a stored entry (the archive keys); a missing or mistyped field is
  // left empty. Nil for something that is not an entry.
  static Ref<BookBug> bugWithArchive(const id& entry);
  Ref<NSDictionary> archive() const;

  QV_COPY_PROPERTY(app, setApp)
  QV_COPY_PROPERTY(deviceId, setDeviceId)
  QV_COPY_PROPERTY(bookId, setBookId)
  QV_COPY_PROPERTY(bookName, setBookName)
  QV_COPY_PROPERTY(revision, setRevision)
  QV_COPY_PROPERTY(position, setPosition)
  QV_COPY_PROPERTY(refChapter, setRefChapter)
  QV_COPY_PROPERTY(reference, setReference)
  QV_COPY_PROPERTY(suggestion, setSuggestion)
  QV_PROPERTY(bool, convertcht, setConvertcht, false)
  QV_COPY_PROPERTY(userId, setUserId)

 public:
  // "(chapter,paragraph,atom)".
  static Ref<NSString> positionString(int64_t chapter, int64_t paragraph, int64_t atom);
};

class CorrectionManager : public NSObject {
  NS_CLASS(CorrectionManager, NSObject)
 public:
  using Completion = std::function<void(const id& status)>;
  using Failed = std::function<void()>;

  static Ref<CorrectionManager> sharedManager();
  // Drops the shared sender; the next sharedManager loads the file again
  // (a relaunch in tests).
  static void resetSharedManager();

  // Sends one report; with one in flight it waits in the list instead.
  void reportBug_completion_failed(const Ref<BookBug>& bug, Completion completion, Failed failed);
  // Sends the oldest waiting report, if any.
  void reportBugs();
  void save();
  void load();

  const Ref<NSMutableArray>& bugs() const { return bugs_; }
  bool isSendingBookBug() const { return isSendingBookBug_; }

  // The cap on "Bugs.plist": a larger file is not read.
  static constexpr uint64_t kMaxFileBytes = 4 * 1024 * 1024;
  // Reads the waiting list from a file's bytes: every readable entry, in order.
  static Ref<NSMutableArray> bugsFromData(const Ref<NSData>& data);
  // What the service answered: the "status" value, or no value when the
  // text is no JSON object.
  static bool parseAnswer(const Ref<NSData>& body, id* status);

 private:
  void keep(const Ref<BookBug>& bug);
  Ref<NSMutableArray> bugs_ = NSMutableArray::array();
  Ref<BookBug> inFlight_;
  bool isSendingBookBug_ = false;
};
