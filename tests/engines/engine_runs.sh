#!/usr/bin/env bash
# The sample's atlases in real engines, in a real browser: the export with --atlas, a page served
# on 127.0.0.1 that loads every atlas in Phaser 3 and PixiJS 8 (npm installs both into NPM_DIR
# when missing) and checks them (tests/engines/check.js), in Debian's Chromium, headless. Fails
# on any warning or error logged in the page, a missing or frozen animation, a frame drawn off
# its pivot by a pixel or a colour that is not the atlas's.
# Usage: engine_runs.sh browser SOURCE_DIR KELVO NPM_DIR
set -uo pipefail
runs_name=engines
. "$(dirname "$0")/../support/process_runs.sh" "$@"
npm_dir=$(realpath -m "${4:?usage: engine_runs.sh browser SOURCE_DIR KELVO NPM_DIR}")
server_pid= browser_pid=
cleanup() {
  [ -n "$browser_pid" ] && kill "$browser_pid" 2>/dev/null && wait "$browser_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

browser() {
  local chromium
  chromium=$(command -v chromium || command -v chromium-browser) ||
    { fail "no chromium: scripts/bootstrap installs it"; return; }
  local modules=$npm_dir/node_modules
  if [ ! -f "$modules/phaser/package.json" ] || [ ! -f "$modules/pixi.js/package.json" ]; then
    mkdir -p "$npm_dir"
    timeout 600 npm install --prefix "$npm_dir" --no-audit --no-fund --loglevel=error \
      phaser@3.90.0 pixi.js@8.23.0 >&2 || { fail "npm could not install phaser and pixi.js"; return; }
  fi

  # The sample as it comes, and zoomed in pages of 1024 pixels, where every view's frames fit
  # one page and walking takes eight.
  local folder options
  for folder in export pages; do
    mkdir "$work/$folder"
    cd "$work/$folder" || return
    options=(--atlas)
    [ $folder = pages ] && options+=(--max-size 1024 --zoom 2)
    run -automake "$sample" "${options[@]}"
    [ $status -eq 1 ] || { fail "the export ${options[*]}: status $status: $err"; return; }
  done
  [ -f "$work/pages/atlas/walking-7.json" ] || fail "the paged export has no page 7 of walking"
  cd "$work" || return

  # The server says its port on its first line, through a FIFO: read as soon as it listens.
  mkfifo "$work/port"
  timeout 300 node "$source/tests/engines/server.js" "$modules" "$work/report.json" 240 \
    "$work/export/atlas" "$work/pages/atlas" >"$work/port" 2>"$work/server.err" &
  server_pid=$!
  local port
  read -r port <"$work/port" || { fail "the server did not start: $(cat "$work/server.err")"; return; }

  "$chromium" --headless --no-sandbox --disable-gpu --disable-background-networking \
    --disable-component-update --disable-sync --no-first-run --enable-unsafe-swiftshader \
    --user-data-dir="$work/profile" "http://127.0.0.1:$port/" >"$work/browser.log" 2>&1 &
  browser_pid=$!

  wait "$server_pid"
  local served=$?
  server_pid=
  [ $served -eq 0 ] || { fail "no report from the page (server status $served): $(cat "$work/server.err")"; return; }
  node -e '
    const report = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    for (const p of report.problems) console.error("FAIL: " + p);
    for (const l of report.logged) console.error("FAIL: the page logged " + l);
    const c = report.counts;
    console.log(`checked ${c.phaserAnimations} animations and ${c.phaserFrames} frames in ` +
                `Phaser, ${c.pixiAnimations} animations and ${c.pixiFrames} frames in Pixi ` +
                `(${c.pixiRenderer}), ${c.pagedSets || 0} export in pages`);
    const none = !c.phaserAnimations || !c.phaserFrames || !c.pixiAnimations || !c.pixiFrames ||
                 c.pagedSets !== 1;
    if (none) console.error("FAIL: nothing was checked");
    process.exit(report.problems.length || report.logged.length || none ? 1 : 0);
  ' "$work/report.json" || fail "the engines do not take the atlases as they are"
}

"$what"
[ $failures -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "engines: $what passed"
