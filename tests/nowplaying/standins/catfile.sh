#!/bin/sh
# Prints the prepared file in one go, then stays.
echo run >> "$STANDIN_DIR/runs"
cat "$STANDIN_DIR/lines"
exec sleep 30
