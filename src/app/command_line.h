// The command line: the program's options (every word starting with "--", taken out wherever it
// stands) and then the argument table for the data directory and -automake.
#pragma once

#include <string>
#include <vector>

#include "app/context.h"
#include "interchange/interchange.h"
#include "platform/make_platform.h"

namespace kelvo {

struct CommandLine {
  std::string dataDirectory;  // empty, or the directory followed by '/'
  std::string directoryWord;  // the data directory as it was typed; empty for none
  bool automakeMode = false;
  std::vector<std::string> ignoredWords;  // arguments after the ones the table takes
  Options options;
  PlatformChoice platform;
  bool help = false;
  bool version = false;
  std::string newDirectory;  // --new: copy the sample actor there, then end
  std::string exportGltf;    // --export-gltf FILE: write the actor of DIR as glTF, then end
  MeshImportRequest import;  // --import-mesh FILE --limb NAME ...: one limb's mesh, then end
};

// The data directory prefix for a directory argument: the argument followed by '/', unless it
// already ends in one; an empty argument means the current directory.
std::string DataDirectoryFrom(const std::string& argument);

// The argument table: none; DIR; -automake (any letter case); -automake DIR. Further arguments
// are ignored.
void ApplyArgumentTable(const std::vector<std::string>& arguments, std::string& dataDirectory,
                        bool& automakeMode);

// False with `error` set for an unknown option or a missing or invalid option value.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string* error);

// A word for each argument the table ignored (without "kelvo: warning: "); for "DIR -automake",
// the order that runs the export.
std::vector<std::string> IgnoredWordWarnings(const CommandLine& line);

// Empty when the data directory is an existing directory (or none was named); otherwise what is
// wrong, before anything else is tried: "no such directory: DIR; see --help".
std::string DataDirectoryProblem(const CommandLine& line);

// The text of --help.
std::string UsageText();

}  // namespace kelvo
