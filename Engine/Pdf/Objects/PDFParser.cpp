#include "Engine/Pdf/Header/PDFParser.h"

#include "Engine/Kernel/Text/Header/KernelUtil.h"
#include "Engine/Pdf/Header/IQVPDrmDecrypt.h"
#include "Engine/Pdf/Header/PDFNameTable.h"

PDFParser::PDFParser(PDFNameTable* names) : names_(names) {
  if (names_ != nullptr)
    names_->Retain();
  else
    names_ = new PDFNameTable;
}

PDFParser::~PDFParser() {
  delete securityHandler_;
  if (names_ != nullptr) names_->ReleaseRef();
}

OLObject* PDFParser::GetObject(int32_t, int32_t) { return nullptr; }

void PDFParser::SetSecurityHandler(IQVPDrmDecrypt* handler) {
  if (handler == securityHandler_) return;
  delete securityHandler_;
  securityHandler_ = handler;
}

void PDFParser::SetCryptMethod(const char* method) {
  SafeStrCopy(cryptMethod_, method != nullptr ? method : "", sizeof(cryptMethod_));
}
