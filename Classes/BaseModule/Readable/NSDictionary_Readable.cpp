#include "Classes/BaseModule/Readable/Header/NSDictionary_Readable.h"

#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/UIKit/Header/UIDevice.h"

namespace NSDictionary_Readable {

Ref<UIImage> defaultCover(const Ref<NSDictionary>& record) {
  auto name = record ? as<NSString>(record->objectForKey("name"_ns)) : nullptr;
  const auto ext = name ? name->pathExtension()->lowercaseString()->utf8() : std::string();
  const char* image = "bookcover_default";
  if (ext == "txt") image = "v3_format_txt_cover";
  else if (ext == "epub") image = "v3_format_epub_cover";
  else if (ext == "pdf") image = "v3_format_pdf_cover";
  return UIImage::imageNamed(NSString::fromUTF8(image));
}

Ref<NSString> getCoverSpec(const Ref<NSDictionary>&) {
  return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad ? "m"_ns : "s"_ns;
}

namespace {
// A text, or a number's text; booleans and other kinds are no text.
Ref<NSString> TextOf(const id& o) {
  if (auto s = as<NSString>(o)) return s;
  if (auto n = as<NSNumber>(o); n && !n->isBool()) return n->stringValue();
  return nullptr;
}
}  // namespace

Ref<NSString> getBookAuthorOrEditor(const Ref<NSDictionary>& record) {
  if (record)
    for (const char* key : {"authors", "editors", "author", "editor"}) {
      auto text = TextOf(record->objectForKey(NSString::fromUTF8(key)));
      if (!text) continue;
      text = NSString_QvExtend::stringByRemovingNewLines(text);
      if (text && text->length()) return text;
    }
  return NSLocalizedString("WEB_UNKNOWN"_ns, nullptr);
}

Ref<NSString> bookId(const Ref<NSDictionary>& record) {
  if (record)
    for (const char* key : {"book_id", "fiction_id", "local_book_id"})
      if (auto text = TextOf(record->objectForKey(NSString::fromUTF8(key)))) return text;
  return NSString::string();
}

}  // namespace NSDictionary_Readable
