// Kept apart so that only callers of the wide-string lookup pull in the
// string module.
#include "Engine/Kernel/QvTiXml/Header/XMLDom.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

const char* XMLDomNode::GetAttributeNS(const wchar_t* name, const wchar_t* prefix) const {
  if (!name) return nullptr;
  UnicodeString wideName(name);
  const char* utf8Name = wideName.GetUtf8();
  if (!utf8Name) return nullptr;
  if (!prefix) return GetAttribute(utf8Name, nullptr);
  UnicodeString widePrefix(prefix);
  const char* utf8Prefix = widePrefix.GetUtf8();
  if (!utf8Prefix) return nullptr;
  return GetAttribute(utf8Name, utf8Prefix);
}
