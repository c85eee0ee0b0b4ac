#include "Platform/Data/Header/LibZipArchive.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {
constexpr size_t kCopyChunk = 64 * 1024;
}

LibZipArchive::~LibZipArchive() {
  UnzipCloseFile();
  if (writer_) zip_discard(writer_);
}

bool LibZipArchive::fail(std::string why) {
  error_ = std::move(why);
  return false;
}

bool LibZipArchive::UnzipOpenFile(const Ref<NSString>& path) {
  UnzipCloseFile();
  if (!path) return fail("no archive path");
  int err = 0;
  zip* za = zip_open(path->fileSystemRepresentation(), ZIP_RDONLY, &err);
  if (!za) {
    zip_error_t e;
    zip_error_init_with_code(&e, err);
    fail(std::string("cannot open the archive: ") + zip_error_strerror(&e));
    zip_error_fini(&e);
    return false;
  }
  if (static_cast<uint64_t>(zip_get_num_entries(za, 0)) > kZipMaxEntries) {
    zip_discard(za);
    return fail("the archive holds more entries than the cap");
  }
  reader_ = za;
  index_ = zip_get_num_entries(za, 0) > 0 ? 0 : -1;
  return true;
}

bool LibZipArchive::UnzipCloseFile() {
  closeCurrentFileInZip();
  if (reader_) {
    zip_discard(reader_);
    reader_ = nullptr;
  }
  index_ = -1;
  return true;
}

std::vector<LibZipEntryInfo> LibZipArchive::entryInfos() const {
  std::vector<LibZipEntryInfo> out;
  if (!reader_) return out;
  zip_int64_t n = zip_get_num_entries(reader_, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(reader_, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
    LibZipEntryInfo info;
    info.name = st.name ? st.name : "";
    info.uncompressedSize = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    info.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    info.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    info.isDirectory = !info.name.empty() && info.name.back() == '/';
    out.push_back(std::move(info));
  }
  return out;
}

bool LibZipArchive::goToFirstFileInZip() {
  closeCurrentFileInZip();
  if (!reader_ || zip_get_num_entries(reader_, 0) <= 0) return false;
  index_ = 0;
  return true;
}

bool LibZipArchive::goToNextFileInZip() {
  closeCurrentFileInZip();
  if (!reader_ || index_ < 0) return false;
  if (index_ + 1 >= zip_get_num_entries(reader_, 0)) return false;
  ++index_;
  return true;
}

bool LibZipArchive::locateFileInZip(const Ref<NSString>& name) {
  closeCurrentFileInZip();
  if (!reader_ || !name) return false;
  zip_int64_t i = zip_name_locate(reader_, name->UTF8String(), 0);
  if (i < 0) return fail("no such entry");
  index_ = i;
  return true;
}

LibZipEntryInfo LibZipArchive::currentFileInfo() const {
  LibZipEntryInfo info;
  if (!reader_ || index_ < 0) return info;
  zip_stat_t st;
  if (zip_stat_index(reader_, static_cast<zip_uint64_t>(index_), 0, &st) != 0) return info;
  info.name = st.name ? st.name : "";
  info.uncompressedSize = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
  info.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
  info.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
  info.isDirectory = !info.name.empty() && info.name.back() == '/';
  return info;
}

bool LibZipArchive::openCurrentFileInZip(const Ref<NSString>& password) {
  closeCurrentFileInZip();
  if (!reader_ || index_ < 0) return fail("no current entry");
  LibZipEntryInfo info = currentFileInfo();
  if (info.uncompressedSize > kZipMaxEntryBytes) return fail("the entry is larger than the cap");
  // libzip leaks what it built for an entry whose method it then finds it
  // cannot read (an encrypted one above all), so such an entry is refused
  // before it is opened.
  zip_stat_t st;
  if (zip_stat_index(reader_, static_cast<zip_uint64_t>(index_), 0, &st) != 0)
    return fail(std::string("cannot open the entry: ") + zip_strerror(reader_));
  if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
    return fail("the entry's compression method is not supported");
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE &&
      !zip_encryption_method_supported(st.encryption_method, 0))
    return fail("the entry's encryption method is not supported");
  Ref<NSString> pw = password ? password : password_;
  std::string p = pw ? pw->utf8() : std::string();
  zip_file* f = zip_fopen_index_encrypted(reader_, static_cast<zip_uint64_t>(index_), 0,
                                          pw ? p.c_str() : nullptr);
  if (!f) return fail(std::string("cannot open the entry: ") + zip_strerror(reader_));
  current_ = f;
  currentRead_ = 0;
  currentLimit_ = info.uncompressedSize;
  return true;
}

int64_t LibZipArchive::readCurrentFileInZip(void* buffer, size_t length) {
  if (!current_) {
    fail("no entry is open");
    return -1;
  }
  zip_int64_t n = zip_fread(current_, buffer, length);
  if (n < 0) {
    fail(std::string("the entry does not read: ") + zip_file_strerror(current_));
    return -1;
  }
  currentRead_ += static_cast<uint64_t>(n);
  // More than the directory says is a forged entry.
  if (currentRead_ > currentLimit_ || currentRead_ > kZipMaxEntryBytes) {
    fail("the entry inflates past its declared size");
    return -1;
  }
  return n;
}

bool LibZipArchive::closeCurrentFileInZip() {
  if (!current_) return false;
  zip_fclose(current_);
  current_ = nullptr;
  return true;
}

