// The loads of image views and buttons: one ticket object per view (or
// button state), kept as an associated value, owns the view's request in
// the shared download cache; a newer ask or the view's end cancels it.
#include "Platform/URLImage/Header/URLImage.h"

#include <deque>
#include <string>

#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/Net/Header/ImageDownloadCache.h"
#include "Platform/Net/Header/NetEngine.h"

namespace {

// At most this many downloads at once, the rest wait their turn in the
// order asked: a hundred connections at once to one host stall on servers
// that keep a thread per connection.
constexpr int kMaxDownloads = 6;

class URLImageTicket;
void Released(URLImageTicket* ticket);

class URLImageTicket : public NSObject {
  NS_CLASS(URLImageTicket, NSObject)
 public:
  ~URLImageTicket() override { Released(this); }
  Ref<NSURL> url;
  uint64_t generation = 0;
  bool downloading = false;  // holds one of the slots
};

struct Waiting {
  Weak<URLImageTicket> ticket;
  uint64_t generation;
  std::function<void()> start;
};

int gDownloads = 0;
std::deque<Waiting>& Queue() {
  // Never freed: views may let go of their tickets while the process ends.
  static auto* q = new std::deque<Waiting>;
  return *q;
}

// Starts waiting loads while slots are free.
void Pump() {
  auto& q = Queue();
  while (gDownloads < kMaxDownloads && !q.empty()) {
    Waiting w = std::move(q.front());
    q.pop_front();
    auto t = w.ticket.lock();
    if (!t || t->generation != w.generation) continue;  // asked again or gone since
    w.start();
  }
}

// The ticket's download (if any) stops and gives back its slot.
void StopDownload(URLImageTicket* ticket) {
  ImageDownloadCache::sharedCache()->cancelForOwner(ticket);
  if (ticket->downloading) {
    ticket->downloading = false;
    --gDownloads;
  }
}

void Released(URLImageTicket* ticket) {
  StopDownload(ticket);
  Pump();
}

Ref<ImageDownloadCache> Cache() {
  static Ref<ImageDownloadCache> cache = [] {
    auto c = ImageDownloadCache::sharedCache();
    c->setDecoder([](const Ref<NSData>& bytes) -> id { return UIImage::imageWithData(bytes); });
    return c;
  }();
  return cache;
}

// The shared cache holds what its decoder made, or the bytes when a user of
// the cache loaded them before this library set the decoder.
Ref<UIImage> AsImage(const id& loaded) {
  if (auto image = as<UIImage>(loaded)) return image;
  auto bytes = as<NSData>(loaded);
  return bytes ? UIImage::imageWithData(bytes) : nullptr;
}

// One key per button state; the image view's is state "view".
const void* KeyFor(UIControlState state) {
  static char keys[16];
  return &keys[state & 15];
}
const void* ViewKey() {
  static char key;
  return &key;
}

Ref<URLImageTicket> TicketOf(const Ref<NSObject>& owner, const void* key) {
  auto t = as<URLImageTicket>(owner->associatedObject(key));
  if (!t) {
    t = URLImageTicket::new_();
    owner->setAssociatedObject(key, t);
  }
  return t;
}

// Starts (or finishes from memory) a load for the ticket; show puts an
// image (or the placeholder) on the view.
void Load(const Ref<URLImageTicket>& ticket, const Ref<NSURL>& url, const Ref<UIImage>& placeholder,
          const std::function<void(const Ref<UIImage>&)>& show, URLImageCompletionBlock completed) {
  NSCheckMainThread("UIImageView_URLImage::setImageWithURL");
  auto cache = Cache();
  StopDownload(ticket.get());
  ticket->url = url;
  const uint64_t generation = ++ticket->generation;
  if (!url) {
    show(placeholder);
    if (completed)
      completed(nullptr, NSError::errorWithDomain_code_description(NSURLErrorDomain, NSURLErrorBadURL, "no URL"_ns),
                false, nullptr);
    return;
  }
  if (auto hit = AsImage(cache->imageFromMemoryForURL(url))) {
    show(hit);
    if (completed) completed(hit, nullptr, true, url);
    return;
  }
  show(placeholder);
  Weak<URLImageTicket> weak = ticket;
  auto start = [weak, generation, url, show, completed] {
    auto t = weak.lock();
    if (!t) return;
    t->downloading = true;
    ++gDownloads;
    Cache()->loadImageWithURL_forOwner_completion(url, t.get(), [weak, generation, url, show, completed](
                                                                    const id& image, const Ref<NSError>& error,
                                                                    bool fromCache) {
      auto t = weak.lock();
      if (t && t->downloading) {
        t->downloading = false;
        --gDownloads;
      }
      // The next one starts after this one has shown.
      struct PumpAfter {
        ~PumpAfter() { Pump(); }
      } pumpAfter;
      if (!t || t->generation != generation) return;  // asked again since, or the view is gone
        auto picture = AsImage(image);
        Ref<NSError> e = error;
        if (!picture && !e)
          e = NSError::errorWithDomain_code_description(NSURLErrorDomain, NSURLErrorCannotDecodeContentData,
                                                        "the image does not decode"_ns);
        if (picture) show(picture);  // a failure keeps the placeholder
        if (completed) completed(picture, picture ? nullptr : e, fromCache, url);
    });
  };
  Queue().push_back(Waiting{ticket, generation, std::move(start)});
  Pump();
}

}  // namespace

