// Images by URL for image views and buttons (categories on UIImageView and
// UIButton). The placeholder shows at once and the image when it arrives;
// an image already in memory shows on the same turn, before the call
// returns. Asking again for the same view (or button state), with another
// URL or nil, cancels the earlier load, so a reused cell never shows the
// cover of the row it held before. A load that fails keeps the
// placeholder. Downloads go through ImageDownloadCache::sharedCache()
// (memory only, one download for every view that asks for the same URL),
// decoded by UIImage::imageWithData. Main thread only.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/NSURL.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"

// The image (nil when the load failed or was refused), the error, whether
// the image came from memory, and the URL asked for. Not called for a load
// that was cancelled.
using URLImageCompletionBlock =
    std::function<void(const Ref<UIImage>& image, const Ref<NSError>& error, bool fromCache, const Ref<NSURL>& url)>;

namespace UIImageView_URLImage {

void setImageWithURL(const Ref<UIImageView>& view, const Ref<NSURL>& url);
void setImageWithURL_placeholderImage(const Ref<UIImageView>& view, const Ref<NSURL>& url,
                                      const Ref<UIImage>& placeholder);
// A nil URL shows the placeholder and calls the completion at once with an
// NSURLErrorBadURL error.
void setImageWithURL_placeholderImage_completed(const Ref<UIImageView>& view, const Ref<NSURL>& url,
                                                const Ref<UIImage>& placeholder, URLImageCompletionBlock completed);
void cancelCurrentImageLoad(const Ref<UIImageView>& view);
// The URL last asked for (nil when none or cancelled).
Ref<NSURL> imageURL(const Ref<UIImageView>& view);

}  // namespace UIImageView_URLImage

namespace UIButton_URLImage {

void setImageWithURL_forState_placeholderImage(const Ref<UIButton>& button, const Ref<NSURL>& url, UIControlState state,
                                               const Ref<UIImage>& placeholder);
void setImageWithURL_forState_placeholderImage_completed(const Ref<UIButton>& button, const Ref<NSURL>& url,
                                                         UIControlState state, const Ref<UIImage>& placeholder,
                                                         URLImageCompletionBlock completed);
void cancelImageLoadForState(const Ref<UIButton>& button, UIControlState state);
Ref<NSURL> imageURLForState(const Ref<UIButton>& button, UIControlState state);

}  // namespace UIButton_URLImage
