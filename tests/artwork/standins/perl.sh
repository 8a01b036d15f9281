#!/bin/sh
# Stands in for /usr/bin/perl: records its arguments, NUL-separated, in
# $STANDIN_DIR/args and prints nothing.
printf '%s\0' "$@" > "$STANDIN_DIR/args"
