// The in-app web API: requests for "/__sorvel_appapi/<route>" on the active
// environment's origin are answered from local data instead of the network.
// A route is registered by the module that owns its data; a route that no
// one registered answers 404. A request whose page (main document) is on
// another origin is refused with 403: a foreign page reads nothing. Text
// answers go out with their "{{...}}" templates expanded.
//
// Also here: the test of URLs the app opens itself, and the JSON the store
// pages read of notes, reading figures and the cloud space (filled by the
// modules that own those lists; empty until they install a provider).
#pragma once

#include <functional>

#include "Platform/Net/Header/NSURLConnection.h"

class QvAppURLProtocol : public NSURLProtocol {
  NS_CLASS(QvAppURLProtocol, NSURLProtocol)
 public:
  static constexpr const char* kPathPrefix = "/__sorvel_appapi/";

  struct Answer {
    NSInteger status = 200;
    Ref<NSString> mimeType;  // "application/json" when nil
    Ref<NSData> data;
    bool text = true;  // UTF-8 text whose templates are expanded
  };
  // The route's query parameters are decoded (NSURL_Additions).
  using Route = std::function<Answer(const Ref<NSURLRequest>& request, const Ref<NSDictionary>& query)>;

  // name: what follows the prefix ("notes/all"); a later route of the same
  // name replaces an earlier one; an empty route removes it.
  static void registerRoute(const Ref<NSString>& name, Route route);
  // Makes the protocol answer for every load of the process.
  static void registerGlobal();
  static void unregisterGlobal();

  static bool canInitWithRequest(const Ref<NSURLRequest>& request);
  void startLoading() override;

  // YES for a URL the app hands to the system: a scheme other than http,
  // https, file and about, or a web URL on one of the App Store's hosts.
  static bool isApplicationHandledURL(const Ref<NSURL>& url);

  // Note summaries and a book's notes as the store pages read them.
  static Ref<NSArray> getJsonForAllNoteSummary();
  static Ref<NSArray> getJsonForReadingNotes(const Ref<NSString>& bookID);
  // The module that keeps the notes answers the two lists (empty until set).
  static void setNoteProviders(std::function<Ref<NSArray>()> allSummaries,
                               std::function<Ref<NSArray>(const Ref<NSString>&)> readingNotes);

  // The current account's reading figures as the store pages and the
  // statistics screen read them ("userAlias", "totalReadingBooks",
  // "totalCompletedBooks", "totalDays", "totalReadingSeconds",
  // "rankingRatio", "rankingRatioString", "timeDistribution" by local hour),
  // from the provider the statistics install (an empty dictionary until
  // then). Any thread.
  static Ref<NSDictionary> getJsonForReadingStats();
  static void setReadingStatsProvider(std::function<Ref<NSDictionary>()> provider);

  // The cloud space's books, listed by the provider the cloud module
  // installs (nil until one is, or when the folder or the listing cannot
  // be had). A listing fills the cache and clears its stale mark.
  static Ref<NSArray> syncUpdateBooksOnCloudSpace();
  static Ref<NSArray> getJsonForCloudShelfBooks(const Ref<NSDictionary>& params);
  // On the main thread: the cached entries at once when the cache is
  // filled and no refresh is pending; else the listing runs on a
  // background queue and the block gets its answer on the main queue.
  static void asyncUpdateBooksOnCloudSpace(std::function<void(const Ref<NSArray>&)> block);
  // Marks the cache stale (its entries kept for the next listing).
  static void clearCloudBooksCache();
  static bool cloudBooksCacheIsStale();
  // Empties the cache and marks it stale: the next account reads nothing
  // of the last one's.
  static void forgetCloudBooks();
  // The entry of a cloud id: from the listing when it is not stale, else
  // what the cloud shelf saved of it; nil when none has the id.
  static Ref<NSDictionary> getCachedCloudBookInfo(const Ref<NSString>& cloudID);
  // list: the cloud space's entries (each with "cloud_id"), nil on failure;
  // saved: the cloud shelf's saved entry of an id. Empty ones remove them.
  static void setCloudSpaceProviders(std::function<Ref<NSArray>()> list,
                                     std::function<Ref<NSDictionary>(const Ref<NSString>&)> saved);
};
