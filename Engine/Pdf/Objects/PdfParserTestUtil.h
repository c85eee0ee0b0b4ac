// Opening a PDF file with the parser as the document does: the file as a
// byte source and the password sequence of the security handler.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Header/IQVPDrmDecrypt.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Header/QVPSecurity.h"

namespace pdfparsertest {

// 0 opened, 1012 a password is needed, 1013 the password is wrong.
inline int32_t Authenticate(PDFParser& parser, const std::string& password) {
  IQVPDrmDecrypt* h = parser.GetSecurityHandler();
  if (h == nullptr) return 0;
  auto* bytes = reinterpret_cast<const uint8_t*>(password.data());
  auto length = static_cast<int32_t>(password.size());
  h->Reset();
  h->SetUserPassword(nullptr, 0);
  if (h->AuthenticateUser() == 0) return 0;
  if (length > 0) {
    h->Reset();
    h->SetUserPassword(bytes, length);
    if (h->AuthenticateUser() == 0) return 0;
    h->Reset();
    h->SetOwnerPassword(bytes, length);
    if (h->AuthenticateOwner() == 0) return 0;
  }
  return length > 0 ? 1013 : 1012;
}

// A byte source over memory the holder keeps.
inline CommonStream* MemorySource(const std::string& bytes) {
  IQvStream* memory = CreateMemoryStream(bytes.data(), static_cast<int64_t>(bytes.size()),
                                         static_cast<int64_t>(bytes.size()));
  return new CommonStream(memory, nullptr, false, 0);
}

struct OpenFile {
  OpenFile(const std::string& path, const std::string& password) {
    source.reset(new CommonStream(CreateFileStream(path.c_str()), nullptr, false, 0));
    Open(password);
  }
  // Over bytes in memory (kept by the caller).
  OpenFile(const std::string* bytes, const std::string& password) {
    source.reset(MemorySource(*bytes));
    Open(password);
  }
  void Open(const std::string& password) {
    parser.Open(source.get(), reinterpret_cast<const uint8_t*>(password.data()),
                static_cast<int32_t>(password.size()));
    auth = parser.IsValid() ? Authenticate(parser, password) : -1;
  }
  std::unique_ptr<CommonStream> source;
  PDFParser parser;
  int32_t auth = -1;
};

// The encryption parameters as the parser read them.
inline QVP_ENCRYPT_PARAMS ParamsOf(PDFParser& parser) {
  QVP_ENCRYPT_PARAMS p{};
  auto* trailer = dynamic_cast<OLDict*>(parser.GetTrailer());
  OLObject* e = trailer != nullptr ? trailer->Get(pdfname::Encrypt) : nullptr;
  auto* enc = dynamic_cast<OLDict*>(e);
  if (enc == nullptr) return p;
  auto get = [enc](const char* k) {
    auto* i = dynamic_cast<OLInteger*>(enc->Get(k));
    return i != nullptr ? i->GetValue() : 0;
  };
  p.R = get(pdfname::R);
  p.P = get(pdfname::P);
  p.Length = get(pdfname::Length);
  return p;
}

}  // namespace pdfparsertest
