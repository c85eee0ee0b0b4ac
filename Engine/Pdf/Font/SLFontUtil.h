// Small readers of font dictionaries shared by the font kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Engine/Pdf/Header/OLObject.h"

namespace slfont {

// An integer or real value.
inline bool Number(OLObject* o, double* out) {
  if (o == nullptr) return false;
  if (o->GetType() == OL_INTEGER) {
    *out = static_cast<OLInteger*>(o)->GetValue();
    return true;
  }
  if (o->GetType() == OL_DOUBLE) {
    *out = static_cast<OLDouble*>(o)->GetValue();
    return true;
  }
  return false;
}

inline bool Integer(OLObject* o, int32_t* out) {
  if (o == nullptr || o->GetType() != OL_INTEGER) return false;
  *out = static_cast<OLInteger*>(o)->GetValue();
  return true;
}

// The name's text, or null for anything but a name.
inline const char* Name(OLObject* o) {
  if (o == nullptr || o->GetType() != OL_NAME) return nullptr;
  return static_cast<OLName*>(o)->GetName();
}

inline OLDict* Dict(OLObject* o) {
  return o != nullptr && o->GetType() == OL_DICT ? static_cast<OLDict*>(o) : nullptr;
}

inline OLArray* Array(OLObject* o) {
  return o != nullptr && o->GetType() == OL_ARRAY ? static_cast<OLArray*>(o) : nullptr;
}

// The decoded bytes of a stream, at most maxBytes; false when it cannot be
// decoded or holds more (with truncate, its first maxBytes then).
bool ReadStream(OLObject* stream, size_t maxBytes, std::string* out, bool truncate = false);

}  // namespace slfont
