// The reader settings of one book that outlive its opening: fixed or
// reflowed PDF pages, the chosen page layout, zoom and offsets, the margin
// crop, the comic frame and where read-along playback stopped. One
// "BookSetting.plist" per book in the signed-in user's "Books" folder.
//
// The reader changes a setting on the main thread while each open book's
// pagination queue reads the crop, so every accessor takes the object's
// own lock; pageCrop() hands out the crop and the mirror flag together.
#pragma once

#include <cstdint>
#include <mutex>

#include "Platform/Foundation/Header/CGGeometry.h"
#include "Platform/Foundation/Header/NSData.h"
#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSString.h"

// Posted after every save, with the BookSetting as object.
extern const char* const kBookSettingChangedNotification;

struct BookPageCrop {
  CGRect rect = CGRectMake(0, 0, 1, 1);
  bool mirror = false;
};

class BookSetting : public NSObject {
  NS_CLASS(BookSetting, NSObject)
 public:
  // Whether a fixed-page layout turns its pages sideways: 0, 2 and 3 do.
  static bool userPageLayoutIsHorzFlip(int32_t layout);
  // The crop a page is cut with: pages of an odd index take the mirror of
  // the stored crop when mirroring is on. The same rule turns a crop chosen
  // on an odd page into the stored form.
  static CGRect cropForPage(CGRect stored, bool mirror, int64_t pageIndex);

  // Nil when the library has no such book.
  Ref<BookSetting> initWithBookID(const Ref<NSString>& bookID);
  // Loads the book's file and becomes the shared cache's entry.
  Ref<BookSetting> initWithBookID_format(const Ref<NSString>& bookID, int32_t format);

  void loadConfig();
  // Takes the keys of a settings dictionary read from the file; a value of
  // the wrong kind goes through its usual conversion, unknown keys are
  // ignored. Data that is no dictionary property list changes nothing.
  void loadConfigFromDictionary(const Ref<NSDictionary>& dict);
  void loadConfigFromData(const Ref<NSData>& data);
  // What save writes: the PDF keys, the EPUB keys, or nil for other formats.
  Ref<NSDictionary> configDictionary() const;
  // Writes the file (PDF and EPUB books only) and posts the notification.
  void save();

  bool isReflow() const;
  void resetPageZoomAndOffset();

  Ref<NSString> bookID() const;
  int32_t format() const;

  int32_t readingMode() const;
  void setReadingMode(int32_t v);
  int64_t comicFrameIndex() const;
  void setComicFrameIndex(int64_t v);
  CGRect pageCropRect() const;
  void setPageCropRect(CGRect v);
  bool pageCropMirror() const;
  void setPageCropMirror(bool v);
  BookPageCrop pageCrop() const;
  double lastZoomFactor() const;
  void setLastZoomFactor(double v);
  CGPoint lastPageOffset() const;
  void setLastPageOffset(CGPoint v);
  CGPoint lastContinousOffset() const;
  void setLastContinousOffset(CGPoint v);
  int32_t userPageLayout() const;
  void setUserPageLayout(int32_t v);
  bool horizontalFlip() const;
  void setHorizontalFlip(bool v);
  bool continousPage() const;
  void setContinousPage(bool v);
  int32_t pageScale() const;
  void setPageScale(int32_t v);
  int32_t pageLayout() const;
  void setPageLayout(int32_t v);
  bool syncPlayAndPage() const;
  void setSyncPlayAndPage(bool v);
  int64_t playingChapterIndex() const;
  void setPlayingChapterIndex(int64_t v);
  int64_t playingOverlayIndex() const;
  void setPlayingOverlayIndex(int64_t v);
  float playingOverlayTime() const;
  void setPlayingOverlayTime(float v);

 private:
  mutable std::mutex mutex_;
  Ref<NSString> bookID_;
  int32_t format_ = 0;
  int32_t readingMode_ = 1;
  int64_t comicFrameIndex_ = -1;
  CGRect pageCropRect_ = CGRectMake(0, 0, 1, 1);
  bool pageCropMirror_ = false;
  double lastZoomFactor_ = 1.0;
  CGPoint lastPageOffset_;
  CGPoint lastContinousOffset_;
  int32_t userPageLayout_ = 0;
  bool horizontalFlip_ = true;
  bool continousPage_ = false;
  int32_t pageScale_ = 0;
  int32_t pageLayout_ = 0;
  bool syncPlayAndPage_ = true;
  int64_t playingChapterIndex_ = -1;
  int64_t playingOverlayIndex_ = -1;
  float playingOverlayTime_ = -1.0f;
};

// The most recently created BookSetting, for code that has only a book id
// (the background paginator, the shell's snapshot and book animations).
// The id and the object are swapped together under a lock, and readers get
// their own reference, so a queue never sees one entry's id with another's
// object.
class BookSettingCache : public NSObject {
  NS_CLASS(BookSettingCache, NSObject)
 public:
  static Ref<BookSettingCache> shareCache();

  void cacheBookSetting_forBookID(const Ref<BookSetting>& setting, const Ref<NSString>& bookID);
  // The cached object for an equal id (nil included); otherwise a new one
  // made from the library and the file.
  Ref<BookSetting> bookSettingForID(const Ref<NSString>& bookID);
  // The crop and mirror flag of a book, for the paginator: the whole page
  // when the book has no settings.
  BookPageCrop pageCropForBookID(const Ref<NSString>& bookID);

  Ref<NSString> cachedBookID() const;
  Ref<BookSetting> bookSetting() const;

 private:
  mutable std::mutex mutex_;
  Ref<NSString> cachedBookID_;
  Ref<BookSetting> bookSetting_;
};
