// The kit's earlier JSON reader and writer (JsonCpp), the reference the
// simdjson reader and the kit's own writer are checked against. Same options, caps and errors as
// NSJSONSerialization::JSONObjectWithData_options_error.
#pragma once

#include "Platform/Data/Header/NSJSONSerialization.h"

namespace json_reference {
id JSONObjectWithData_options_error(const Ref<NSData>& data, NSJSONReadingOptions options,
                                    Ref<NSError>* error);
Ref<NSData> dataWithJSONObject_options_error(const id& object, NSJSONWritingOptions options,
                                             Ref<NSError>* error);
}  // namespace json_reference