Ref<NSData> LibZipArchive::readCurrentFileData(const Ref<NSString>& password) {
  if (!openCurrentFileInZip(password)) return nullptr;
  auto out = NSMutableData::dataWithCapacity(static_cast<NSUInteger>(currentLimit_));
  std::vector<uint8_t> buf(kCopyChunk);
  for (;;) {
    int64_t n = readCurrentFileInZip(buf.data(), buf.size());
    if (n < 0) {
      closeCurrentFileInZip();
      return nullptr;
    }
    if (n == 0) break;
    out->appendBytes_length(buf.data(), static_cast<NSUInteger>(n));
  }
  closeCurrentFileInZip();
  if (currentRead_ != currentLimit_) {
    fail("the entry is shorter than it declares");
    return nullptr;
  }
  return out;
}

bool LibZipArchive::UnzipFileTo_overWrite(const Ref<NSString>& folder, bool overwrite) {
  if (!reader_ || !folder) return fail("no archive or no folder");
  auto infos = entryInfos();
  if (infos.empty()) return fail("the archive is empty");
  uint64_t total = 0;
  for (const auto& i : infos) total += i.uncompressedSize;
  if (total > kZipMaxTotalBytes) return fail("the archive inflates past the cap");
  std::error_code ec;
  fs::create_directories(folder->utf8(), ec);
  std::vector<uint8_t> buf(kCopyChunk);
  for (size_t i = 0; i < infos.size(); ++i) {
    const auto& info = infos[i];
    auto name = NSString::fromUTF8(info.name);
    Ref<NSString> target = name ? Sandbox::confinedPath(folder, name) : nullptr;
    if (!target) return fail("the entry name leaves the folder: " + info.name);
    std::string t = target->utf8();
    if (info.isDirectory) {
      fs::create_directories(t, ec);
      continue;
    }
    fs::path tp(t);
    if (tp.has_parent_path()) fs::create_directories(tp.parent_path(), ec);
    if (fs::exists(tp, ec)) {
      if (!overwrite) continue;
      fs::remove(tp, ec);
    }
    index_ = static_cast<int64_t>(i);
    if (!openCurrentFileInZip(nullptr)) return false;
    std::ofstream out(tp, std::ios::binary | std::ios::trunc);
    if (!out) {
      closeCurrentFileInZip();
      return fail("cannot write " + t);
    }
    for (;;) {
      int64_t n = readCurrentFileInZip(buf.data(), buf.size());
      if (n < 0) {
        closeCurrentFileInZip();
        out.close();
        fs::remove(tp, ec);  // a half entry is no file
        return false;
      }
      if (n == 0) break;
      out.write(reinterpret_cast<const char*>(buf.data()), n);
    }
    closeCurrentFileInZip();
    if (!out.flush()) return fail("cannot write " + t);
  }
  return true;
}

// ------------------------------------------------------------ writing

bool LibZipArchive::CreateZipFile(const Ref<NSString>& path) {
  if (writer_) zip_discard(writer_);
  writer_ = nullptr;
  pending_.clear();
  if (!path) return fail("no archive path");
  int err = 0;
  writer_ = zip_open(path->fileSystemRepresentation(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!writer_) return fail("cannot create the archive");
  return true;
}

bool LibZipArchive::addDataToZip_newname_password_encryption(const Ref<NSData>& data,
                                                          const Ref<NSString>& name,
                                                          const Ref<NSString>& password,
                                                          ZipEncryption encryption) {
  if (!writer_ || !name) return fail("no archive is being written");
  const auto* b = data ? static_cast<const uint8_t*>(data->bytes()) : nullptr;
  pending_.emplace_back(b, b + (data ? data->length() : 0));
  auto& keep = pending_.back();
  zip_source_t* src = zip_source_buffer(writer_, keep.data(), keep.size(), 0);
  if (!src) return fail(zip_strerror(writer_));
  zip_int64_t idx = zip_file_add(writer_, name->UTF8String(), src,
                                 ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (idx < 0) {
    zip_source_free(src);
    return fail(zip_strerror(writer_));
  }
  if (encryption != ZipEncryption::None) {
    if (!password) return fail("encryption needs a password");
    zip_uint16_t method = encryption == ZipEncryption::AES128   ? ZIP_EM_AES_128
                          : encryption == ZipEncryption::AES256 ? ZIP_EM_AES_256
                                                                : ZIP_EM_TRAD_PKWARE;
    if (zip_file_set_encryption(writer_, static_cast<zip_uint64_t>(idx), method,
                                password->UTF8String()) != 0)
      return fail(std::string("cannot encrypt the entry: ") + zip_strerror(writer_));
  }
  return true;
}

bool LibZipArchive::addFileToZip_newname(const Ref<NSString>& file, const Ref<NSString>& name) {
  if (!writer_ || !file || !name) return fail("no archive is being written");
  zip_source_t* src = zip_source_file(writer_, file->fileSystemRepresentation(), 0, -1);
  if (!src) return fail(zip_strerror(writer_));
  if (zip_file_add(writer_, name->UTF8String(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
    zip_source_free(src);
    return fail(zip_strerror(writer_));
  }
  return true;
}

bool LibZipArchive::addDirectoryToZip(const Ref<NSString>& name) {
  if (!writer_ || !name) return fail("no archive is being written");
  return zip_dir_add(writer_, name->UTF8String(), ZIP_FL_ENC_UTF_8) >= 0 ||
         fail(zip_strerror(writer_));
}

bool LibZipArchive::CloseZipFile() {
  if (!writer_) return fail("no archive is being written");
  int rc = zip_close(writer_);
  if (rc != 0) {
    fail(zip_strerror(writer_));
    zip_discard(writer_);
  }
  writer_ = nullptr;
  pending_.clear();
  return rc == 0;
}
