#include "Engine/Epub/Package/Header/QVEOCFContainer.h"

#include <strings.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Base/Header/QVEResult.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Kernel/QvTiXml/Header/XMLDom.h"

namespace {
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
}  // namespace

int32_t QVEOCFContainer::Open() {
  if (!archive_) return QVE_NOT_READY;
  return Parse();
}

int32_t QVEOCFContainer::Parse() {
  rootPath_.Clear();
  const char* kName = "META-INF/container.xml";
  const int32_t index = archive_ ? archive_->FindEntry(kName, 0) : -1;
  if (index < 0 || archive_->GetEntrySize(index) > kMaxContainerBytes) return QVE_ERR_READ_FILE;
  uint8_t* raw = nullptr;
  int64_t length = 0;
  if (QVEArchiveUtil::ReadFile(archive_, kName, &raw, &length) != 0 || !raw)
    return QVE_ERR_READ_FILE;
  std::unique_ptr<uint8_t, FreeDeleter> bytes(raw);
  XMLDomDocument doc;
  if (!doc.Parse(reinterpret_cast<const char*>(bytes.get()), false)) return QVE_ERR_BAD_XML;
  XMLDomNode* root = doc.GetRootElement();
  if (!root || !root->GetName() || std::string_view(root->GetName()) != "container")
    return QVE_ERR_XML_ROOT;
  XMLDomNode rootfiles, rootfile;
  int32_t rc = root->GetChildElement("rootfiles", &rootfiles);
  if (rc != 0) return rc;
  rc = rootfiles.GetChildElement("rootfile", &rootfile);
  if (rc != 0) return rc;
  do {
    const char* type = rootfile.GetAttribute("media-type");
    if (type && strcasecmp(type, "application/oebps-package+xml") == 0) {
      const char* path = rootfile.GetAttribute("full-path");
      if (!path) return QVE_FAIL;
      rootPath_.SetUtf8(path);
      return QVE_OK;
    }
  } while (rootfile.GetNextSiblingElement("rootfile", &rootfile) == 0);
  return QVE_OK;
}

int32_t QVEOCFContainer::GetRootFilePath(UnicodeString* out) const {
  if (rootPath_.GetLength() == 0) return QVE_NOT_READY;
  if (!out) return QVE_BAD_ARGUMENT;
  *out = rootPath_;
  return QVE_OK;
}
