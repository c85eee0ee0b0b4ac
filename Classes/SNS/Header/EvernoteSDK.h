// The note service's SDK as the export reaches it: the shared session (the
// sign-in state, its token, the user store) and the note store. The service
// itself is out of reach, so the store behind the interface is kept in the
// process: notebooks and notes in memory, the token in the keychain, and
// the service's published rules (ENML that must parse, titles of 1 to 255
// characters, the search grammar, the error codes). Tests set its answers.
// Every completion runs on the main queue.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"

class UIViewController;

inline constexpr NSConstantString EvernoteSDKErrorDomain{"EvernoteSDKErrorDomain"};

// The service's published error codes (EDAMErrorCode).
inline constexpr NSInteger EDAMErrorCode_UNKNOWN = 1;
inline constexpr NSInteger EDAMErrorCode_BAD_DATA_FORMAT = 2;
inline constexpr NSInteger EDAMErrorCode_DATA_REQUIRED = 5;
inline constexpr NSInteger EDAMErrorCode_LIMIT_REACHED = 6;
inline constexpr NSInteger EDAMErrorCode_QUOTA_REACHED = 7;
inline constexpr NSInteger EDAMErrorCode_INVALID_AUTH = 8;
inline constexpr NSInteger EDAMErrorCode_AUTH_EXPIRED = 9;
inline constexpr NSInteger EDAMErrorCode_ENML_VALIDATION = 11;
// The SDK's own: the user closed the sign-in, or there was no screen.
inline constexpr NSInteger EvernoteSDKErrorCode_CANCELLED = -1;

// The service's published limits.
inline constexpr NSUInteger EDAM_NOTE_TITLE_LEN_MAX = 255;
inline constexpr NSUInteger EDAM_NOTE_CONTENT_LEN_MAX = 5242880;
inline constexpr NSUInteger EDAM_SEARCH_QUERY_LEN_MAX = 1024;
inline constexpr NSUInteger EDAM_USER_NOTES_MAX = 100000;

class EDAMNotebook : public NSObject {
  NS_CLASS(EDAMNotebook, NSObject)
 public:
  Ref<NSString> guid() const { return guid_; }
  void setGuid(const Ref<NSString>& v) { guid_ = v; }
  Ref<NSString> name() const { return name_; }
  void setName(const Ref<NSString>& v) { name_ = v; }

 private:
  Ref<NSString> guid_, name_;
};

class EDAMNote : public NSObject {
  NS_CLASS(EDAMNote, NSObject)
 public:
  Ref<NSString> guid() const { return guid_; }
  void setGuid(const Ref<NSString>& v) { guid_ = v; }
  Ref<NSString> notebookGuid() const { return notebookGuid_; }
  void setNotebookGuid(const Ref<NSString>& v) { notebookGuid_ = v; }
  Ref<NSString> title() const { return title_; }
  void setTitle(const Ref<NSString>& v) { title_ = v; }
  Ref<NSString> content() const { return content_; }
  void setContent(const Ref<NSString>& v) { content_ = v; }
  bool active() const { return active_; }
  void setActive(bool v) { active_ = v; }
  Ref<NSArray> tagNames() const { return tagNames_; }
  void setTagNames(const Ref<NSArray>& v) { tagNames_ = v; }
  Ref<EDAMNote> copyNote() const;

 private:
  Ref<NSString> guid_, notebookGuid_, title_, content_;
  bool active_ = true;
  Ref<NSArray> tagNames_;
};

class EDAMNoteFilter : public NSObject {
  NS_CLASS(EDAMNoteFilter, NSObject)
 public:
  Ref<NSString> notebookGuid() const { return notebookGuid_; }
  void setNotebookGuid(const Ref<NSString>& v) { notebookGuid_ = v; }
  Ref<NSString> words() const { return words_; }
  void setWords(const Ref<NSString>& v) { words_ = v; }
  bool inactive() const { return inactive_; }
  void setInactive(bool v) { inactive_ = v; }

 private:
  Ref<NSString> notebookGuid_, words_;
  bool inactive_ = false;
};

// Which metadata fields an answer carries; the guid always comes.
class EDAMNotesMetadataResultSpec : public NSObject {
  NS_CLASS(EDAMNotesMetadataResultSpec, NSObject)
 public:
  bool includeTitle() const { return includeTitle_; }
  void setIncludeTitle(bool v) { includeTitle_ = v; }

