#!/usr/bin/env bash
# Runs the built kelvo as a user (or a second copy of it) would, against files that are not what
# their names promise. Every run is bounded by `timeout`: status 124 means the program hung.
# Usage: hostile_runs.sh concurrent|fifo|links|limits|empty|words|pictures SOURCE_DIR KELVO
set -uo pipefail
runs_name=hostile
. "$(dirname "$0")/../support/process_runs.sh" "$@"
trap 'rm -rf "$work"' EXIT

# The pixels of the ART file $1: everything after its header and tables.
pixels_of() {
  tail -c +4017 "$1"
}

concurrent() {
  mkdir -p "$work/solo8" "$work/solo5" "$work/solo21"
  model "$work/S"
  model "$work/T"
  sed -i 's/tiles020.art/tiles021.art/' "$work/T/actor.dat"
  local solo
  for solo in "solo8 -automake $work/S" "solo5 --views 5 -automake $work/S" \
              "solo21 --views 7 -automake $work/T"; do
    set -- $solo
    cd "$work/$1" && shift && run "$@"
    [ $status -eq 1 ] || fail "kelvo $*, alone: status $status: $err"
  done
  cmp -s "$work/solo8/tiles020.art" "$work/solo5/tiles020.art" &&
    fail "the 5-view and 8-view exports should differ"

  local trial a b
  for trial in 1 2 3 4 5 6; do
    rm -rf "$work/both" && mkdir "$work/both" && cd "$work/both" || exit 1
    # One actor at 8 and at 5 views, and another actor writing another ART file, all at once.
    timeout 120 "$kelvo" -automake "$work/S" >out.a 2>err.a </dev/null &
    a=$!
    timeout 120 "$kelvo" --views 5 -automake "$work/S" >out.b 2>err.b </dev/null &
    b=$!
    timeout 120 "$kelvo" --views 7 -automake "$work/T" >out.c 2>err.c </dev/null &
    c=$!
    wait $a || [ $? -eq 1 ] || fail "trial $trial: the 8-view export failed: $(cat err.a)"
    wait $b || [ $? -eq 1 ] || fail "trial $trial: the 5-view export failed: $(cat err.b)"
    wait $c || [ $? -eq 1 ] || fail "trial $trial: the other actor's export failed: $(cat err.c)"
    # Whichever finished last, its ART file is whole and the working file holds its pixels.
    if cmp -s tiles020.art "$work/solo8/tiles020.art"; then
      :
    elif cmp -s tiles020.art "$work/solo5/tiles020.art"; then
      :
    else
      fail "trial $trial: tiles020.art is neither the 8-view nor the 5-view export: mixed"
    fi
    cmp -s tiles021.art "$work/solo21/tiles021.art" ||
      fail "trial $trial: tiles021.art differs from the other actor's own export"
    if ! cmp -s tiles000.ar_ <(pixels_of tiles020.art) &&
      ! cmp -s tiles000.ar_ <(pixels_of tiles021.art); then
      fail "trial $trial: tiles000.ar_ holds the pixels of neither ART file"
    fi
    [ -z "$(hidden .)" ] || fail "trial $trial: left behind: $(hidden .)"
  done
}

