#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "export/export.h"
#include "model/actor.h"
#include "platform/file_replace.h"

namespace kelvo {

namespace {

std::string Reason() {
  return std::strerror(errno);
}

void PutLe16(std::vector<uint8_t>& out, int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  out.push_back(static_cast<uint8_t>(u & 0xFF));
  out.push_back(static_cast<uint8_t>(u >> 8));
}

void PutLe32(std::vector<uint8_t>& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(u >> shift));
}

}  // namespace

bool BeginTileStream(TileWriter& writer, int16_t firstTileNumber, const std::string& streamPath,
                     std::string* error) {
  writer.header = ArtHeader{};
  writer.header.firstTile = firstTileNumber;
  writer.header.lastTile = static_cast<int32_t>(firstTileNumber) + kTileCapacity - 1;
  writer.firstTileNumber = firstTileNumber;
  writer.width.fill(0);
  writer.height.fill(0);
  for (auto& word : writer.animation) word.fill(0);
  if (writer.stream != nullptr) std::fclose(writer.stream);
  writer.streamPath = streamPath;
  writer.stream = std::fopen(streamPath.c_str(), "wb");
  if (writer.stream == nullptr) {
    if (error) *error = streamPath + ": cannot create: " + Reason();
    return false;
  }
  return true;
}

CaptureOutcome CaptureTile(TileWriter& writer, const FrameBuffer& picture, int frame, int view,
                           CapturedTile* captured, std::string* error) {
  if (view % 8 == 0 && IsAnimationStart(frame)) {
    // Each animation starts on a tile number that is a multiple of ten.
    while ((static_cast<int32_t>(writer.tileSlot) + writer.firstTileNumber) % 10 != 0) {
      ++writer.tileSlot;
    }
  }
  const int slot = writer.tileSlot;
  if (slot < 0 || slot >= kTileCapacity) return CaptureOutcome::kNoRoom;

  // The box of every pixel that is not background. Its bounds do not depend on the scan order,
  // so the rows are read along memory.
  int minX = 319, minY = 199, maxX = 0, maxY = 0;
  bool any = false;
  const uint8_t* pixels = picture.pixels.data();
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint8_t* row = pixels + y * kScreenWidth;
    int left = 0;
    while (left < kScreenWidth && row[left] == kBackgroundColour) ++left;
    if (left == kScreenWidth) continue;
    int right = kScreenWidth - 1;
    while (row[right] == kBackgroundColour) --right;
    any = true;
    minX = std::min(minX, left);
    maxX = std::max(maxX, right);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }

  CapturedTile tile;
  tile.slot = static_cast<int16_t>(slot);
  if (any) {
    tile.width = static_cast<int16_t>(maxX - minX + 1);
    tile.height = static_cast<int16_t>(maxY - minY + 1);
    tile.xOffset = static_cast<int8_t>(static_cast<uint8_t>(kScreenCentreX - (minX + maxX) / 2));
    tile.yOffset = static_cast<int8_t>(static_cast<uint8_t>(kScreenCentreY - (minY + maxY) / 2));
    tile.minX = static_cast<int16_t>(minX);
    tile.minY = static_cast<int16_t>(minY);
    writer.width[slot] = tile.width;
    writer.height[slot] = tile.height;
    writer.animation[slot] = {0, static_cast<uint8_t>(tile.xOffset),
                              static_cast<uint8_t>(tile.yOffset), 0};
    // Column by column, each from the top down.
    uint8_t* out = writer.crop.data();
    for (int x = minX; x <= maxX; ++x) {
      for (int y = minY; y <= maxY; ++y) *out++ = pixels[y * kScreenWidth + x];
    }
    const size_t size = static_cast<size_t>(out - writer.crop.data());
    if (std::fwrite(writer.crop.data(), 1, size, writer.stream) != size) {
      if (error) *error = writer.streamPath + ": cannot write: " + Reason();
      return CaptureOutcome::kFailed;
    }
  }
  // An empty picture keeps the slot's 0 x 0 entry and contributes no pixels.
  ++writer.tileSlot;
  if (captured) *captured = tile;
  return CaptureOutcome::kWritten;
}

bool EndTileStream(TileWriter& writer, std::string* error) {
  if (writer.stream == nullptr) return true;
  const bool failed = std::ferror(writer.stream) != 0;
  const bool closeFailed = std::fclose(writer.stream) != 0;
  writer.stream = nullptr;
  if (failed || closeFailed) {
    if (error) *error = writer.streamPath + ": cannot write: " + Reason();
    return false;
  }
  return true;
}

bool AssembleArtFile(const TileWriter& writer, const std::string& outputPath, std::string* error) {
  std::vector<uint8_t> head;
  head.reserve(4016);
  PutLe32(head, writer.header.version);
  PutLe32(head, writer.header.tileCountField);
  PutLe32(head, writer.header.firstTile);
  PutLe32(head, writer.header.lastTile);
  for (int16_t w : writer.width) PutLe16(head, w);
  for (int16_t h : writer.height) PutLe16(head, h);
  for (const auto& word : writer.animation) head.insert(head.end(), word.begin(), word.end());

  const int in = ::open(writer.streamPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    if (error) *error = writer.streamPath + ": cannot read: " + Reason();
    return false;
  }
  FileReplacement out;
  bool ok = out.Open(outputPath, error) && out.Write(head.data(), head.size(), error);
  std::vector<uint8_t> buffer(1 << 16);
  while (ok) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (error) *error = writer.streamPath + ": cannot read: " + Reason();
      ok = false;
    } else if (n == 0) {
      break;
    } else {
      ok = out.Write(buffer.data(), static_cast<size_t>(n), error);
    }
  }
  ::close(in);
  return ok && out.Prepare(error) && out.Commit(error);
}

}  // namespace kelvo
