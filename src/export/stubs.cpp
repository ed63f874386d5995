// Placeholder until the export lands; deleted by its implementation.
#include "app/context.h"
#include "export/export.h"

namespace kelvo {
bool ExportSprites(Context&, std::string*) { return true; }
}  // namespace kelvo
