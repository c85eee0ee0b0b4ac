// Constructors of the crypto filters, used by the family creators.
#pragma once

#include <cstdint>

#include "Engine/Codecs/Base/Header/CodecBase.h"

IQvEncode* NewAesEncode(int32_t type);
IQvDecode* NewAesDecode(int32_t type);
IQvEncode* NewTwofishEncode();
IQvDecode* NewTwofishDecode();
IQvEncode* NewRc4Encode();
IQvDecode* NewRc4Decode();
IQvEncode* NewRsaEncode(int32_t type);
IQvDecode* NewRsaDecode(int32_t type);
IQvEncode* NewMd5Hash();
IQvEncode* NewSecureHash(int32_t type);
