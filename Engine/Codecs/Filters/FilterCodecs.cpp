#include "Engine/Codecs/Filters/Header/FilterCodecs.h"

IQvEncode* CreateFilterEncoder(int32_t) { return nullptr; }
IQvDecode* CreateFilterDecoder(int32_t) { return nullptr; }
