#include "Classes/Personal/Readable/Header/NSDictionary_Readable.h"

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

}  // namespace NSDictionary_Readable
