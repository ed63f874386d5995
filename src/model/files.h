// Readers and writers of the model's files. Paths are the data directory prefix (empty, or a
// directory ending in '/') followed by the file name.
#pragma once

#include <string>
#include <vector>

#include "gfx/framebuffer.h"
#include "model/actor.h"

namespace kelvo {

// Reads actor.dat, defines.dat, animat.dat and the 17 mesh files into a scratch Actor and
// replaces `actor` only when all of them read cleanly. On failure `actor` is unchanged and
// `error` names the file, the line and the problem; a file that is not a regular file is refused,
// and so is one far larger than any model file (over 1 MiB), with its size. What was read but
// deserves a word (a mesh list ended by a line of text) is appended to `warnings`, one line each,
// on success only.
bool LoadActor(Actor& actor, const TextureBanks& textures, const std::string& dataDirectory,
               std::string* error, std::vector<std::string>* warnings = nullptr);

// Writes defines.dat, animat.dat and the 17 mesh files. All of them are first written in full
// to temporary files beside the old ones and flushed to disk; only then is each renamed over its
// old file (ReplaceFiles), so a failure while writing leaves every old file whole. On failure
// `error` says which file and why.
bool SaveActor(const Actor& actor, const TextureBanks& textures, const std::string& dataDirectory,
               std::string* error);

// Reads the twenty textures from an ART file; 1 when the header was accepted, 0 otherwise, with
// `error` naming the file and why (the caller posts "error loading textures"). Only the header
// and the tiles used are read; a FIFO or device is refused without waiting on it.
int LoadTextures(TextureBanks& textures, const std::string& path, std::string* error = nullptr);

// Reads the first 768 bytes, the 6-bit colour registers; anything after them is not read. A
// missing or short file, or one that is not a regular file, is an error.
bool ReadPalette(Palette& palette, const std::string& path, std::string* error);

// The file (and line) a load or save message names, without the folder: "dir/body.dat:3: ..."
// gives "body.dat:3". For the status line, which has room for little more.
std::string FileAndLineOf(const std::string& message);

}  // namespace kelvo
