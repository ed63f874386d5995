// Nothing lost on Esc: an Actor with unsaved changes is written into a folder of its own under
// the user's state directory before the program ends, ready to open as a data directory.
#pragma once

#include <string>

#include "model/actor.h"

namespace kelvo {

// $XDG_STATE_HOME/kelvo, else $HOME/.local/state/kelvo; empty when neither is set.
std::string RecoveryRoot();

// Writes the model files a save writes, plus copies of actor.dat, palette.dat and tiles014.art
// from `dataDirectory`, into a new timestamped folder under RecoveryRoot(). On success `where`
// is that folder; on failure `error` says why.
bool WriteRecovery(const Actor& actor, const TextureBanks& textures,
                   const std::string& dataDirectory, std::string* where, std::string* error);

}  // namespace kelvo
