#include "Classes/SNS/Header/EvernoteSDK.h"

#include <openssl/rand.h>

#include "Platform/Data/Header/XMLDocument.h"
#include "Platform/Foundation/Header/Security.h"

namespace {

constexpr const char* kKeychainService = "com.sorvel.reader.evernote";
constexpr const char* kKeychainAccount = "authenticationToken";

Ref<NSString> ns(const std::string& s) { return NSString::fromUTF8(s); }

Ref<NSError> Error(NSInteger code) {
  return NSError::errorWithDomain_code_userInfo(EvernoteSDKErrorDomain, code, nullptr);
}

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> b(bytes);
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) return {};
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : b) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

Ref<NSString> Guid() { return NSUUID::UUID()->UUIDString()->lowercaseString(); }

void OnMain(std::function<void()> block) { dispatch_async(dispatch_get_main_queue(), std::move(block)); }

Ref<NSDictionary> TokenQuery() {
  return NSDictionary::of({{Ref<NSString>(kSecClass), Ref<NSString>(kSecClassGenericPassword)},
                           {Ref<NSString>(kSecAttrService), ns(kKeychainService)},
                           {Ref<NSString>(kSecAttrAccount), ns(kKeychainAccount)}});
}

Ref<NSString> ReadToken() {
  auto q = as<NSMutableDictionary>(TokenQuery()->mutableCopy());
  q->setObject_forKey(box(true), Ref<NSString>(kSecReturnData));
  id result;
  if (SecItemCopyMatching(q, &result) != errSecSuccess) return nullptr;
  auto data = as<NSData>(result);
  return data ? NSString::alloc()->initWithData_encoding(data, NSUTF8StringEncoding) : nullptr;
}

void WriteToken(const Ref<NSString>& token) {
  SecItemDelete(TokenQuery());
  if (!token || token->length() == 0) return;
  auto q = as<NSMutableDictionary>(TokenQuery()->mutableCopy());
  q->setObject_forKey(token->dataUsingEncoding(NSUTF8StringEncoding), Ref<NSString>(kSecValueData));
  q->setObject_forKey(Ref<NSString>(kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly), Ref<NSString>(kSecAttrAccessible));
  SecItemAdd(q, nullptr);
}

bool IsBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xA0 || c == 0x3000; }
// Words of a note's text: quotes break words, as the service's index does.
bool BreaksWord(char16_t c) { return IsBlank(c) || c == u'"'; }

std::vector<std::u16string> Words(const std::u16string& text) {
  std::vector<std::u16string> words;
  std::u16string word;
  for (char16_t c : text) {
    if (BreaksWord(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::u16string Lower(const std::u16string& s) { return NSString::fromUTF16(s)->lowercaseString()->utf16(); }

bool WordMatches(const std::u16string& word, const std::u16string& term, bool literal) {
  if (!literal && !term.empty() && term.back() == u'*') {
    const std::u16string prefix = term.substr(0, term.size() - 1);
    return word.compare(0, prefix.size(), prefix) == 0;
  }
  return word == term;
}

// A title as the service takes it: 1 to 255 characters, no control or line
// characters, no blank at either end.
bool TitleIsValid(const Ref<NSString>& title) {
  if (!title || title->length() == 0 || title->length() > EDAM_NOTE_TITLE_LEN_MAX) return false;
  const auto& u = title->utf16();
  for (char16_t c : u)
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029) return false;
  return !IsBlank(u.front()) && !IsBlank(u.back());
}

}  // namespace

Ref<EDAMNote> EDAMNote::copyNote() const {
  auto n = EDAMNote::alloc();
  n->guid_ = guid_;
  n->notebookGuid_ = notebookGuid_;
  n->title_ = title_;
  n->content_ = content_;
  n->active_ = active_;
  n->tagNames_ = tagNames_;
  return n;
}

// ------------------------------------------------------------ the service

Ref<EvernoteLocalService> EvernoteLocalService::shared() {
  static Ref<EvernoteLocalService> service = [] {
    auto s = EvernoteLocalService::alloc();
    s->reset();
    return s;
  }();
  return service;
}

void EvernoteLocalService::reset() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  notebooks_.clear();
  notes_.clear();
  tokens_.clear();
  for (auto& f : failures_) f.clear();
  for (auto& c : calls_) c = 0;
  signInUserName_ = "reader"_ns;
  token_ = nullptr;
  sequence_ = 0;
}

void EvernoteLocalService::failNext(Call call, NSInteger code) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  failures_[call].push_back(code);
}