 private:
  bool includeTitle_ = false;
};

class EDAMNoteMetadata : public NSObject {
  NS_CLASS(EDAMNoteMetadata, NSObject)
 public:
  Ref<NSString> guid() const { return guid_; }
  void setGuid(const Ref<NSString>& v) { guid_ = v; }
  Ref<NSString> title() const { return title_; }
  void setTitle(const Ref<NSString>& v) { title_ = v; }

 private:
  Ref<NSString> guid_, title_;
};

class EDAMNotesMetadataList : public NSObject {
  NS_CLASS(EDAMNotesMetadataList, NSObject)
 public:
  NSInteger startIndex() const { return startIndex_; }
  void setStartIndex(NSInteger v) { startIndex_ = v; }
  NSInteger totalNotes() const { return totalNotes_; }
  void setTotalNotes(NSInteger v) { totalNotes_ = v; }
  Ref<NSArray> notes() const { return notes_; }  // EDAMNoteMetadata
  void setNotes(const Ref<NSArray>& v) { notes_ = v; }

 private:
  NSInteger startIndex_ = 0, totalNotes_ = 0;
  Ref<NSArray> notes_ = NSArray::array();
};

class EDAMUser : public NSObject {
  NS_CLASS(EDAMUser, NSObject)
 public:
  Ref<NSString> username() const { return username_; }
  void setUsername(const Ref<NSString>& v) { username_ = v; }

 private:
  Ref<NSString> username_;
};

using EvernoteFailure = std::function<void(const Ref<NSError>& error)>;

// The note store's calls; each answers once, success or failure.
class EvernoteNoteStore : public NSObject {
  NS_CLASS(EvernoteNoteStore, NSObject)
 public:
  virtual void listNotebooksWithSuccess_failure(std::function<void(const Ref<NSArray>& notebooks)> success,
                                                EvernoteFailure failure) = 0;
  virtual void createNotebook_success_failure(const Ref<EDAMNotebook>& notebook,
                                              std::function<void(const Ref<EDAMNotebook>& notebook)> success,
                                              EvernoteFailure failure) = 0;
  virtual void findNotesMetadataWithFilter_offset_maxNotes_resultSpec_success_failure(
      const Ref<EDAMNoteFilter>& filter, NSInteger offset, NSInteger maxNotes,
      const Ref<EDAMNotesMetadataResultSpec>& resultSpec,
      std::function<void(const Ref<EDAMNotesMetadataList>& metadata)> success, EvernoteFailure failure) = 0;
  virtual void createNote_success_failure(const Ref<EDAMNote>& note, std::function<void(const Ref<EDAMNote>& note)> success,
                                          EvernoteFailure failure) = 0;
  virtual void updateNote_success_failure(const Ref<EDAMNote>& note, std::function<void(const Ref<EDAMNote>& note)> success,
                                          EvernoteFailure failure) = 0;
  virtual void deleteNoteWithGuid_success_failure(const Ref<NSString>& guid,
                                                  std::function<void(int32_t updateSequenceNumber)> success,
                                                  EvernoteFailure failure) = 0;
};

class EvernoteUserStore : public NSObject {
  NS_CLASS(EvernoteUserStore, NSObject)
 public:
  // Blocks until the service answers.
  virtual Ref<EDAMUser> getUser_error(const Ref<NSString>& authenticationToken, Ref<NSError>* error) = 0;
};

// The in-process service behind both stores, and the sign-in page's
// answers. Process-wide; tests reset it and set its answers.
class EvernoteLocalService : public EvernoteNoteStore {
  NS_CLASS(EvernoteLocalService, EvernoteNoteStore)
 public:
  enum Call { kListNotebooks, kCreateNotebook, kFindNotes, kCreateNote, kUpdateNote, kDeleteNote, kGetUser, kCallCount };
  static Ref<EvernoteLocalService> shared();

  // Forgets notebooks, notes, tokens and set answers; the sign-in grants.
  void reset();
  // The next call of that kind fails with the code (in the order set).
  void failNext(Call call, NSInteger code);
  // What the sign-in page answers: the account's user name, or nil for a
  // closed page (the SDK then reports EvernoteSDKErrorCode_CANCELLED).
  void setSignInUserName(const Ref<NSString>& userName);
  // Every token given so far stops working (code 9).
  void expireTokens();
  int calls(Call call) const;

