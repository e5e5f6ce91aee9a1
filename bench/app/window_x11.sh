#!/usr/bin/env bash
# The window on a real X server (Xvfb with openbox) with a large picture: how long the window
# manager waits for an answer to its ping during each action, and the program's peak memory.
#   bench/app/window_x11.sh PICTURE [DISPLAY]
# Runs build/bin/tessorin PICTURE on DISPLAY (default :61), pings its window every 5 ms with
# build/bin/wmping and drives it with xdotool: the open at start-up, F5, ten zoom steps out and
# the rest down to the fitted size, flips and the preview on and off there, steps back in, the
# preview on and off at 1:1, a flip at 1:1 and the arrows. Prints, per action, the longest a ping waited for its answer, the
# longest over all actions, and the peak resident memory (VmHWM) of the whole process. Run it
# under the machine lock on a quiet machine: `flock /work/locks/cpu bench/app/window_x11.sh ...`.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BIN="${BIN:-$ROOT/build/bin}"
PICTURE="$(realpath "$1")"
export DISPLAY="${2:-:61}"
WORK="$(mktemp -d)"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox --startup "touch $WORK/ready" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -e $WORK/ready ]] && break; sleep 0.1; done

mark() { echo "$1 $(date +%s.%N)" >>"$WORK/marks"; }

mark open
TESSORIN_DISMISS_MESSAGES=1 "$BIN/tessorin" "$PICTURE" >/dev/null 2>&1 &
app=$!
pids+=($app)
"$BIN/wmping" "$app" "$WORK/pings" 5 2>/dev/null &
pinger=$!

# The window, once the picture has been opened, run and drawn: the caption shows a time
# and the busy cursor is gone (the status text no longer says what is going on).
window=""
for _ in $(seq 600); do
  for id in $(xdotool search --onlyvisible --class tessorin 2>/dev/null); do
    [[ $(xdotool getwindowname "$id") == 算法用时* ]] && window=$id
  done
  [[ -n $window ]] && break
  sleep 0.1
done
[[ -n $window ]] || { echo "the window did not show a time" >&2; exit 1; }
sleep 3
xdotool windowactivate --sync "$window"
sleep 0.5
# The client area's corner on the screen, for the click that focuses the source picture.
eval "$(xdotool getwindowgeometry --shell "$window")"

key() { xdotool key "$1"; sleep "${2:-1}"; }
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep "${3:-1}"; }

# A click in the source frame gives it the focus for the picture keys.
click 300 300
mark f5
key F5 4
mark zoom_out
for _ in $(seq 10); do key ctrl+minus 1; done
mark zoom_out_fit
for _ in $(seq 4); do key ctrl+minus 1.5; done
mark flip_fit
key f 1.5
key f 1.5
# The preview box is two Tab stops after the source picture (the result picture between):
# reached by keys, it is found at any scale and screen size.
key Tab 0.3
key Tab 0.3
mark preview_fit
key space 2
key space 2
key shift+Tab 0.3
key shift+Tab 0.3
mark zoom_in
for _ in $(seq 14); do key ctrl+plus 1; done
mark zoom_reset
key ctrl+0 1.5
key Tab 0.3
key Tab 0.3
mark preview_on
key space 2
mark preview_off
key space 2
key shift+Tab 0.3
key shift+Tab 0.3
mark flip_1to1
key f 1
key f 1
mark pan
for k in Left Up Right Down; do key "$k" 0.5; done
mark end
peak=$(awk '/VmHWM/ {print $2}' "/proc/$app/status")
kill -TERM "$pinger"
wait "$pinger" || true

awk -v peak="$peak" '
  FNR == NR { name[++n] = $1; at[n] = $2; next }
  {
    sent = $2; answered = ($3 < 0 ? at[n] : $3)
    phase = 0
    for (i = 1; i <= n; i++) if (sent >= at[i]) phase = i
    if (phase == 0 || phase == n) next
    wait = answered - sent
    if (wait > longest[phase]) longest[phase] = wait
    if (wait > all) { all = wait; where = name[phase] }
  }
  END {
    for (i = 1; i < n; i++) printf "%-14s longest ping wait %6.1f ms\n", name[i], 1000 * longest[i]
    printf "%-14s longest ping wait %6.1f ms (%s)\n", "all", 1000 * all, where
    printf "peak RSS %.0f MB (%.3f GB)\n", peak * 1024 / 1e6, peak * 1024 / 1e9
  }' "$WORK/marks" "$WORK/pings"
