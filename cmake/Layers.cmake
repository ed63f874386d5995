# The source folders, bottom-up: a folder may include from its own and the folders before it
# (tools/check_layers reads this list), and its library links the folders it uses
# (src/CMakeLists.txt). The fuzz build takes the same list (docs/architecture.md).
set(KELVO_LAYERS platform gfx model render export interchange editor app)
set(KELVO_USES_platform)
set(KELVO_USES_gfx platform)
set(KELVO_USES_model gfx)
set(KELVO_USES_render model)
set(KELVO_USES_export render)
set(KELVO_USES_editor render)
set(KELVO_USES_interchange export)
set(KELVO_USES_app interchange editor)
