// UIPasteboard: the general pasteboard and named ones, held in the process.
// Each change bumps changeCount and posts UIPasteboardChangedNotification.
// The window host links the general pasteboard's text to the desktop's
// clipboard (setSystemClipboard): text copied here goes there, and text
// another program copied there is the general pasteboard's string when it
// is next read. Headless, nothing reaches another program.
#pragma once

#include <functional>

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
  NSInteger changeCount() const {
    takeSystemClipboard();
    return changeCount_;
  }

  // The first string (nil when none); setting nil empties the pasteboard.
  Ref<NSString> string() const;
  void setString(const Ref<NSString>& s);
  Ref<NSArray> strings() const {
    takeSystemClipboard();
    return strings_;
  }
  void setStrings(const Ref<NSArray>& s);
  Ref<NSURL> URL() const { return url_; }
  void setURL(const Ref<NSURL>& u);
  Ref<UIImage> image() const { return image_; }
  void setImage(const Ref<UIImage>& i);
  bool hasStrings() const {
    takeSystemClipboard();
    return strings_ && strings_->count() > 0;
  }
  bool hasURLs() const { return url_ != nullptr; }
  bool hasImages() const { return image_ != nullptr; }
  NSInteger numberOfItems() const;

  // Back to empty (TestKit, between tests); the link to the clipboard stays.
  static void resetAll();
  // The desktop's clipboard: read answers its text (nil when it holds none),
  // write puts text there. Empty functions unlink it.
  static void setSystemClipboard(std::function<Ref<NSString>()> read, std::function<void(const Ref<NSString>&)> write);

 private:
  void changed();
  // The general pasteboard takes the clipboard's text when another program changed it.
  void takeSystemClipboard() const;
  Ref<NSString> name_;
  NSInteger changeCount_ = 0;
  Ref<NSArray> strings_;
  Ref<NSURL> url_;
  Ref<UIImage> image_;
};
