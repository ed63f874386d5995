# What the scripts that run the built kelvo as separate processes share. Source it with the
# script's own arguments (WHAT SOURCE_DIR KELVO ...) after setting $runs_name: it sets $what,
# $source, $kelvo and $sample, makes the working folder $work (each script removes it in its own
# EXIT trap), points XDG_STATE_HOME into it, and defines fail, run, model and hidden, and for runs
# in the background follow, await and finish, hold_lock and release_lock.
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

# Runs the test follows while they go. Nothing here waits on time: a run is followed by what it
# says, line by line through a FIFO, and a lock is held until the test lets it go.
declare -A followed_fd=() followed_file=() followed_pid=()

# follow NAME STREAM COMMAND...: starts COMMAND in the background in the current folder, its
# standard input from $follow_input (/dev/null unless set). STREAM (out or err) comes to the test
# through a FIFO, and `await` keeps what it reads in $work/NAME.STREAM; the other stream goes to
# $work/NAME.out or $work/NAME.err. The background job is ${followed_pid[NAME]}.
follow() {
  local name=$1 stream=$2 fd
  shift 2
  local fifo="$work/$name.fifo"
  rm -f "$fifo" && mkfifo "$fifo"
  : >"$work/$name.out"
  : >"$work/$name.err"
  if [ "$stream" = out ]; then
    "$@" >"$fifo" 2>"$work/$name.err" <"${follow_input:-/dev/null}" &
  else
    "$@" 2>"$fifo" >"$work/$name.out" <"${follow_input:-/dev/null}" &
  fi
  followed_pid[$name]=$!
  exec {fd}<"$fifo"
  followed_fd[$name]=$fd
  followed_file[$name]="$work/$name.$stream"
}

# await NAME TEXT: reads what the run NAME says until TEXT has come (a prompt need not end its
# line), a minute at most. False, after failing the test, when the run ended or went quiet first.
# What it says after TEXT waits in the FIFO for the next await or for finish.
await() {
  local name=$1 text=$2 fd=${followed_fd[$1]} line="" c
  while IFS= read -r -N 1 -t 60 c <&"$fd"; do
    line+=$c
    if [[ $line == *"$text"* ]]; then
      printf '%s' "$line" >>"${followed_file[$name]}"
      return 0
    fi
    if [ "$c" = $'\n' ]; then
      printf '%s' "$line" >>"${followed_file[$name]}"
      line=""
    fi
  done
  printf '%s' "$line" >>"${followed_file[$name]}"
  fail "$name never said \"$text\": $(cat "${followed_file[$name]}")"
  return 1
}

# finish NAME [SIGNAL]: sends SIGNAL to the program the run NAME started (the child of its
# `timeout` or `script`), if given, and waits for the run to end: $status, $took (the seconds it
# took to end) and $err (what it said on its standard error) afterwards.
finish() {
  local name=$1 signal=${2:-} began=$SECONDS fd=${followed_fd[$1]} drain
  cat <&"$fd" >>"${followed_file[$name]}" &
  drain=$!
  exec {fd}<&-
  if [ -n "$signal" ]; then
    pkill -"$signal" -P "${followed_pid[$name]}" 2>/dev/null ||
      fail "$name: no program to send SIG$signal"
  fi
  wait "${followed_pid[$name]}"
  status=$?
  took=$((SECONDS - began))
  wait "$drain"
  err=$(cat "$work/$name.err")
}

# hold_lock -s|-x PATH: takes a shared or exclusive flock on PATH (a file or a folder) as another
# program would, and holds it until release_lock. Returns once the lock is held.
hold_lock() {
  rm -f "$work/held" "$work/release" && mkfifo "$work/held" "$work/release"
  flock "$1" "$2" sh -c 'echo held >"$0" && read -r _ <"$1"' "$work/held" "$work/release" \
    </dev/null >/dev/null 2>&1 &
  holder=$!
  read -r -t 60 _ <"$work/held" || fail "no lock on $2"
}

release_lock() {
  timeout 60 sh -c 'echo >"$0"' "$work/release" || fail "the lock holder had gone"
  wait "$holder"
}
