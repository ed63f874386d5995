# Passes a glTF file through Blender unchanged: imported, and exported again with its extras
# (custom properties) and otherwise the exporter's defaults.
#   blender -b --factory-startup --python pass_through.py -- IN.glb OUT.glb
# Two faults of Debian's Blender 3.4 are worked around, so that the file is what the modeller
# shows: its glTF reader still names numpy.bool, which numpy 1.24 took away, and its writer reads
# colours kept per face corner by vertex number. Each glTF vertex stays a vertex of its own
# here, so the colours move to the vertices unchanged.
import sys

import bpy
import numpy

if not hasattr(numpy, "bool"):
    numpy.bool = bool

source, target = sys.argv[sys.argv.index("--") + 1:][:2]
bpy.ops.object.select_all(action="SELECT")
bpy.ops.object.delete()
bpy.ops.import_scene.gltf(filepath=source)

for mesh in bpy.data.meshes:
    for attribute in list(mesh.color_attributes):
        if attribute.domain != "CORNER":
            continue
        name, kind = attribute.name, attribute.data_type
        corners = [0.0] * (4 * len(mesh.loops))
        attribute.data.foreach_get("color", corners)
        points = [0.0] * (4 * len(mesh.vertices))
        for loop in mesh.loops:
            points[4 * loop.vertex_index:4 * loop.vertex_index + 4] = \
                corners[4 * loop.index:4 * loop.index + 4]
        mesh.color_attributes.remove(attribute)
        mesh.color_attributes.new(name, kind, "POINT").data.foreach_set("color", points)
    if len(mesh.color_attributes) > 0:
        mesh.color_attributes.render_color_index = 0
        mesh.color_attributes.active_color_index = 0

bpy.ops.export_scene.gltf(filepath=target, export_extras=True)
