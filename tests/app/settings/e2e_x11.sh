#!/usr/bin/env bash
# The product bundle end to end on a real X desktop: a private Xvfb with a
# tray host (trayer), hmsim as the system, xdotool as the user.
#   e2e_x11.sh BUILD_DIR GRABKEY
# Checks: the tray icon appears; a left click clears hmsim's notifications; a
# right click opens the menu; the default shortcut Control-Option-Super-N
# starts a dismiss; a shortcut another X client holds is refused by the
# recorder in the settings window and the previous one works again; the
# auto-close check box starts the closer and a Notification Center restart
# re-attaches it; "Open at Login" writes and removes the autostart entry; with
# the German layout Control-Ö records the key in its place and works, and a
# multimedia key is refused as no shortcut at all.
# Everything it starts is stopped on exit.
set -euo pipefail

build=$(realpath "$1")
grabkey=$2
app=$build/Hollowmere.app/Contents/MacOS/hollowmere
hmsim=$build/simulator/hmsim

scratch=$(mktemp -d /tmp/hm-e2e-XXXXXX)
export HOME=$scratch/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
export XDG_STATE_HOME=$HOME/.local/state XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$scratch/runtime HMSIM_ROOT=$scratch/simroot HM_TMPDIR=$scratch/tmp
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$HMSIM_ROOT" "$HM_TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR" "$HMSIM_ROOT"
unset QT_QPA_PLATFORM
status_log=$XDG_DATA_HOME/org.hollowmere.Hollowmere/status.log

pids=()
cleanup() {
  local rc=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$hmsim" stop >/dev/null 2>&1 || true
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ $rc -ne 0 ] && [ -f "$status_log" ]; then
    echo "--- status log ---" >&2
    cat "$status_log" >&2
  fi
  if [ $rc -ne 0 ] && [ -f "$scratch/app.log" ]; then
    echo "--- application output ---" >&2
    grep -E "ERROR: |    #[0-9]+ " "$scratch/app.log" | head -n 30 >&2 || true
    tail -n 20 "$scratch/app.log" >&2
  fi
  rm -rf "$scratch"
  exit $rc
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# wait_for SECONDS COMMAND...: polls every 0.1 s.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

logged() { [ -f "$status_log" ] && grep -qF -- "$1" "$status_log"; }
log_count() { [ -f "$status_log" ] && grep -cF -- "$1" "$status_log" || echo 0; }
expect_log() { wait_for 15 logged "$1" || fail "no status-log line: $1"; }

# Xvfb picks a free display and writes its number once it accepts clients;
# -noreset keeps it from resetting, and refusing clients, each time the last
# one leaves (the polls below are such clients).
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
wait_for 10 grep -q . "$scratch/display" || fail "Xvfb did not start"
display=":$(head -n 1 "$scratch/display")"
export DISPLAY=$display

trayer --edge top --align right --widthtype pixel --width 120 --height 32 \
  --SetDockType true --transparent false --expand false >"$scratch/trayer.log" 2>&1 &
pids+=($!)
wait_for 10 sh -c 'xwininfo -root -tree | grep -q "(\"panel\" \"trayer\")"' || fail "no tray host"

cat >"$scratch/scenario.json" <<'JSON'
{"profile": "tahoe",
 "notifications": [{"app": "Mail", "bundle": "com.apple.mail", "title": "Lunch", "body": "See you at noon", "count": 3}]}
JSON
"$hmsim" start "$scratch/scenario.json" >/dev/null || fail "hmsim did not start"
"$hmsim" trust grant "$(realpath "$app")" >/dev/null

"$app" --open-settings >"$scratch/app.log" 2>&1 &
pids+=($!)
expect_log "hotKey register label=⌃⌥⌘N status=0"
expect_log "refreshStatusItem available=true"

