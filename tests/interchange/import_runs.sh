#!/usr/bin/env bash
# --import-mesh on files from other tools and from hostile hands, run as a user runs it, each
# bounded by `timeout` (status 124: it hung). Every refusal ends with status 2 and a message that
# names the file and what is wrong, and leaves the limb's mesh file as it was.
#   refusals:  indices past their lists, deep or huge JSON, Collada and FBX nested past any
#              stack, counts the file cannot hold,
#              references outside the file's folder, sparse accessors
#   nodes:     nodes of one name or none, chosen by number; names printed escaped
#   shapes:    fine flat discs import, meshes that collapse at --units do not; --units' range
#   install:   kelvo-mesh's place holding a wrapper that runs kelvo, or a dangling link
#   memory:    a file within the bounds that still does not fit a memory limit
# Usage: import_runs.sh refusals|memory|nodes|shapes|install SOURCE_DIR KELVO
set -uo pipefail
runs_name=import
. "$(dirname "$0")/../support/process_runs.sh" "$@"
trap 'rm -rf "$work"' EXIT

in=$work/in
mkdir -p "$in"
model "$work/model"
cp "$work/model/gun.dat" "$work/gun.before"

# Two triangles as little-endian floats: (0,0,0) (1,0,0) (0,1,0) metres, and the same at z = 1.
zero='\0\0\0\0' one='\0\0\x80\x3f'
triangles=$(printf "$zero$zero$zero$one$zero$zero$zero$one$zero$zero$zero$one$one$zero$one$zero$one$one" |
            base64 -w0)
position='{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}'
raised='{"bufferView":0,"byteOffset":36,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,1],"max":[1,1,1]}'

# A glTF file of two one-triangle meshes (the second at z = 1 m): $1 its nodes (a JSON list;
# every node a root), $2 the first mesh's accessor, $3 its buffer's URI, $4 more top-level
# members.
gltf() {
  local nodes=$1 accessor=${2:-$position} uri=${3:-data:application/octet-stream;base64,$triangles}
  local roots count
  count=$(grep -o '{' <<<"$nodes" | wc -l)
  roots=$(seq -s, 0 $((count - 1)))
  printf '{"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[%s]}],"nodes":%s,
"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]},{"primitives":[{"attributes":{"POSITION":1}}]}],
"accessors":[%s,%s],"bufferViews":[{"buffer":0,"byteLength":72}],
"buffers":[{"uri":"%s","byteLength":72}]%s}\n' \
    "$roots" "$nodes" "$accessor" "$raised" "$uri" "${4:-}"
}

# Runs the import of $1 into the Gun with the words after it; $status, $out, $err.
import() {
  local file=$1
  shift
  run --import-mesh "$file" --limb Gun "$@" "$work/model"
}

# Runs the import of $1 and expects a refusal whose message holds $2.
refused() {
  local file=$1 expected=$2
  shift 2
  import "$file" "$@"
  [ $status -eq 2 ] || fail "$file: status $status (2 expected): $err"
  [[ $err == *"$file"* ]] || fail "$file: the message does not name the file: $err"
  [[ $err == *"$expected"* ]] || fail "$file: the message does not say '$expected': $err"
  cmp -s "$work/gun.before" "$work/model/gun.dat" || fail "$file: the refusal changed gun.dat"
  [ -z "$(hidden "$work/model")" ] || fail "$file: left $(hidden "$work/model") in the model"
}

