#!/bin/sh
# Two lines in one write, a line split over two writes, a line that is not
# JSON and an array, then silence.
printf '{"app":"com.spotify.client","title":"A"}\n{"app":"com.spotify.client","title":"B"}\n'
sleep 0.2
printf '{"app":"com.spotify.client","ti'
sleep 0.2
printf 'tle":"C"}\nnot json\n[1,2]\n'
exec sleep 30
