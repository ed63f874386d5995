# The source folders, bottom-up, and what each uses: a folder may include from its own folder and
# the folders it uses (as named here, and what those use in turn), never from one above it, nor
# from one below that it does not use. Its library links those folders and sees only their headers
# (src/CMakeLists.txt); tools/check_layers holds every #include to the same list; the fuzz build
# takes the libraries of it (docs/architecture.md).
set(KELVO_LAYERS platform gfx model render export interchange editor app)
set(KELVO_USES_platform)
set(KELVO_USES_gfx platform)
set(KELVO_USES_model gfx)
set(KELVO_USES_render model)
set(KELVO_USES_export render)
set(KELVO_USES_editor render)
# The meshes go in and out of the model's tables, a textured polygon's texture coordinates posed
# as the renderer poses it; nothing of the export is needed.
set(KELVO_USES_interchange render)
set(KELVO_USES_app interchange editor export)
