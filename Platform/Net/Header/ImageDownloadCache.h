// Downloads of images by URL for views that show a placeholder until the
// image arrives. Images are kept in memory only (up to a cost in bytes);
// one download serves every owner that asks for the same URL; an owner that
// asks for another URL (a reused cell) or is cancelled never receives the
// old one. The decoder turns bytes into the kit's image object (the
// graphics kit installs one; until then the bytes themselves are handed
// over).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Foundation/Header/NSURL.h"

class ImageDownloadCache : public NSObject {
  NS_CLASS(ImageDownloadCache, NSObject)
 public:
  using Decoder = std::function<id(const Ref<NSData>& bytes)>;
  using Completion = std::function<void(const id& image, const Ref<NSError>& error, bool fromCache)>;

  static Ref<ImageDownloadCache> sharedCache();

  // Loads url for owner; completion runs on main (at once, on the same
  // turn, for an image already in memory). Asking again for the same owner
  // cancels its earlier request.
  void loadImageWithURL_forOwner_completion(const Ref<NSURL>& url, const NSObject* owner,
                                            Completion completion);
  void cancelForOwner(const NSObject* owner);
  id imageFromMemoryForURL(const Ref<NSURL>& url);

  void setDecoder(Decoder d) { decoder_ = std::move(d); }
  void setCostLimit(NSUInteger bytes);
  NSUInteger totalCost() const { return cost_; }
  void clearMemory();
  // Removes the on-disk folder a former version kept (nothing is written now).
  void clearDisk();
  size_t downloadsInFlight() const { return downloads_.size(); }
  // Seconds a download may take on the clock.
  void setTimeout(NSTimeInterval t) { timeout_ = t; }

 private:
  struct Waiter {
    const NSObject* owner;
    Completion completion;
    uint64_t ticket;
  };
  struct Download {
    uint64_t token = 0;
    std::vector<Waiter> waiters;
  };
  void finished(const std::string& key, const Ref<NSData>& data, const Ref<NSError>& error);
  void remember(const std::string& key, const id& image, NSUInteger cost);

  Decoder decoder_;
  std::map<std::string, Download> downloads_;
  std::map<const NSObject*, std::pair<std::string, uint64_t>> owners_;  // owner -> url, ticket
  std::vector<std::pair<std::string, std::pair<id, NSUInteger>>> memory_;  // oldest first
  NSUInteger cost_ = 0, costLimit_ = 64u << 20;
  uint64_t nextTicket_ = 1;
  NSTimeInterval timeout_ = 60;
};
