#!/usr/bin/env bash
# The mesh commands run as a user runs them, each bounded by `timeout` (status 124: it hung).
#   validate:   the sample's export, .glb and .gltf, through the Khronos glTF validator (npm
#               package gltf-validator, installed into NPM_DIR when missing): no error, no warning
#   roundtrip:  export the sample, import every limb back into emptied mesh files, and -automake
#               must write the sample's ART file byte for byte
#   hostile:    targets and sources that are not what their names promise
#   apart:      kelvo itself loads no mesh library, and says so plainly when kelvo-mesh, which
#               runs the mesh commands for it, is missing or cannot be run
# Usage: mesh_runs.sh validate|roundtrip|hostile|apart SOURCE_DIR KELVO [NPM_DIR]
set -uo pipefail
runs_name=mesh
. "$(dirname "$0")/../support/process_runs.sh" "$@"
trap 'rm -rf "$work"' EXIT
npm_dir=${4:-}

limbs=("Chest" "Right Bicep" "Right Forearm" "Right Hand" "Right Thigh" "Right Calf" "Right Foot"
       "Left Bicep" "Left Forearm" "Left Hand" "Left Thigh" "Left Calf" "Left Foot" "Waist" "Head"
       "Hair" "Gun")
meshes=(body uar lar hr ulr llr fr ual lal hl ull lll fl waist head hair gun)

validate() {
  local modules=$npm_dir/node_modules
  if [ ! -f "$modules/gltf-validator/package.json" ]; then
    mkdir -p "$npm_dir"
    timeout 600 npm install --prefix "$npm_dir" --no-audit --no-fund --loglevel=error \
      gltf-validator@2.0.0-dev.3.10 >&2 || { fail "npm could not install gltf-validator"; return; }
  fi
  local file
  for file in actor.glb actor.gltf; do
    run --export-gltf "$work/$file" "$sample"
    [ $status -eq 0 ] || { fail "export of $file: status $status: $err"; continue; }
    timeout 120 node "$source/tools/validate_gltf.js" "$modules" "$work/$file" ||
      fail "the validator does not pass $file"
  done
}

roundtrip() {
  run --export-gltf "$work/actor.glb" "$sample"
  [ $status -eq 0 ] || fail "export: status $status: $err"
  cp -r "$sample" "$work/model"
  local i
  for i in "${!limbs[@]}"; do
    : >"$work/model/${meshes[$i]}.dat"
    run --import-mesh "$work/actor.glb" --limb "${meshes[$i]}" --node "${limbs[$i]}" "$work/model"
    [ $status -eq 0 ] || fail "import of ${limbs[$i]}: status $status: $err"
    [[ $out == *"exactly as KELVO wrote them"* ]] || fail "import of ${limbs[$i]} says: $out"
  done
  diff -r "$sample" "$work/model" >&2 || fail "the imported mesh files differ from the sample's"
  mkdir "$work/a" "$work/b"
  (cd "$work/a" && timeout 120 "$kelvo" -automake "$sample" >/dev/null)
  (cd "$work/b" && timeout 120 "$kelvo" -automake "$work/model" >/dev/null)
  cmp "$work/a/tiles020.art" "$work/b/tiles020.art" || fail "the ART files differ"
}

