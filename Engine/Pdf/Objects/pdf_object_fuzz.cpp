// Reads objects from any input over a parser with a few fixed objects (a
// length, a reference loop, a dictionary) and a security handler with a
// fixed key. The first byte picks the mode: bit 0 indirect objects (streams
// can be read), bit 1 decrypt strings, bits 2-3 the crypt method, bit 4 the
// rest read as two content streams; then every object read is walked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Engine/Pdf/Objects/PdfTestUtil.h"

namespace {

void Walk(OLObject* root) {
  std::vector<OLObject*> work{root};
  size_t visited = 0;
  while (!work.empty() && ++visited < 100000) {
    OLObject* o = work.back();
    work.pop_back();
    if (o == nullptr) continue;
    switch (o->GetType()) {
      case OL_STRING:
        static_cast<OLString*>(o)->GetText();
        break;
      case OL_ARRAY: {
        auto* a = static_cast<OLArray*>(o);
        for (int32_t i = 0; i < a->GetCount(); ++i) work.push_back(a->Get(i));
        break;
      }
      case OL_DICT: {
        auto* d = static_cast<OLDict*>(o);
        d->IsType(pdfname::XObject);
        for (const auto& entry : d->Entries()) work.push_back(d->Get(entry.first));
        break;
      }
      case OL_STREAM: {
        auto* s = static_cast<OLStream*>(o);
        work.push_back(s->GetDict());
        if (ICommonStream* data = s->GetDecodedStream(1.0)) {
          uint8_t chunk[256];
          int64_t got = 0;
          while (data->Read(chunk, sizeof(chunk), &got)) {
          }
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t mode = data[0];
  pdftest::Bytes input(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  pdftest::FakeParser parser;
  parser.Put(1, 0, new OLInteger(static_cast<int32_t>(size / 3)));
  parser.Put(2, 0, new OLRef(3, 0));
  parser.Put(3, 0, new OLRef(2, 0));
  auto* dict = new OLDict(&parser, 1, 4, 0);
  dict->Set(pdfname::Length, new OLRef(1, 0));
  dict->Set(pdfname::Next, new OLRef(2, 0));
  parser.Put(4, 0, dict);
  const char* methods[] = {"", "V2", "AESV2", "AESV3"};
  if (mode & 2) {
    parser.SetSecurityHandler(new pdftest::FakeDecrypt(std::vector<uint8_t>(16, 0x42)));
    parser.SetCryptMethod(methods[(mode >> 2) & 3]);
  }
  bool indirect = (mode & 1) != 0;

  pdftest::Bytes first(input.data.substr(0, input.data.size() / 2));
  pdftest::Bytes second(input.data.substr(input.data.size() / 2));
  OLArray contents;
  PDFLexer* lexer;
  if (mode & 16) {
    contents.Push(pdftest::MemoryStreamObject(first));
    contents.Push(pdftest::MemoryStreamObject(second));
    lexer = new PDFLexer(&contents, parser.GetNameTable());
  } else {
    lexer = pdftest::MakeLexer(input, parser.GetNameTable());
  }
  std::vector<OLObject*> read;
  {
    PDFObjectReader reader(lexer, &parser);
    for (size_t i = 0; i <= size + 2; ++i) {
      if (reader.CurrentToken()->GetType() == OL_EOF) break;
      OLObject* o = reader.ReadObject((mode & 2) != 0, indirect, 7, 0);
      Walk(o);
      read.push_back(o);
      if (i == size + 2) std::abort();  // no progress
    }
  }
  // Stream objects keep their data sources after the reader is gone.
  for (OLObject* o : read) {
    Walk(o);
    SafeReleaseObject(o);
  }
  return 0;
}
