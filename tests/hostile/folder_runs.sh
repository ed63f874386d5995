#!/usr/bin/env bash
# Runs the built kelvo as several programs sharing one model folder would: an export beside an
# editor that saves, two editors saving over each other, a save that cannot replace one file, an
# ART file name that points at a file that is not an earlier export. Every run is bounded by
# `timeout`: status 124 means the program hung.
# Usage: folder_runs.sh lock|editors|rollback|output|modes|mesh SOURCE_DIR KELVO
set -uo pipefail
runs_name=folder
. "$(dirname "$0")/../support/process_runs.sh" "$@"
# An immutable file left behind would keep the folder from being removed.
trap 'chattr -R -i "$work" 2>/dev/null; rm -rf "$work"' EXIT

# The export of the model in folder $1, made alone, into folder $2.
export_alone() {
  mkdir -p "$2" && (cd "$2" && run -automake "$1" && [ $status -eq 1 ]) ||
    fail "the export of $1 alone failed"
}

# `q` moves the colours of ten limbs up a band and `Q` moves them back, so an editor typing
# "q S Q S ..." saves two models in turn, each in ten of the files: an export that read part of
# one save and part of another would draw neither.
lock() {
  model "$work/M"
  model "$work/Q"
  (cd "$work" && run --keys "q S" "$work/Q")
  export_alone "$work/M" "$work/exportM"
  export_alone "$work/Q" "$work/exportQ"
  cmp -s "$work/exportM/tiles020.art" "$work/exportQ/tiles020.art" &&
    fail "the two models should export differently"

  local keys="" i
  for i in $(seq 10); do keys+="q S Q S "; done
  # However slow the machine, eight exports run while an editor saves: one that has ended is
  # followed by another.
  local editor="" exports=0 mixed=0
  editor_ended() {
    [ -n "$editor" ] || return 0
    kill -0 "$editor" 2>/dev/null && return 1
    wait "$editor"
    status=$?
    [ $status -eq 1 ] || fail "a saving editor: status $status: $(cat "$work/editor.err")"
    editor=""
  }
  mkdir -p "$work/out" && cd "$work/out" || exit 1
  while [ $exports -lt 8 ]; do
    if editor_ended; then
      timeout 120 "$kelvo" --keys "$keys" "$work/M" >/dev/null 2>>"$work/editor.err" </dev/null &
      editor=$!
    fi
    rm -f tiles020.art
    run -automake "$work/M"
    [ $status -eq 1 ] || fail "an export beside the saves: status $status: $err"
    exports=$((exports + 1))
    cmp -s tiles020.art "$work/exportM/tiles020.art" ||
      cmp -s tiles020.art "$work/exportQ/tiles020.art" || mixed=$((mixed + 1))
  done
  if [ -n "$editor" ]; then
    wait "$editor"
    status=$?
    [ $status -eq 1 ] || fail "a saving editor: status $status: $(cat "$work/editor.err")"
  fi
  grep -q "not saved" "$work/editor.err" && fail "a save failed: $(cat "$work/editor.err")"
  [ $mixed -eq 0 ] || fail "$mixed of $exports exports read a mixed model"
  diff -r "$sample" "$work/M" >/dev/null || fail "the last save (Q) did not bring the sample back"
  [ -z "$(hidden "$work/M")" ] || fail "left in the model folder: $(hidden "$work/M")"
}

