// The codec factory: codecs made by type code, one-shot functions, and the
// streams over codecs.
#pragma once

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

// New codec of the type code, owned by the caller, or null.
IQvEncode* CreateEncoder(int32_t type);
IQvDecode* CreateDecoder(int32_t type);
// The decrypting ciphers of the decrypt stream: AES for 14-17, RC4 for 20,
// RSA for 21 and 22; null otherwise.
IQvDecode* CreateCipherDecoder(int32_t type);

// One-shot functions: *count holds the capacity on entry, bytes written on
// return. One Process call only: output that does not fit is dropped.
int32_t EncodeBuffer(int32_t type, const CodecParams* params, const void* data, uint32_t length,
                     void* out, uint32_t* count);
int32_t DecodeBuffer(int32_t type, const CodecParams* params, const void* data, uint32_t length,
                     void* out, uint32_t* count);
// Output size a one-shot run needs (decoding text codings, ciphers); 1 with
// size 0 when the type has no such bound.
int32_t GetEncodedSize(int32_t type, const void* keyRecord, uint32_t inputSize, uint32_t* size);

// Streams over codecs. Each takes ownership of `source` (destroyed also when
// the factory answers null). Type 1 makes a zip entry stream inflated whole
// at Open, type 2 a chunked seekable zip entry stream, type 18 a seekable
// AES counter-mode stream; `declaredSize` is the decoded size (0 = unknown
// for the forward-only decode stream).
IQvStream* CreateDecodeStream(int32_t type, IQvStream* source, const CodecParams* params,
                              uint32_t declaredSize);
IQvStream* CreateEncodeStream(int32_t type, IQvStream* source, const CodecParams* params,
                              uint32_t declaredSize);
IQvStream* CreateDecryptStream(int32_t type, IQvStream* source, const CodecParams* params);

// Opens a stream in state 2 for reading its first `limit` bytes: a chunked
// zip entry stream then inflates only as far as reads reach instead of
// whole (or two chunks) at Open, and a read past `limit` fails; any other
// stream opens for reading as usual. The stream's answer.
int32_t OpenStreamPrefix(IQvStream* stream, uint32_t limit);
