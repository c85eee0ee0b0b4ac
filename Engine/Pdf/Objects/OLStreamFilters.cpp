// Stream data: decryption with the document's crypt method, then the filter
// chain of codec nodes that the stream's dictionary names.
#include <cstdlib>
#include <cstring>
#include <new>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Codecs/Factory/Header/Codec.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Header/IQVPDrmDecrypt.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Header/PDFStreamFilters.h"

namespace {

struct FilterName {
  const char* name;
  int32_t codec;
};

constexpr FilterName kFilterNames[] = {
    {"ASCIIHexDecode", CODEC_ASCIIHEX}, {"AHx", CODEC_ASCIIHEX},
    {"ASCII85Decode", CODEC_ASCII85},   {"A85", CODEC_ASCII85},
    {"LZWDecode", CODEC_LZW},           {"LZW", CODEC_LZW},
    {"FlateDecode", CODEC_FLATE},       {"Fl", CODEC_FLATE},
    {"RunLengthDecode", CODEC_RUNLENGTH}, {"RL", CODEC_RUNLENGTH},
    {"CCITTFaxDecode", CODEC_CCITT},    {"CCF", CODEC_CCITT},
    {"JBIG2Decode", CODEC_JBIG2},       {"DCTDecode", CODEC_DCT},
    {"DCT", CODEC_DCT},                 {"JPXDecode", CODEC_JPX},
    {"JPX", CODEC_JPX},                 {"V2", CODEC_RC4},
    {"AESV2", CODEC_AES_CBC},           {"AESV3", CODEC_AES_CBC},
};

constexpr int32_t kAesBlock = 16;
constexpr int32_t kMaxDecodeNesting = 4;

// Decrypted data handed to a byte source node as a filter's whole output.
class DecryptedData : public IQvStream {
 public:
  DecryptedData(uint8_t* data, uint32_t length) : data_(data), length_(length) {}
  ~DecryptedData() override { std::free(data_); }
  int32_t GetKind() override { return QV_STREAM_FILTER; }
  IQvStream* Clone() override { return nullptr; }
  int32_t Reserved4() override { return 0; }
  int32_t Open(int32_t) override { return QV_STREAM_OK; }
  int32_t Close() override { return QV_STREAM_OK; }
  int32_t GetState() override { return QV_STATE_READ; }
  int32_t GetImageInfo(CodecOutputInfo*) override { return 1; }
  int64_t Tell() override { return 0; }
  int64_t GetSize() override { return length_; }
  bool IsEOF() override { return true; }
  int32_t Seek(int64_t, int32_t) override { return QV_STREAM_UNSUPPORTED; }
  bool CanSeek() override { return false; }
  int32_t Rewind() override { return QV_STREAM_OK; }
  int32_t SkipByte() override { return QV_STREAM_UNSUPPORTED; }
  int32_t Read(void*, int64_t, int64_t* count) override {
    if (count != nullptr) *count = 0;
    return QV_STREAM_UNSUPPORTED;
  }
  int32_t ReadByte() override { return -1; }
  int32_t PeekByte() override { return -1; }
  // Hands the buffer over (followed by zero bytes, as every ReadAll).
  int32_t ReadAll(uint8_t** data, int64_t* length) override {
    if (data == nullptr || length == nullptr) return QV_STREAM_BADARG;
    *data = data_;
    *length = length_;
    data_ = nullptr;
    length_ = 0;
    return QV_STREAM_OK;
  }
  int32_t Write(const void*, int64_t) override { return QV_STREAM_UNSUPPORTED; }
  int32_t WriteByte(uint8_t) override { return QV_STREAM_UNSUPPORTED; }
  int32_t Reserved22() override { return 0; }
  int32_t Reserved23() override { return 0; }