void EvernoteLocalService::setSignInUserName(const Ref<NSString>& userName) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  signInUserName_ = userName;
}

void EvernoteLocalService::expireTokens() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto& t : tokens_) t.second = false;
}

int EvernoteLocalService::calls(Call call) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return calls_[call];
}

Ref<NSString> EvernoteLocalService::signIn() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!signInUserName_) return nullptr;
  const std::string token = "S=s1:U=" + RandomHex(16);
  tokens_[token] = true;
  return ns(token);
}

bool EvernoteLocalService::isValidToken(const Ref<NSString>& token) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!token) return false;
  auto it = tokens_.find(token->utf8());
  return it != tokens_.end() && it->second;
}

Ref<EDAMUser> EvernoteLocalService::userForToken(const Ref<NSString>& token, Ref<NSError>* error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ++calls_[kGetUser];
  NSInteger code = 0;
  if (!failures_[kGetUser].empty()) {
    code = failures_[kGetUser].front();
    failures_[kGetUser].pop_front();
  } else if (!isValidToken(token)) {
    code = EDAMErrorCode_AUTH_EXPIRED;
  }
  if (code) {
    if (error) *error = Error(code);
    return nullptr;
  }
  auto user = EDAMUser::alloc();
  user->setUsername(signInUserName_ ? signInUserName_ : "reader"_ns);
  return user;
}

NSInteger EvernoteLocalService::admit(Call call) {
  ++calls_[call];
  if (!failures_[call].empty()) {
    NSInteger code = failures_[call].front();
    failures_[call].pop_front();
    return code;
  }
  return isValidToken(token_) ? 0 : EDAMErrorCode_AUTH_EXPIRED;
}

Ref<NSArray> EvernoteLocalService::notebooks() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto list = NSMutableArray::array();
  for (const auto& n : notebooks_) list->addObject(n);
  return list;
}

std::vector<Ref<EDAMNote>> EvernoteLocalService::notes() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return notes_;
}

std::vector<Ref<EDAMNote>> EvernoteLocalService::activeNotesInNotebook(const Ref<NSString>& notebookGuid) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<Ref<EDAMNote>> out;
  for (const auto& n : notes_)
    if (n->active() && notebookGuid && n->notebookGuid() && n->notebookGuid()->isEqualToString(notebookGuid))
      out.push_back(n);
  return out;
}

Ref<EDAMNotebook> EvernoteLocalService::addNotebookNamed(const Ref<NSString>& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto nb = EDAMNotebook::alloc();
  nb->setGuid(Guid());
  nb->setName(name);
  notebooks_.push_back(nb);
  return nb;
}

Ref<NSString> EvernoteLocalService::textOfENML(const Ref<NSString>& content) {
  if (!content || content->length() == 0) return nullptr;
  auto data = content->dataUsingEncoding(NSUTF8StringEncoding);
  if (!data || data->length() > EDAM_NOTE_CONTENT_LEN_MAX) return nullptr;
  Ref<NSError> error;
  auto doc = XMLDocument::alloc()->initWithData_error(data, &error);
  auto root = doc ? doc->rootElement() : nullptr;
  if (!root || !root->name() || !root->name()->isEqualToString("en-note"_ns)) return nullptr;
  // Text nodes apart: an element's end breaks a word, as in the service's index.
  std::u16string text;
  std::function<void(const Ref<XMLNode>&, int)> walk = [&](const Ref<XMLNode>& node, int depth) {
    if (!node || depth > kXMLMaxDepth) return;
    if (node->kind() == XMLNodeKind::Text) {
      text += node->stringValue()->utf16();
      text += u' ';
      return;
    }
    if (node->kind() != XMLNodeKind::Element && node->kind() != XMLNodeKind::Document) return;
    auto children = node->children();
    for (NSUInteger i = 0, n = children ? children->count() : 0; i < n; ++i)
      walk(as<XMLNode>(children->objectAtIndex(i)), depth + 1);
  };
  walk(root, 0);
  return NSString::fromUTF16(text);
}

