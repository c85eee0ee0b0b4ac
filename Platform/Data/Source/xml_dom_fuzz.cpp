// Parses arbitrary bytes as an XML document, walks it and writes it back.
#include <cstddef>
#include <cstdint>

#include "Platform/Data/Header/XMLDocument.h"

namespace {
void walk(const Ref<XMLNode>& n, int depth) {
  if (!n || depth > 300) return;
  n->name();
  n->stringValue();
  if (auto e = as<XMLElement>(n)) {
    auto attributes = e->attributes();
    for (const auto& a : *attributes) as<XMLNode>(a)->stringValue();
    e->elementsForName("a"_ns);
  }
  auto children = n->children();
  for (const auto& c : *children) walk(as<XMLNode>(c), depth + 1);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Ref<NSError> error;
  auto doc = XMLDocument::alloc()->initWithData_error(NSData::dataWithBytes_length(data, size),
                                                      &error);
  if (!doc) return 0;
  walk(doc->rootElement(), 0);
  doc->XMLData();
  doc->nodesForXPath_error("//*[@id]"_ns, &error);
  return 0;
}
