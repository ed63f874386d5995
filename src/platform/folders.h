// The one way the program makes folders. Errors name the folder and the reason.
#pragma once

#include <string>
#include <vector>

namespace kelvo {

// Makes `folder` and its missing parents (mode 0777 less the umask). `made` gets each folder
// made, outermost first, so that a caller failing later can take them away again. An existing
// folder is fine; a parent named twice ("a/../b") or made meanwhile by someone else too.
bool MakeFolders(const std::string& folder, std::vector<std::string>& made, std::string* error);

// Makes the one folder `folder` (mode 0777 less the umask) in a folder that exists; `made` (when
// given) says whether this call made it. A folder already there (or a link to one) is fine;
// anything else fails with `reason`, which is only why, saying what is in the way (the caller
// names the folder and what it is for).
bool MakeFolder(const std::string& folder, std::string* reason, bool* made = nullptr);

// The names of the regular files in `folder` (not links, not folders), in no particular order.
bool RegularFilesIn(const std::string& folder, std::vector<std::string>* names, std::string* error);

// Takes away the folders MakeFolders made (`made`, outermost first), innermost first, each only
// while it is empty: what a failed caller leaves is what was there before it.
void RemoveEmptyFolders(const std::vector<std::string>& made);

// Makes a new folder `parent`/`stem` (or `stem`-1, `stem`-2, ... when that name is taken),
// private to the user (0700), never reusing one that exists: `made` gets its path.
bool MakeNewFolder(const std::string& parent, const std::string& stem, std::string* made,
                   std::string* error);

// Removes a folder this run made and the files it wrote into it (not following links). False,
// with `error` saying why, when something stays.
bool RemoveMadeFolder(const std::string& folder, std::string* error);

// Gives a folder this run made another name, beside it.
bool RenameMadeFolder(const std::string& folder, const std::string& to, std::string* error);

}  // namespace kelvo
