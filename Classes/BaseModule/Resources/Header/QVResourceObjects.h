// The process-wide resources object: the app's named colours and stock
// pictures (set once at creation, never changed after), its UI font
// factories and the bundle-picture loader. The palette does not follow the
// reading theme: night variants are entries of their own. Created safely
// from any thread; read from any thread.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/Graphics/Header/UIImage.h"

class QVResourceObjects : public NSObject {
  NS_CLASS(QVResourceObjects, NSObject)
 public:
  static Ref<QVResourceObjects> shareObject();
  Ref<QVResourceObjects> init();

  // The bundle's picture "name.png" (its variant for the screen's scale
  // when there is one), read from the file without the image cache; nil
  // when there is no such file.
  static Ref<UIImage> imageForName(const Ref<NSString>& name);

  // The app's main UI face and its song-style face (HelveticaNeue-Light
  // when the app speaks a Western language), and four Latin faces; nil
  // when the face is not installed.
  static Ref<UIFont> createFontNamedFzlthWithSize(CGFloat size);
  static Ref<UIFont> createFontNamedFzssWithSize(CGFloat size);
  static Ref<UIFont> createFontNamedPalatinoWithSize(CGFloat size);
  static Ref<UIFont> createFontNamedFuturaWithSize(CGFloat size);
  static Ref<UIFont> createFontNamedHelveticaNeueWithSize(CGFloat size);
  static Ref<UIFont> createFontNamedHelveticaNeueLightWithSize(CGFloat size);

#define QV_COLOR(getter, Setter, r, g, b, a) QV_ENTRY(UIColor, getter, Setter)
#define QV_IMAGE(getter, Setter, picture) QV_ENTRY(UIImage, getter, Setter)
#define QV_CHOICE(getter, Setter) QV_ENTRY(UIColor, getter, Setter)
#define QV_ENTRY(Type, getter, Setter)                        \
  Ref<Type> getter() const { return getter##_; }              \
  void set##Setter(const Ref<Type>& value) { getter##_ = value; }
#include "Classes/BaseModule/Resources/Header/QVResourcePalette.def"
#undef QV_ENTRY

 private:
#define QV_ENTRY(Type, getter, Setter) Ref<Type> getter##_;
#include "Classes/BaseModule/Resources/Header/QVResourcePalette.def"
#undef QV_ENTRY
#undef QV_COLOR
#undef QV_IMAGE
#undef QV_CHOICE
};
