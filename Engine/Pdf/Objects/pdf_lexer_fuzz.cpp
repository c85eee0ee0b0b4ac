// Tokenises any input to its end, then reads it again as lines and bits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFLexer.h"
#include "Engine/Pdf/Header/PDFNameTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IQvStream* memory = CreateMemoryStream(data, static_cast<int64_t>(size),
                                         static_cast<int64_t>(size));
  if (memory == nullptr) return 0;
  auto* names = new PDFNameTable;
  {
    PDFLexer lexer(new CommonStream(memory, nullptr, false, 0), names, true);
    bool ended = false;
    // Every token but the last consumes at least one byte.
    for (size_t i = 0; i <= size + 1 && !ended; ++i) {
      OLObject* token = lexer.NextToken();
      if (token->GetType() == OL_STRING) static_cast<OLString*>(token)->GetText();
      ended = token->GetType() == OL_EOF;
      SafeReleaseObject(&token);
    }
    if (!ended) std::abort();
    lexer.Seek(0);
    char line[64];
    int32_t length = 0;
    for (size_t i = 0; i <= size && lexer.ReadLine(line, sizeof(line), &length); ++i) {
    }
    lexer.Seek(size / 2);
    for (int32_t bits = 1; lexer.ReadBits(bits % 32 + 1) >= 0; ++bits) {
    }
    lexer.Seek(0);
    lexer.SkipInlineImageData();
  }
  names->ReleaseRef();
  return 0;
}
