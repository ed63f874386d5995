# Makes the modeller's files the import tests read: one small mesh exported by Blender with each
# exporter's default settings. Run from this folder with Blender 3.4:
#   blender -b --factory-startup --python make_fixtures.py
# helmet.*  the helmet at the origin (OBJ, GLB, FBX, DAE, PLY, STL)
# moved.*   the same helmet lifted 0.3 m and turned 30 degrees in its object transform, not applied
# pair.*    the helmet and a visor, two objects in one file
# helmet-zup.fbx  the helmet written +Z up, in metres (the FBX exporter's axis and scale options)
# Blender's axes: +Z up, -Y the front. The helmet is a frustum narrower at the top and leaning
# back, no two corners alike, so a file read turned or mirrored gives other points.
import math
import os

import bpy

HERE = os.path.dirname(os.path.abspath(__file__))

HELMET_POINTS = [(-0.10, -0.06, 0.0), (0.10, -0.06, 0.0), (0.10, 0.06, 0.0), (-0.10, 0.06, 0.0),
                 (-0.05, -0.02, 0.25), (0.08, -0.02, 0.25), (0.08, 0.05, 0.25),
                 (-0.05, 0.05, 0.25)]
HELMET_FACES = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)]
VISOR_POINTS = [(-0.08, -0.10, 0.10), (0.08, -0.10, 0.10), (0.06, -0.08, 0.20)]
VISOR_FACES = [(0, 1, 2)]


def material(name, linear_rgb):
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    m.node_tree.nodes["Principled BSDF"].inputs["Base Color"].default_value = (*linear_rgb, 1.0)
    m.diffuse_color = (*linear_rgb, 1.0)
    return m


def add_object(name, points, faces, colour):
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(points, [], faces)
    mesh.update()
    mesh.materials.append(colour)
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    return obj


def empty_scene():
    bpy.ops.object.select_all(action="SELECT")
    bpy.ops.object.delete()
    for block in (bpy.data.meshes, bpy.data.materials):
        for item in list(block):
            block.remove(item)


def export(stem, formats):
    path = os.path.join(HERE, stem)
    if "obj" in formats:
        bpy.ops.wm.obj_export(filepath=path + ".obj")
    if "glb" in formats:
        bpy.ops.export_scene.gltf(filepath=path + ".glb")
    if "fbx" in formats:
        bpy.ops.export_scene.fbx(filepath=path + ".fbx")
    if "dae" in formats:
        bpy.ops.wm.collada_export(filepath=path + ".dae")
    if "ply" in formats:
        bpy.ops.export_mesh.ply(filepath=path + ".ply")
    if "stl" in formats:
        bpy.ops.export_mesh.stl(filepath=path + ".stl")


ALL = ("obj", "glb", "fbx", "dae", "ply", "stl")
MOVABLE = ("obj", "glb", "fbx", "dae")

# A dark green as Blender holds it (linear); shown as about (56, 113, 44).
GREEN = (0.0395, 0.162, 0.0252)
RED = (0.30, 0.02, 0.02)

empty_scene()
add_object("Helmet", HELMET_POINTS, HELMET_FACES, material("Green", GREEN))
export("helmet", ALL)
bpy.ops.export_scene.fbx(filepath=os.path.join(HERE, "helmet-zup.fbx"), axis_forward="-Y",
                         axis_up="Z", apply_scale_options="FBX_SCALE_UNITS")

empty_scene()
moved = add_object("Helmet", HELMET_POINTS, HELMET_FACES, material("Green", GREEN))
moved.location = (0.0, 0.0, 0.3)
moved.rotation_euler = (0.0, 0.0, math.radians(30))
export("moved", MOVABLE)

empty_scene()
add_object("Helmet", HELMET_POINTS, HELMET_FACES, material("Green", GREEN))
add_object("Visor", VISOR_POINTS, VISOR_FACES, material("Red", RED))
export("pair", MOVABLE)
