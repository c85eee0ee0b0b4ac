// Parses arbitrary bytes as a tree, prints and copies the result.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Engine/Kernel/QvTiXml/Header/QvTiXml.h"
#include "Engine/Kernel/QvTiXml/Header/XMLDom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the encoding and the white-space mode.
  if (size == 0) return 0;
  const int32_t encoding = data[0] & 3;
  const bool condense = (data[0] & 4) != 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  QvTiXml::QvTiXmlDocument doc;
  doc.SetCondenseWhiteSpace(condense);
  doc.LoadBuffer(text.c_str(), encoding);
  QvTiXml::QvTiXmlNode* copy = doc.Clone();
  if (FILE* sink = std::fopen("/dev/null", "w")) {
    doc.Print(sink, 0);
    copy->Print(sink, 0);
    std::fclose(sink);
  }
  delete copy;

  XMLDomDocument dom;
  if (dom.Parse(text.c_str(), condense)) {
    if (XMLDomNode* root = dom.GetRootElement()) {
      XMLDomNode child;
      if (root->GetFirstChildElement(&child) == XMLDOM_FOUND) {
        int32_t value = 0;
        child.GetIntAttribute("id", &value);
        child.GetAttribute("id", "");
      }
    }
  }
  return 0;
}
