#include "Engine/Codecs/Crypto/Header/CryptoCodecs.h"

IQvEncode* CreateCryptoEncoder(int32_t) { return nullptr; }
IQvDecode* CreateCryptoDecoder(int32_t) { return nullptr; }
