// UIFont: a face found by name through the app's font map (fontconfig), at
// a point size. The app's names (the two CJK UI faces, the Helvetica Neue,
// Palatino, Times New Roman, Futura and Avenir Next names, and the system
// fonts) map to installed faces; a name that is neither mapped nor
// installed answers nil, as on the phone. Metrics come from the face.
#pragma once

#include <memory>

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSString.h"

namespace graphics {
struct FontFace;
}

class UIFont : public NSObject {
  NS_CLASS(UIFont, NSObject)

 public:
  // A size of 0 or below gives the system size.
  static Ref<UIFont> fontWithName_size(const Ref<NSString>& fontName, CGFloat fontSize);
  static Ref<UIFont> systemFontOfSize(CGFloat fontSize);
  static Ref<UIFont> boldSystemFontOfSize(CGFloat fontSize);
  static Ref<UIFont> italicSystemFontOfSize(CGFloat fontSize);
  static CGFloat systemFontSize() { return 14; }
  static CGFloat smallSystemFontSize() { return 12; }
  static CGFloat labelFontSize() { return 17; }
  static CGFloat buttonFontSize() { return 18; }
  // The installed families (fontconfig's list).
  static Ref<NSArray> familyNames();

  Ref<UIFont> fontWithSize(CGFloat fontSize) const;
  Ref<NSString> fontName() const { return name_; }
  Ref<NSString> familyName() const;
  // The installed face's file (a collection's file for a face inside one).
  Ref<NSString> fontFilePath() const;
  CGFloat pointSize() const { return size_; }
  CGFloat ascender() const;
  CGFloat descender() const;  // negative
  CGFloat leading() const;
  CGFloat capHeight() const;
  CGFloat xHeight() const;
  // ascender - descender + leading
  CGFloat lineHeight() const;

  bool isEqual(const id& other) const override;
  NSUInteger hash() const override;
  Ref<NSString> description() const override;
  id copy() const override { return std::const_pointer_cast<UIFont>(self()); }

  // Kit-internal.
  const std::shared_ptr<const graphics::FontFace>& face() const { return face_; }
  static Ref<UIFont> make(std::shared_ptr<const graphics::FontFace> face, const Ref<NSString>& name, CGFloat size);

 private:
  std::shared_ptr<const graphics::FontFace> face_;
  Ref<NSString> name_;
  CGFloat size_ = 12;
};
