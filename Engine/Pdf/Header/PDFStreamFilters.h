// The filter-name table and the decryption of one object's bytes, shared by
// the stream decoder and the string reader.
#pragma once

#include <cstdint>

class PDFParser;

// The codec type of a filter or crypt method name; 0 when none matches.
int32_t PdfFilterCodec(const char* name);

// Decrypts `length` bytes of object (number, generation) with a
// PDFCryptMethod into `out` (may be `data`; at least `length` bytes). AES
// data shorter than one block gives nothing. 0 on success, 1 when no key or
// cipher run could be had.
int32_t PdfDecryptBytes(PDFParser* parser, int32_t method, int32_t number, int32_t generation,
                        const uint8_t* data, uint32_t length, uint8_t* out, uint32_t* outLength);
