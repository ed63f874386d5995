#!/usr/bin/env bash
# How a run ends, with the built kelvo as separate processes: SIGTERM and SIGHUP sent to a running
# editor, to the banner and to an export that waits; where unsaved work goes when the state folder
# cannot take it; L over unsaved edits; the exit status of a failed save or load; key scripts that
# run long or are huge. Every run is bounded by `timeout`: status 124 means the program hung.
# Usage: ending_runs.sh signals|recovery|status|scripts SOURCE_DIR KELVO
set -uo pipefail
runs_name=ending
. "$(dirname "$0")/../support/process_runs.sh" "$@"
helpers=()
cleanup() {
  local pid
  for pid in "${helpers[@]}"; do
    pkill -P "$pid" 2>/dev/null
    kill "$pid" 2>/dev/null
  done
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"

# Keys that change the model (Right Bicep's joint 10 to the left) and then keep the editor busy
# for minutes, so that a signal finds it running. `E` between them exports the edited model and
# says so on the error stream ("kelvo: wrote ..."): once a test has read that, the edit is made
# and the editor runs on.
edit="R > S+Left"
busy="$(printf 'a*10000 %.0s' {1..40})"
edited="kelvo: wrote "

# The recovery folders under $1.
kept_in() {
  find "$1" -mindepth 1 -maxdepth 1 -type d -name "${2:-*}unsaved-*" 2>/dev/null
}

# Holds an exclusive lock on $1, as another program would, until stop_waiting.
hold() {
  hold_lock -x "$1"
  helpers+=("$holder")
}

# Once the run NAME says it waits, sends it SIGTERM and lets the holder go.
stop_waiting() {
  await "$1" "waiting for it"
  finish "$1" TERM
  release_lock
}

# Exports the model in folder $1 into folder $2: fails the test unless it ends with status 1.
export_of() {
  mkdir -p "$2"
  (cd "$2" && timeout 60 "$kelvo" -automake "$1" </dev/null >/dev/null 2>"$work/export-err")
  local s=$?
  [ $s -eq 1 ] || fail "kelvo -automake $1: status $s: $(cat "$work/export-err")"
  [ -z "$(cat "$work/export-err")" ] || fail "kelvo -automake $1 warned: $(cat "$work/export-err")"
}

# The model saved with the edit, for comparing exports.
edited_reference() {
  model "$work/edited"
  (cd "$work" && timeout 60 "$kelvo" --keys "$edit S" --clock-step 10 "$work/edited" \
    </dev/null >/dev/null 2>&1)
  rm -rf "$work/reference"
  export_of "$work/edited" "$work/reference"
}

signals() {
  edited_reference
  local signal run keys
  # The last run is stopped while the animation plays (F5, the key after the export): it ends as
  # on Esc all the same.
  for run in TERM HUP TERM-playing; do
    signal=${run%%-*}
    keys="$edit E $busy"
    [ "$run" = TERM-playing ] && keys="$edit E F5 +3600s"
    rm -rf "$XDG_STATE_HOME"
    model "$work/M"
    cd "$work" || exit 1
    follow editor err timeout 300 "$kelvo" --keys "$keys" --clock-step 10 "$work/M"
    await editor "$edited"
    finish editor "$signal"
    [ $status -eq 1 ] || fail "SIG$signal: status $status: $err"
    [ $took -le 10 ] || fail "SIG$signal: took $took s to end"
    local kept
    kept=$(kept_in "$XDG_STATE_HOME/kelvo")
    [ -n "$kept" ] || fail "SIG$signal: no recovery copy: $err"
    [[ $err == *"kelvo: SIG$signal: the editor ended as on Esc"*"kelvo: the model had unsaved changes; they are kept in $kept"*"open them with: kelvo $kept"* ]] ||
      fail "SIG$signal said: $err"
    [ -n "$kept" ] && export_of "$kept" "$work/export-$run" &&
      { cmp -s "$work/export-$run/tiles020.art" "$work/reference/tiles020.art" ||
        fail "SIG$signal: the recovery copy does not hold the edited model"; }
    diff -r "$sample" "$work/M" >/dev/null || fail "SIG$signal: the model folder was changed"
    [ -z "$(hidden "$work/M")" ] || fail "SIG$signal: left in the model folder: $(hidden "$work/M")"
  done

  # A signal while the editor saves again and again: the save in progress finishes, and no
  # temporary and no mixed model is left. The first save is made before the export says so; the
  # signal comes wherever the saves after it have got to.
  local trial
  for trial in 1 2 3 4 5 6; do
    model "$work/M"
    follow editor err timeout 300 "$kelvo" --keys "$edit S E $(printf 'S*10000 %.0s' {1..10})" \
      --clock-step 10 "$work/M"
    await editor "$edited"
    finish editor TERM
    [ $status -eq 1 ] || fail "SIGTERM while saving, trial $trial: status $status: $err"
    [ -z "$(hidden "$work/M")" ] || fail "SIGTERM while saving, trial $trial: left: $(hidden "$work/M")"
    cmp -s "$work/M/defines.dat" "$work/edited/defines.dat" ||
      fail "SIGTERM while saving, trial $trial: defines.dat is not the saved one"
    [[ $err == *"SIGTERM: the editor ended as on Esc; the model had no unsaved changes"* ]] ||
      fail "SIGTERM while saving, trial $trial, said: $err"
  done

  # The banner waiting for the space bar on a terminal, and the editor's window (SDL's dummy
  # driver stands in for a display).
  model "$work/M"
  cd "$work" || exit 1
  follow banner out env SDL_VIDEODRIVER=dummy script -qfec "exec $kelvo $work/M" /dev/null
  await banner "hit the space bar"
  finish banner TERM
  [ $status -eq 1 ] || fail "SIGTERM at the banner: status $status: $(cat "$work/banner.out")"
  [ $took -le 10 ] || fail "SIGTERM at the banner: took $took s"
  grep -q "SIGTERM: ended at the banner, before the model was read; nothing to keep" \
    "$work/banner.out" || fail "SIGTERM at the banner said: $(cat "$work/banner.out")"

  # The space bar typed on the terminal, once the banner asks for it, opens the window; script(1)
  # ends once its input does. A mesh list ended early by a point count of 0 makes the load say
  # so: once it has, the model is read and the window's main loop runs.
  printf '\n0\n0\n' >>"$work/M/hair.dat"
  rm -f "$work/typed" && mkfifo "$work/typed"
  exec 8<>"$work/typed"
  follow_input=$work/typed follow window out env SDL_VIDEODRIVER=dummy \
    script -qfec "exec $kelvo $work/M" /dev/null
  await window "hit the space bar"
  printf ' ' >&8
  await window "the rest of the file is ignored"
  finish window HUP
  exec 8>&-
  [ $status -eq 1 ] || fail "SIGHUP to the window: status $status: $(cat "$work/window.out")"
  [ $took -le 10 ] || fail "SIGHUP to the window: took $took s"
  grep -q "SIGHUP: the editor ended as on Esc; the model had no unsaved changes" \
    "$work/window.out" || fail "SIGHUP to the window said: $(cat "$work/window.out")"

  # An editor waiting for the model folder, which another program holds to save it.
  model "$work/M"
  cd "$work" || exit 1
  hold "$work/M"
  follow editor err timeout 300 "$kelvo" --keys "a" --clock-step 10 "$work/M"
  stop_waiting editor
  [ $status -eq 2 ] || fail "SIGTERM to an editor waiting for the folder: status $status: $err"
  [ $took -le 5 ] || fail "SIGTERM to an editor waiting for the folder: took $took s"
  [[ $err == *"$work/M: stopped by SIGTERM while another program was saving the model in this folder"* ]] ||
    fail "SIGTERM to an editor waiting for the folder said: $err"

  # An export waiting for another one's working file.
  rm -rf "$work/out-dir" && mkdir "$work/out-dir" && cd "$work/out-dir" || exit 1
  cp "$work/reference/tiles020.art" tiles020.art  # an earlier export
  : >tiles000.ar_
  hold tiles000.ar_
  follow export err timeout 300 "$kelvo" -automake "$work/M"
  stop_waiting export
  [ $status -eq 2 ] || fail "SIGTERM to a waiting export: status $status: $err"
  [ $took -le 5 ] || fail "SIGTERM to a waiting export: took $took s"
  [[ $err == *"tiles000.ar_: stopped by SIGTERM while waiting for another export; nothing was exported"* ]] ||
    fail "SIGTERM to a waiting export said: $err"
  cmp -s tiles020.art "$work/reference/tiles020.art" ||
    fail "SIGTERM to a waiting export: tiles020.art changed"
  [ -z "$(hidden .)" ] || fail "SIGTERM to a waiting export: left: $(hidden .)"
}

# Esc with unsaved changes where the state folder cannot take them: the next place that can
# does, and says so; a copy that cannot be finished is removed.
recovery() {
  edited_reference
  local kept
  mkdir -p "$work/files"
  echo "a file" >"$work/files/state"
  ln -sfn "$work/nowhere" "$work/files/dangling"
  mkdir -p "$work/files/linked/"
  ln -sfn "$work/nowhere" "$work/files/linked/kelvo"
  # The state folder a file, a link to nothing, or no HOME at all: kept beside the model folder.
  local how
  for how in file dangling nohome; do
    model "$work/P/M"
    rm -rf "$work/P/"M-unsaved-*
    cd "$work" || exit 1
    case $how in
      file) env=(XDG_STATE_HOME="$work/files/state") ;;
      dangling) env=(XDG_STATE_HOME="$work/files/linked") ;;
      nohome) env=(-u XDG_STATE_HOME -u HOME) ;;
    esac
    out=$(env "${env[@]}" timeout 60 "$kelvo" --keys "$edit" --clock-step 10 "$work/P/M" \
      </dev/null 2>"$work/err")
    status=$?
    err=$(cat "$work/err")
    kept=$(kept_in "$work/P" "M-")
    [ $status -eq 1 ] || fail "state folder $how: status $status: $err"
    [ -n "$kept" ] || { fail "state folder $how: nothing beside the model folder: $err"; continue; }
    [[ $err == *"kelvo: the model had unsaved changes; they are kept beside the model folder, in $kept"$'\n'"  not in the state folder: "*$'\n'"  open them with: kelvo $kept"* ]] ||
      fail "state folder $how said: $err"
    case $how in
      file) [[ $err == *"not in the state folder: $work/files/state/kelvo: Not a directory"* ]] ||
        fail "state folder a file: the cause: $err" ;;
      dangling) [[ $err == *"not in the state folder: $work/files/linked/kelvo/unsaved-"*": cannot make the folder: No such file or directory"* ]] ||
        fail "state folder a dangling link: the cause: $err" ;;
      nohome) [[ $err == *"not in the state folder: neither XDG_STATE_HOME nor HOME is set"* ]] ||
        fail "no HOME: the cause: $err" ;;
    esac
    export_of "$kept" "$work/export-$how"
    cmp -s "$work/export-$how/tiles020.art" "$work/reference/tiles020.art" ||
      fail "state folder $how: the copy does not hold the edited model"
  done

  # The model's folder and the one holding it deleted while the editor runs (nothing beside it
  # can be made, and its palette and textures are gone): the current folder takes the copy,
  # written from what the editor holds, and it opens.
  model "$work/Q/M"
  mkdir -p "$work/here"
  cd "$work/here" || exit 1
  XDG_STATE_HOME=$work/files/state follow editor err timeout 300 "$kelvo" \
    --keys "$edit E $busy" --clock-step 10 "$work/Q/M"
  await editor "$edited"
  rm -rf "$work/Q"
  finish editor TERM
  kept=$(kept_in "$work/here" kelvo-)
  [ $status -eq 1 ] || fail "model folder deleted: status $status: $err"
  [ -n "$kept" ] || fail "model folder deleted: nothing in the current folder: $err"
  [[ $err == *"they are kept in the current folder, in $kept"* ]] ||
    fail "model folder deleted said: $err"
  [[ $err == *"not beside the model folder: $work/Q/M-unsaved-"*": cannot make the folder: No such file or directory"* ]] ||
    fail "model folder deleted: the cause beside it: $err"
  [ -n "$kept" ] && export_of "$kept" "$work/export-deleted" &&
    { cmp -s "$work/export-deleted/tiles020.art" "$work/reference/tiles020.art" ||
      fail "model folder deleted: the copy does not hold the edited model"; }

  # A palette and a texture file too large to copy (a game's own, or sparse): written from
  # memory, and the copy opens; the current folder deleted too: the temporary folder takes it.
  model "$work/R/M"
  truncate -s 100M "$work/R/M/palette.dat"
  cp "$work/R/M/tiles014.art" "$work/R/tiles"
  truncate -s 80M "$work/R/M/tiles014.art"
  dd if="$work/R/tiles" of="$work/R/M/tiles014.art" conv=notrunc status=none
  mkdir -p "$work/gone"
  cd "$work/gone" || exit 1
  XDG_STATE_HOME=$work/files/state follow editor err timeout 300 "$kelvo" \
    --keys "$edit E $busy" --clock-step 10 "$work/R/M"
  await editor "$edited"
  rm -rf "$work/R" "$work/gone"
  finish editor HUP
  kept=$(kept_in "$TMPDIR" kelvo-)
  [ $status -eq 1 ] || fail "current folder deleted: status $status: $err"
  [[ $err == *"they are kept in the temporary folder, in $kept"* ]] ||
    fail "current folder deleted said: $err"
  if [ -n "$kept" ]; then
    [ "$(stat -c %s "$kept/palette.dat")" -eq 768 ] || fail "a 100 MB palette.dat was copied"
    cmp -s "$kept/palette.dat" <(head -c 768 "$sample/palette.dat") ||
      fail "the palette written from memory differs"
    export_of "$kept" "$work/export-large"
    cmp -s "$work/export-large/tiles020.art" "$work/reference/tiles020.art" ||
      fail "large files: the copy does not hold the edited model"
  fi
  rm -rf "$TMPDIR"/kelvo-unsaved-*

  # Nowhere to write: every place fails, each is named with its cause, nothing half-written
  # stays, and the run ends with status 2.
  model "$work/S/M"
  mkdir -p "$work/S/here"
  cd "$work/S/here" || exit 1
  out=$( (ulimit -f 4 && exec timeout 60 "$kelvo" --keys "$edit" --clock-step 10 "$work/S/M") \
    </dev/null 2>"$work/err")
  status=$?
  err=$(cat "$work/err")
  [ $status -eq 2 ] || fail "nowhere to write: status $status (153 is death by SIGXFSZ): $err"
  local place
  for place in "in the state folder: $XDG_STATE_HOME/kelvo/unsaved-" \
               "beside the model folder: $work/S/M-unsaved-" \
               "in the current folder: $work/S/here/kelvo-unsaved-" \
               "in the temporary folder: $TMPDIR/kelvo-unsaved-"; do
    [[ $err == *"  not $place"*": cannot write: File too large; the incomplete copy "*" was removed"* ]] ||
      fail "nowhere to write: not said: not $place...: $err"
  done
  [[ $err == *"the model had unsaved changes and they could not be kept anywhere:"* ]] ||
    fail "nowhere to write said: $err"
  [[ $err != *"$work/S/M/"* ]] || fail "nowhere to write blames the model's files: $err"
  [ -z "$(kept_in "$XDG_STATE_HOME/kelvo")$(kept_in "$work/S")$(kept_in "$work/S/here")$(kept_in "$TMPDIR")" ] ||
    fail "nowhere to write: incomplete copies left"
  diff -r "$sample" "$work/S/M" >/dev/null || fail "nowhere to write: the model folder changed"
}

