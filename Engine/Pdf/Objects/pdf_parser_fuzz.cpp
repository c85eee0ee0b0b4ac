// Opens any input as a PDF file with a fixed password, runs the document's
// password sequence, then loads every object and decodes every stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Header/IQVPDrmDecrypt.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bombs are caught by the cap; a low one keeps runs quick.
  SetDecodedLimitForTesting(size_t{1} << 22);
  IQvStream* memory =
      CreateMemoryStream(data, static_cast<int64_t>(size), static_cast<int64_t>(size));
  if (memory == nullptr) return 0;
  CommonStream source(memory, nullptr, false, 0);
  {
    PDFParser parser;
    static const uint8_t kPassword[] = "user";
    parser.Open(&source, kPassword, 4);
    if (IQVPDrmDecrypt* h = parser.GetSecurityHandler()) {
      h->Reset();
      h->SetOwnerPassword(kPassword, 4);
      if (h->AuthenticateOwner() != 0) {
        h->Reset();
        h->SetUserPassword(kPassword, 4);
        h->AuthenticateUser();
      }
    }
    uint8_t* id = nullptr;
    int32_t idLength = 0;
    parser.GetFileId(&id, &idLength);
    std::free(id);
    QVP_DOCINFO* info = nullptr;
    if (parser.GetDocInfo(&info) == 1) {
      for (wchar_t* s : {info->Title, info->Author, info->Subject, info->Keywords, info->Creator,
                         info->Producer, info->CreationDate, info->ModDate})
        std::free(s);
      std::free(info);
    }
    for (int32_t n = 0; n < parser.GetEntryCount(); ++n) {
      OLObject* o = parser.GetObject(n, parser.GetEntry(n)->generation);
      if (o != nullptr && o->GetType() == OL_STREAM) static_cast<OLStream*>(o)->GetDecodedStream(1.0);
    }
    parser.ReleasePageStreams(0);
  }
  SetDecodedLimitForTesting(0);
  return 0;
}