bool EvernoteLocalService::noteTextMatches(const Ref<NSString>& text, const Ref<NSString>& words) {
  if (!text || !words) return false;
  const auto noteWords = Words(Lower(text->utf16()));
  const std::u16string query = Lower(words->utf16());
  // Terms: (words, literal) - a quoted phrase is literal.
  std::vector<std::pair<std::vector<std::u16string>, bool>> terms;
  size_t i = 0;
  while (i < query.size()) {
    if (IsBlank(query[i])) {
      ++i;
    } else if (query[i] == u'"') {
      size_t end = query.find(u'"', i + 1);
      if (end == std::u16string::npos) end = query.size();
      auto phrase = Words(query.substr(i + 1, end - i - 1));
      if (!phrase.empty()) terms.push_back({std::move(phrase), true});
      i = end + 1;
    } else {
      size_t end = i;
      while (end < query.size() && !IsBlank(query[end]) && query[end] != u'"') ++end;
      terms.push_back({{query.substr(i, end - i)}, false});
      i = end;
    }
  }
  if (terms.empty()) return true;
  for (const auto& [phrase, literal] : terms) {
    bool found = false;
    for (size_t at = 0; !found && at + phrase.size() <= noteWords.size(); ++at) {
      bool all = true;
      for (size_t k = 0; all && k < phrase.size(); ++k) all = WordMatches(noteWords[at + k], phrase[k], literal);
      found = all;
    }
    if (!found) return false;
  }
  return true;
}

NSInteger EvernoteLocalService::checkNote(const Ref<EDAMNote>& note) const {
  if (!note || !note->notebookGuid() || !note->content()) return EDAMErrorCode_DATA_REQUIRED;
  if (!TitleIsValid(note->title())) return EDAMErrorCode_BAD_DATA_FORMAT;
  if (!textOfENML(note->content())) return EDAMErrorCode_ENML_VALIDATION;
  bool known = false;
  for (const auto& nb : notebooks_) known = known || nb->guid()->isEqualToString(note->notebookGuid());
  return known ? 0 : EDAMErrorCode_BAD_DATA_FORMAT;
}

void EvernoteLocalService::listNotebooksWithSuccess_failure(std::function<void(const Ref<NSArray>&)> success,
                                                            EvernoteFailure failure) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (NSInteger code = admit(kListNotebooks)) {
    OnMain([failure, code] { if (failure) failure(Error(code)); });
    return;
  }
  auto list = notebooks();
  OnMain([success, list] { if (success) success(list); });
}

void EvernoteLocalService::createNotebook_success_failure(const Ref<EDAMNotebook>& notebook,
                                                          std::function<void(const Ref<EDAMNotebook>&)> success,
                                                          EvernoteFailure failure) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  NSInteger code = admit(kCreateNotebook);
  if (!code && (!notebook || !notebook->name() || notebook->name()->length() == 0)) code = EDAMErrorCode_DATA_REQUIRED;
  if (code) {
    OnMain([failure, code] { if (failure) failure(Error(code)); });
    return;
  }
  auto made = addNotebookNamed(notebook->name());
  OnMain([success, made] { if (success) success(made); });
}

void EvernoteLocalService::findNotesMetadataWithFilter_offset_maxNotes_resultSpec_success_failure(
    const Ref<EDAMNoteFilter>& filter, NSInteger offset, NSInteger maxNotes, const Ref<EDAMNotesMetadataResultSpec>& fields,
    std::function<void(const Ref<EDAMNotesMetadataList>&)> success, EvernoteFailure failure) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  NSInteger code = admit(kFindNotes);
  if (!code && (offset < 0 || maxNotes < 0)) code = EDAMErrorCode_BAD_DATA_FORMAT;
  if (!code && filter && filter->words() && filter->words()->length() > EDAM_SEARCH_QUERY_LEN_MAX)
    code = EDAMErrorCode_BAD_DATA_FORMAT;
  if (code) {
    OnMain([failure, code] { if (failure) failure(Error(code)); });
    return;
  }
  auto found = NSMutableArray::array();
  NSInteger total = 0;
  for (const auto& n : notes_) {
    if (filter && n->active() == filter->inactive()) continue;
    if (filter && filter->notebookGuid() && !filter->notebookGuid()->isEqualToString(n->notebookGuid())) continue;
    if (filter && filter->words() && !noteTextMatches(textOfENML(n->content()), filter->words())) continue;
    if (total >= offset && static_cast<NSInteger>(found->count()) < maxNotes) {
      auto m = EDAMNoteMetadata::alloc();
      m->setGuid(n->guid());
      if (fields && fields->includeTitle()) m->setTitle(n->title());
      found->addObject(m);
    }
    ++total;
  }
  auto list = EDAMNotesMetadataList::alloc();
  list->setStartIndex(offset);
  list->setTotalNotes(total);
  list->setNotes(found);
  OnMain([success, list] { if (success) success(list); });
}

