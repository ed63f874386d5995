// Readers and writers of the model's files. Paths are the data directory prefix (empty, or a
// directory ending in '/') followed by the file name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gfx/framebuffer.h"
#include "model/actor.h"
#include "platform/folder_lock.h"

namespace kelvo {

// The saved files of the model as this program last read or wrote them: each file's size and a
// hash of its bytes. A save compares it with the files on disk to notice another program's save
// (or a hand edit) since, and refuses to destroy it.
struct FileStamp {
  bool present = false;
  uint64_t size = 0;
  uint64_t hash = 0;
  bool operator==(const FileStamp&) const = default;
};
constexpr int kSavedFileCount = 2 + kLimbCount;  // defines.dat, animat.dat, the mesh files
using FilesStamp = std::array<FileStamp, kSavedFileCount>;

// How one program shares its model folder with others, kept from load to save. Every load takes
// the folder shared and every save takes it alone (platform/folder_lock.h), waiting as `wait`
// says, so a load never sees part of a save.
struct ModelFiles {
  FolderWait wait;
  bool known = false;  // `stamp` holds the files as this program last loaded or saved them
  FilesStamp stamp{};
  // After a save refused because the files changed: the files as they were then. A save that
  // finds them still so goes ahead (the deliberate second save).
  bool overwriteArmed = false;
  FilesStamp refusedStamp{};
  bool refusedChanged = false;  // the last save was refused because the files had changed
  // Per saved file, for a mesh file whose polygon list ended before the file did: the file as a
  // save would write it from what was loaded. While the model still gives that, a save leaves the
  // file as it is; otherwise it first keeps a copy of the whole file beside it.
  std::array<std::optional<std::string>, kSavedFileCount> cutShort{};
  // What the last save has to tell (where it kept such a copy), one line each.
  std::vector<std::string> notes;
};

// The saved files of the model in `dataDirectory` as they are now.
FilesStamp StampSavedFiles(const std::string& dataDirectory);

// Reads actor.dat, defines.dat, animat.dat and the 17 mesh files into a scratch Actor and
// replaces `actor` only when all of them read cleanly. On failure `actor` is unchanged and
// `error` names the file, the line and the problem; a file that is not a regular file is refused,
// and so is one far larger than any model file (over 1 MiB), with its size. What was read but
// deserves a word (a mesh list ended early, by a line of text or a point count of 0 with more
// after it) is appended to `warnings`, one line each, on success only. The folder is read under
// its shared lock; `files` (optional) says how to wait for it and gets the files' stamp.
bool LoadActor(Actor& actor, const TextureBanks& textures, const std::string& dataDirectory,
               std::string* error, std::vector<std::string>* warnings = nullptr,
               ModelFiles* files = nullptr);

// Writes defines.dat, animat.dat and the 17 mesh files, all or nothing (ReplaceFiles): every
// new file is written in full and flushed before the first rename, and a rename that fails part
// way puts back every file replaced before it. The folder is held alone meanwhile. With `files`
// known, a save whose files on disk are no longer those of the last load or save is refused
// (`files->refusedChanged`, `error` naming the first changed file), and arms the next save to go
// ahead over exactly those files. A mesh file cut short at load (ModelFiles::cutShort) is not
// written while nothing of it changed; when it must be, the whole file is first kept beside it
// under a new name ("hair.dat.whole", "hair.dat.whole-1", ...), and `files->notes` says where.
// On failure `error` says which file and why.
bool SaveActor(const Actor& actor, const TextureBanks& textures, const std::string& dataDirectory,
               std::string* error, ModelFiles* files = nullptr);

// Reads the twenty textures from an ART file; 1 when the header was accepted, 0 otherwise, with
// `error` naming the file and why (the caller posts "error loading textures"). Only the header
// and the tiles used are read; a FIFO or device is refused without waiting on it.
int LoadTextures(TextureBanks& textures, const std::string& path, std::string* error = nullptr);

// Reads the first 768 bytes, the 6-bit colour registers; anything after them is not read. A
// missing or short file, or one that is not a regular file, is an error.
bool ReadPalette(Palette& palette, const std::string& path, std::string* error);

// The file (and line) a load or save message names, without the folder: "dir/body.dat:3: ..."
// gives "body.dat:3". For the status line, which has room for little more. A message about a
// file of `dataDirectory` is read past the folder's name, which may hold ": " itself.
std::string FileAndLineOf(const std::string& message, const std::string& dataDirectory = {});

}  // namespace kelvo
