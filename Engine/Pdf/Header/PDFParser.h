// The document's object parser: reads the cross-reference data (tables,
// streams, hybrid files; damaged files by a scan), owns the indirect objects
// and hands them out by number, and keeps the name table, the encryption
// settings and the linearization data that the document's readers share.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

class ICommonStream;
class IQVPDrmDecrypt;
class OLDict;
class OLObject;
class OLStream;
class PDFLexer;
class PDFObjectReader;
class PDFNameTable;

// The document information record: malloc'd NUL-terminated UCS-4 strings
// (or null), freed by their holder.
struct QVP_DOCINFO {
  wchar_t* Title;
  wchar_t* Author;
  wchar_t* Subject;
  wchar_t* Keywords;
  wchar_t* Creator;
  wchar_t* Producer;
  wchar_t* CreationDate;
  wchar_t* ModDate;
};

// Which cipher decrypts a class of data.
enum PDFCryptMethod : int32_t {
  PDF_CRYPT_NONE = 0,  // clear (/Identity, /CFM /None)
  PDF_CRYPT_RC4 = 1,
  PDF_CRYPT_AESV2 = 2,
  PDF_CRYPT_AESV3 = 3,
};

// Caps on what a file may declare (ISO 32000-1 Annex C: 8,388,607 objects).
inline constexpr int32_t kPdfMaxObjects = 8388607;
inline constexpr int32_t kPdfMaxXrefFieldBytes = 8;
inline constexpr int32_t kPdfMaxFilters = 8;
// Nested object loads (a stream's /Length in another object stream ...).
inline constexpr int32_t kPdfMaxLoadDepth = 32;

struct PDFXrefEntry {
  int32_t offset = -1;
  int32_t number = 0;
  int32_t generation = 0;
  int32_t kind = -1;  // -1 unset, 0 free, 1 in use, 2 in an object stream
  OLObject* object = nullptr;
};

class PDFParser {
 public:
  // Makes its own name table when given none; retains a given one.
  explicit PDFParser(PDFNameTable* names = nullptr);
  PDFParser(const PDFParser&) = delete;
  PDFParser& operator=(const PDFParser&) = delete;
  virtual ~PDFParser();

  // Reads the file's structure from the byte source (not owned, kept for
  // later reads) and tries the password as user, then owner password.
  void Open(ICommonStream* source, const uint8_t* password, int32_t length);
  bool IsValid() const { return valid_ != 0; }

  // The indirect object (borrowed, owned by the parser), or null.
  virtual OLObject* GetObject(int32_t number, int32_t generation);
  // 1 when the object (kept in an object stream) is now cached.
  int32_t LoadCompressedObject(int32_t number);
  // n g obj and its object at the offset (length -1: to the end); owned by
  // the caller, or null.
  OLObject* ReadObjectAt(int64_t offset, int64_t length);
  // A malloc'd copy of the first /ID string, or nothing.
  void GetFileId(uint8_t** bytes, int32_t* length);
  // 1 with a new record (also kept in the parser) from the /Info dictionary.
  int32_t GetDocInfo(QVP_DOCINFO** out);
  void RecordStreamUse(OLObject* stream);
  void ReleasePageStreams(int32_t pageKey);
  // The page key (page index + 1) the calling thread loads; 0 for none.
  void SetThreadPage(int32_t pageKey);

  // Steps of Open, callable alone by tests.
  int64_t FindStartXref();
  int32_t RebuildXref();
  void DetectLinearized();
  int32_t ReadHintTable();
  int32_t LoadEncryption();

  OLObject* GetTrailer() { return trailer_; }
  int32_t GetRootNum() const { return rootNum_; }
  int32_t GetRootGen() const { return rootGen_; }
  int32_t GetEntryCount() const { return static_cast<int32_t>(entries_.size()); }
  const PDFXrefEntry* GetEntry(int32_t number) const;
  bool IsXrefStream() const { return xrefStreamFlag_ != 0; }
  bool WasRebuilt() const { return rebuilt_ != 0; }
  ICommonStream* GetSource() { return source_; }

  bool IsLinearized() const { return linearized_ != 0; }
  bool HintsLoaded() const { return hintsLoaded_ != 0; }
  OLDict* GetLinearizationDict() { return linearDict_; }
  int32_t GetLinearPageCount() const { return linearPageCount_; }
  // The page object number of page `index` from the hint table, or -1.
  int32_t GetLinearPageObject(int32_t index) const;
  const int32_t* GetSharedHints() const { return sharedHints_; }

