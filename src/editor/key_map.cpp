#include "editor/key_map.h"

#include "app/context.h"
#include "app/main_loop.h"

namespace kelvo {

// Only Esc so far: it ends the program after the pass in progress.
void HandleKey(Context& context, uint16_t key, uint16_t plain) {
  if (plain != 0 && key == 27) StopMainLoop(context);
}

}  // namespace kelvo
