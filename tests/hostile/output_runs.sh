#!/usr/bin/env bash
# What a run leaves behind, with the built kelvo as separate processes: the atlases and GIFs put
# in place with the ART file or not at all, earlier previews a new export no longer writes, what
# stands where a preview folder goes, folders of a failed export; SIGTERM during the previews and
# during the mesh commands; the glTF export's target; appends to and saves of mesh files cut short
# by an end marker; recovery copies of one model. Every run is bounded by `timeout` (status 124:
# it hung); a wait for a run to reach a point looks for what that point leaves (a line on standard
# error, a temporary file), never at the clock alone.
# Usage: output_runs.sh previews|stop|mesh|saves|recovery SOURCE_DIR KELVO
set -uo pipefail
runs_name=output
. "$(dirname "$0")/../support/process_runs.sh" "$@"
holder=
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  chattr -R -i "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"

# Every file under folder $1 with its checksum, hidden ones included.
listing() {
  (cd "$1" && find . -type f -exec md5sum {} + | sort -k2)
}

# Waits (at most about 60 s) until command "$@" succeeds; false when it never did.
wait_until() {
  local i
  for i in $(seq 1200); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# True once folder $1 holds a temporary of the program.
temporary_in() {
  compgen -G "$1/.kelvo-*" >/dev/null
}

# Starts kelvo in the background in the current folder: $pid; output in $work/out, $work/err.
start() {
  : >"$work/out"
  : >"$work/err"
  timeout 300 "$kelvo" "$@" </dev/null >"$work/out" 2>"$work/err" &
  pid=$!
}

# Sends signal $1 to the program the `start`ed timeout runs, waits: $status and $err.
stop_with() {
  wait_until bash -c "pgrep -P $pid >/dev/null || ! kill -0 $pid 2>/dev/null"
  pkill -"$1" -P "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  err=$(cat "$work/err")
}

# Holds folder $1 alone, as a save of another program does, until `let_go`.
hold() {
  flock -x "$1" sleep 300 </dev/null >/dev/null 2>&1 &
  holder=$!
  wait_until bash -c "! flock -n -s '$1' true" || fail "the folder $1 was never taken"
}
let_go() {
  pkill -P "$holder" 2>/dev/null
  kill "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
  holder=
}

# An export of the sample with atlases and GIFs of every frame in folder $1, as an earlier run
# left it.
earlier_export() {
  model "$work/S"
  sed -i 's/^End_export_frame.*/End_export_frame\t50/' "$work/S/actor.dat"
  rm -rf "$1" && mkdir -p "$1" && cd "$1" || exit 1
  run -automake "$work/S" --atlas --gif
  [ $status -eq 1 ] || fail "the earlier export: status $status: $err"
  rm -f tiles000.ar_
}

previews() {
  # Fewer views and frames than before: the earlier previews of the same naming go, the user's
  # own files stay.
  earlier_export "$work/P"
  echo mine >atlas/notes.txt
  echo mine >gif/walking-final.gif
  echo mine >gif/walking.png
  sed -i 's/^End_export_frame.*/End_export_frame\t13/' "$work/S/actor.dat"
  run --views 5 -automake "$work/S" --atlas --gif
  [ $status -eq 1 ] || fail "the smaller export: status $status: $err"
  local expected="atlas/notes.txt atlas/standing.json atlas/standing.png atlas/walking.json atlas/walking.png gif/standing-0.gif gif/standing-1.gif gif/standing-2.gif gif/standing-3.gif gif/standing-4.gif gif/walking-0.gif gif/walking-1.gif gif/walking-2.gif gif/walking-3.gif gif/walking-4.gif gif/walking-final.gif gif/walking.png"
  [ "$(find atlas gif -type f | sort | tr '\n' ' ')" = "$expected " ] ||
    fail "after the smaller export: $(find atlas gif -type f | sort | tr '\n' ' ')"

  # A preview that cannot be replaced: the export fails and every file is as it was, the new
  # previews and the ART file not in place, the earlier ones that would have gone still there.
  local how
  for how in immutable sticky; do
    earlier_export "$work/P"
    local before
    if [ $how = immutable ]; then
      chattr +i atlas/walking.json 2>/dev/null || { echo "note: no chattr +i here"; continue; }
      before=$(listing .)
      run --views 5 -automake "$work/S" --atlas --gif --zoom 2
      chattr -i atlas/walking.json
      [[ $err == "kelvo: atlas/walking.json: cannot replace: Operation not permitted"* ]] ||
        fail "an immutable atlas/walking.json said: $err"
    else
      if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
        echo "note: a sticky folder of two users needs root and setpriv; not tried"
        continue
      fi
      chmod 755 "$work"
      # The folders stay root's: in a sticky folder the folder's owner may replace any file.
      chmod 1777 . atlas gif
      find . -type f -exec chown nobody {} +
      chown root atlas/walking.json
      before=$(listing .)
      err=$(XDG_STATE_HOME=$work/tmp timeout 60 setpriv --reuid=nobody --regid=nogroup \
        --clear-groups "$kelvo" --views 5 -automake "$work/S" --atlas --gif --zoom 2 \
        </dev/null 2>&1 >/dev/null)
      status=$?
      [[ $err == *"atlas/walking.json: cannot replace: it belongs to another user and its folder is sticky"* ]] ||
        fail "another user's atlas/walking.json said: $err"
    fi
    [ $status -eq 2 ] || fail "$how atlas/walking.json: status $status"
    [ "$(listing .)" = "$before" ] || fail "$how atlas/walking.json: files changed: $(diff <(echo "$before") <(listing .))"
  done

  # What stands where a preview folder goes is named; the folders the failed run made are gone.
  local case target expect
  for case in "atlas file" "gif dangling" "gif file-link" "png file"; do
    set -- $case
    rm -rf "$work/F" && mkdir -p "$work/F" && cd "$work/F" || exit 1
    case $2 in
      file) printf 'twelve bytes' >"$1" ;;
      dangling) ln -s nowhere "$1" ;;
      file-link) printf 'x' >plain && ln -s plain "$1" ;;
    esac
    case $case in
      "atlas file") expect="kelvo: atlas: cannot create the atlas directory: a file (12 bytes), not a folder, is in its place; move it away or export elsewhere" ;;
      "gif dangling") expect="kelvo: gif: cannot create the gif directory: a symbolic link to nowhere, which does not exist, is in its place; move it away or export elsewhere" ;;
      "gif file-link") expect="kelvo: gif: cannot create the gif directory: a symbolic link to plain, not a folder, is in its place; move it away or export elsewhere" ;;
      "png file") expect="kelvo: out/png: cannot create the picture directory: a file (12 bytes), not a folder, is in its place; move it away or export elsewhere" ;;
    esac
    if [ "$1" = png ]; then
      rm -f png && mkdir out && printf 'twelve bytes' >out/png
      run -automake "$work/S" --png out/png --atlas --gif
    else
      run -automake "$work/S" --png new/deeper/png --atlas --gif
    fi
    [ $status -eq 2 ] || fail "$case: status $status"
    [ "$err" = "$expect" ] || fail "$case said: $err"
    local left
    left=$(find . -mindepth 1 | sort | tr '\n' ' ')
    case $case in
      "atlas file") [ "$left" = "./atlas " ] ;;
      "gif dangling") [ "$left" = "./gif " ] ;;
      "gif file-link") [ "$left" = "./gif ./plain " ] ;;
      "png file") [ "$left" = "./out ./out/png " ] ;;
    esac || fail "$case left: $left"
  done
}