hostile() {
  cp -r "$sample" "$work/model"
  # A FIFO, a folder and a device as the export's target: refused at once, nothing left behind.
  mkfifo "$work/pipe.glb"
  mkdir "$work/folder.glb"
  ln -s /dev/null "$work/device.glb"
  local target
  for target in "$work/pipe.glb" "$work/folder.glb" "$work/device.glb" "$work/missing/actor.glb" \
                "$work/actor.obj"; do
    run --export-gltf "$target" "$work/model"
    [ $status -eq 2 ] || fail "export to $target: status $status"
  done
  [ -z "$(find "$work" -maxdepth 1 -name '.kelvo-*')" ] || fail "a temporary was left behind"
  [ -c /dev/null ] || fail "/dev/null is no longer a device"
  # Under the file-size limit: the export fails cleanly and leaves the old file whole.
  local earlier='{"asset":{"version":"2.0"}}'  # a glTF file, which the export may replace
  echo "$earlier" >"$work/limited.gltf"
  out=$( (ulimit -f 64; timeout 60 "$kelvo" --export-gltf "$work/limited.gltf" "$work/model") 2>&1)
  status=$?
  [ $status -eq 2 ] || fail "export past the file-size limit: status $status: $out"
  [[ $out == *"limited.gltf: cannot write: File too large"* ]] ||
    fail "export past the file-size limit said: $out"
  [ "$(cat "$work/limited.gltf")" = "$earlier" ] || fail "a failed export changed the old file"
  # A FIFO and a folder as the import's source: refused at once, the mesh file untouched.
  cp "$work/model/gun.dat" "$work/gun.before"
  local source_file
  for source_file in "$work/pipe.glb" "$work/folder.glb" "$work/none.obj"; do
    run --import-mesh "$source_file" --limb Gun "$work/model"
    [ $status -eq 2 ] || fail "import from $source_file: status $status"
    [[ $err == *"$source_file"* ]] || fail "the message does not name $source_file: $err"
  done
  # Sparse files far larger than any mesh: refused with their size, without reading them.
  truncate -s 3G "$work/huge.obj" "$work/huge.glb"
  for source_file in "$work/huge.obj" "$work/huge.glb"; do
    run --import-mesh "$source_file" --limb Gun "$work/model"
    [ $status -eq 2 ] || fail "import from $source_file: status $status"
    [[ $err == *"3221225472 bytes"* ]] || fail "the size is not said: $err"
  done
  # A glTF file whose buffer is a FIFO, and one whose buffer is a device: neither is waited on.
  mkfifo "$work/buffer.bin"
  local uri
  for uri in buffer.bin /dev/zero; do
    cat >"$work/outside.gltf" <<GLTF
{"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
 "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
 "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",
               "min":[0,0,0],"max":[1,1,0]}],
 "bufferViews":[{"buffer":0,"byteLength":36}],"buffers":[{"uri":"$uri","byteLength":36}]}
GLTF
    run --import-mesh "$work/outside.gltf" --limb Gun "$work/model"
    [ $status -eq 2 ] || fail "import of a glTF whose buffer is $uri: status $status: $err"
  done
  cmp -s "$work/gun.before" "$work/model/gun.dat" || fail "a refused import changed gun.dat"
  [ -z "$(find "$work/model" -name '.kelvo-*')" ] || fail "a temporary was left in the model"
}

apart() {
  local needed
  needed=$(readelf -d "$kelvo" | grep NEEDED)
  [[ $needed == *assimp* || $needed == *tinygltf* ]] && fail "kelvo loads a mesh library: $needed"
  # Through kelvo-mesh the run is the same: a word left over is warned of once, the file written.
  run --export-gltf "$work/whole.glb" "$sample" extra
  [ $status -eq 0 ] && [ -s "$work/whole.glb" ] || fail "export through kelvo-mesh: status $status"
  [ "$err" = "kelvo: warning: 'extra' is ignored: only one data directory is taken" ] ||
    fail "export with a word left over said: $err"
  # A copy of kelvo alone in a folder: its other runs work, the mesh commands say what is missing.
  mkdir "$work/alone"
  cp "$kelvo" "$work/alone/kelvo"
  local copy=$work/alone/kelvo real
  real=$(cd "$work" && pwd -P)  # as the program sees its own folder
  out=$("$copy" --version 2>&1) || fail "kelvo --version without kelvo-mesh: $out"
  # Missing, not runnable, and a copy of kelvo itself, which must not hand the run to itself.
  local expected=("it is neither at $real/alone/kelvo-mesh nor at $real/lib/kelvo/kelvo-mesh"
                  "$real/alone/kelvo-mesh: Permission denied"
                  "$real/alone/kelvo-mesh: is kelvo itself, not kelvo-mesh")
  local i
  for i in 0 1 2; do
    [ $i -eq 1 ] && { echo text >"$work/alone/kelvo-mesh"; chmod -x "$work/alone/kelvo-mesh"; }
    [ $i -eq 2 ] && { rm -f "$work/alone/kelvo-mesh"; cp "$kelvo" "$work/alone/kelvo-mesh"; }
    out=$(timeout 60 "$copy" --export-gltf "$work/actor.glb" "$sample" </dev/null 2>"$work/err")
    status=$?
    err=$(cat "$work/err")
    [ $status -eq 2 ] || fail "export without a runnable kelvo-mesh ($i): status $status: $err"
    [ "$err" = "kelvo: cannot run kelvo-mesh, the program that runs --export-gltf and \
--import-mesh: ${expected[$i]}" ] || fail "export without kelvo-mesh said: $err"
    [ ! -e "$work/actor.glb" ] || fail "export without kelvo-mesh wrote actor.glb"
  done
}

"$what"
[ $failures -eq 0 ] && echo "mesh_runs $what: all passed"
exit $((failures > 0))