 private:
  uint8_t* data_;
  uint32_t length_;
};

bool Absent(OLObject* o) { return o == nullptr || o->GetType() == OL_NULL || o->GetType() == OL_BASE; }

const char* NameOf(OLObject* o) {
  return o != nullptr && o->GetType() == OL_NAME ? static_cast<OLName*>(o)->GetName() : nullptr;
}

bool IntOf(OLDict* dict, const char* key, int32_t* out) {
  OLObject* o = dict->Get(key);
  if (o == nullptr || o->GetType() != OL_INTEGER) return false;
  *out = static_cast<OLInteger*>(o)->GetValue();
  return true;
}

bool BoolOf(OLDict* dict, const char* key, bool* out) {
  OLObject* o = dict->Get(key);
  if (o == nullptr || o->GetType() != OL_BOOLEAN) return false;
  *out = static_cast<OLBoolean*>(o)->GetValue();
  return true;
}

// Fills the block of one codec from its parameter dictionary (may be null);
// a JBIG2 globals buffer goes to *globals for the caller to free.
void FillParams(int32_t codec, OLDict* parms, double scale, CodecParams* block, uint8_t** globals) {
  std::memset(block, 0, sizeof(*block));
  int32_t v = 0;
  bool b = false;
  switch (codec) {
    case CODEC_FLATE:
    case CODEC_LZW:
      SetCodecParamInt(*block, PARAM_PREDICTOR, 1);
      SetCodecParamInt(*block, PARAM_COLORS, 1);
      SetCodecParamInt(*block, PARAM_BITS_PER_COMPONENT, 8);
      SetCodecParamInt(*block, PARAM_COLUMNS, 1);
      SetCodecParamInt(*block, PARAM_EARLY_CHANGE, 1);
      if (parms == nullptr) break;
      if (IntOf(parms, pdfname::Predictor, &v)) SetCodecParamInt(*block, PARAM_PREDICTOR, v);
      if (IntOf(parms, pdfname::BitsPerComponent, &v))
        SetCodecParamInt(*block, PARAM_BITS_PER_COMPONENT, v);
      if (IntOf(parms, pdfname::Colors, &v)) SetCodecParamInt(*block, PARAM_COLORS, v);
      if (IntOf(parms, pdfname::Columns, &v)) SetCodecParamInt(*block, PARAM_COLUMNS, v);
      if (codec == CODEC_LZW && IntOf(parms, pdfname::EarlyChange, &v))
        SetCodecParamInt(*block, PARAM_EARLY_CHANGE, v);
      break;
    case CODEC_CCITT:
      SetCodecParamInt(*block, PARAM_CCITT_COLUMNS, 1728);
      SetCodecParamFlag(*block, PARAM_CCITT_END_OF_BLOCK, true);
      if (parms == nullptr) break;
      if (IntOf(parms, pdfname::K, &v)) SetCodecParamInt(*block, PARAM_CCITT_K, v);
      if (IntOf(parms, pdfname::Columns, &v)) SetCodecParamInt(*block, PARAM_CCITT_COLUMNS, v);
      if (IntOf(parms, pdfname::Rows, &v)) SetCodecParamInt(*block, PARAM_CCITT_ROWS, v);
      if (BoolOf(parms, pdfname::EndOfLine, &b))
        SetCodecParamFlag(*block, PARAM_CCITT_END_OF_LINE, b);
      if (BoolOf(parms, pdfname::EncodedByteAlign, &b))
        SetCodecParamFlag(*block, PARAM_CCITT_ENCODED_BYTE_ALIGN, b);
      if (BoolOf(parms, pdfname::EndOfBlock, &b))
        SetCodecParamFlag(*block, PARAM_CCITT_END_OF_BLOCK, b);
      if (BoolOf(parms, pdfname::BlackIs1, &b))
        SetCodecParamFlag(*block, PARAM_CCITT_BLACK_IS_1, b);
      break;
    case CODEC_DCT:
    case CODEC_JPX:
      SetCodecParamDouble(*block, PARAM_DCT_SCALE, scale);
      break;
    case CODEC_JBIG2: {
      if (parms == nullptr) break;
      OLObject* g = parms->Get(pdfname::JBIG2Globals);
      if (g == nullptr || g->GetType() != OL_STREAM) break;
      ICommonStream* data = static_cast<OLStream*>(g)->GetDecodedStream(1.0);
      if (data == nullptr) break;
      int64_t size = data->GetSize();
      if (size <= 0 || size > INT32_MAX) break;
      auto* copy = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
      if (copy == nullptr) break;
      int64_t got = 0;
      data->Seek(0);
      data->Read(copy, size, &got);
      SetCodecParamInt(*block, PARAM_JBIG2_GLOBALS_LENGTH, static_cast<int32_t>(size));
      SetCodecParamPointer(*block, PARAM_JBIG2_GLOBALS, copy);
      *globals = copy;
      break;
    }
    default:
      break;
  }
}

// One decoder node over the input (taken over); null, the input freed, on
// failure.
ICommonStream* Decode(ICommonStream* input, const char* name, OLObject* parms, double scale) {
  auto* node = dynamic_cast<CommonStream*>(input);
  int32_t codec = PdfFilterCodec(name);
  if (name != nullptr && std::strcmp(name, "Crypt") == 0) return input;  // decrypted already
  if (node == nullptr || codec == 0 || node->GetEngineStream() == nullptr) {
    if (input != nullptr) input->Release();
    return nullptr;
  }
  if (parms != nullptr && parms->GetType() == OL_ARRAY) parms = static_cast<OLArray*>(parms)->Get(0);
  OLDict* parmDict = parms != nullptr && parms->GetType() == OL_DICT ? static_cast<OLDict*>(parms) : nullptr;
  CodecParams block;
  uint8_t* globals = nullptr;
  FillParams(codec, parmDict, scale, &block, &globals);
  IQvStream* clone = node->GetEngineStream()->Clone();
  IQvStream* filter = clone != nullptr ? CreateDecodeStream(codec, clone, &block, 0) : nullptr;
  std::free(globals);
  if (filter == nullptr) {
    input->Release();
    return nullptr;
  }
  auto* out = new (std::nothrow) CommonStream(filter, codec, node);
  if (out == nullptr) {
    delete filter;
    input->Release();
    return nullptr;
  }
  // Output that reached the decoded-size cap is cut off: no data at all.
  int32_t opened = out->GetOpenResult();
  if ((opened != QV_STREAM_OK && opened != QV_STREAM_ALREADYOPEN) ||
      static_cast<uint64_t>(out->GetSize()) >= DecodedLimit()) {
    out->Release();
    return nullptr;
  }
  return out;
}

// The cipher the stream's data is encrypted with.
int32_t StreamMethod(PDFParser* parser, OLDict* dict) {
  if (dict->IsType(pdfname::XRef)) return PDF_CRYPT_NONE;
  if (dict->IsType(pdfname::Metadata) && !parser->EncryptsMetadata()) return PDF_CRYPT_NONE;
  OLObject* filter = dict->Get(pdfname::Filter);
  OLObject* parms = dict->Get(pdfname::DecodeParms);
  if (filter != nullptr && filter->GetType() == OL_ARRAY) {
    filter = static_cast<OLArray*>(filter)->Get(0);
    if (parms != nullptr && parms->GetType() == OL_ARRAY) parms = static_cast<OLArray*>(parms)->Get(0);
  }
  const char* first = NameOf(filter);
  if (first != nullptr && std::strcmp(first, "Crypt") == 0) {
    // The stream names its own crypt filter, /Identity when it names none.
    const char* own = "Identity";
    if (parms != nullptr && parms->GetType() == OL_DICT) {
      const char* n = NameOf(static_cast<OLDict*>(parms)->Get(pdfname::Name));
      if (n != nullptr) own = n;
    }
    if (std::strcmp(own, "Identity") == 0) return PDF_CRYPT_NONE;
    return parser->GetNamedMethod(own);
  }
  OLObject* type = dict->Get(pdfname::Type);
  const char* typeName = NameOf(type);
  if (typeName != nullptr && std::strcmp(typeName, "EmbeddedFile") == 0)
    return parser->GetEmbeddedFileMethod();
  return parser->GetStreamMethod();
}

}  // namespace

