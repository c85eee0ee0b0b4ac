// Codec family creators used by the factory: null for a type this family
// does not make.
#pragma once
#include "Engine/Codecs/Base/Header/CodecBase.h"
IQvEncode* CreateFilterEncoder(int32_t type);
IQvDecode* CreateFilterDecoder(int32_t type);
