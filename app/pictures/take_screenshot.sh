#!/usr/bin/env bash
# Takes docs/screenshot.png: TavoMove on a virtual display after a batch of 20000 examples, with
# the agent on its way to a target placed by a click. Needs xvfb, xdotool and ImageMagick.
#   xvfb-run -s "-screen 0 1024x800x24" app/pictures/take_screenshot.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
"$build/app/tavomove" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
sleep 2
wid=$(xdotool search --sync --onlyvisible --name '^TavoMove$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$wid")"
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep 0.3; }
click 168 66                       # the batch size box
xdotool key ctrl+a type 20000
click 253 66                       # "Učení"
sleep 1
click 100 600                      # target low on the left; the agent goes there
sleep 1
click 450 250                      # then high on the right; caught on the way
sleep 1.5
xdotool mousemove $((X + 900)) $((Y + 700))
sleep 0.3
import -window "$wid" "$root/docs/screenshot.png"