fifo() {
  local file
  for file in palette.dat head.dat actor.dat animat.dat tiles014.art; do
    model "$work/S"
    rm "$work/S/$file" && mkfifo "$work/S/$file"
    rm -rf "$work/out" && mkdir "$work/out" && cd "$work/out" || exit 1
    run -automake "$work/S"
    if [ $file = tiles014.art ]; then
      # Not fatal: the export goes on with blank textures, and says why.
      [ $status -eq 1 ] || fail "$file as a FIFO: status $status: $err"
      [[ $err == *"warning: error loading textures: $work/S/$file: cannot read: not a regular file (a FIFO)"* ]] ||
        fail "$file as a FIFO said: $err"
    else
      [ $status -eq 2 ] || fail "$file as a FIFO: status $status"
      [[ $err == *"$work/S/$file: cannot read: not a regular file (a FIFO)"* ]] ||
        fail "$file as a FIFO said: $err"
    fi
  done

  model "$work/S"
  rm -rf "$work/out" && mkdir "$work/out" && cd "$work/out" || exit 1
  mkfifo tiles000.ar_
  run -automake "$work/S"
  [ $status -eq 2 ] || fail "tiles000.ar_ as a FIFO: status $status"
  [ "$err" = "kelvo: tiles000.ar_: cannot use it as the working file: not a regular file (a FIFO)" ] ||
    fail "tiles000.ar_ as a FIFO said: $err"
  [ -p tiles000.ar_ ] || fail "the FIFO tiles000.ar_ was replaced"
  [ ! -e tiles020.art ] || fail "an ART file was written without its working file"

  # A missing texture file is not fatal either, but is not silent.
  rm "$work/S/tiles014.art"
  rm -f tiles000.ar_
  run -automake "$work/S"
  [ $status -eq 1 ] || fail "no tiles014.art: status $status: $err"
  [[ $err == "kelvo: warning: error loading textures: $work/S/tiles014.art: cannot open: No such file or directory; the textures stay blank" ]] ||
    fail "no tiles014.art said: $err"
}

links() {
  model "$work/S"
  rm -rf "$work/out" && mkdir "$work/out" && cd "$work/out" || exit 1
  echo "precious" >"$work/elsewhere"
  ln -s "$work/elsewhere" tiles000.ar_
  cp "$sample/tiles014.art" tiles020.art  # an earlier ART file, which an export may replace
  run -automake "$work/S"
  [ $status -eq 2 ] || fail "tiles000.ar_ as a link: status $status"
  [[ $err == *"tiles000.ar_: cannot use it as the working file: it is a symbolic link"* ]] ||
    fail "tiles000.ar_ as a link said: $err"
  [ "$(cat "$work/elsewhere")" = precious ] || fail "the file tiles000.ar_ links to was written"
  cmp -s tiles020.art "$sample/tiles014.art" || fail "the old ART file was replaced"

  # A link to an endless device, and a huge sparse file, in place of text files.
  model "$work/S"
  ln -sf /dev/zero "$work/S/animat.dat"
  run -automake "$work/S"
  [ $status -eq 2 ] || fail "animat.dat linked to /dev/zero: status $status"
  [[ $err == *"animat.dat: cannot read: not a regular file (a character device)"* ]] ||
    fail "animat.dat linked to /dev/zero said: $err"
  model "$work/S"
  truncate -s 3G "$work/S/animat.dat"
  run -automake "$work/S"
  [ $status -eq 2 ] || fail "a 3 GB animat.dat: status $status"
  [[ $err == *"animat.dat: 3221225472 bytes, too large for a model text file (at most 1048576)"* ]] ||
    fail "a 3 GB animat.dat said: $err"
  # A palette file longer than its 768 bytes of colours works.
  model "$work/S"
  truncate -s 1G "$work/S/palette.dat"
  rm -f tiles000.ar_
  run -automake "$work/S"
  [ $status -eq 1 ] || fail "a 1 GB palette.dat: status $status: $err"
}

limits() {
  model "$work/S"
  mkdir -p "$work/solo" && (cd "$work/solo" && run -automake "$work/S")
  local stream art
  stream=$(stat -c %s "$work/solo/tiles000.ar_")
  art=$(stat -c %s "$work/solo/tiles020.art")
  # ulimit -f counts 1024-byte blocks: one limit stops the working file, the other the ART file.
  local limit
  for limit in $((stream / 2048)) $(((stream + art) / 2048)); do
    rm -rf "$work/out" && mkdir "$work/out" && cd "$work/out" || exit 1
    cp "$sample/tiles014.art" tiles020.art
    out=$( (ulimit -f $limit && exec timeout 60 "$kelvo" -automake "$work/S") </dev/null 2>"$work/err")
    status=$?
    err=$(cat "$work/err")
    [ $status -eq 2 ] || fail "ulimit -f $limit: status $status (153 is death by SIGXFSZ)"
    [[ $err == *": cannot write: File too large" ]] || fail "ulimit -f $limit said: $err"
    cmp -s tiles020.art "$sample/tiles014.art" || fail "ulimit -f $limit: the old ART file was replaced"
    [ ! -e tiles000.ar_ ] || fail "ulimit -f $limit: a half-written tiles000.ar_ was left"
    [ -z "$(hidden .)" ] || fail "ulimit -f $limit: left behind: $(hidden .)"
  done
}