int32_t PdfFilterCodec(const char* name) {
  if (name == nullptr) return 0;
  for (const FilterName& f : kFilterNames)
    if (std::strcmp(f.name, name) == 0) return f.codec;
  return 0;
}

int32_t PdfDecryptBytes(PDFParser* parser, int32_t method, int32_t number, int32_t generation,
                        const uint8_t* data, uint32_t length, uint8_t* out, uint32_t* outLength) {
  *outLength = 0;
  IQVPDrmDecrypt* handler = parser != nullptr ? parser->GetSecurityHandler() : nullptr;
  if (method == PDF_CRYPT_NONE || handler == nullptr) {
    if (length > 0) std::memmove(out, data, length);
    *outLength = length;
    return 0;
  }
  CodecParams block{};
  int32_t keyLength = 0;
  if (method == PDF_CRYPT_RC4) {
    if (handler->GetObjectKey(CODEC_RC4, number, generation, block.bytes + PARAM_KEY, &keyLength) != 0)
      return 1;
    SetCodecParamInt(block, PARAM_KEY_LENGTH, keyLength);
    if (length == 0) return 0;
    uint32_t count = length;
    if (DecodeBuffer(CODEC_RC4, &block, data, length, out, &count) != 0) return 1;
    *outLength = count < length ? count : length;
    return 0;
  }
  // AES: the first block is the initialisation vector; without one there is
  // nothing to decrypt.
  if (length < kAesBlock) return 0;
  if (handler->GetObjectKey(CODEC_AES_CBC, number, generation, block.bytes + PARAM_KEY,
                            &keyLength) != 0)
    return 1;
  SetCodecParamInt(block, PARAM_KEY_LENGTH, keyLength);
  std::memcpy(block.bytes + PARAM_IV, data, kAesBlock);
  uint32_t body = length - kAesBlock;
  // Whole blocks only; a torn tail cannot be decrypted.
  body -= body % kAesBlock;
  if (body == 0) return 0;
  uint32_t count = body;
  // CBC reads each ciphertext block again after the next: no shared buffer.
  auto* cipher = static_cast<uint8_t*>(std::malloc(body));
  if (cipher == nullptr) return 1;
  std::memcpy(cipher, data + kAesBlock, body);
  int32_t rc = DecodeBuffer(CODEC_AES_CBC, &block, cipher, body, out, &count);
  std::free(cipher);
  if (rc != 0) return 1;
  if (count > body) count = body;
  // The PKCS #5 padding of the last block.
  if (count > 0) {
    uint8_t pad = out[count - 1];
    bool padded = pad >= 1 && pad <= kAesBlock && pad <= count;
    for (uint32_t i = 1; padded && i <= pad; ++i) padded = out[count - i] == pad;
    if (padded) count -= pad;
  }
  *outLength = count;
  return 0;
}

