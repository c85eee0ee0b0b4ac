#pragma once
// Fonts a book stores obfuscated (META-INF/encryption.xml): the start of the
// file is mixed with a key made from the book's unique identifier, so the
// font reads only as part of that book. Two methods are in use: the IDPF
// one (the first 1040 bytes with the identifier's SHA-1, whitespace left
// out) and Adobe's (the first 1024 bytes with the 16 bytes of the
// identifier's UUID).
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "Engine/Kernel/Text/Header/UnicodeString.h"

namespace QVEFontObfuscation {

enum Method : int32_t { kNone = 0, kIdpf = 1, kAdobe = 2 };

// The obfuscated entries an encryption document lists, by path inside the
// book, with their method; entries of any other algorithm are left out.
std::map<UnicodeString, int32_t> ReadEncryption(const char* xml);

// The key of the method for the identifier; empty when there is none (no
// identifier, or for Adobe's method one that holds no UUID).
std::vector<uint8_t> MakeKey(int32_t method, const wchar_t* identifier);

// Undoes (or does: the mixing is its own inverse) the method on the start
// of the bytes.
void Apply(int32_t method, const std::vector<uint8_t>& key, uint8_t* data, size_t length);

}  // namespace QVEFontObfuscation