refusals() {
  # Indices read from the file, each past its list.
  gltf '[{"mesh":100000}]' >"$in/mesh-far.gltf"
  gltf '[{"mesh":17}]' >"$in/mesh-near.gltf"
  gltf '[{"mesh":0,"children":[5]}]' >"$in/child.gltf"
  gltf '[{"mesh":0}]' '{"bufferView":9,"componentType":5126,"count":3,"type":"VEC3"}' >"$in/view.gltf"
  gltf '[{"mesh":0}]' "$position" "" ',"materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":4}}}]' |
    sed 's/"POSITION":0}/"POSITION":0},"material":0/' >"$in/texture.gltf"
  # A node its own ancestor.
  gltf '[{"mesh":0,"children":[1]},{"children":[0]}]' >"$in/cycle.gltf"
  gltf '[{"mesh":0,"children":[2]},{"children":[2]},{"mesh":1}]' >"$in/parents.gltf"
  # JSON nested 30,000 deep in a node's extras (180 KB), and 31 million zeros (60 MiB).
  gltf "[{\"mesh\":0,\"extras\":$(printf '[%.0s' {1..30000})$(printf ']%.0s' {1..30000})}]" \
    >"$in/deep.gltf"
  { printf '{"asset":{"version":"2.0"},"extras":['; yes '0,' | head -c 62914560; printf '0]}'; } \
    >"$in/zeros.gltf"
  # Counts the file cannot hold: a PLY header of 100 million vertices in 188 bytes, a binary STL
  # of 4 billion triangles, an accessor of 100 million points on a 36-byte buffer, 8.3 million
  # triangles of one object in a 63 MiB OBJ.
  printf 'ply\nformat ascii 1.0\nelement vertex 100000000\nproperty float x\nproperty float y\nproperty float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n' \
    >"$in/lying.ply"
  { head -c 80 /dev/zero; printf '\xff\xff\xff\xff'; head -c 100 /dev/zero; } >"$in/lying.stl"
  gltf '[{"mesh":0}]' '{"bufferView":0,"componentType":5126,"count":100000000,"type":"VEC3"}' \
    >"$in/count.gltf"
  { printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\n'; yes 'f 1 2 3' | head -n 8300000; } >"$in/many.obj"
  # References outside the file's folder: absolute, upward, through a link; an OBJ's material
  # library beside the folder, whose line must not be quoted.
  echo 'SECRET LINE, NOT FOR THE TERMINAL' >"$work/secret.mtl"
  head -c 72 /dev/zero >"$work/outside.bin"
  ln -s "$work/outside.bin" "$in/link.bin"
  gltf '[{"mesh":0}]' "$position" /etc/passwd >"$in/absolute.gltf"
  gltf '[{"mesh":0}]' "$position" ../outside.bin >"$in/upward.gltf"
  gltf '[{"mesh":0}]' "$position" link.bin >"$in/linked.gltf"
  gltf '[{"mesh":0}]' "$position" '%2e%2e/outside.bin' >"$in/escaped.gltf"
  printf 'mtllib ../secret.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n' >"$in/material.obj"
  # Other formats nested past any reader's stack, or naming more than their readers can look up.
  { printf '<?xml version="1.0"?><COLLADA version="1.4.1"><library_visual_scenes><visual_scene>';
    printf '<node>%.0s' {1..200000}; printf '</node>%.0s' {1..200000};
    printf '</visual_scene></library_visual_scenes></COLLADA>'; } >"$in/deep.dae"
  { echo '; FBX 7.4.0 project file'; printf 'A: {\n%.0s' {1..100000}; printf '}\n%.0s' {1..100000}; } \
    >"$in/deep.fbx"
  printf '; FBX 7.4.0 project file\nObjects: {\n Geometry: 1, "Geometry::", "Mesh" {\n  Vertices: *4000000000 {\n   a: 0,0,0\n  }\n }\n}\n' \
    >"$in/array.fbx"
  { printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\n'; seq -f 'o part%g' 1 100000; echo 'f 1 2 3'; } >"$in/objects.obj"
  { yes 'mtllib ../secret.mtl' | head -n 100000; printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n'; } \
    >"$in/libraries.obj"
  # A sparse accessor without a buffer view, its sparse count far past anything.
  gltf '[{"mesh":0}]' '{"componentType":5126,"count":3,"type":"VEC3","sparse":{"count":100000000,"indices":{"bufferView":0,"componentType":5125},"values":{"bufferView":0}}}' \
    >"$in/sparse.gltf"
  # A GLB whose JSON chunk claims more than the file holds.
  { printf 'glTF\x02\0\0\0\x30\0\0\0\xff\xff\0\0JSON'; printf '{"asset":{"version":"2.0"}}  '; } \
    >"$in/short.glb"

  local cases=(
    "mesh-far.gltf|\"mesh\" is 100000, but the file has 2 meshes"
    "mesh-near.gltf|\"mesh\" is 17, but the file has 2 meshes"
    "child.gltf|\"children\"[0] is 5, but the file has 1 nodes"
    "view.gltf|\"bufferView\" is 9, but the file has 1 bufferViews"
    "texture.gltf|baseColorTexture \"index\" is 4, but the file has 0 textures"
    "cycle.gltf|node 0 is its own ancestor"
    "parents.gltf|names node 2 as a child, which already has a parent"
    "deep.gltf|nests deeper than 64 levels"
    "zeros.gltf|holds more than 524288 values"
    "lying.ply|claims 100000000 vertex elements"
    "lying.stl|claims 4294967295 triangles"
    "count.gltf|holds 100000000 elements"
    "many.obj|holds 8300000 faces, far more than the 127 polygons a limb can hold"
    "absolute.gltf|refers to '/etc/passwd', which is not a file in the glTF file's folder"
    "upward.gltf|refers to '../outside.bin', which is not a file"
    "linked.gltf|refers to 'link.bin', which is not a file"
    "escaped.gltf|refers to '%2e%2e/outside.bin', which is not a file"
    "material.obj|secret.mtl', which is not a file in its folder"
    "sparse.gltf|is sparse, which KELVO does not read"
    "deep.dae|its XML nests deeper than 256 levels"
    "deep.fbx|its braces nest deeper than 256 levels"
    "array.fbx|claims an array of 4000000000 values"
    "objects.obj|names 100000 objects or groups"
    "libraries.obj|and 100000 material libraries"
    "short.glb|claims more bytes than the file has"
  )
  local row
  for row in "${cases[@]}"; do
    refused "$in/${row%%|*}" "${row#*|}"
    [[ $err != *SECRET* ]] || fail "${row%%|*}: the message quotes a file it must not read: $err"
  done
  # A buffer in a folder inside the file's own, its name percent-escaped, is read from a relative
  # path: the reader looks for it under names that are not there before it finds it.
  mkdir "$in/sub folder"
  base64 -d <<<"$triangles" >"$in/sub folder/two.bin"
  cp "$in/sub folder/two.bin" "$in/two.bin"
  gltf '[{"mesh":1}]' "$position" 'sub%20folder/two.bin' >"$in/beside.gltf"
  cd "$in" || return
  run --import-mesh beside.gltf --limb Gun "$work/model"
  cd - >/dev/null || return
  [ $status -eq 0 ] || fail "beside.gltf: status $status: $err"
  cp "$work/gun.before" "$work/model/gun.dat"
}

# Under a memory limit a file within every bound may still not fit: the import ends with a message
# and status 2, not an uncaught exception (half a million strings in a glTF file's extras take
# some 300 MB). Sanitizer builds reserve far more address space than any limit leaves, so they
# skip it.
memory() {
  local linked
  linked=$(readelf -sd "$(dirname "$kelvo")/kelvo-mesh" 2>/dev/null)
  if [[ $linked == *libasan* || $linked == *__asan_init* ]]; then
    echo "import_runs memory: a sanitizer build; skipped"
    return
  fi
  { printf '{"asset":{"version":"2.0"},"extras":['
    yes '"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",' |
      head -n 500000
    printf '"a"]}'; } >"$in/strings.gltf"
  out=$( (ulimit -v 262144; timeout 60 "$kelvo" --import-mesh "$in/strings.gltf" --limb Gun \
          "$work/model") 2>&1)
  status=$?
  [ $status -eq 2 ] || fail "strings.gltf under a memory limit: status $status: $out"
  [[ $out == *"$in/strings.gltf"* && $out == *"nothing was written"* ]] ||
    fail "strings.gltf under a memory limit says: $out"
  cmp -s "$work/gun.before" "$work/model/gun.dat" || fail "strings.gltf: gun.dat changed"
}

nodes() {
  gltf '[{"name":"Object_2","mesh":0},{"name":"Object_2","mesh":1},{"name":"Lid","mesh":0}]' \
    >"$in/same.gltf"
  gltf '[{"mesh":0},{"mesh":1}]' >"$in/unnamed.gltf"
  gltf '[{"name":"\u001b[2J\u001b]0;owned\u0007Head","mesh":0},{"name":"Tail","mesh":0}]' \
    >"$in/escapes.gltf"
  printf 'o Top\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\no \033[31mRed\nv 0 0 1\nv 1 0 1\nv 0 1 1\nf 4 5 6\n' \
    >"$in/escapes.obj"
  # Refusals: a name two nodes share, no name at all, a number past the list; names escaped.
  local cases=(
    "same.gltf|Object_2|2 nodes are named 'Object_2' (#1, #2); choose one by its number"
    "unnamed.gltf||the file holds 2 meshes; choose one with --node NAME or --node #N: #1 (no name), #2 (no name)"
    "unnamed.gltf|#3|there is no node #3; the nodes are: #1 (no name), #2 (no name)"
    "escapes.gltf||#1 '\\x1b[2J\\x1b]0;owned\\x07Head', #2 'Tail'"
    "escapes.obj||#1 'Top', #2 '\\x1b[31mRed'"
  )
  local row file node expected
  for row in "${cases[@]}"; do
    IFS='|' read -r file node expected <<<"$row"
    if [ -n "$node" ]; then refused "$in/$file" "$expected" --node "$node"
    else refused "$in/$file" "$expected"; fi
    [[ $err != *$'\e'* && $err != *$'\a'* ]] || fail "$file: a control character reaches the terminal"
  done
  # Chosen by number or name: that node's mesh, whatever the others are called. The second mesh
  # lies at z = 1 m, -200 model units.
  for row in "same.gltf|#2|-200" "same.gltf|#3|0" "same.gltf|lid|0" "unnamed.gltf|#2|-200" \
             "unnamed.gltf|#1|0" "escapes.obj|#2|-200"; do
    IFS='|' read -r file node expected <<<"$row"
    import "$in/$file" --node "$node"
    [ $status -eq 0 ] || fail "$file --node $node: status $status: $err"
    [[ $out == *": 1 polygon "* ]] || fail "$file --node $node wrote: $out"
    [ "$(awk -F'\t' 'NR == 2 { print $3 }' "$work/model/gun.dat")" = "$expected" ] ||
      fail "$file --node $node took another node: $(head -3 "$work/model/gun.dat")"
  done
}

shapes() {
  # A flat disc of 32 points, 5 cm across its radius: convex as modelled, slightly bent once
  # rounded to model units.
  awk 'BEGIN { for (i = 0; i < 32; i++) { a = 2 * 3.14159265358979 * i / 32;
                 printf "v %.6f %.6f 0\n", 0.05 * cos(a), 0.05 * sin(a) }
               printf "f"; for (i = 1; i <= 32; i++) printf " %d", i; print "" }' >"$in/disc.obj"
  import "$in/disc.obj"
  [ $status -eq 0 ] || fail "disc.obj: status $status: $err"
  cp "$work/gun.before" "$work/model/gun.dat"
  printf 'v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nf 1 2 3 4\nf 1 2 5\n' >"$in/square.obj"
  # Every point at 0,0,0: refused, not written as polygons of nothing.
  refused "$in/square.obj" "3 of the 3 faces of node" --units 0.0001
  refused "$in/square.obj" "collapse to a point or a line" --units 0.0001
  # --units past its range says the range.
  local value
  for value in 1e12 1e400 0 -5; do
    import "$in/square.obj" --units "$value"
    [ $status -eq 2 ] || fail "--units $value: status $status"
    [[ $err == *"--units: '$value' is out of range: S must be a number above 0 and at most 1000000000"* ]] ||
      fail "--units $value says: $err"
  done
  import "$in/square.obj" --units 12abc
  [[ $err == *"--units: '12abc' is not a number; S must be a number above 0"* ]] ||
    fail "--units 12abc says: $err"
}

install() {
  mkdir "$work/alone"
  cp "$kelvo" "$work/alone/kelvo"
  local real copy=$work/alone/kelvo
  real=$(cd "$work" && pwd -P)
  printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n' >"$in/triangle.obj"
  # A wrapper in kelvo-mesh's place that runs kelvo: one hand-over, then a refusal.
  printf '#!/bin/sh\nexec "$(dirname "$0")/kelvo" "$@"\n' >"$work/alone/kelvo-mesh"
  chmod +x "$work/alone/kelvo-mesh"
  local expected=(
    "$real/alone/kelvo-mesh ran kelvo again instead of the mesh commands; the install is broken"
    "$real/alone/kelvo-mesh is a link to $work/missing/kelvo-mesh, which is not there")
  local i
  for i in 0 1; do
    [ $i -eq 1 ] && { rm "$work/alone/kelvo-mesh"; ln -s "$work/missing/kelvo-mesh" "$work/alone/kelvo-mesh"; }
    out=$(timeout 60 "$copy" --import-mesh "$in/triangle.obj" --limb Gun "$work/model" </dev/null \
          2>"$work/err")
    status=$?
    err=$(cat "$work/err")
    [ $status -eq 2 ] || fail "kelvo-mesh case $i: status $status: $err"
    [[ $err == *"${expected[$i]}"* ]] || fail "kelvo-mesh case $i says: $err"
  done
  cmp -s "$work/gun.before" "$work/model/gun.dat" || fail "a refused run changed gun.dat"
}

"$what"
[ $failures -eq 0 ] && echo "import_runs $what: all passed"
exit $((failures > 0))
