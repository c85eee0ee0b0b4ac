// The document's object parser: owns the indirect objects and hands them out
// by number, and keeps the name table and the encryption settings that
// objects and readers of the document share.
#pragma once

#include <cstdint>

class IQVPDrmDecrypt;
class OLObject;
class PDFNameTable;

class PDFParser {
 public:
  // Makes its own name table when given none; retains a given one.
  explicit PDFParser(PDFNameTable* names = nullptr);
  PDFParser(const PDFParser&) = delete;
  PDFParser& operator=(const PDFParser&) = delete;
  virtual ~PDFParser();

  // The indirect object (borrowed, owned by the parser), or null.
  virtual OLObject* GetObject(int32_t number, int32_t generation);

  PDFNameTable* GetNameTable() { return names_; }
  // Owned by the parser; null when the document is not encrypted or its
  // handler is not supported.
  IQVPDrmDecrypt* GetSecurityHandler() { return securityHandler_; }
  void SetSecurityHandler(IQVPDrmDecrypt* handler);
  bool IsEncrypted() const { return encrypted_ != 0; }
  void SetEncrypted(bool encrypted) { encrypted_ = encrypted ? 1 : 0; }
  // The crypt filter method ("V2", "AESV2", "AESV3"); "" when none.
  const char* GetCryptMethod() const { return cryptMethod_; }
  void SetCryptMethod(const char* method);

 protected:
  PDFNameTable* names_ = nullptr;
  uint8_t encrypted_ = 0;
  char cryptMethod_[32] = {};
  IQVPDrmDecrypt* securityHandler_ = nullptr;
};
