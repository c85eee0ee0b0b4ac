// UIPasteboard: the general pasteboard and named ones, held in the process
// (nothing reaches another program). Each change bumps changeCount and posts
// UIPasteboardChangedNotification.
#pragma once

#include "Platform/Foundation/Header/NSURL.h"
#include "Platform/Graphics/Header/UIImage.h"

inline constexpr NSConstantString UIPasteboardNameGeneral{"com.apple.UIKit.pboard.general"};
inline constexpr NSConstantString UIPasteboardNameFind{"com.apple.UIKit.pboard.find"};
inline constexpr NSConstantString UIPasteboardChangedNotification{"UIPasteboardChangedNotification"};

class UIPasteboard : public NSObject {
  NS_CLASS(UIPasteboard, NSObject)
 public:
  static Ref<UIPasteboard> generalPasteboard();
  // Nil for an unknown name unless create is YES.
  static Ref<UIPasteboard> pasteboardWithName_create(const Ref<NSString>& name, bool create);
  static void removePasteboardWithName(const Ref<NSString>& name);
  Ref<NSString> name() const { return name_; }
  NSInteger changeCount() const { return changeCount_; }

  // The first string (nil when none); setting nil empties the pasteboard.
  Ref<NSString> string() const;
  void setString(const Ref<NSString>& s);
  Ref<NSArray> strings() const { return strings_; }
  void setStrings(const Ref<NSArray>& s);
  Ref<NSURL> URL() const { return url_; }
  void setURL(const Ref<NSURL>& u);
  Ref<UIImage> image() const { return image_; }
  void setImage(const Ref<UIImage>& i);
  bool hasStrings() const { return strings_ && strings_->count() > 0; }
  bool hasURLs() const { return url_ != nullptr; }
  bool hasImages() const { return image_ != nullptr; }
  NSInteger numberOfItems() const;

  // Back to empty (TestKit, between tests).
  static void resetAll();

 private:
  void changed();
  Ref<NSString> name_;
  NSInteger changeCount_ = 0;
  Ref<NSArray> strings_;
  Ref<NSURL> url_;
  Ref<UIImage> image_;
};