# Two editors on one folder: the later save finds the files changed and keeps its model aside
# instead of destroying the other's work; a second S right after saves over them. The first
# editor's save is held up by a shared lock on the folder (a third program reading it) until it
# says it waits; it is then stopped while the second editor loads and saves, and let go on.
editors() {
  model "$work/W"
  (cd "$work" && run --keys "w S" "$work/W")  # what the first editor's model saves as
  cd "$work" || exit 1
  local keys first
  for keys in "w S" "w S S"; do
    model "$work/M"
    rm -rf "$XDG_STATE_HOME"
    hold_lock -s "$work/M"
    follow first err timeout 60 "$kelvo" --keys "$keys" --clock-step 10 "$work/M"
    await first "waiting for it to finish"
    first=$(pgrep -P "${followed_pid[first]}")
    kill -STOP "$first"
    release_lock
    run --keys "q S" --clock-step 10 "$work/M"
    [ $status -eq 1 ] || fail "the second editor: status $status: $err"
    # The model's files only: the first editor's temporaries wait beside them.
    rm -rf "$work/second" && mkdir "$work/second" && cp "$work/M"/* "$work/second/"
    kill -CONT "$first"
    finish first
    [[ $err == *"kelvo: not saved: $work/M/body.dat (and 9 more of the model's files): changed on disk since this editor loaded or saved the model (another program saved it?); not saved over it"$'\n'"kelvo: press S again to save this editor's model over them"* ]] ||
      fail "$keys: the first editor said: $err"
    local kept
    kept=$(sed -n 's/^kelvo: this editor.s model is kept in //p' "$work/first.err" | head -1)
    [ -n "$kept" ] && [ -d "$kept" ] || fail "$keys: no recovery copy named: $err"
    cmp -s "$kept/body.dat" "$work/W/body.dat" || fail "$keys: the recovery copy is not the model"
    # Unsaved at the end as when the save was refused: the same copy is named, none written again.
    [ "$(find "$XDG_STATE_HOME/kelvo" -mindepth 1 -maxdepth 1 | wc -l)" -eq 1 ] ||
      fail "$keys: copies kept: $(ls "$XDG_STATE_HOME/kelvo")"
    if [ "$keys" = "w S" ]; then
      diff -r "$work/second" "$work/M" >/dev/null ||
        fail "the first editor's refused save changed the second's files"
    else
      diff -r "$work/W" "$work/M" >/dev/null || fail "the deliberate second S did not save over"
    fi
    [ -z "$(hidden "$work/M")" ] || fail "$keys: left behind: $(hidden "$work/M")"
  done

  # Saves at the same moment: both editors have loaded and wait to save while a third program
  # reads the folder; it lets go, one save wins whole and the other is refused.
  local trial
  for trial in 1 2; do
    model "$work/M"
    hold_lock -s "$work/M"
    follow a err timeout 60 "$kelvo" --keys "w S" --clock-step 10 "$work/M"
    follow b err timeout 60 "$kelvo" --keys "q S" --clock-step 10 "$work/M"
    await a "waiting for it to finish"
    await b "waiting for it to finish"
    release_lock
    finish a
    finish b
    if diff -r "$work/W" "$work/M" >/dev/null; then
      grep -q "changed on disk" "$work/b.err" || fail "trial $trial: the w save won, q not refused"
    elif diff -r "$work/second" "$work/M" >/dev/null; then
      grep -q "changed on disk" "$work/a.err" || fail "trial $trial: the q save won, w not refused"
    else
      fail "trial $trial: the folder holds files of both editors"
    fi
  done
}

# One file that cannot be replaced (immutable) makes the whole save fail, and every file the
# save replaced before it is put back.
rollback() {
  model "$work/M"
  rm -rf "$work/before" && cp -a "$work/M" "$work/before"
  if ! chattr +i "$work/M/gun.dat" 2>/dev/null; then
    echo "SKIP: chattr +i is not available here"
    return
  fi
  cd "$work" || exit 1
  run --keys "q S" "$work/M"
  chattr -i "$work/M/gun.dat"
  [[ $err == *"kelvo: not saved: $work/M/gun.dat: cannot replace: Operation not permitted"* ]] ||
    fail "an immutable gun.dat said: $err"
  diff -r "$work/before" "$work/M" >/dev/null || fail "a failed save left files replaced"
  [ -z "$(hidden "$work/M")" ] || fail "left behind: $(hidden "$work/M")"

  # Another user's gun.dat in a sticky folder: the editor runs as nobody, the files are nobody's
  # but gun.dat, which stays root's.
  if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
    echo "note: a sticky folder of two users needs root and setpriv; not tried"
    return
  fi
  chmod 755 "$work"
  model "$work/sticky"
  chmod 1777 "$work/sticky"
  chmod 666 "$work/sticky"/*
  chown nobody "$work/sticky"/*
  chown root "$work/sticky/gun.dat"
  rm -rf "$work/before" && cp -a "$work/sticky" "$work/before"
  mkdir -p "$work/nobody" && chown nobody "$work/nobody"
  out=$(cd "$work/nobody" && XDG_STATE_HOME=$work/nobody timeout 60 setpriv --reuid=nobody \
    --regid=nogroup --clear-groups "$kelvo" --keys "q S" "$work/sticky" </dev/null 2>&1 >/dev/null)
  [[ $out == *"kelvo: not saved: $work/sticky/gun.dat: cannot replace: it belongs to another user and its folder is sticky (only the file's owner may replace it)"* ]] ||
    fail "another user's gun.dat in a sticky folder said: $out"
  diff -r "$work/before" "$work/sticky" >/dev/null || fail "a sticky gun.dat: files were replaced"
  [ -z "$(hidden "$work/sticky")" ] || fail "a sticky gun.dat: left $(hidden "$work/sticky")"
}

# The ART file's name comes from actor.dat: only a new file or an earlier ART file is replaced.
output() {
  model "$work/M"
  mkdir -p "$work/home" && cd "$work/home" || exit 1
  echo "precious" >.bashrc
  sed -i 's/^Output_file.*/Output_file\t.bashrc/' "$work/M/actor.dat"
  run -automake "$work/M"
  [ $status -eq 2 ] || fail "Output_file .bashrc: status $status"
  [ "$err" = "kelvo: .bashrc: not replaced by the export: not an ART file (9 bytes, shorter than the header of an ART file); the ART file (Output_file in $work/M/actor.dat) may be a new file or an earlier ART file only" ] ||
    fail "Output_file .bashrc said: $err"
  [ "$(cat .bashrc)" = precious ] || fail ".bashrc was replaced"
  [ "$(ls -A)" = .bashrc ] || fail "the refused export left: $(ls -A)"

  # Inside the model folder, the model's own files are never the output, not even its textures.
  cd "$work/M" || exit 1
  local name
  for name in body.dat tiles014.art; do
    sed -i "s/^Output_file.*/Output_file\t$name/" actor.dat
    run -automake .
    [ $status -eq 2 ] || fail "Output_file $name in the model folder: status $status"
    [[ $err == "kelvo: $name: not replaced by the export: it is one of the model's own files;"* ]] ||
      fail "Output_file $name said: $err"
    cmp -s "$name" "$sample/$name" || fail "$name was replaced"
  done

  # A link is never followed nor replaced; an earlier export is replaced; a new name is created.
  model "$work/M"
  rm -rf "$work/out" && mkdir "$work/out" && cd "$work/out" || exit 1
  cp "$sample/tiles014.art" "$work/elsewhere.art"
  ln -s "$work/elsewhere.art" tiles020.art
  run -automake "$work/M"
  [ $status -eq 2 ] || fail "tiles020.art as a link: status $status"
  [[ $err == "kelvo: tiles020.art: not replaced by the export: it is a symbolic link, which the export never follows or replaces;"* ]] ||
    fail "tiles020.art as a link said: $err"
  [ -L tiles020.art ] && cmp -s "$work/elsewhere.art" "$sample/tiles014.art" ||
    fail "the link or its target changed"
  rm tiles020.art
  run -automake "$work/M"
  [ $status -eq 1 ] || fail "a new tiles020.art: status $status: $err"
  cp tiles020.art first.art
  run -automake "$work/M"
  [ $status -eq 1 ] || fail "over an earlier export: status $status: $err"
  cmp -s tiles020.art first.art || fail "the earlier export was not replaced by the same export"
}

