// The small libxml2 readers the reading-data file and the sync share:
// elements by name, text to strings, decimal numbers. Private to the module.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Foundation/Header/NSString.h"

namespace reading_xml {

using Node = xmlNodePtr;

inline bool Named(Node n, const char* name) {
  return n && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(name));
}

// The first child element of that name, or none.
inline Node First(Node e, const char* name) {
  if (!e) return nullptr;
  for (Node c = e->children; c; c = c->next)
    if (Named(c, name)) return c;
  return nullptr;
}

inline Ref<NSString> Ns(const std::optional<std::string>& s) {
  if (!s) return nullptr;
  auto v = NSString::fromUTF8(*s);
  return v ? v : NSString::string();
}

// Decimal, blanks first skipped, stopping at the first non-digit; none
// reads 0. Signed 64-bit, saturating.
inline int64_t Integer(std::string_view u) {
  size_t i = 0;
  while (i < u.size() && (u[i] == ' ' || u[i] == '\t' || u[i] == '\n' || u[i] == '\r')) ++i;
  bool negative = false;
  if (i < u.size() && (u[i] == '-' || u[i] == '+')) negative = u[i++] == '-';
  // Kept negative so that the minimum fits.
  int64_t v = 0;
  const int64_t lowest = std::numeric_limits<int64_t>::min();
  for (; i < u.size() && u[i] >= '0' && u[i] <= '9'; ++i) {
    int digit = u[i] - '0';
    if (v < (lowest + digit) / 10) {
      v = lowest;
      break;
    }
    v = v * 10 - digit;
  }
  if (negative) return v;
  return v == lowest ? std::numeric_limits<int64_t>::max() : -v;
}

}  // namespace reading_xml
