"""Answers the engine's dialogs by their titles, in order, with the keyboard
through xdotool: Return takes the name in the dialog, Ctrl+A then Return
takes every file listed, Escape cancels. Keys sent before the dialog is ready
are lost, so they are sent again until the dialog has gone."""
import subprocess
import sys
import time

ANSWERS = [("Pick one", ["Return"]), ("Pick several", ["ctrl+a", "Return"]), ("Pick a folder", ["Return"]),
           ("Save as", ["Return"]), ("Cancel me", ["Escape"])]


def windows(title):
    found = subprocess.run(["xdotool", "search", "--name", "^%s$" % title], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
    return found.stdout.split()


print("ready", flush=True)
for title, keys in ANSWERS:
    subprocess.run(["xdotool", "search", "--sync", "--name", "^%s$" % title], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=30)
    for attempt in range(50):
        shown = windows(title)
        if not shown:
            break
        subprocess.run(["xdotool", "windowfocus", "--sync", shown[0]], stderr=subprocess.DEVNULL, timeout=10)
        for key in keys:
            subprocess.run(["xdotool", "key", key], stderr=subprocess.DEVNULL, timeout=10)
        for wait in range(10):
            if not windows(title):
                break
            time.sleep(0.1)
    print("answered", title, "with", "+".join(keys), flush=True)
