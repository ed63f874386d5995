// Nothing lost on Esc: an Actor with unsaved changes is written into a folder of its own before
// the program ends (or before L replaces it), ready to open as a data directory. The user's
// state folder is the first place tried; when it cannot take the copy (unwritable, full, a file,
// a dangling link, no HOME), beside the model folder, the current folder and the temporary
// folder are tried in turn.
#pragma once

#include <string>
#include <vector>

#include "gfx/framebuffer.h"
#include "model/actor.h"

namespace kelvo {

// $XDG_STATE_HOME/kelvo, else $HOME/.local/state/kelvo; empty when neither is set.
std::string RecoveryRoot();

// What a recovery copy is made of: the model as the editor holds it, and where it was read.
struct RecoveryModel {
  const Actor& actor;
  const TextureBanks& textures;
  const Palette& palette;
  bool texturesLoaded = true;  // false: the run has blank textures, and no tiles014.art is kept
  const std::string& dataDirectory;
};

// One place a recovery copy may go: the folder the copy's own folder is made in.
struct RecoveryPlace {
  std::string label;   // "the state folder", "beside the model folder", ...
  std::string parent;  // empty when the place cannot be named (no HOME); `why` says so
  std::string stem;    // the new folder's name, before any "-1"
  std::string why;
  bool makeParent = false;  // the state folder is made when missing; the others must exist
};

// The places in the order they are tried, the same folder never twice.
std::vector<RecoveryPlace> RecoveryPlaces(const std::string& dataDirectory);

struct RecoveryOutcome {
  bool kept = false;
  std::string folder;                 // where it went
  std::string place;                  // the label of the place that took it
  std::vector<std::string> refusals;  // "LABEL (PARENT): what went wrong", one per place tried
  bool again = false;                 // an earlier copy of this run holds the same model
};

// Writes the model files a save writes, from memory, and the files needed to open them:
// actor.dat, palette.dat and tiles014.art, each copied from the data directory when it is a
// regular file of at most 64 MiB that reads back as what the editor holds, else written from
// memory. A place that fails has its incomplete folder removed before the next is tried.
RecoveryOutcome WriteRecovery(const RecoveryModel& model, const std::vector<RecoveryPlace>& places);

// What to say on standard error, after "kelvo: ": `what` ("the model had unsaved changes"),
// where they went and how to open them, or why they could not be kept anywhere.
std::string RecoveryNotice(const std::string& what, const RecoveryOutcome& outcome);

}  // namespace kelvo