  // The sign-in: a new token for the account, or nil when it was closed.
  Ref<NSString> signIn();
  bool isValidToken(const Ref<NSString>& token) const;
  Ref<EDAMUser> userForToken(const Ref<NSString>& token, Ref<NSError>* error);
  void setCurrentToken(const Ref<NSString>& token) { token_ = token; }

  // The service's view, for tests: notebooks in order, notes by guid (a
  // deleted note stays inactive, as in the service's trash).
  Ref<NSArray> notebooks() const;
  std::vector<Ref<EDAMNote>> notes() const;
  std::vector<Ref<EDAMNote>> activeNotesInNotebook(const Ref<NSString>& notebookGuid) const;
  Ref<EDAMNotebook> addNotebookNamed(const Ref<NSString>& name);
  // The search grammar's part the export meets: blank-separated terms that
  // must all be found among the note's words, a term ending in "*" as a
  // prefix, a double-quoted phrase as consecutive words taken literally;
  // case does not count. The words are the note text's blank-separated runs.
  static bool noteTextMatches(const Ref<NSString>& text, const Ref<NSString>& words);
  // The text of ENML, or nil when it is not well-formed ENML.
  static Ref<NSString> textOfENML(const Ref<NSString>& content);

  void listNotebooksWithSuccess_failure(std::function<void(const Ref<NSArray>& notebooks)> success,
                                        EvernoteFailure failure) override;
  void createNotebook_success_failure(const Ref<EDAMNotebook>& notebook,
                                      std::function<void(const Ref<EDAMNotebook>& notebook)> success,
                                      EvernoteFailure failure) override;
  void findNotesMetadataWithFilter_offset_maxNotes_resultSpec_success_failure(
      const Ref<EDAMNoteFilter>& filter, NSInteger offset, NSInteger maxNotes,
      const Ref<EDAMNotesMetadataResultSpec>& resultSpec,
      std::function<void(const Ref<EDAMNotesMetadataList>& metadata)> success, EvernoteFailure failure) override;
  void createNote_success_failure(const Ref<EDAMNote>& note, std::function<void(const Ref<EDAMNote>& note)> success,
                                  EvernoteFailure failure) override;
  void updateNote_success_failure(const Ref<EDAMNote>& note, std::function<void(const Ref<EDAMNote>& note)> success,
                                  EvernoteFailure failure) override;
  void deleteNoteWithGuid_success_failure(const Ref<NSString>& guid, std::function<void(int32_t updateSequenceNumber)> success,
                                          EvernoteFailure failure) override;

 private:
  // The code the call fails with (0: none): a set failure, else the token.
  NSInteger admit(Call call);
  NSInteger checkNote(const Ref<EDAMNote>& note) const;
  mutable std::recursive_mutex mutex_;
  std::vector<Ref<EDAMNotebook>> notebooks_;
  std::vector<Ref<EDAMNote>> notes_;
  std::map<std::string, bool> tokens_;  // token -> still valid
  std::deque<NSInteger> failures_[kCallCount];
  int calls_[kCallCount] = {};
  Ref<NSString> signInUserName_;
  Ref<NSString> token_;
  int32_t sequence_ = 0;
};

class EvernoteLocalUserStore : public EvernoteUserStore {
  NS_CLASS(EvernoteLocalUserStore, EvernoteUserStore)
 public:
  Ref<EDAMUser> getUser_error(const Ref<NSString>& authenticationToken, Ref<NSError>* error) override;
};

// The shared authentication state. The token lives in the keychain.
class EvernoteSession : public NSObject {
  NS_CLASS(EvernoteSession, NSObject)
 public:
  static Ref<EvernoteSession> sharedSession();
  bool isAuthenticated() const;
  // Shows the sign-in over the screen; the completion gets nil once signed
  // in, else an error. Without a screen there is nothing to sign in on.
  void authenticateWithViewController_completionHandler(const std::shared_ptr<UIViewController>& controller,
                                                        std::function<void(const Ref<NSError>& error)> completion);
  void logout();
  Ref<NSString> authenticationToken() const;
  Ref<EvernoteNoteStore> noteStore();
  Ref<EvernoteUserStore> userStore();
};
