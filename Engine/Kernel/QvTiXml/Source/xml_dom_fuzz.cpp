// Parses arbitrary bytes as a tree, prints, copies and visits the result,
// and walks it through the handles the engine's readers move with.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "Engine/Kernel/QvTiXml/Header/QvTiXml.h"
#include "Engine/Kernel/QvTiXml/Header/XMLDom.h"

namespace {

// Every node, its attributes, and the searches by the name of each child.
void Walk(const XMLDomNode& node, int32_t depth) {
  if (depth > QvTiXml::kMaxElementDepth + 2) std::abort();  // the parser's depth guard holds
  const int32_t type = node.GetNodeType();
  if (type < XMLDOM_NODE_NONE || type > XMLDOM_NODE_COMMENT) std::abort();
  if (node.GetName() != nullptr && type == XMLDOM_NODE_ELEMENT) {
    int32_t value = 0;
    node.GetIntAttribute("id", &value);
    node.GetAttribute("type", "epub");
    node.GetAttributeNS(L"lang", L"xml");
    node.GetAttributeNS(L"href", nullptr);
  }
  XMLDomNode first, second, found;
  if (node.GetFirstChild(&first) != XMLDOM_FOUND) return;
  XMLDomNode* child = &first;
  XMLDomNode* next = &second;
  for (int32_t count = 0; count < 4096; ++count) {
    Walk(*child, depth + 1);
    // Searches by name scan the siblings: the first few children keep an
    // input's time linear.
    if (const char* name = child->GetName(); name != nullptr && count < 16) {
      node.GetChildElement(name, &found);
      child->GetNextSiblingByName(name, &found);
      child->GetNextSiblingElement(name, &found);
      child->GetNextSiblingElement(nullptr, &found);
    }
    if (child->GetNextSibling(next) != XMLDOM_FOUND) break;
    std::swap(child, next);
  }
  node.GetChildElement(nullptr, &found);
  node.GetFirstChildElement(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the encoding and the white-space mode.
  if (size == 0) return 0;
  const int32_t encoding = data[0] & 3;
  const bool condense = (data[0] & 4) != 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  QvTiXml::QvTiXmlDocument doc;
  doc.SetCondenseWhiteSpace(condense);
  doc.LoadBuffer(text.c_str(), encoding);
  QvTiXml::QvTiXmlVisitor visitor;
  doc.Accept(&visitor);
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
      Walk(*root, 0);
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