empty() {
  rm -rf "$work/out" && mkdir "$work/out" && cd "$work/out" || exit 1
  model "$work/S"
  sed -i 's/^ModelView_z.*/ModelView_z\t-4700/' "$work/S/actor.dat"
  run -automake "$work/S"
  [ $status -eq 1 ] || fail "the actor behind the viewer: status $status: $err"
  [[ $err == *"every picture empty — is the actor in front of the viewer?"* ]] ||
    fail "the actor behind the viewer: no warning: $err"
  [ "$out" = "kelvo: wrote 0 tiles and 304 empty ones (slots 0-315, tiles 5120-5435) to tiles020.art" ] ||
    fail "the actor behind the viewer: summary: $out"

  model "$work/S"
  sed -i 's/^First_export_frame.*/First_export_frame\t40/' "$work/S/actor.dat"
  run -automake "$work/S"
  [ $status -eq 1 ] || fail "first frame above End: status $status: $err"
  [[ $err == *"warning: empty frame range"* ]] || fail "first frame above End: no warning: $err"
  [ "$(stat -c %s tiles020.art)" -eq 4016 ] || fail "first frame above End: no empty file written"

  model "$work/S"
  run -automake "$work/S"
  [ "$out" = "kelvo: wrote 304 tiles (slots 0-315, tiles 5120-5435) to tiles020.art" ] ||
    fail "the sample's summary: $out"
  [ -z "$err" ] || fail "the sample's export warned: $err"
}

words() {
  cd "$work" || exit 1
  local word
  for word in -h -help -v; do
    run "$word"
    [ $status -eq 2 ] || fail "kelvo $word: status $status"
    [ "$err" = "kelvo: no such directory: $word; see --help" ] || fail "kelvo $word said: $err"
    [ -z "$out" ] || fail "kelvo $word printed: $out"
  done

  model "$work/S"
  run "$work/S" -automake --headless
  [ $status -eq 1 ] || fail "kelvo DIR -automake: status $status: $err"
  [[ $err == *"'-automake' after the data directory is ignored, so this is no export; -automake comes first: kelvo -automake $work/S"* ]] ||
    fail "kelvo DIR -automake said: $err"
  [ ! -e tiles020.art ] || fail "kelvo DIR -automake exported"
  # Output is no terminal: the banner does not wait and shows no prompt.
  [[ $out != *"hit the space bar"* ]] || fail "a banner that does not wait shows its prompt"
  [[ $out == *"------"* ]] || fail "no banner: $out"

  sed -i 's/^ModelView_y.*/ModelView_y\t089/' "$work/S/actor.dat"
  run -automake "$work/S"
  [ $status -eq 2 ] || fail "089 in actor.dat: status $status"
  [[ $err == "kelvo: $work/S/actor.dat:2: \"089\" is not a number"* ]] ||
    fail "089 in actor.dat said: $err"
}