stop() {
  # SIGTERM while the atlases and GIFs are written, in -automake and in the editor's E: nothing
  # replaced, no temporary and no new folder left, status 2.
  local mode
  for mode in automake editor; do
    earlier_export "$work/P"
    rm -rf gif
    local before
    before=$(listing .)
    if [ $mode = automake ]; then
      start -automake "$work/S" --atlas --gif --zoom 8
    else
      start --keys "E" --clock-step 10 "$work/S" --atlas --gif --zoom 8
    fi
    wait_until temporary_in atlas || fail "$mode: the previews were never begun: $(cat "$work/err")"
    stop_with TERM
    [ $status -eq 2 ] || fail "$mode: SIGTERM during the previews: status $status: $err"
    [[ $err == *"kelvo: the export was stopped by SIGTERM; nothing was exported (the old files are as they were)"* ]] ||
      fail "$mode: SIGTERM during the previews said: $err"
    [ "$(listing .)" = "$before" ] || fail "$mode: files changed: $(diff <(echo "$before") <(listing .))"
    [ ! -e gif ] || fail "$mode: the new gif folder was left"
  done
}

mesh() {
  model "$work/M"
  cd "$work" || exit 1
  run --export-gltf "$work/actor.glb" "$work/M"
  [ $status -eq 0 ] || fail "the export for the import: status $status: $err"
  cp "$work/actor.glb" "$work/earlier.glb"

  # Waiting for the model folder, said; a signal meanwhile ends the wait, writes nothing, status
  # 2. The import waits to write the mesh, the export to read the model.
  local signal command
  for command in import export; do
    for signal in TERM INT HUP; do
      model "$work/M"
      mkdir -p "$work/G" && rm -f "$work/G/"* "$work/G/".kelvo-* 2>/dev/null
      hold "$work/M"
      if [ $command = import ]; then
        start --import-mesh "$work/actor.glb" --limb hair --node Hair "$work/M"
      else
        start --export-gltf "$work/G/actor.gltf" "$work/M"
      fi
      wait_until grep -q "the model in this folder; waiting for it to finish" "$work/err" ||
        fail "$command waiting for the folder said nothing: $(cat "$work/err")"
      stop_with "$signal"
      let_go
      [ $status -eq 2 ] || fail "$command, SIG$signal while waiting: status $status: $err"
      [[ $err == *"M: stopped by SIG$signal while another program was "*" the model in this folder"* ]] ||
        fail "$command, SIG$signal while waiting said: $err"
      diff -r "$sample" "$work/M" >/dev/null || fail "$command, SIG$signal: the model changed"
      [ -z "$(ls -A "$work/G")" ] || fail "$command, SIG$signal: left $(ls -A "$work/G")"
    done
  done

  # A signal as soon as the new file's temporary is there: either the command is stopped before
  # it puts the file in place, or it had done so; never a temporary left, always status 2.
  local trial
  for trial in 1 2 3; do
    rm -rf "$work/G" && mkdir -p "$work/G"
    cp "$work/earlier.glb" "$work/G/actor.glb"
    start --export-gltf "$work/G/actor.glb" "$work/M"
    wait_until bash -c "compgen -G '$work/G/.kelvo-*' >/dev/null || ! kill -0 $pid 2>/dev/null"
    stop_with TERM
    [ $status -eq 2 ] || [ $status -eq 0 ] || fail "trial $trial: SIGTERM during the write: status $status: $err"
    [ -z "$(hidden "$work/G")" ] || fail "trial $trial: left $(hidden "$work/G")"
    cmp -s "$work/G/actor.glb" "$work/earlier.glb" || fail "trial $trial: the glTF file is not whole"
  done

  # The glTF export replaces only an earlier glTF file.
  local name content
  for name in bashrc.glb empty.gltf object.gltf array.gltf; do
    case $name in
      bashrc.glb) content='export PATH=$HOME/bin:$PATH' ;;
      empty.gltf) content='' ;;
      object.gltf) content='{"scene": 0, "nodes": [{"asset": {}}]}' ;;
      array.gltf) content='[{"asset": {"version": "2.0"}}]' ;;
    esac
    printf '%s' "$content" >"$work/$name"
    run --export-gltf "$work/$name" "$work/M"
    [ $status -eq 2 ] || fail "a $name as the target: status $status"
    [[ $err == "kelvo: $work/$name: not replaced by the glTF export: not a glTF file"* ]] ||
      fail "a $name as the target said: $err"
    [ "$(cat "$work/$name")" = "$content" ] || fail "$name was replaced"
  done
  for name in earlier.glb text.gltf; do
    [ $name = text.gltf ] && printf '{"extras": {"a": [[[]]]}, "asset": {"version": "2.0"}}' >"$work/$name"
    run --export-gltf "$work/$name" "$work/M"
    [ $status -eq 0 ] || fail "an earlier $name as the target: status $status: $err"
  done

  # An append to a mesh file whose list ends early is refused; the file stays as it is.
  local marker
  for marker in 0 end; do
    model "$work/M"
    sed -i "7i $marker" "$work/M/hair.dat"
    cp "$work/M/hair.dat" "$work/hair.before"
    run --import-mesh "$work/actor.glb" --limb hair --node Hair --append "$work/M"
    [ $status -eq 2 ] || fail "an append after '$marker': status $status: $out"
    [[ $err == "kelvo: $work/M/hair.dat:7: the polygon list ends at"*"--append writes back only the polygons before that line"* ]] ||
      fail "an append after '$marker' said: $err"
    cmp -s "$work/M/hair.dat" "$work/hair.before" || fail "an append after '$marker' changed hair.dat"
  done
}

