// Codec family creators used by the factory: null for a type this family
// does not make. The AES decoders (types 14-18) also implement
// ICodecCheckpoints for the seekable counter-mode stream.
#pragma once
#include "Engine/Codecs/Base/Header/CodecBase.h"
IQvEncode* CreateCryptoEncoder(int32_t type);
IQvDecode* CreateCryptoDecoder(int32_t type);
