#include "interchange/assimp_io.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "interchange/import_checks.h"
#include "platform/file_read.h"

namespace kelvo {

namespace {

class GuardedStream : public Assimp::IOStream {
 public:
  explicit GuardedStream(std::unique_ptr<InputFile> file) : file_(std::move(file)) {}

  size_t Read(void* buffer, size_t size, size_t count) override {
    if (size == 0 || count == 0) return 0;
    size_t got = 0;
    std::string error;
    if (!file_->ReadAt(position_, buffer, size * count, &got, &error)) return 0;
    position_ += got;
    return got / size;
  }
  size_t Write(const void*, size_t, size_t) override { return 0; }
  aiReturn Seek(size_t offset, aiOrigin origin) override {
    uint64_t base = 0;
    if (origin == aiOrigin_CUR) base = position_;
    if (origin == aiOrigin_END) base = file_->size();
    if (base + offset > file_->size()) return aiReturn_FAILURE;
    position_ = base + offset;
    return aiReturn_SUCCESS;
  }
  size_t Tell() const override { return static_cast<size_t>(position_); }
  size_t FileSize() const override { return static_cast<size_t>(file_->size()); }
  void Flush() override {}

 private:
  std::unique_ptr<InputFile> file_;
  uint64_t position_ = 0;
};

}  // namespace

GuardedIOSystem::GuardedIOSystem(uint64_t limit, std::string file)
    : limit_(limit), file_(std::move(file)) {
  folder_ = std::filesystem::path(file_).parent_path().string();
  if (folder_.empty()) folder_ = ".";
}

bool GuardedIOSystem::Allowed(const char* path) {
  if (file_ == path || InsideFolder(folder_, path)) return true;
  if (outsideError_.empty()) {
    outsideError_ = "it refers to '" + Printable(path) +
                    "', which is not a file in its folder; only files beside it are read: copy "
                    "the file there";
  }
  return false;
}

bool GuardedIOSystem::Exists(const char* path) const {
  struct stat info {};
  return path != nullptr && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

Assimp::IOStream* GuardedIOSystem::Open(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr || mode[0] != 'r') return nullptr;
  if (!Allowed(path)) return nullptr;
  auto file = std::make_unique<InputFile>();
  if (!file->Open(path, &lastError_)) return nullptr;
  if (file->size() > limit_) {
    lastError_ = std::string(path) + ": cannot read: " + std::to_string(file->size()) +
                 " bytes, more than the " + std::to_string(limit_ >> 20) + " MiB a mesh may have";
    return nullptr;
  }
  return new GuardedStream(std::move(file));
}

void GuardedIOSystem::Close(Assimp::IOStream* stream) {
  delete stream;
}

}  // namespace kelvo
