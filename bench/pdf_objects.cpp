// pdf_objects FILE [PASSWORD]: opens a PDF file, runs the password sequence,
// loads every object and decodes every stream, and prints the counts;
// pdf_objects_bench times it next to `qpdf --check` as whole processes.
#include <cstdio>
#include <cstring>
#include <memory>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Header/IQVPDrmDecrypt.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFParser.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: pdf_objects FILE [PASSWORD]\n");
    return 2;
  }
  const char* password = argc == 3 ? argv[2] : "";
  auto length = static_cast<int32_t>(std::strlen(password));
  auto* bytes = reinterpret_cast<const uint8_t*>(password);
  IQvStream* file = CreateFileStream(argv[1]);
  if (file == nullptr) return 1;
  CommonStream source(file, nullptr, false, 0);
  PDFParser parser;
  parser.Open(&source, bytes, length);
  if (!parser.IsValid()) {
    std::fprintf(stderr, "pdf_objects: %s: cannot read its structure\n", argv[1]);
    return 1;
  }
  if (IQVPDrmDecrypt* h = parser.GetSecurityHandler()) {
    h->Reset();
    h->SetUserPassword(nullptr, 0);
    bool open = h->AuthenticateUser() == 0;
    if (!open && length > 0) {
      h->Reset();
      h->SetUserPassword(bytes, length);
      open = h->AuthenticateUser() == 0;
      if (!open) {
        h->Reset();
        h->SetOwnerPassword(bytes, length);
        open = h->AuthenticateOwner() == 0;
      }
    }
    if (!open) {
      std::fprintf(stderr, "pdf_objects: %s: wrong password\n", argv[1]);
      return 1;
    }
  }
  long objects = 0, streams = 0, decoded = 0;
  for (int32_t n = 0; n < parser.GetEntryCount(); ++n) {
    OLObject* o = parser.GetObject(n, parser.GetEntry(n)->generation);
    if (o == nullptr) continue;
    ++objects;
    if (o->GetType() != OL_STREAM) continue;
    ++streams;
    ICommonStream* data = static_cast<OLStream*>(o)->GetDecodedStream(1.0);
    if (data != nullptr) decoded += static_cast<long>(data->GetSize());
    // Pages release their streams; a whole-file pass holds none for long.
    parser.ReleasePageStreams(0);
  }
  std::printf("%ld objects, %ld streams, %ld decoded bytes\n", objects, streams, decoded);
  return 0;
}
