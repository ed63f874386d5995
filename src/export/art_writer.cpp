/*
 * Builds an ART file from captured pictures. CropPicture shrinks each screen to the box of its
 * non-background pixels, stored column by column, and CaptureCroppedAt files that box in the next
 * tile slot and appends its pixels to the locked working stream. PrepareArtFile then writes the
 * header, the per-slot width, height and animation tables and the stream's pixels into a prepared
 * replacement. BeginTileStream resets the tables and takes the stream, waiting while another
 * export holds it; RestartTileTables starts a second file's tables over the same stream from its
 * current end. ArtOutputProblem decides whether the output name may be replaced.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

#include "export/export.h"
#include "model/actor.h"
#include "model/animations.h"
#include "model/file_formats.h"
#include "platform/end_signals.h"
#include "platform/error.h"
#include "platform/file_read.h"
#include "platform/file_replace.h"
#include "platform/working_file.h"

namespace kelvo {

namespace {

// Writes the low byte first; a negative value goes through uint16_t, so -1 writes FF FF.
void PutLe16(std::vector<uint8_t>& out, int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  out.push_back(static_cast<uint8_t>(u & 0xFF));
  out.push_back(static_cast<uint8_t>(u >> 8));
}

// Writes four bytes, lowest first: 0x01020304 becomes 04 03 02 01.
void PutLe32(std::vector<uint8_t>& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(u >> shift));
}

// Device and inode together identify a file, so two paths to the same directory compare equal.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An empty header and tile tables for an ART file whose first tile is `firstTileNumber`.
void ClearTileTables(TileWriter& writer, int16_t firstTileNumber) {
  // Resetting the header restores version 1 and the tile count field before the range is set.
  writer.header = ArtHeader{};
  writer.header.firstTile = firstTileNumber;
  // The range covers every slot: a first tile of 0 gives tiles 0 to 499.
  writer.header.lastTile = static_cast<int32_t>(firstTileNumber) + kTileCapacity - 1;
  writer.firstTileNumber = firstTileNumber;
  writer.width.fill(0);
  writer.height.fill(0);
  for (auto& word : writer.animation) word.fill(0);
}

}  // namespace

bool BeginTileStream(TileWriter& writer, int16_t firstTileNumber, const std::string& streamPath,
                     std::string* error, const StreamWait& wait) {
  // A stream this writer held before is released, and kept on disk, before the new one is taken.
  CloseTileStream(writer, true);
  ClearTileTables(writer, firstTileNumber);
  writer.streamPath = streamPath;
  writer.streamBytes = 0;
  writer.streamStart = 0;
  bool told = false;
  auto waitOn = [&](int64_t waited, std::string* why) {
    // Take calls this with the time waited so far, and returning false gives up. The time limit is
    // checked first, then the end signal.
    if (waited >= wait.milliseconds) {
      return Fail(why, streamPath + ": another export in this directory still holds it after " +
                           std::to_string(waited / 1000) + " s; nothing was exported");
    }
    if (const int signal = wait.endSignal ? wait.endSignal() : 0; signal != 0) {
      return Fail(why, streamPath + ": stopped by " + EndSignalName(signal) +
                           " while waiting for another export; nothing was exported");
    }
    // The notice is printed only once per BeginTileStream, however many times Take waits.
    if (!told && wait.notices != nullptr) {
      *wait.notices << "kelvo: " << streamPath
                    << ": another export is working in this directory; waiting for it to "
                       "finish\n";
      wait.notices->flush();
      told = true;
    }
    return true;
  };
  return writer.stream.Take(streamPath, waitOn, error);
}

void CropPicture(const FrameBuffer& picture, const ScreenBox& within, CroppedPicture& out) {
  // The box of every pixel that is not background. Its bounds do not depend on the scan order,
  // so the rows are read along memory.
  const int top = std::max<int>(within.minY, 0);
  const int bottom = std::min<int>(within.maxY, kScreenHeight - 1);
  const int first = std::max<int>(within.minX, 0);
  const int last = std::min<int>(within.maxX, kScreenWidth - 1);
  // The bounds start inverted, so the first non-background pixel found replaces them.
  int minX = 319, minY = 199, maxX = 0, maxY = 0;
  bool any = false;
  const uint8_t* pixels = picture.pixels.data();
  // When first > last the range is empty and every row is skipped.
  for (int y = top; y <= bottom && first <= last; ++y) {
    const uint8_t* row = pixels + y * kScreenWidth;
    int left = first;
    while (left <= last && row[left] == kBackgroundColour) ++left;
    // A row of only background is skipped. Once left has found a pixel, the scan for right must
    // stop at a non-background pixel, so it needs no bound check.
    if (left > last) continue;
    int right = last;
    while (row[right] == kBackgroundColour) --right;
    any = true;
    minX = std::min(minX, left);
    maxX = std::max(maxX, right);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  out.any = any;
  // With no pixel found the box is a default ScreenBox and columns stays empty.
  out.box = any ? ScreenBox{static_cast<int16_t>(minX), static_cast<int16_t>(minY),
                            static_cast<int16_t>(maxX), static_cast<int16_t>(maxY)}
                : ScreenBox{};
  out.columns.clear();
  if (!any) return;
  // Column by column, each from the top down.
  out.columns.resize(static_cast<size_t>(maxX - minX + 1) * static_cast<size_t>(maxY - minY + 1));
  uint8_t* column = out.columns.data();
  for (int x = minX; x <= maxX; ++x) {
    for (int y = minY; y <= maxY; ++y) *column++ = pixels[y * kScreenWidth + x];
  }
}

void UncropPicture(const CroppedPicture& cropped, const ScreenBox& clear, FrameBuffer& picture) {
  // Clearing first removes whatever was drawn, so only the cropped pixels remain; clear must cover
  // everything that was drawn.
  FillBox(picture, clear, kBackgroundColour);
  if (!cropped.any) return;
  const ScreenBox& box = cropped.box;
  const uint8_t* column = cropped.columns.data();
  // Reads the pixels back in the same column order that CropPicture wrote them.
  for (int x = box.minX; x <= box.maxX; ++x) {
    for (int y = box.minY; y <= box.maxY; ++y) picture.pixels[y * kScreenWidth + x] = *column++;
  }
}

CaptureOutcome CaptureCropped(TileWriter& writer, const CroppedPicture& cropped, int frame,
                              int view, CapturedTile* captured, std::string* error) {
  // Aligns only when view is a multiple of 8 and the frame starts an animation; other views take
  // the following slots.
  return CaptureCroppedAt(writer, cropped, view % 8 == 0 && IsAnimationStart(frame), captured,
                          error);
}

void RestartTileTables(TileWriter& writer, int16_t firstTileNumber) {
  ClearTileTables(writer, firstTileNumber);
  writer.tileSlot = 0;
  // The new file's pixels start where the stream now ends; the earlier pixels stay in the stream
  // but belong to no part of this file.
  writer.streamStart = writer.streamBytes;
}

int CustomTileSlots(const AnimationList& animations, int views, int firstTileNumber) {
  int slot = 0;
  for (size_t i = 0; i < animations.size(); ++i) {
    if (!animations.IsCustom(i)) continue;
    while ((slot + firstTileNumber) % 10 != 0) ++slot;
    const NamedAnimation animation = animations[i];
    slot += (animation.end - animation.first) * views;
  }
  return slot;
}

CaptureOutcome CaptureCroppedAt(TileWriter& writer, const CroppedPicture& cropped,
                                bool startsAnimation, CapturedTile* captured, std::string* error) {
  if (startsAnimation) {
    // Each animation starts on a tile number that is a multiple of ten.
    while ((static_cast<int32_t>(writer.tileSlot) + writer.firstTileNumber) % 10 != 0) {
      ++writer.tileSlot;
    }
  }
  const int slot = writer.tileSlot;
  // Checked after alignment; no table entry and no pixel is written for a slot out of range.
  if (slot < 0 || slot >= kTileCapacity) return CaptureOutcome::kNoRoom;

  CapturedTile tile;
  tile.slot = static_cast<int16_t>(slot);
  if (cropped.any) {
    const int minX = cropped.box.minX, maxX = cropped.box.maxX;
    const int minY = cropped.box.minY, maxY = cropped.box.maxY;
    tile.width = static_cast<int16_t>(maxX - minX + 1);
    tile.height = static_cast<int16_t>(maxY - minY + 1);
    // Points from the box centre to the screen centre and is then narrowed to one byte, which
    // wraps when the distance is more than 127.
    tile.xOffset = static_cast<int8_t>(static_cast<uint8_t>(kScreenCentreX - (minX + maxX) / 2));
    tile.yOffset = static_cast<int8_t>(static_cast<uint8_t>(kScreenCentreY - (minY + maxY) / 2));
    tile.minX = static_cast<int16_t>(minX);
    tile.minY = static_cast<int16_t>(minY);
    writer.width[slot] = tile.width;
    writer.height[slot] = tile.height;
    // The animation word holds only the two offsets, in bytes 1 and 2; bytes 0 and 3 stay zero.
    writer.animation[slot] = {0, static_cast<uint8_t>(tile.xOffset),
                              static_cast<uint8_t>(tile.yOffset), 0};
    const size_t size = cropped.columns.size();
    if (!writer.stream.Append(cropped.columns.data(), size, error)) {
      return CaptureOutcome::kFailed;
    }
    // streamBytes is both the end up to which PrepareArtFile copies and the offset of the next
    // tile's pixels.
    writer.streamBytes += size;
  }
  // An empty picture keeps the slot's 0 x 0 entry and contributes no pixels.
  ++writer.tileSlot;
  // An empty picture's tile has width, height, minX and minY all 0.
  if (captured) *captured = tile;
  return CaptureOutcome::kWritten;
}

bool EndTileStream(TileWriter& writer, std::string* error) {
  // Succeeds only while the stream is still held; otherwise it reports a bad-descriptor error.
  if (writer.stream.held()) return true;
  return Fail(error, writer.streamPath + ": cannot write: " + std::strerror(EBADF));
}

bool ReadTileStream(const TileWriter& writer, uint64_t offset, void* out, size_t size,
                    std::string* error) {
  size_t got = 0;
  if (!writer.stream.ReadAt(offset, out, size, &got, error)) return false;
  // A short read is an error, so callers never treat a partly filled buffer as success.
  if (got < size) {
    return Fail(error, writer.streamPath + ": ended before every tile's pixels were read");
  }
  return true;
}

bool PrepareArtFile(const TileWriter& writer, const std::string& outputPath, FileReplacement& out,
                    std::string* error) {
  std::vector<uint8_t> head;
  // 16 header bytes plus 500 tiles of 2 + 2 + 4 bytes make 4016.
  head.reserve(4016);
  PutLe32(head, writer.header.version);
  PutLe32(head, writer.header.tileCountField);
  PutLe32(head, writer.header.firstTile);
  PutLe32(head, writer.header.lastTile);
  for (int16_t w : writer.width) PutLe16(head, w);
  for (int16_t h : writer.height) PutLe16(head, h);
  for (const auto& word : writer.animation) head.insert(head.end(), word.begin(), word.end());

  if (!out.Open(outputPath, error) || !out.Write(head.data(), head.size(), error)) return false;
  // Copies the stream in 64 KiB pieces starting at streamStart, so a second file holds only the
  // pixels appended after RestartTileTables.
  std::vector<uint8_t> buffer(1 << 16);
  for (uint64_t at = writer.streamStart; at < writer.streamBytes;) {
    const size_t size =
        static_cast<size_t>(std::min<uint64_t>(buffer.size(), writer.streamBytes - at));
    if (!ReadTileStream(writer, at, buffer.data(), size, error) ||
        !out.Write(buffer.data(), size, error)) {
      // Abandon drops the half-written replacement, so no partial output is left behind.
      out.Abandon();
      return false;
    }
    at += size;
  }
  // Completes the replacement; putting it in place is left to the caller.
  return out.Prepare(error);
}

namespace {

// Why the regular file at `name` is not an ART file; empty when its header reads as one.
std::string NotAnArtFile(const std::string& name) {
  InputFile file;
  std::string why;
  if (!file.Open(name, &why)) return why;
  uint8_t head[16] = {};
  size_t got = 0;
  if (!file.ReadAt(0, head, sizeof head, &got, &why)) return why;
  if (got < sizeof head) {
    return std::to_string(got) + " bytes, shorter than the header of an ART file";
  }
  // Reads a little-endian 32-bit value at byte at.
  auto word = [&](int at) {
    return static_cast<int32_t>(static_cast<uint32_t>(head[at]) | head[at + 1] << 8 |
                                head[at + 2] << 16 | static_cast<uint32_t>(head[at + 3]) << 24);
  };
  // The fields are where PrepareArtFile writes them: version at byte 0, first tile at 8, last tile
  // at 12.
  if (word(0) != 1) return "version " + std::to_string(word(0)) + ", an ART file has version 1";
  // Held in 64 bits, so the length of the range cannot overflow for any pair of 32-bit values.
  const int64_t first = word(8);
  const int64_t last = word(12);
  if (last < first) {
    return "tiles " + std::to_string(first) + " to " + std::to_string(last) +
           ", not a range of tiles";
  }
  // Widths, heights and animation words: 8 bytes a tile.
  const int64_t tables = 16 + 8 * (last - first + 1);
  if (static_cast<int64_t>(file.size()) < tables) {
    return std::to_string(file.size()) + " bytes, shorter than the tables of its tiles " +
           std::to_string(first) + " to " + std::to_string(last);
  }
  return {};
}

// The current directory is the model folder.
bool InModelFolder(const std::string& dataDirectory) {
  struct stat here {
  }, model{};
  // The same device and inode for "." and for the data directory means the output would land among
  // the model's files; an empty dataDirectory stands for the current directory.
  return ::stat(".", &here) == 0 &&
         ::stat(dataDirectory.empty() ? "." : dataDirectory.c_str(), &model) == 0 &&
         SameFile(here, model);
}

bool IsModelFileName(const std::string& name) {
  // Names are compared exactly, with no path or case folding.
  for (const char* file : {kActorFile, kDefinesFile, kAnimationFile, kPaletteFile, kTextureFile,
                           kCustomAnimationFile}) {
    if (name == file) return true;
  }
  for (const LimbInfo& limb : kLimbTable) {
    if (name == limb.meshFile) return true;
  }
  return false;
}

}  // namespace

std::string ArtOutputProblem(const std::string& name, const std::string& dataDirectory) {
  auto refuse = [&](const std::string& why) {
    return name + ": not replaced by the export: " + why + "; the ART file (Output_file in " +
           dataDirectory + kActorFile + ") may be a new file or an earlier ART file only";
  };
  // The working file's name is refused first, whatever stands there.
  if (name == kTileStreamName) return refuse("it is the export's working file");
  if (IsModelFileName(name) && InModelFolder(dataDirectory)) {
    return refuse("it is one of the model's own files");
  }
  struct stat info {};
  // lstat does not follow a link, so a symbolic link is seen as one below; a failing lstat counts
  // as a new file.
  if (::lstat(name.c_str(), &info) != 0) return {};  // a new file
  if (S_ISLNK(info.st_mode)) {
    return refuse("it is a symbolic link, which the export never follows or replaces");
  }
  if (!S_ISREG(info.st_mode)) {
    return refuse(std::string("not a regular file (") + FileKindOf(info.st_mode) + ")");
  }
  // Only an existing regular file gets this far and is opened to read its header.
  if (const std::string why = NotAnArtFile(name); !why.empty()) {
    return refuse("not an ART file (" + why + ")");
  }
  return {};
}

void CloseTileStream(TileWriter& writer, bool keep) {
  writer.stream.Release(keep);
}

}  // namespace kelvo