# L over unsaved edits keeps them first; a failed save or load ends the run with status 2.
status() {
  edited_reference
  rm -rf "$XDG_STATE_HOME"
  model "$work/M"
  cd "$work" || exit 1
  out=$(timeout 60 "$kelvo" --keys "$edit L" --clock-step 10 "$work/M" </dev/null 2>"$work/err")
  status=$?
  err=$(cat "$work/err")
  local kept
  kept=$(kept_in "$XDG_STATE_HOME/kelvo")
  [ $status -eq 1 ] || fail "L over edits: status $status: $err"
  [ "$(echo "$kept" | wc -w)" -eq 1 ] || fail "L over edits: kept: $kept: $err"
  [[ $err == "kelvo: the model had unsaved changes before L read its files; they are kept in $kept"$'\n'"  open them with: kelvo $kept" ]] ||
    fail "L over edits said: $err"
  [ -n "$kept" ] && export_of "$kept" "$work/export-L" &&
    { cmp -s "$work/export-L/tiles020.art" "$work/reference/tiles020.art" ||
      fail "L over edits: the copy does not hold the edits"; }
  diff -r "$sample" "$work/M" >/dev/null || fail "L over edits: the model folder changed"

  # L with no edits keeps nothing.
  rm -rf "$XDG_STATE_HOME"
  out=$(timeout 60 "$kelvo" --keys "a L" --clock-step 10 "$work/M" </dev/null 2>"$work/err")
  status=$?
  [ $status -eq 1 ] || fail "L alone: status $status: $(cat "$work/err")"
  [ -z "$(cat "$work/err")" ] || fail "L alone said: $(cat "$work/err")"
  [ -z "$(kept_in "$XDG_STATE_HOME/kelvo")" ] || fail "L alone kept a copy"

  # A save that fails (past the file-size limit), after a first one that worked: status 2.
  model "$work/M"
  out=$( (ulimit -f 4 && exec timeout 60 "$kelvo" --keys "S" --clock-step 10 "$work/M") \
    </dev/null 2>"$work/err")
  status=$?
  err=$(cat "$work/err")
  [ $status -eq 2 ] || fail "a failed save: status $status: $err"
  [[ $err == *"not saved: $work/M/"*": cannot write: File too large"* ]] ||
    fail "a failed save said: $err"
  diff -r "$sample" "$work/M" >/dev/null || fail "a failed save changed the model folder"

  # A load that fails: animat.dat broken while the editor runs. Its export (E) waits for the
  # working file, which the test holds, while the file is broken; the L after it reads it.
  model "$work/M"
  mkdir -p "$work/held-export" && cd "$work/held-export" || exit 1
  : >tiles000.ar_
  hold tiles000.ar_
  follow editor err timeout 300 "$kelvo" --keys "E L" --clock-step 10 "$work/M"
  await editor "waiting for it"
  sed -i '2s/.*/HIP\t089,\t0,\t0/' "$work/M/animat.dat"
  release_lock
  finish editor
  cd "$work" || exit 1
  [ $status -eq 2 ] || fail "a failed load: status $status: $err"
  [[ $err == *"not loaded: $work/M/animat.dat:"* ]] || fail "a failed load said: $err"

  # A good run still ends with 1.
  model "$work/M"
  out=$(timeout 60 "$kelvo" --keys "$edit S L" --clock-step 10 "$work/M" </dev/null 2>"$work/err")
  status=$?
  [ $status -eq 1 ] || fail "save and load: status $status: $(cat "$work/err")"
}

