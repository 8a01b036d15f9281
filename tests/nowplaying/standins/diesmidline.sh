#!/bin/sh
# The first run ends in the middle of a line; later runs print one line.
echo run >> "$STANDIN_DIR/runs"
if [ "$(wc -l < "$STANDIN_DIR/runs")" -eq 1 ]; then
  printf '{"app":"com.spotify.client","title":"A"}\n{"app":"com.spotify.client","title":"Par'
  exit 3
fi
printf '{"app":"com.spotify.client","title":"B"}\n'
exec sleep 30
