#!/usr/bin/env bash
# Takes the README's pictures on a virtual display. docs/screenshot.png: TavoMove after a batch of
# 20000 examples, with the agent on its way to a target placed by a click. docs/network_view.png:
# the same window beside "TavoMove – náhled sítě" (opened with F2), after the run was started
# again from seed $SEED and learned ten batches, stepped back to an earlier batch whose network
# plays, with the steering field on the playfield and a connection's weight in its card. Needs xvfb, xdotool and ImageMagick; the user's own settings are not
# touched.
#   xvfb-run -s "-screen 0 2200x950x24" app/pictures/take_screenshot.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
seed=${SEED:-5}
settings=$(mktemp -d)
shots=$(mktemp -d)
export XDG_CONFIG_HOME=$settings
# The second window opens with the steering field switched on.
mkdir -p "$settings/TavoMove"
printf '[NahledSite]\nPoleKroku=true\n' >"$settings/TavoMove/TavoMove.conf"
"$build/app/tavomove" 2>/dev/null &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$settings" "$shots"' EXIT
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

xdotool windowfocus --sync "$wid" key F2
preview=$(xdotool search --sync --onlyvisible --name 'hled s' | head -1)
sleep 1
# Opening the view may have moved the main window so that both fit.
eval "$(xdotool getwindowgeometry --shell "$wid")"
eval "$(xdotool getwindowgeometry --shell --prefix P "$preview")"
pclick() { xdotool mousemove $((PX + $1)) $((PY + $2)) click 1; sleep 0.3; }
pclick 150 18                      # the seed box
xdotool key ctrl+a type "$seed"
xdotool key Return                 # "Opakovat": a network from the seed, "Start" checked
sleep 0.5
click 168 66
xdotool key ctrl+a type 2000
for _ in 1 2 3 4 5 6 7 8 9 10; do
  click 253 66                     # "Učení", a point of the curve after each batch
  sleep 0.4
done
click 470 140                      # target high on the right
sleep 0.5
pclick 330 600                     # a point of the curve: its network is shown and plays
xdotool key Left                   # one batch further back
sleep 0.5
pclick 137 167                     # a connection: its card holds the weight to type
sleep 1
xdotool mousemove $((PX + 700)) $((PY + 300))
sleep 0.5
# Both windows side by side on a grey desk.
import -window "$wid" "$shots/main.png"
import -window "$preview" "$shots/preview.png"
montage "$shots/main.png" "$shots/preview.png" -tile 2x1 -geometry +6+6 -gravity North \
  -background '#8a9499' "$root/docs/network_view.png"