# A saved file keeps the old file's permission bits, never setuid, setgid or sticky, also when
# the old file was a link's target.
modes() {
  model "$work/M"
  chmod 4755 "$work/M/body.dat"
  chmod 2750 "$work/M/head.dat"
  mv "$work/M/hair.dat" "$work/hair-target.dat"
  chmod 6755 "$work/hair-target.dat"
  ln -s "$work/hair-target.dat" "$work/M/hair.dat"
  cd "$work" || exit 1
  run --keys "S" "$work/M"
  [ $status -eq 1 ] || fail "the save: status $status: $err"
  local file want
  for file in body.dat:755 head.dat:750 hair.dat:755 waist.dat:644; do
    want=${file#*:} file=${file%%:*}
    [ "$(stat -c %a "$work/M/$file")" = "$want" ] ||
      fail "$file saved with mode $(stat -c %a "$work/M/$file"), not $want"
  done
  [ -f "$work/M/hair.dat" ] && [ ! -L "$work/M/hair.dat" ] || fail "hair.dat is still a link"
  [ "$(stat -c %a "$work/hair-target.dat")" = 6755 ] || fail "the link's target was changed"
}

# A point count of 0 ends a mesh list; what follows it is not loaded, and the user hears of it at
# start and on L.
mesh() {
  model "$work/M"
  sed -i '7i 0' "$work/M/hair.dat"  # after the first polygon
  cd "$work" || exit 1
  local warning="kelvo: warning: $work/M/hair.dat:7: the polygon list ends at a point count of 0; the rest of the file is ignored"
  run -automake "$work/M"
  [ $status -eq 1 ] || fail "a mesh ended by 0: status $status: $err"
  [ "$err" = "$warning" ] || fail "a mesh ended by 0, the export said: $err"
  run --keys "L" "$work/M"
  [ "$err" = "$warning"$'\n'"$warning" ] || fail "a mesh ended by 0, the editor said: $err"
}

"$what"
[ $failures -eq 0 ] || exit 1
