# What the scripts that run the built kelvo as separate processes share. Source it with the
# script's own arguments (WHAT SOURCE_DIR KELVO ...) after setting $runs_name: it sets $what,
# $source, $kelvo and $sample, makes the working folder $work (each script removes it in its own
# EXIT trap), points XDG_STATE_HOME into it, and defines fail, run, model and hidden.
what=$1
source=$(realpath "$2") kelvo=$(realpath "$3")
sample=$source/data/sample

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-${runs_name:-runs}.XXXXXX") || exit 1
export XDG_STATE_HOME=$work/state  # an editor run may keep recovery copies
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs kelvo in the current folder: $status, $out and $err afterwards.
run() {
  out=$(timeout 60 "$kelvo" "$@" </dev/null 2>"$work/err")
  status=$?
  err=$(cat "$work/err")
  [ $status -ne 124 ] || fail "kelvo $*: still running after 60 s"
}

# A fresh copy of the sample model in folder $1.
model() {
  rm -rf "$1"
  mkdir -p "$(dirname "$1")"
  cp -r "$sample" "$1"
}

# Hidden files (temporaries, second names of old files) left in folder $1.
hidden() {
  find "$1" -maxdepth 1 -name '.*' ! -name . | sed 's|.*/||'
}
