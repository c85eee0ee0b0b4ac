// RC4 key scheduling and output generator.
#include "Engine/Codecs/Crypto/CryptoCore.h"

int32_t Rc4KeySchedule(Rc4Table* table, const uint8_t* key, uint32_t length) {
  if (!table || !key || length == 0) return 5;
  for (uint32_t n = 0; n < 256; ++n) table->s[n] = n;
  uint32_t j = 0;
  for (uint32_t n = 0; n < 256; ++n) {
    j = (j + table->s[n] + key[n % length]) & 0xff;
    uint32_t t = table->s[n];
    table->s[n] = table->s[j];
    table->s[j] = t;
  }
  table->i = 0;
  table->j = 0;
  return 0;
}

void Rc4Crypt(Rc4Table* table, const uint8_t* in, uint8_t* out, size_t length) {
  uint32_t i = table->i, j = table->j;
  uint32_t* s = table->s;
  for (size_t n = 0; n < length; ++n) {
    i = (i + 1) & 0xff;
    j = (j + s[i]) & 0xff;
    uint32_t t = s[i];
    s[i] = s[j];
    s[j] = t;
    out[n] = static_cast<uint8_t>(in[n] ^ s[(s[i] + s[j]) & 0xff]);
  }
  table->i = i;
  table->j = j;
}
