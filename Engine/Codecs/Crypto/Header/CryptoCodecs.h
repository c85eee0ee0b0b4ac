// Codec family creators used by the factory: null for a type this family
// does not make.
#pragma once
#include "Engine/Codecs/Base/Header/CodecBase.h"
IQvEncode* CreateCryptoEncoder(int32_t type);
IQvDecode* CreateCryptoDecoder(int32_t type);
