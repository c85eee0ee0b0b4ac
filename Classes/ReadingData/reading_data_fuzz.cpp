// Bytes as a book's reading-data file: whatever they hold, loading never
// crashes, a model saved and loaded again writes the same file, and the
// streaming reader agrees with the XML kit's tree.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/ReadingData/ReadingDataFileRead.h"

namespace {
// Larger inputs add nothing but time.
constexpr size_t kMaxInput = 512 * 1024;

Ref<NSString> Folder() {
  static Ref<NSString> folder = NSString::stringWithFormat("/tmp/reading_data_fuzz.%d", static_cast<int>(getpid()));
  return folder;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  auto fm = NSFileManager::defaultManager();
  fm->createDirectoryAtPath_withIntermediateDirectories_attributes_error(Folder(), true, nullptr, nullptr);
  auto first = Folder()->stringByAppendingPathComponent("a.xml"_ns);
  auto second = Folder()->stringByAppendingPathComponent("b.xml"_ns);
  fm->removeItemAtPath_error(second, nullptr);
  fm->createFileAtPath_contents_attributes(first, NSData::dataWithBytes_length(data, size), nullptr);

  auto third = Folder()->stringByAppendingPathComponent("c.xml"_ns);
  fm->removeItemAtPath_error(third, nullptr);
  auto a = ReadingDataModel::alloc()->initWithPath(first);
  a->loadDataWithoutDocument();
  a->setDataPath(second);
  if (!a->saveDocument()) std::abort();
  auto b = ReadingDataModel::alloc()->initWithPath(second);
  b->loadDataWithoutDocument();
  // The same records; a digest of an old file without colour reads back
  // with colour 0, so the bytes are compared from the second load on.
  if (a->bookMarks().size() != b->bookMarks().size() || a->digests().size() != b->digests().size()) std::abort();
  for (size_t i = 0; i < a->bookMarks().size(); ++i) {
    if (!a->bookMarks()[i]->dataId()->isEqualToString(b->bookMarks()[i]->dataId())) std::abort();
  }
  for (size_t i = 0; i < a->digests().size(); ++i) {
    if (!a->digests()[i]->dataId()->isEqualToString(b->digests()[i]->dataId())) std::abort();
  }
  b->setDataPath(third);
  if (!b->saveDocument()) std::abort();
  auto c = ReadingDataModel::alloc()->initWithPath(third);
  c->loadDataWithoutDocument();
  if (!b->documentData()->isEqualToData(c->documentData())) std::abort();

  // The stream reads what the XML kit's tree holds and refuses what it
  // refuses (a missing "Version" or too many records stop it before the
  // rest is parsed).
  reading_file::FileData streamed, walked;
  const auto status =
      reading_file::ReadBytes(reinterpret_cast<const char*>(data), size, kReadingDataMaxRecords, &streamed);
  auto doc = XMLDocument::alloc()->initWithData_error(NSData::dataWithBytes_length(data, size), nullptr);
  if ((status == reading_file::ReadStatus::NotXml && doc) || (status == reading_file::ReadStatus::Read && !doc))
    std::abort();
  if (status == reading_file::ReadStatus::Read) {
    reading_file::ReadTree(static_cast<xmlNodePtr>(doc->rootElement()->rawNode()), &walked);
    if (!reading_file::SameData(streamed, walked)) std::abort();
  }
  return 0;
}