# The tray icon: the application's window inside trayer's panel.
icon_geometry() {
  xwininfo -root -tree | awk '
    /\("panel" "trayer"\)/ { inpanel = 1; next }
    inpanel && /\("hollowmere" / { print $(NF-1), $NF; exit }'
}
wait_for 10 sh -c "xwininfo -root -tree | awk '/\(\"panel\" \"trayer\"\)/{p=1;next} p&&/\(\"hollowmere\" /{f=1} END{exit !f}'" \
  || fail "no tray icon under trayer"
read -r size position <<<"$(icon_geometry)"
size=${size%%+*}
width=${size%x*}
height=${size#*x}
position=${position#+}
x=$((${position%+*} + width / 2))
y=$((${position#*+} + height / 2))
echo "tray icon ${size} at ${x},${y}"

# A left click clears the notifications.
xdotool mousemove "$x" "$y" click 1
expect_log "dismissNotifications outcome status=success dismissed=3 remaining=0"
"$hmsim" state | grep -q '"remaining":0' || fail "hmsim still shows notifications"

# A right click opens the menu (a new visible window of the application).
before=$(xdotool search --onlyvisible --class hollowmere | wc -l)
xdotool mousemove "$x" "$y" click 3
expect_log "handleClick type=4 modifiers=0"
wait_for 5 sh -c "[ \$(xdotool search --onlyvisible --class hollowmere | wc -l) -gt $before ]" \
  || fail "the menu did not open"
xdotool key Escape
wait_for 5 sh -c "[ \$(xdotool search --onlyvisible --class hollowmere | wc -l) -le $before ]" \
  || fail "the menu did not close"

# The default shortcut starts a dismiss.
"$hmsim" post --app Mail --title "Second" --count 2 >/dev/null
xdotool key ctrl+alt+super+n
expect_log "hotKeyPressed"
expect_log "dismissNotifications outcome status=success dismissed=2 remaining=0"

# Another client holds Control-Super-K (exactly: a press with Caps Lock on
# still reaches the application, and the recorder drops Caps Lock).
"$grabkey" k control+mod4 exact >"$scratch/grab.out" 2>&1 &
pids+=($!)
wait_for 10 grep -q grabbed "$scratch/grab.out" || fail "the other client did not get its grab"
settings=$(xdotool search --onlyvisible --name "^Hollowmere Settings$" | head -1)
[ -n "$settings" ] || fail "no settings window"
# The record button sits right of the shortcut value in the first row.
record_x=180 record_y=63
xdotool mousemove --window "$settings" $record_x $record_y click 1
# Recording has begun once the application let go of its own shortcut.
key_free() {
  timeout 1 "$grabkey" "$1" "$2" exact >"$scratch/probe.out" 2>/dev/null || true
  grep -q grabbed "$scratch/probe.out"
}
shortcut_free() { key_free n control+mod1+mod4; }
wait_for 15 shortcut_free || fail "recording did not start"
xdotool key Caps_Lock key ctrl+super+k key Caps_Lock
expect_log "hotKey register label=⌃⌘K status=-9878"
wait_for 5 sh -c "tail -n 1 '$status_log' | grep -qF 'hotKey register label=⌃⌥⌘N status=0'" \
  || fail "the previous shortcut was not registered again"

# The previous shortcut works again.
"$hmsim" post --app Mail --title "Third" >/dev/null
presses=$(log_count "hotKeyPressed")
xdotool key ctrl+alt+super+n
wait_for 10 sh -c "[ \$(grep -cF hotKeyPressed '$status_log') -gt $presses ]" || fail "no press after the refusal"
expect_log "dismissNotifications outcome status=success dismissed=1 remaining=0"

# Auto-close: the check box starts the closer at once; a Notification Center
# restart re-attaches it to the new process.
nc_pid() { "$hmsim" state | sed -n 's/.*"ncPid": *\([0-9]*\).*/\1/p'; }
first_nc=$(nc_pid)
xdotool mousemove --window "$settings" 100 229 click 1
expect_log "autoClose want=on"
expect_log "auto-close watching pid=$first_nc "
"$hmsim" kill-nc >/dev/null
nc_restarted() {
  local pid
  pid=$(nc_pid)
  [ -n "$pid" ] && [ "$pid" != 0 ] && [ "$pid" != "$first_nc" ]
}
wait_for 20 nc_restarted || fail "Notification Center did not come back"
second_nc=$(nc_pid)
expect_log "auto-close watching pid=$second_nc "

# Open at Login writes the autostart entry and removes it again.
entry=$XDG_CONFIG_HOME/autostart/org.hollowmere.Hollowmere.desktop
xdotool mousemove --window "$settings" 80 263 click 1
expect_log "openAtLogin want=on ok=true status=1 error=none"
grep -qxF "Exec=$(realpath "$app")" "$entry" || fail "no autostart entry for the application"
xdotool mousemove --window "$settings" 80 263 click 1
expect_log "openAtLogin want=off ok=true status=0 error=none"
[ ! -e "$entry" ] || fail "the autostart entry is still there"

# Every layout: keys are stored by their place on the keyboard. With the
# German layout Ö sits where the US layout has the semicolon (virtual key
# code 41); the label shows the layout's own symbol.
setxkbmap -display "$display" de || fail "the German layout cannot be set"
xdotool mousemove --window "$settings" $record_x $record_y click 1
wait_for 15 shortcut_free || fail "recording did not start"
xdotool key ctrl+odiaeresis
expect_log "hotKey register label=⌃Ö status=0"
defaults=$XDG_CONFIG_HOME/hollowmere/org.hollowmere.Hollowmere.plist
grep -A1 "<key>HMHotKeyCode</key>" "$defaults" | grep -q "<integer>41</integer>" || fail "Ö not stored as key code 41"
presses=$(log_count "hotKeyPressed")
xdotool key ctrl+odiaeresis
wait_for 10 sh -c "[ \$(grep -cF hotKeyPressed '$status_log') -gt $presses ]" || fail "Control-Ö did not start a dismiss"

# A multimedia key has no place code: refused with its own message, and the
# recorder keeps recording until Escape gives the stored shortcut back.
registered=$(log_count "hotKey register label=⌃Ö status=0")
xdotool mousemove --window "$settings" $record_x $record_y click 1
wait_for 15 key_free odiaeresis control || fail "recording did not start"
xdotool key ctrl+XF86AudioPlay
expect_log "shortcut refused reason=noKeyCode label=⌃Media Play"
xdotool key Escape
wait_for 10 sh -c "[ \$(grep -cF 'hotKey register label=⌃Ö status=0' '$status_log') -gt $registered ]" \
  || fail "Escape did not register the stored shortcut again"

echo "PASS"
