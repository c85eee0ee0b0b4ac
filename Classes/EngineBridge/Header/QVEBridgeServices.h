// What the EPUB wrappers need of app parts that sit above the bridge: the
// reading margins, pack extraction and two string rules. Those parts install
// their own at start; until then the margins are zero, packs do not unpack
// and the string rules are the bridge's own.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIImage.h"

struct QVEBridgeServices {
  // The user's reading margins in device pixels (top, left, bottom, right).
  std::function<UIEdgeInsets()> readingEdgeInsets;
  // Unpacks every entry of a zip file into a folder; YES on success.
  std::function<bool(const Ref<NSString>& pack, const Ref<NSString>& folder)> unpackPack;
  // A book id without "urn:uuid:", dashes and capitals.
  std::function<Ref<NSString>(const Ref<NSString>&)> normalizeUUID;
  // Whether the text holds a CJK ideograph of the two basic blocks.
  std::function<bool(const Ref<NSString>&)> stringContainsChinese;

  // The reading theme's text colour (plain-text pages); black until set.
  std::function<Ref<UIColor>()> readingTextColor;
  // A book's table-of-contents file for its local id; nil (none) until set.
  std::function<Ref<NSString>(const Ref<NSString>& bookID)> bookTOCFile;

  // Members left empty keep the fallbacks above.
  static void install(QVEBridgeServices services);
  // Never empty members.
  static QVEBridgeServices current();
};
