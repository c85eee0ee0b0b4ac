#include "Platform/Net/Header/ImageDownloadCache.h"

#include <filesystem>

#include "Platform/Net/Header/NSURLConnection.h"

Ref<ImageDownloadCache> ImageDownloadCache::sharedCache() {
  static Ref<ImageDownloadCache> shared = ImageDownloadCache::new_();
  return shared;
}

id ImageDownloadCache::imageFromMemoryForURL(const Ref<NSURL>& url) {
  if (!url) return nullptr;
  std::string key = url->absoluteString()->utf8();
  for (auto it = memory_.begin(); it != memory_.end(); ++it)
    if (it->first == key) {
      auto entry = *it;
      memory_.erase(it);
      memory_.push_back(entry);
      return entry.second.first;
    }
  return nullptr;
}

void ImageDownloadCache::loadImageWithURL_forOwner_completion(const Ref<NSURL>& url,
                                                              const NSObject* owner,
                                                              Completion completion) {
  cancelForOwner(owner);
  if (!url) {
    if (completion)
      completion(nullptr, NSError::errorWithDomain_code_description(NSURLErrorDomain, NSURLErrorBadURL,
                                                                    "no URL"_ns),
                 false);
    return;
  }
  if (id hit = imageFromMemoryForURL(url)) {
    if (completion) completion(hit, nullptr, true);
    return;
  }
  std::string key = url->absoluteString()->utf8();
  uint64_t ticket = nextTicket_++;
  if (owner) owners_[owner] = {key, ticket};
  auto& d = downloads_[key];
  d.waiters.push_back(Waiter{owner, std::move(completion), ticket});
  if (d.token) return;  // already on its way
  auto request = NSMutableURLRequest::requestWithURL_cachePolicy_timeoutInterval(
      url, NSURLRequestReloadIgnoringLocalCacheData, timeout_);
  Weak<ImageDownloadCache> weak = self();
  d.token = NSURLConnection::load(request, [weak, key](const Ref<NSURLResponse>&, const Ref<NSData>& data,
                                                       const Ref<NSError>& error) {
    if (auto me = weak.lock()) me->finished(key, data, error);
  });
}

void ImageDownloadCache::cancelForOwner(const NSObject* owner) {
  if (!owner) return;
  auto o = owners_.find(owner);
  if (o == owners_.end()) return;
  // Copies, not a structured binding: clang 14 cannot capture one.
  const auto key = o->second.first;
  const auto ticket = o->second.second;
  owners_.erase(o);
  auto d = downloads_.find(key);
  if (d == downloads_.end()) return;
  auto& w = d->second.waiters;
  w.erase(std::remove_if(w.begin(), w.end(), [&, t = ticket](const Waiter& x) { return x.ticket == t; }),
          w.end());
  // Nobody waits any more: the download itself stops.
  if (w.empty()) {
    NSURLConnection::cancelLoad(d->second.token);
    downloads_.erase(d);
  }
}

void ImageDownloadCache::finished(const std::string& key, const Ref<NSData>& data,
                                  const Ref<NSError>& error) {
  auto d = downloads_.find(key);
  if (d == downloads_.end()) return;
  auto waiters = std::move(d->second.waiters);
  downloads_.erase(d);
  id image;
  Ref<NSError> e = error;
  if (!e && data && data->length()) {
    image = decoder_ ? decoder_(data) : id(data);
    if (!image)
      e = NSError::errorWithDomain_code_description(NSURLErrorDomain, NSURLErrorCannotDecodeContentData,
                                                    "the image does not decode"_ns);
  } else if (!e) {
    e = NSError::errorWithDomain_code_description(NSURLErrorDomain, NSURLErrorCannotDecodeContentData,
                                                  "empty image"_ns);
  }
  if (image) remember(key, image, data->length());
  for (auto& w : waiters) {
    if (w.owner) {
      auto o = owners_.find(w.owner);
      if (o == owners_.end() || o->second.second != w.ticket) continue;
      owners_.erase(o);
    }
    if (w.completion) w.completion(image, e, false);
  }
}

void ImageDownloadCache::remember(const std::string& key, const id& image, NSUInteger cost) {
  if (cost > costLimit_) return;
  memory_.emplace_back(key, std::make_pair(image, cost));
  cost_ += cost;
  while (cost_ > costLimit_ && !memory_.empty()) {
    cost_ -= memory_.front().second.second;
    memory_.erase(memory_.begin());
  }
}

void ImageDownloadCache::setCostLimit(NSUInteger bytes) {
  costLimit_ = bytes;
  while (cost_ > costLimit_ && !memory_.empty()) {
    cost_ -= memory_.front().second.second;
    memory_.erase(memory_.begin());
  }
}

void ImageDownloadCache::clearMemory() {
  memory_.clear();
  cost_ = 0;
}

void ImageDownloadCache::clearDisk() {
  std::error_code ec;
  std::filesystem::remove_all(Sandbox::cachesDirectory() + "/ImageCache", ec);
}