saves() {
  # A save keeps hair.dat, cut short at load by a 0, as it is while the hair is not edited; once
  # the hair is edited, the whole file is kept beside it first, and standard error says where.
  local marker
  for marker in 0 end; do
    model "$work/M"
    sed -i "7i $marker" "$work/M/hair.dat"
    cp "$work/M/hair.dat" "$work/hair.before"
    cd "$work" || exit 1
    run --keys "R > S+Left S" --clock-step 10 "$work/M"
    [ $status -eq 1 ] || fail "'$marker': a save of the bicep: status $status: $err"
    cmp -s "$work/M/hair.dat" "$work/hair.before" || fail "'$marker': a save of the bicep rewrote hair.dat"
    cmp -s "$work/M/defines.dat" "$sample/defines.dat" && fail "'$marker': the bicep was not saved"
    [ ! -e "$work/M/hair.dat.whole" ] || fail "'$marker': a copy of an unchanged hair.dat was kept"

    run --keys "< < N S" --clock-step 10 "$work/M"
    [ $status -eq 1 ] || fail "'$marker': a save of the hair: status $status: $err"
    cmp -s "$work/M/hair.dat.whole" "$work/hair.before" || fail "'$marker': the whole hair.dat was not kept"
    [[ $err == *"kelvo: note: $work/M/hair.dat: its polygon list ended before the file did when it was loaded, and the save writes only what was read; the whole file as it was is kept in $work/M/hair.dat.whole"* ]] ||
      fail "'$marker': a save of the hair said: $err"
    [ "$(grep -c C "$work/M/hair.dat")" -lt "$(grep -c C "$work/hair.before")" ] ||
      fail "'$marker': hair.dat was not written"
  done
  # A second copy takes a new name; the first stays.
  cp "$work/hair.before" "$work/M/hair.dat"
  run --keys "< < N S" --clock-step 10 "$work/M"
  [ -e "$work/M/hair.dat.whole-1" ] && cmp -s "$work/M/hair.dat.whole" "$work/hair.before" ||
    fail "a second copy: $(ls "$work/M")"
}

recovery() {
  # L and Ctrl+Z again and again over the same unsaved model, then the end: one copy of it.
  model "$work/M"
  cd "$work" || exit 1
  rm -rf "$XDG_STATE_HOME"
  run --keys "R > S+Left $(printf 'L Ctrl+Z %.0s' {1..30})" --clock-step 10 "$work/M"
  [ $status -eq 1 ] || fail "L Ctrl+Z thirty times: status $status: $err"
  local kept
  kept=$(find "$XDG_STATE_HOME/kelvo" -mindepth 1 -maxdepth 1 -type d | wc -l)
  [ "$kept" -eq 1 ] || fail "L Ctrl+Z thirty times kept $kept copies"
  [ "$(grep -c "as kept before (unchanged since)" <<<"$err")" -eq 30 ] ||
    fail "L Ctrl+Z thirty times said: $err"
}

"$what"
[ $failures -eq 0 ] || exit 1