void EvernoteLocalService::createNote_success_failure(const Ref<EDAMNote>& note, std::function<void(const Ref<EDAMNote>&)> success,
                                                      EvernoteFailure failure) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  NSInteger code = admit(kCreateNote);
  if (!code) code = checkNote(note);
  if (!code && notes_.size() >= EDAM_USER_NOTES_MAX) code = EDAMErrorCode_LIMIT_REACHED;
  if (code) {
    OnMain([failure, code] { if (failure) failure(Error(code)); });
    return;
  }
  auto stored = note->copyNote();
  stored->setGuid(Guid());
  notes_.push_back(stored);
  ++sequence_;
  auto answer = stored->copyNote();
  OnMain([success, answer] { if (success) success(answer); });
}

void EvernoteLocalService::updateNote_success_failure(const Ref<EDAMNote>& note, std::function<void(const Ref<EDAMNote>&)> success,
                                                      EvernoteFailure failure) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  NSInteger code = admit(kUpdateNote);
  if (!code) code = checkNote(note);
  size_t index = notes_.size();
  for (size_t i = 0; !code && i < notes_.size(); ++i)
    if (note->guid() && notes_[i]->guid()->isEqualToString(note->guid())) index = i;
  if (!code && index == notes_.size()) code = EDAMErrorCode_BAD_DATA_FORMAT;
  if (code) {
    OnMain([failure, code] { if (failure) failure(Error(code)); });
    return;
  }
  notes_[index] = note->copyNote();
  ++sequence_;
  auto answer = note->copyNote();
  OnMain([success, answer] { if (success) success(answer); });
}

void EvernoteLocalService::deleteNoteWithGuid_success_failure(const Ref<NSString>& guid, std::function<void(int32_t)> success,
                                                              EvernoteFailure failure) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  NSInteger code = admit(kDeleteNote);
  Ref<EDAMNote> target;
  for (const auto& n : notes_)
    if (guid && n->guid()->isEqualToString(guid)) target = n;
  if (!code && !target) code = EDAMErrorCode_BAD_DATA_FORMAT;
  if (code) {
    OnMain([failure, code] { if (failure) failure(Error(code)); });
    return;
  }
  target->setActive(false);
  const int32_t usn = ++sequence_;
  OnMain([success, usn] { if (success) success(usn); });
}

Ref<EDAMUser> EvernoteLocalUserStore::getUser_error(const Ref<NSString>& token, Ref<NSError>* error) {
  return EvernoteLocalService::shared()->userForToken(token, error);
}

// ------------------------------------------------------------ the session

Ref<EvernoteSession> EvernoteSession::sharedSession() {
  static Ref<EvernoteSession> session = EvernoteSession::new_();
  return session;
}

bool EvernoteSession::isAuthenticated() const {
  auto token = ReadToken();
  return token && token->length() > 0;
}

void EvernoteSession::authenticateWithViewController_completionHandler(
    const std::shared_ptr<UIViewController>& controller, std::function<void(const Ref<NSError>&)> completion) {
  // The sign-in page needs a screen to show on; without one it is closed.
  auto token = controller ? EvernoteLocalService::shared()->signIn() : nullptr;
  if (token) WriteToken(token);
  OnMain([completion, token] {
    if (completion) completion(token ? nullptr : Error(EvernoteSDKErrorCode_CANCELLED));
  });
}

void EvernoteSession::logout() { WriteToken(nullptr); }

Ref<NSString> EvernoteSession::authenticationToken() const { return ReadToken(); }

Ref<EvernoteNoteStore> EvernoteSession::noteStore() {
  auto service = EvernoteLocalService::shared();
  service->setCurrentToken(ReadToken());
  return service;
}

Ref<EvernoteUserStore> EvernoteSession::userStore() { return EvernoteLocalUserStore::new_(); }