ICommonStream* OLStream::GetDecodedStream(double scale) {
  if (decoded_ != nullptr) {
    if (decoded_->GetState() == QV_STATE_READY) decoded_->Open();
    return decoded_;
  }
  if (source_ == nullptr || dict_ == nullptr) return nullptr;
  // A stream's JBIG2 globals are a stream too, which may name globals of
  // its own (or itself): a short chain only.
  static thread_local int32_t depth = 0;
  if (depth >= kMaxDecodeNesting) return nullptr;
  ++depth;
  ICommonStream* decoded = Decrypt(scale);
  --depth;
  return decoded;
}

ICommonStream* OLStream::Decrypt(double scale) {
  ICommonStream* window = source_->CreateSubStream(offset_, length_, dict_, false);
  if (window == nullptr) return nullptr;
  PDFParser* parser = owner_;
  if (parser != nullptr && parser->IsEncrypted() && parser->GetSecurityHandler() != nullptr &&
      !parser->IsEncryptionUnsupported()) {
    int32_t method = StreamMethod(parser, dict_);
    if (method < 0) {
      window->Release();
      return nullptr;
    }
    if (method != PDF_CRYPT_NONE) {
      int64_t size = window->GetSize();
      if (size < 0) size = 0;
      auto length = static_cast<uint32_t>(size);
      // Room for the zero bytes that follow every whole read.
      auto* raw = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 8));
      int64_t got = 0;
      if (raw != nullptr && length > 0) {
        window->Seek(0);
        window->Read(raw, length, &got);
      }
      uint32_t plainLength = 0;
      if (raw == nullptr ||
          PdfDecryptBytes(parser, method, number_, generation_, raw, static_cast<uint32_t>(got),
                          raw, &plainLength) != 0) {
        std::free(raw);
        window->Release();
        return nullptr;
      }
      std::memset(raw + plainLength, 0, 8);
      auto* plain = new (std::nothrow) DecryptedData(raw, plainLength);
      if (plain == nullptr) {
        std::free(raw);
        window->Release();
        return nullptr;
      }
      auto* node = new (std::nothrow) CommonStream(plain, 0, static_cast<CommonStream*>(window));
      if (node == nullptr) {
        delete plain;
        window->Release();
        return nullptr;
      }
      window = node;
    }
  }
  ICommonStream* result = ApplyFilters(window, dict_, scale);
  // A nested call (globals naming this stream) may have built it already.
  if (decoded_ != nullptr) {
    if (result != nullptr) result->Release();
    return decoded_;
  }
  decoded_ = result;
  return decoded_;
}

ICommonStream* OLStream::ApplyFilters(ICommonStream* input, OLDict* dict, double scale) {
  if (input == nullptr) return nullptr;
  if (dict == nullptr) return input;
  OLObject* filter = dict->Get(pdfname::Filter);
  if (Absent(filter)) filter = dict->Get(pdfname::F);
  OLObject* parms = dict->Get(pdfname::DecodeParms);
  if (Absent(parms)) parms = dict->Get(pdfname::DP);
  if (filter != nullptr && filter->GetType() == OL_NAME)
    return Decode(input, NameOf(filter), parms, scale);
  if (filter == nullptr || filter->GetType() != OL_ARRAY) return input;
  auto* names = static_cast<OLArray*>(filter);
  if (names->GetCount() > kPdfMaxFilters) {
    input->Release();
    return nullptr;
  }
  ICommonStream* current = input;
  for (int32_t i = 0; i < names->GetCount() && current != nullptr; ++i) {
    OLObject* p = parms;
    if (parms != nullptr && parms->GetType() == OL_ARRAY) {
      p = static_cast<OLArray*>(parms)->Get(i);
      // Element i alone, even when it is itself an array.
      if (p != nullptr && p->GetType() == OL_ARRAY) p = nullptr;
    }
    current = Decode(current, NameOf(names->Get(i)), p, scale);
  }
  return current;
}
