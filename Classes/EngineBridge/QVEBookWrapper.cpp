#include "Classes/EngineBridge/Header/QVEBookWrapper.h"

#include <algorithm>
#include <string>

#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Engine/Epub/Html/Header/QVEHTMLTextContent.h"

namespace {

// An inline image in the text.
constexpr int32_t kInlineImage = 1;

// The stand-in for an image without alternative text; empty when the
// strings table has none.
std::u32string inlineImageStandIn() {
  auto key = "STRING_INLINE_IMAGE_ALTTEXT"_ns;
  auto text = NSBundle::mainBundle()->localizedStringForKey_value_table(key, nullptr, nullptr);
  if (!text || text->isEqualToString(key)) return {};
  return text->ucs4();
}

std::u32string wideText(const wchar_t* chars) {
  std::u32string out;
  if (!chars) return out;
  for (; *chars != 0; ++chars) out.push_back(static_cast<char32_t>(*chars));
  return out;
}

}  // namespace

Ref<NSString> QVEBookWrapper::mergeTextWithQVETextContentInfo(const QVETextContentInfo* info) {
  if (!info) return nullptr;
  // Worked on in engine characters, where the entries' offsets count, and
  // converted once at the end.
  std::u32string text = wideText(info->text);
  if (info->entries) {
    std::u32string standIn;
    bool standInRead = false;
    int64_t inserted = 0;
    for (uint32_t i = 0; i < info->entryCount; ++i) {
      const QVETextContentEntry& e = info->entries[i];
      if (e.kind != kInlineImage) continue;
      std::u32string alt = wideText(e.altText);
      if (alt.empty()) {
        if (!standInRead) {
          standIn = inlineImageStandIn();
          standInRead = true;
        }
        alt = standIn;
      }
      const int64_t at = std::clamp<int64_t>(static_cast<int64_t>(e.textIndex) + inserted, 0,
                                             static_cast<int64_t>(text.size()));
      text.insert(static_cast<size_t>(at), alt);
      inserted += static_cast<int64_t>(alt.size());
    }
  }
  return DocUtil::convertWideChars_length(reinterpret_cast<const wchar_t*>(text.data()),
                                          text.size());
}
