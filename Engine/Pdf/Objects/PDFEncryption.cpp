// The encryption dictionary: the handler's parameters and which cipher
// decrypts strings, streams and embedded files.
#include <cstdlib>
#include <cstring>

#include "Engine/Kernel/Text/Header/KernelUtil.h"
#include "Engine/Pdf/Header/IQVPDrmDecrypt.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Header/QVPSecurity.h"

namespace {

const char* NameText(OLObject* o) {
  return o != nullptr && o->GetType() == OL_NAME ? static_cast<OLName*>(o)->GetName() : nullptr;
}

void CopyString(OLObject* o, uint8_t* out, int32_t capacity) {
  if (o == nullptr || o->GetType() != OL_STRING) return;
  auto* s = static_cast<OLString*>(o);
  int32_t n = s->GetLength() < capacity ? s->GetLength() : capacity;
  if (n > 0) std::memcpy(out, s->GetBytes(), static_cast<size_t>(n));
}

// The cipher a crypt filter dictionary names; false for a method this
// engine does not know.
bool FilterMethod(OLObject* filter, PDFCryptMethod* method, char* name, size_t nameSize) {
  if (filter == nullptr || filter->GetType() != OL_DICT) return false;
  OLObject* cfm = static_cast<OLDict*>(filter)->Get(pdfname::CFM);
  const char* text = NameText(cfm);
  if (cfm == nullptr) text = "None";  // the default of a crypt filter
  if (text == nullptr) return false;
  if (name != nullptr) SafeStrCopy(name, text, nameSize);
  if (std::strcmp(text, "V2") == 0) {
    *method = PDF_CRYPT_RC4;
  } else if (std::strcmp(text, "AESV2") == 0) {
    *method = PDF_CRYPT_AESV2;
  } else if (std::strcmp(text, "AESV3") == 0) {
    *method = PDF_CRYPT_AESV3;
  } else if (std::strcmp(text, "None") == 0) {
    *method = PDF_CRYPT_NONE;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int32_t PDFParser::LoadEncryption() {
  OLDict* trailer = trailer_ != nullptr && trailer_->GetType() == OL_DICT ? static_cast<OLDict*>(trailer_) : nullptr;
  if (trailer == nullptr && newestXrefStream_ != nullptr) trailer = newestXrefStream_->GetDict();
  if (trailer == nullptr) return 0;
  OLObject* raw = trailer->GetRaw(pdfname::Encrypt);
  if (raw == nullptr || raw->GetType() == OL_NULL) return 0;
  encrypted_ = 1;
  OLObject* resolved = trailer->Get(pdfname::Encrypt);
  if (resolved == nullptr || resolved->GetType() != OL_DICT) {
    unsupported_ = 1;
    return encrypted_;
  }
  auto* enc = static_cast<OLDict*>(resolved);
  QVP_ENCRYPT_PARAMS params{};
  params.EncryptMetadata = 1;
  auto intOf = [enc](const char* key, int32_t* out) {
    OLObject* o = enc->Get(key);
    if (o != nullptr && o->GetType() == OL_INTEGER) *out = static_cast<OLInteger*>(o)->GetValue();
  };
  intOf(pdfname::P, &params.P);
  intOf(pdfname::R, &params.R);
  intOf(pdfname::Length, &params.Length);
  intOf(pdfname::V, &encryptV_);
  OLObject* meta = enc->Get(pdfname::EncryptMetadata);
  if (meta != nullptr && meta->GetType() == OL_BOOLEAN)
    params.EncryptMetadata = static_cast<OLBoolean*>(meta)->GetValue() ? 1 : 0;
  encryptMetadata_ = params.EncryptMetadata;
  uint8_t* id = nullptr;
  int32_t idLength = 0;
  GetFileId(&id, &idLength);
  params.fileId = id;
  params.fileIdLength = id != nullptr && idLength > 0 ? static_cast<uint32_t>(idLength) : 0;

  // Which cipher each class of data takes.
  bool supported = true;
  namedMethods_.clear();
  if (encryptV_ >= 4) {
    OLObject* cf = enc->Get(pdfname::CF);
    if (cf != nullptr && cf->GetType() == OL_DICT) {
      auto* filters = static_cast<OLDict*>(cf);
      for (int32_t i = 0; i < filters->GetCount(); ++i) {
        PDFCryptMethod m = PDF_CRYPT_NONE;
        if (FilterMethod(filters->GetValueAt(i), &m, nullptr, 0)) namedMethods_[filters->GetKeyAt(i)] = m;
      }
    }
    auto pick = [&](const char* key, PDFCryptMethod fallback, bool hasFallback, char* name) {
      const char* filterName = NameText(enc->GetByName(key));
      if (filterName == nullptr) {
        if (hasFallback) return fallback;
        filterName = "Identity";
      }
      if (std::strcmp(filterName, "Identity") == 0) {
        if (name != nullptr) SafeStrCopy(name, "None", 32);
        return PDF_CRYPT_NONE;
      }
      PDFCryptMethod m = PDF_CRYPT_NONE;
      OLObject* filter = cf != nullptr && cf->GetType() == OL_DICT
                             ? static_cast<OLDict*>(cf)->GetByName(filterName)
                             : nullptr;
      if (!FilterMethod(filter, &m, name, 32)) supported = false;
      return m;
    };
    PDFCryptMethod strings = pick("StrF", PDF_CRYPT_NONE, false, nullptr);
    char streamName[32] = {};
    PDFCryptMethod streams = pick("StmF", PDF_CRYPT_NONE, false, streamName);
    PDFCryptMethod files = pick("EFF", streams, true, nullptr);
    SetMethods(strings, streams, files);
    SafeStrCopy(cryptMethod_, streamName, sizeof(cryptMethod_));
  } else if (encryptV_ >= 1) {
    SetMethods(PDF_CRYPT_RC4, PDF_CRYPT_RC4, PDF_CRYPT_RC4);
    SafeStrCopy(cryptMethod_, "V2", sizeof(cryptMethod_));
  } else {
    supported = false;
  }

  CopyString(enc->Get(pdfname::O), params.O, 48);
  CopyString(enc->Get(pdfname::U), params.U, 48);
  if (params.R == 5 || params.R == 6) {
    CopyString(enc->Get(pdfname::OE), params.OE, 32);
    CopyString(enc->Get(pdfname::UE), params.UE, 32);
  }
  const char* filter = NameText(enc->Get(pdfname::Filter));
  IQVPDrmDecrypt* handler = nullptr;
  if (supported && filter != nullptr && std::strcmp(filter, "Standard") == 0)
    handler = QVPSecurity::CreateHandler(params);
  std::free(id);
  if (handler == nullptr) {
    // Another handler, revision or method: nothing is decrypted.
    unsupported_ = 1;
    SetSecurityHandler(nullptr);
    return encrypted_;
  }
  unsupported_ = 0;
  SetSecurityHandler(handler);
  handler->SetUserPassword(nullptr, 0);
  return encrypted_;
}
