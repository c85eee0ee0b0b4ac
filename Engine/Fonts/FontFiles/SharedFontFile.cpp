#include "Engine/Fonts/FontFiles/Header/SharedFontFile.h"

#include FT_SYSTEM_H

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <tuple>

namespace {

// FreeType keeps table offsets in 32 bits; no font file is larger.
constexpr uint64_t kMaxFontFileBytes = uint64_t{1} << 31;

// A file as it is on disk now: rewritten in place it has another size or
// time, replaced it has another inode.
struct FileKey {
  dev_t device;
  ino_t inode;
  off_t size;
  int64_t seconds;
  int64_t nanoseconds;
  bool operator<(const FileKey& o) const {
    return std::tie(device, inode, size, seconds, nanoseconds) <
           std::tie(o.device, o.inode, o.size, o.seconds, o.nanoseconds);
  }
};


struct MappedFile {
  FileKey key;
  void* base = nullptr;
  size_t size = 0;
  // Kept open with the mapping: faces read only to be named are mapped
  // from it on their own, so that the pages their reading touches leave
  // with them instead of staying resident in the shared mapping.
  int fd = -1;
  size_t faces = 0;
  // What FreeType names the faces asked for; a null name is kept as "".
  std::map<FT_Long, std::string> styles;  // under the registry's lock
};

// Taken only when a face opens or closes, never while one is read.
struct Registry {
  std::mutex mutex;
  std::map<FileKey, MappedFile*> files;
  size_t faces = 0;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // faces may close during exit
  return *registry;
}

FT_Error Acquire(const char* path, MappedFile** out) {
  *out = nullptr;
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return FT_Err_Cannot_Open_Resource;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      static_cast<uint64_t>(st.st_size) > kMaxFontFileBytes) {
    ::close(fd);
    return FT_Err_Cannot_Open_Stream;
  }
  const FileKey key{st.st_dev, st.st_ino, st.st_size, static_cast<int64_t>(st.st_mtim.tv_sec),
                    static_cast<int64_t>(st.st_mtim.tv_nsec)};
  Registry& registry = TheRegistry();
  FT_Error error = FT_Err_Ok;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.files.find(key);
    if (found != registry.files.end()) {
      *out = found->second;
    } else {
      const size_t size = static_cast<size_t>(st.st_size);
      void* base = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      auto* file = base == MAP_FAILED ? nullptr : new (std::nothrow) MappedFile;
      if (!file) {
        if (base != MAP_FAILED) ::munmap(base, size);
        error = FT_Err_Cannot_Open_Stream;
      } else {
        file->key = key;
        file->base = base;
        file->size = size;
        file->fd = fd;
        fd = -1;
        registry.files.emplace(key, file);
        *out = file;
      }
    }
    if (*out) {
      ++(*out)->faces;
      ++registry.faces;
    }
  }
  if (fd >= 0) ::close(fd);
  return error;
}

void Release(MappedFile* file) {
  Registry& registry = TheRegistry();
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    --registry.faces;
    if (--file->faces > 0) return;
    registry.files.erase(file->key);
  }
  ::munmap(file->base, file->size);
  ::close(file->fd);
  delete file;
}

// Each face reads through a stream of its own: FreeType keeps the read
// position in it.
struct FaceStream {
  FT_StreamRec stream;
  MappedFile* file = nullptr;
  // Set while FT_Open_Face runs, which closes the stream itself when it
  // fails.
  bool* closedDuringOpen = nullptr;
};

void CloseFaceStream(FT_Stream stream) {
  auto* holder = static_cast<FaceStream*>(stream->descriptor.pointer);
  if (holder->closedDuringOpen) *holder->closedDuringOpen = true;
  Release(holder->file);
  delete holder;
}

// Opens a face over the file, whose hold (counted by the caller) passes to
// the face, or is given back when it does not open.
FT_Error OpenOver(FT_Library library, MappedFile* file, FT_Long index, FT_Face* face) {
  auto* holder = new (std::nothrow) FaceStream;
  if (!holder) {
    Release(file);
    return FT_Err_Out_Of_Memory;
  }
  holder->stream = FT_StreamRec{};
  holder->stream.base = static_cast<unsigned char*>(file->base);
  holder->stream.size = file->size;
  holder->stream.descriptor.pointer = holder;
  holder->stream.close = CloseFaceStream;  // no read function: a memory stream
  holder->file = file;
  bool closed = false;
  holder->closedDuringOpen = &closed;
  FT_Open_Args args{};
  args.flags = FT_OPEN_STREAM;
  args.stream = &holder->stream;
  const FT_Error error = FT_Open_Face(library, &args, index, face);
  if (!closed) {
    holder->closedDuringOpen = nullptr;
    if (error != FT_Err_Ok) CloseFaceStream(&holder->stream);
  }
  if (error != FT_Err_Ok) *face = nullptr;
  return error;
}

}  // namespace

FT_Error OpenSharedFontFace(FT_Library library, const char* path, FT_Long index, FT_Face* face) {
  if (!face) return FT_Err_Invalid_Argument;
  *face = nullptr;
  if (!library || !path || !*path) return FT_Err_Invalid_Argument;
  MappedFile* file = nullptr;
  const FT_Error mapped = Acquire(path, &file);
  if (mapped != FT_Err_Ok) return mapped;
  return OpenOver(library, file, index, face);
}

FT_Error SharedFontFaceStyle(FT_Library library, FT_Face face, FT_Long index,
                             std::string* style) {
  if (!library || !face || !face->stream || face->stream->close != CloseFaceStream ||
      index < 0 || !style) {
    return FT_Err_Invalid_Argument;
  }
  MappedFile* file = static_cast<FaceStream*>(face->stream->descriptor.pointer)->file;
  Registry& registry = TheRegistry();
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto known = file->styles.find(index);
    if (known != file->styles.end()) {
      *style = known->second;
      return FT_Err_Ok;
    }
  }
  // `face` holds the file, and so its descriptor, for as long as this runs.
  void* bytes = ::mmap(nullptr, file->size, PROT_READ, MAP_PRIVATE, file->fd, 0);
  if (bytes == MAP_FAILED) return FT_Err_Cannot_Open_Stream;
  FT_Open_Args args{};
  args.flags = FT_OPEN_MEMORY;
  args.memory_base = static_cast<const FT_Byte*>(bytes);
  args.memory_size = static_cast<FT_Long>(file->size);
  FT_Face other = nullptr;
  const FT_Error error = FT_Open_Face(library, &args, index, &other);
  std::string name;
  if (error == FT_Err_Ok) {
    if (other->style_name) name = other->style_name;
    FT_Done_Face(other);
  }
  ::munmap(bytes, file->size);
  // A face that does not open is asked again next time: the failure may be
  // the library's (memory), not the file's.
  if (error != FT_Err_Ok) return error;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    file->styles.emplace(index, name);
  }
  *style = std::move(name);
  return FT_Err_Ok;
}

size_t SharedFontFileCount() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.files.size();
}

size_t SharedFontFaceCount() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.faces;
}
