#!/usr/bin/env bash
# The installed program as a user meets it: `cmake --install` into a fresh prefix, then
#   program: kelvo --new, an export of the new actor, its glTF export, and the refusals of --new
#   manual:  man renders the installed page without a warning (status 77, skipped, without man)
# Usage: install_test.sh program|manual CMAKE BUILD_DIR SOURCE_DIR BUILT_KELVO
set -uo pipefail
what=$1 cmake=$2
build=$(realpath "$3") source=$(realpath "$4") built=$(realpath "$5")

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-install.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state  # nothing here may leave recovery copies in the user's home
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

prefix=$work/prefix
if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install $build --prefix $prefix" >&2
  exit 1
fi

manual() {
  if ! command -v man >/dev/null; then
    echo "man is not installed: the manual page test is skipped"
    exit 77
  fi
  local page=$prefix/share/man/man1/kelvo.1
  MANWIDTH=80 man --warnings -l "$page" >"$work/page.txt" 2>"$work/warnings"
  local status=$?
  [ $status -eq 0 ] || fail "man -l $page: status $status"
  [ -s "$work/warnings" ] && fail "man warns about the page: $(cat "$work/warnings")"
  grep -q '^EXIT STATUS' "$work/page.txt" || fail "the rendered page has no EXIT STATUS section"
}

# Runs the installed kelvo in the current folder: $status, $out and $err afterwards.
run() {
  out=$("$prefix/bin/kelvo" "$@" </dev/null 2>"$work/err")
  status=$?
  err=$(cat "$work/err")
}

program() {
  local f
  for f in bin/kelvo lib/kelvo/kelvo-mesh share/man/man1/kelvo.1 share/doc/kelvo/README.md share/doc/kelvo/LICENSE \
           share/doc/kelvo/docs/fidelity.md share/doc/kelvo/docs/images/sample-sheet.png; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
  done
  # Every relative link of the installed documents finds its target there.
  local doc link
  while IFS= read -r doc; do
    while IFS= read -r link; do
      [ -e "$(dirname "$doc")/${link%%#*}" ] ||
        fail "${doc#"$prefix"/} links to $link, which is not installed there"
    done < <(grep -o '](\([^)]*\))' "$doc" | sed 's/^](\(.*\))$/\1/' | grep -v '^[a-z]*:' | grep -v '^#')
  done < <(find "$prefix/share/doc/kelvo" -name '*.md')
  for f in "$source"/data/sample/*; do
    cmp -s "$f" "$prefix/share/kelvo/sample/${f##*/}" || fail "sample file ${f##*/} not installed"
  done

  cd "$work" || exit 1
  run --new soldier
  [ $status -eq 0 ] || fail "--new soldier: status $status: $err"
  local sample
  sample="$(cd "$prefix" && pwd -P)/share/kelvo/sample"
  [ "$out" = "kelvo: copied the sample actor from $sample into soldier
  open it with: kelvo soldier" ] || fail "--new soldier said: $out"

  # The new actor opens in the editor and exports the sample's tiles.
  run --keys "Esc" soldier
  [ $status -eq 1 ] || fail "kelvo --keys Esc soldier: status $status: $err"
  mkdir export reference
  (cd export && "$prefix/bin/kelvo" -automake ../soldier </dev/null >/dev/null 2>"$work/err")
  status=$?
  [ $status -eq 1 ] || fail "-automake ../soldier: status $status: $(cat "$work/err")"
  (cd reference && "$built" -automake "$source/data/sample" </dev/null >/dev/null 2>&1)
  cmp export/tiles020.art reference/tiles020.art ||
    fail "the new actor's tiles020.art differs from the sample's"

  # The installed kelvo finds the installed kelvo-mesh for its mesh commands.
  run --export-gltf soldier.glb soldier
  [ $status -eq 0 ] && [ -s soldier.glb ] || fail "--export-gltf soldier.glb: status $status: $err"

  # Refusals: nothing is overwritten, nothing is left behind.
  run --new soldier
  [ $status -eq 2 ] || fail "--new into a full folder: status $status"
  [[ $err == *"soldier/actor.dat: already exists"* ]] || fail "--new into a full folder said: $err"
  for f in "$source"/data/sample/*; do
    cmp -s "$f" "soldier/${f##*/}" || fail "--new changed soldier/${f##*/}"
  done

  mkdir mine && echo mine >mine/body.dat
  run --new mine
  [ $status -eq 2 ] || fail "--new over body.dat: status $status"
  [[ $err == *"mine/body.dat: already exists"* ]] || fail "--new over body.dat said: $err"
  [ "$(ls -A mine)" = body.dat ] && [ "$(cat mine/body.dat)" = mine ] ||
    fail "--new over body.dat changed mine/: $(ls -A mine)"

  echo text >afile
  run --new afile
  [ $status -eq 2 ] || fail "--new into a file: status $status"
  [[ $err == *"afile: exists and is not a folder"* ]] || fail "--new into a file said: $err"
  [ "$(cat afile)" = text ] || fail "--new changed afile"

  mkdir elsewhere && ln -s elsewhere link
  run --new link
  [ $status -eq 2 ] || fail "--new into a link: status $status"
  [[ $err == *"link: is a symbolic link"* ]] || fail "--new into a link said: $err"
  [ -z "$(ls -A elsewhere)" ] || fail "--new wrote through a link: $(ls -A elsewhere)"

  # A disk that fills up during the copy: no half-written file, no folder left behind.
  (ulimit -f 4 && trap '' XFSZ && exec "$prefix/bin/kelvo" --new full/soldier) \
    </dev/null >/dev/null 2>"$work/err"
  status=$?
  [ $status -eq 2 ] || fail "--new on a full disk: status $status"
  grep -q 'full/soldier/animat.dat: cannot write: File too large' "$work/err" ||
    fail "--new on a full disk said: $(cat "$work/err")"
  [ ! -e full ] || fail "--new on a full disk left: $(find full)"
}

case $what in
  program) program ;;
  manual) manual ;;
  *) echo "usage: $0 program|manual CMAKE BUILD_DIR SOURCE_DIR BUILT_KELVO" >&2; exit 2 ;;
esac
if [ $failures -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "installed $what: all checks passed"
