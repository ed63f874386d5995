// The editor's single entry point for keys: every user action is one key press.
#pragma once

#include <cstdint>

namespace kelvo {

struct Context;

// key: a character code (plain 1) or the scan code of an extended key (plain 0).
void HandleKey(Context& context, uint16_t key, uint16_t plain);

}  // namespace kelvo
