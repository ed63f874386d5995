// kelvo --new DIR: a folder of one's own to start an actor in, holding a copy of the sample actor
// that comes with the program.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kelvo {

// The files of a model's data directory, in the order they are copied.
std::vector<std::string> ModelFileNames();

// The sample that comes with the program: share/kelvo/sample beside the installed program's
// bin/ folder; for a program still in its build tree, the source tree's data/sample. Empty, with
// `error` saying where it looked, when there is none.
std::string FindSample(std::string* error);

// Copies the model files of `sample` into `directory`, which is created (with any missing parent
// folders) unless it is an existing folder. All or nothing: it refuses an existing model file,
// a `directory` that is a symbolic link or not a folder, and an unreadable or incomplete sample
// before writing anything; a failed write removes what was written and the folders it made.
bool CopySample(const std::string& sample, const std::string& directory, std::string* error);

// The whole --new run: 0 with where the actor is and how to open it on `out`; 2 with the reason
// on `errors`.
int RunNewActor(const std::string& directory, std::ostream* out, std::ostream* errors);

// `text` as one word for the shell, quoted only when it needs to be.
std::string ShellWord(const std::string& text);

}  // namespace kelvo