  PDFNameTable* GetNameTable() { return names_; }
  // Owned by the parser; null when the document is not encrypted or its
  // handler is not supported.
  IQVPDrmDecrypt* GetSecurityHandler() { return securityHandler_; }
  void SetSecurityHandler(IQVPDrmDecrypt* handler);
  bool IsEncrypted() const { return encrypted_ != 0; }
  void SetEncrypted(bool encrypted) { encrypted_ = encrypted ? 1 : 0; }
  // Encrypted by a handler, revision or method this engine cannot decrypt.
  bool IsEncryptionUnsupported() const { return unsupported_ != 0; }
  int32_t GetEncryptV() const { return encryptV_; }
  // The streams' crypt filter method ("V2", "AESV2", "AESV3", "None"); ""
  // when none was named.
  const char* GetCryptMethod() const { return cryptMethod_; }
  void SetCryptMethod(const char* method);
  // The cipher of strings, of streams, and of embedded files.
  PDFCryptMethod GetStringMethod() const { return stringMethod_; }
  PDFCryptMethod GetStreamMethod() const { return streamMethod_; }
  PDFCryptMethod GetEmbeddedFileMethod() const { return fileMethod_; }
  void SetMethods(PDFCryptMethod strings, PDFCryptMethod streams, PDFCryptMethod files);
  // The method a crypt filter named /name picks (PDF_CRYPT_NONE for
  // /Identity); -1 when the file names no such filter.
  int32_t GetNamedMethod(const char* name) const;
  bool EncryptsMetadata() const { return encryptMetadata_ != 0; }
  // The Chinese variant of the catalog's /Lang (0 none, 1 simplified, 2
  // traditional).
  int32_t GetLanguageVariant() const { return languageVariant_; }
  void SetLanguageVariant(int32_t variant) { languageVariant_ = variant; }
  void SetEncryptsMetadata(bool value) { encryptMetadata_ = value ? 1 : 0; }

 protected:
  PDFNameTable* names_ = nullptr;
  uint8_t encrypted_ = 0;
  char cryptMethod_[32] = {};
  IQVPDrmDecrypt* securityHandler_ = nullptr;

 private:
  int64_t ReadStartTrailer(int64_t offset);
  int32_t ReadXrefSection(int64_t* offset);
  int32_t ReadXrefTable(int64_t offset);
  int32_t ReadXrefStream(int64_t* offset);
  int32_t ReadXrefStreamEntries(OLStream* stream, OLDict* dict);
  bool SeenOffset(int64_t offset);
  void ClearTable();
  bool Grow(int64_t count);
  void TakeTrailer(OLObject* trailer, bool owned);
  void EnterRecoveredObjectStreams();
  bool ScanObjectHeaders(std::vector<int64_t>* trailers);
  void FindRecoveredStreams(bool xrefStreams);
  bool RepairTable();
  void TakeRecoveredXrefStream();
  OLObject* ReadFileObject(int64_t offset, int64_t length, bool decrypt, int32_t* number,
                           int32_t* generation);
  // "n g obj" and the object after it; null when they are not there.
  OLObject* ReadNumberedObject(PDFObjectReader* reader, bool decrypt, int32_t* number,
                               int32_t* generation, bool* decrypted);

  OLObject* trailer_ = nullptr;
  uint8_t ownsTrailer_ = 0;
  OLStream* newestXrefStream_ = nullptr;
  OLStream* lastXrefStream_ = nullptr;

  uint8_t linearized_ = 0;
  uint8_t hintsLoaded_ = 0;
  OLDict* linearDict_ = nullptr;
  int32_t hintOffset_ = 0;
  int32_t linearPageCount_ = 0;
  int32_t* pageObjects_ = nullptr;
  int32_t sharedHints_[4] = {};
  int32_t firstPageObject_ = 0;

  ICommonStream* source_ = nullptr;
  std::vector<PDFXrefEntry> entries_;
  std::map<OLObject*, std::vector<int32_t>> streamUses_;
  int32_t rootNum_ = -1;
  int32_t rootGen_ = -1;
  uint8_t valid_ = 1;
  uint8_t xrefStreamFlag_ = 0;
  uint8_t rebuilt_ = 0;

  int32_t encryptV_ = 0;
  uint8_t unsupported_ = 0;
  uint8_t encryptMetadata_ = 1;
  int32_t languageVariant_ = 0;
  PDFCryptMethod stringMethod_ = PDF_CRYPT_RC4;
  PDFCryptMethod streamMethod_ = PDF_CRYPT_RC4;
  PDFCryptMethod fileMethod_ = PDF_CRYPT_RC4;
  std::map<const char*, PDFCryptMethod> namedMethods_;

  int32_t w_[3] = {};
  std::set<int64_t> seenOffsets_;
  // The objects being loaded, outermost first (at most kPdfMaxLoadDepth).
  std::vector<int32_t> loading_;
  // Reads of whole-file objects share this lexer over the file (its name
  // cache and buffer stay warm); streams, whose data takes a window of its
  // own, and reads nested in a read (or on another thread) use a fresh
  // window.
  PDFLexer* sharedLexer_ = nullptr;
  std::atomic<bool> sharedLexerBusy_{false};
  int32_t loadDepth_ = 0;
  std::map<uint32_t, int32_t> threadPages_;
  int64_t tableEnd_ = 0;
  // Object streams the recovery scan found, in file order.
  std::vector<int32_t> recoveredObjectStreams_;
  std::vector<int32_t> recoveredXrefStreams_;
};
