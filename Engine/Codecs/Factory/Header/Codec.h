// The codec factory: codecs made by type code, one-shot functions, and the
// streams over codecs.
#pragma once

#include "Engine/Codecs/Base/Header/CodecBase.h"

IQvEncode* CreateEncoder(int32_t type);
IQvDecode* CreateDecoder(int32_t type);

// One-shot functions: *count holds the capacity on entry, bytes written on
// return.
int32_t EncodeBuffer(int32_t type, const CodecParams* params, const void* data, uint32_t length,
                     void* out, uint32_t* count);
int32_t DecodeBuffer(int32_t type, const CodecParams* params, const void* data, uint32_t length,
                     void* out, uint32_t* count);
int32_t GetEncodedSize(int32_t type, const void* keyRecord, uint32_t inputSize, uint32_t* size);
