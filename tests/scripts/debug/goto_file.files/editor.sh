#!/bin/sh
# Stands in for a text editor: writes each argument it got on a line.
for a in "$@"; do printf '[%s]\n' "$a"; done > editor_args.txt