# Key scripts past 2^31 ms, and the largest script a command line holds.
scripts() {
  model "$work/M"
  cd "$work" || exit 1
  local pauses
  pauses="$(printf '+86400s %.0s' {1..25}) a"
  local keys
  for keys in "a*3000" "$pauses"; do
    timeout 60 "$kelvo" --clock-step 1000000 --keys "$keys" "$work/M" </dev/null >/dev/null \
      2>"$work/err"
    status=$?
    [ $status -eq 1 ] || fail "--clock-step 1000000 --keys ${keys:0:20}...: status $status (124: hung): $(cat "$work/err")"
  done

  # 128 KiB of a*10000: 160 million keys, typed as the run goes, in little memory.
  local huge
  huge=$(printf 'a*10000 %.0s' $(seq 16383))
  follow editor err timeout 300 "$kelvo" --keys "E $huge" --clock-step 10 "$work/M"
  await editor "$edited"  # the script is read, and its keys are being typed
  local peak
  peak=$(awk '/^VmHWM/ {print $2}' "/proc/$(pgrep -P "${followed_pid[editor]}")/status" 2>/dev/null)
  finish editor TERM
  [ -n "$peak" ] || fail "the 128 KiB script: the run had ended: status $status: $err"
  [ "${peak:-0}" -lt 300000 ] || fail "the 128 KiB script: $peak kB in memory"
  [ $status -eq 1 ] || fail "the 128 KiB script: status $status: $err"
}

"$what"
[ $failures -eq 0 ] || exit 1