# The atlases and GIFs: a file-size limit that stops an atlas but not the ART file, a FIFO where a
# GIF goes, and two exports with them in one folder at once.
pictures() {
  model "$work/S"
  sed -i 's/^End_export_frame.*/End_export_frame\t1/' "$work/S/actor.dat"  # standing alone
  # One page, however large: --max-size would split the atlas below the limit.
  local one=(--atlas --gif --zoom 8 --max-size 16384)
  mkdir -p "$work/solo" && cd "$work/solo" && run -automake "$work/S" --png png "${one[@]}"
  [ $status -eq 1 ] || fail "the zoomed export alone: status $status: $err"
  local largest=0 size f
  for f in tiles000.ar_ tiles020.art png/*; do
    size=$(stat -c %s "$f")
    [ "$size" -gt $largest ] && largest=$size
  done
  # ulimit -f counts 1024-byte blocks: room for the ART file and the tiles, not for the atlas.
  local limit=$((largest / 1024 + 1))
  [ "$(stat -c %s atlas/standing.png)" -gt $((limit * 1024)) ] ||
    fail "the zoomed atlas is no larger than the ART file: the limit would test nothing"
  rm -rf "$work/out" && cp -r "$work/solo" "$work/out" && cd "$work/out" || exit 1
  find . -type f -exec sh -c 'echo old >"$1"' _ {} \;
  cp "$sample/tiles014.art" tiles020.art  # an earlier ART file, which an export may replace
  rm -f tiles000.ar_
  local before
  before=$(find . -printf '%p %s\n' | sort)
  out=$( (ulimit -f $limit && exec timeout 60 "$kelvo" -automake "$work/S" --png png "${one[@]}") \
    </dev/null 2>"$work/err")
  status=$?
  err=$(cat "$work/err")
  [ $status -eq 2 ] || fail "ulimit -f $limit for the atlas: status $status (153 is death by SIGXFSZ)"
  [ "$err" = "kelvo: atlas/standing.png: cannot write: File too large" ] ||
    fail "ulimit -f $limit for the atlas said: $err"
  [ "$(find . -printf '%p %s\n' | sort)" = "$before" ] ||
    fail "ulimit -f $limit for the atlas: the folder changed: $(find . -printf '%p %s\n' | sort)"

  # A FIFO where a GIF goes is refused, never opened: no hang, nothing replaced.
  rm -f gif/standing-3.gif && mkfifo gif/standing-3.gif
  run -automake "$work/S" --atlas --gif
  [ $status -eq 2 ] || fail "a FIFO for a GIF: status $status"
  [ "$err" = "kelvo: gif/standing-3.gif: cannot write: not a regular file" ] ||
    fail "a FIFO for a GIF said: $err"
  cmp -s tiles020.art "$sample/tiles014.art" || fail "a FIFO for a GIF: the old ART file was replaced"
  [ "$(cat atlas/standing.json)" = old ] || fail "a FIFO for a GIF: the old atlas was replaced"
  [ -z "$(hidden . ; hidden atlas; hidden gif)" ] || fail "a FIFO for a GIF: temporaries left"

  # Two exports at once in one folder, at 8 and at 5 views: the atlas matches the ART file left.
  model "$work/S"
  local views
  for views in 8 5; do
    mkdir -p "$work/solo$views" && cd "$work/solo$views" &&
      run --views $views -automake "$work/S" --atlas --gif
    [ $status -eq 1 ] || fail "the $views-view export alone: status $status: $err"
  done
  local trial a b
  for trial in 1 2 3; do
    rm -rf "$work/both" && mkdir "$work/both" && cd "$work/both" || exit 1
    timeout 120 "$kelvo" -automake "$work/S" --atlas --gif >out.a 2>err.a </dev/null &
    a=$!
    timeout 120 "$kelvo" --views 5 -automake "$work/S" --atlas --gif >out.b 2>err.b </dev/null &
    b=$!
    wait $a || [ $? -eq 1 ] || fail "trial $trial: the 8-view export failed: $(cat err.a)"
    wait $b || [ $? -eq 1 ] || fail "trial $trial: the 5-view export failed: $(cat err.b)"
    for views in 8 5; do
      if cmp -s tiles020.art "$work/solo$views/tiles020.art"; then
        for f in atlas/walking.json atlas/walking.png gif/walking-4.gif; do
          cmp -s "$f" "$work/solo$views/$f" ||
            fail "trial $trial: $f is not that of the $views-view export the ART file is from"
        done
      fi
    done
  done
}

"$what"
[ $failures -eq 0 ] || exit 1
