#include "interchange/assimp_io.h"

#include <sys/stat.h>

#include <memory>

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

bool GuardedIOSystem::Exists(const char* path) const {
  struct stat info {};
  return path != nullptr && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

Assimp::IOStream* GuardedIOSystem::Open(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr || mode[0] != 'r') return nullptr;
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