namespace UIImageView_URLImage {

void setImageWithURL(const Ref<UIImageView>& view, const Ref<NSURL>& url) {
  setImageWithURL_placeholderImage_completed(view, url, nullptr, nullptr);
}

void setImageWithURL_placeholderImage(const Ref<UIImageView>& view, const Ref<NSURL>& url,
                                      const Ref<UIImage>& placeholder) {
  setImageWithURL_placeholderImage_completed(view, url, placeholder, nullptr);
}

void setImageWithURL_placeholderImage_completed(const Ref<UIImageView>& view, const Ref<NSURL>& url,
                                                const Ref<UIImage>& placeholder, URLImageCompletionBlock completed) {
  if (!view) return;
  Weak<UIImageView> weak = view;
  Load(TicketOf(view, ViewKey()), url, placeholder,
       [weak](const Ref<UIImage>& image) {
         if (auto v = weak.lock()) v->setImage(image);
       },
       std::move(completed));
}

void cancelCurrentImageLoad(const Ref<UIImageView>& view) {
  if (!view) return;
  if (auto t = as<URLImageTicket>(view->associatedObject(ViewKey()))) {
    StopDownload(t.get());
    t->url = nullptr;
    ++t->generation;
    Pump();
  }
}

Ref<NSURL> imageURL(const Ref<UIImageView>& view) {
  if (!view) return nullptr;
  auto t = as<URLImageTicket>(view->associatedObject(ViewKey()));
  return t ? t->url : nullptr;
}

}  // namespace UIImageView_URLImage

namespace UIButton_URLImage {

void setImageWithURL_forState_placeholderImage(const Ref<UIButton>& button, const Ref<NSURL>& url, UIControlState state,
                                               const Ref<UIImage>& placeholder) {
  setImageWithURL_forState_placeholderImage_completed(button, url, state, placeholder, nullptr);
}

void setImageWithURL_forState_placeholderImage_completed(const Ref<UIButton>& button, const Ref<NSURL>& url,
                                                         UIControlState state, const Ref<UIImage>& placeholder,
                                                         URLImageCompletionBlock completed) {
  if (!button) return;
  Weak<UIButton> weak = button;
  Load(TicketOf(button, KeyFor(state)), url, placeholder,
       [weak, state](const Ref<UIImage>& image) {
         if (auto b = weak.lock()) b->setImage_forState(image, state);
       },
       std::move(completed));
}

void cancelImageLoadForState(const Ref<UIButton>& button, UIControlState state) {
  if (!button) return;
  if (auto t = as<URLImageTicket>(button->associatedObject(KeyFor(state)))) {
    StopDownload(t.get());
    t->url = nullptr;
    ++t->generation;
    Pump();
  }
}

Ref<NSURL> imageURLForState(const Ref<UIButton>& button, UIControlState state) {
  if (!button) return nullptr;
  auto t = as<URLImageTicket>(button->associatedObject(KeyFor(state)));
  return t ? t->url : nullptr;
}

}  // namespace UIButton_URLImage
