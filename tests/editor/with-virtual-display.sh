#!/bin/sh
# Runs a command on a private Xvfb display, so window tests run headless and in parallel.
# Xvfb picks a free display number itself (-displayfd), which avoids the race of
# `xvfb-run -a` when several tests start at once.
set -u

dir=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT INT TERM

mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
server=$!

read -r number <"$dir/display" || number=""
if [ -z "$number" ]; then
    echo "with-virtual-display: Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
fi

DISPLAY=":$number" "$@"
status=$?
exit $status
