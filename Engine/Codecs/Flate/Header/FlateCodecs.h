// Codec family creators used by the factory: null for a type this family
// does not make.
#pragma once
#include "Engine/Codecs/Base/Header/CodecBase.h"
// Type 1: ZipEncode (raw deflate).
IQvEncode* CreateFlateEncoder(int32_t type);
// Types 1 and 2: ZipDecode (raw deflate, checkpoints); type 3: FlateDecode
// (zlib wrapper, PDF predictors).
IQvDecode* CreateFlateDecoder(int32_t type);
