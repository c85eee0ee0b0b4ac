// What the store search and the shelf search share: the store's hot words
// and hints for a text (their requests and answers), the query's
// percent-encoding, the account's search history and the word tables that
// list the history and the hot words.
#pragma once

#include <functional>

#include "Classes/Account/Header/UserSettings.h"
#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/UIKit/Header/UITableView.h"

namespace SearchWords {

// A words answer larger than this is no answer.
constexpr NSUInteger kMaxAnswerBytes = 256 * 1024;

// The strings of {"result": 0, "items": [...]}, others in the list skipped;
// nil for any other body. With a status, nil too for no status or an error
// status: an error page is no list of words, whatever it holds.
Ref<NSArray> fromAnswer(const Ref<NSData>& body);
Ref<NSArray> fromAnswer(int status, const Ref<NSData>& body);

// Every byte but RFC 3986's unreserved ASCII as %XX (UTF-8), whatever the
// locale.
Ref<NSString> percentEncoded(const Ref<NSString>& text);

using Done = std::function<void(const Ref<NSArray>& words)>;

// The requests, made but not started (the caller keeps them to cancel);
// `done` runs once with the words, or nil when the request fails or the
// answer is none. nil where the service has no address.
Ref<HTTPRequest> hotWordsRequest(Done done);
Ref<HTTPRequest> hintsRequest(const Ref<NSString>& text, Done done);

// Newest first; empty, never nil, without settings.
Ref<NSArray> history(const Ref<UserSettings>& settings);

// The lists of a search panel's word tables: the history table lists the
// history alone; the hot-and-history table the history, when there is any,
// as its first section above the hot words; any other table the hot words.
class WordTables {
 public:
  enum class Kind { kHotWords, kHistory, kHotAndHistory };
  WordTables(Kind kind, Ref<NSArray> history, Ref<NSArray> hotWords);
  // `tv` as one of a screen's two tables of the history.
  static WordTables of(const Ref<UITableView>& tv, const Ref<UITableView>& historyTable,
                       const Ref<UITableView>& hotAndHistoryTable, Ref<NSArray> history, Ref<NSArray> hotWords);

  NSInteger sections() const;
  bool isHistory(NSInteger section) const;
  NSInteger rows(NSInteger section) const;
  // nil past the end of its list.
  Ref<NSString> word(const Ref<NSIndexPath>& p) const;
  // The text a row shows (what a removal removes): its cell's, else the
  // list's word.
  Ref<NSString> shown(const Ref<UITableView>& tv, const Ref<NSIndexPath>& p) const;
  // What a tapped row searches for: the shown text without white space at
  // either end, so that a blank word searches and keeps nothing.
  Ref<NSString> chosen(const Ref<UITableView>& tv, const Ref<NSIndexPath>& p) const;

 private:
  Kind kind_;
  Ref<NSArray> history_, hotWords_;
};

}  // namespace SearchWords
