#!/usr/bin/env python3
"""Runs one script test: tests/scripts/<family>/<name>.pi becomes main.pi of a
fresh folder (with <name>.config as config.pi and the files and folders of
<name>.files/ when there are; a folder there named <x>.zip or <x>.pak becomes that pack,
made by `zip`) and runs
headless under the test clock:

    kolven -run <folder>/main.pi -debug -noSound -log out.txt [options]

A leading "// debug: off" leaves -debug out (loops then run in their compact
form). Options come from a first line "// options: ..." of the script; a leading line
"// env: NAME=value ..." sets test switches (KOLVEN_TEST_GFX_POW2=1). The lines the
scripts wrote (DebugLog output, error and warning lines, what the final step
reports) are compared with <name>.out; the engine's start-up and shut-down
lines are left out. A <name>.input file beside the script is replayed as keyboard, mouse and
controller input (KOLVEN_TEST_INPUT). A <name>.check.py beside the script runs
afterwards in the run's folder, with the folder as its argument, and the lines
it prints are compared after the log's (files the run saved, read back by
outside tools; what was heard). The run must end by itself with status 0, or
with the status a leading "// exit: <n>" gives (1 for a run that
-stopwhenerrors ends at a script error).

Sound: a first-lines comment "// sound: on" runs with the sound device (SDL's
dummy audio driver) instead of -noSound; "// sound: disk" uses SDL's disk
driver, which writes what is heard to capture.raw in the folder. A
<name>.fixtures shell script runs in the folder first (fixtures made by sox or
oggenc, or scene folders by "$KOLVEN_BUILD_DIR/tests/scene3d/scene_fixture_writer"
<fixture> <folder>).

Servers: a first-lines comment "// servers: http https ftp" (any of them)
starts the test servers of tests/support on 127.0.0.1 with free ports for the
run and stops them after it. In the script "$HTTP$" and "$HTTPS$" become the
servers' base URLs, "$HTTP_PORT$", "$HTTPS_PORT$" and "$FTP_PORT$" their
ports; in the compared lines the base URLs and the web ports after a ":" read
as their tokens again. HTTPS uses a
certificate made by openssl for the run, trusted through KOLVEN_TEST_CA_FILE.
The FTP server serves the run's folder "ftp_root" (filled from <name>.ftp/
when there is one) to user "kolven" with password "secret".

Open files: a leading comment "// max open files: <n>" runs the engine with that
limit on its open descriptors (a script that runs out of them).

Figures that change from run to run (memory in trace lines): a leading comment
"// mask: <regular expression>" replaces every match in the run's lines with
"#" before they are compared.


Display: a leading comment "// display: xvfb" runs the engine with SDL's X11 driver on an
Xvfb server of its own (1024 x 768, 24 bits) instead of the dummy driver; the peer, the
fixtures and the check see the same DISPLAY (desktop services: clipboard, dialogs, modes).

Network: a <name>.peer.py beside the script runs in the folder while the engine
does (with the folder as its argument): it writes the ports it listens on into
the folder for the script to read, prints "ready", and the lines it prints
afterwards (what it saw on the wire) are compared after the log's. Lines that
worker threads log at no fixed place are left out with leading comment lines
"// drop: <text>", one per line start."""
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile

START_RULE = "-" * 73
SHUTDOWN_FIRST = ("========================", "Registry Exit...")


def script_lines(log):
    """The log without the start-up block and the statistics and shut-down lines."""
    out = []
    lines = log.splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        if line == START_RULE and i + 1 < len(lines) and lines[i + 1] == "KOLVEN's Engine 6.0":
            while i < len(lines) and lines[i] != "Music Unit Initialization ...":
                i += 1
            i += 2  # the unit's line and its result
            continue
        if line in SHUTDOWN_FIRST:
            while i < len(lines) and not lines[i].startswith("MALLOCS:"):
                i += 1
            i += 1
            continue
        out.append(line)
        i += 1
    return out


# A pack's byte scrambling key; the last byte of a scrambled pack gives it.
PAK_KEY = 0xC3


def copy_folder_or_pack(source, target):
    """A folder named <x>.zip or <x>.pak becomes that pack, made by `zip` from
    the folder's entries (a .pak scrambled with PAK_KEY); any other is copied."""
    extension = os.path.splitext(source)[1].lower()
    if extension not in (".zip", ".pak"):
        shutil.copytree(source, target)
        return
    # Entries in name order, so listings of the pack do not follow the disk's order.
    entries = []
    for root, folders, files in os.walk(source):
        folders.sort()
        relative = os.path.relpath(root, source)
        if relative != ".":
            entries.append(relative + "/")
        entries += [os.path.normpath(os.path.join(relative, f)) for f in sorted(files)]
    subprocess.run(["zip", "-q", "-X", os.path.abspath(target) + ".tmp.zip"] + entries, cwd=source, check=True)
    with open(target + ".tmp.zip", "rb") as f:
        data = f.read()
    os.remove(target + ".tmp.zip")
    if extension == ".pak":
        data = bytes(b ^ PAK_KEY for b in data)
    with open(target, "wb") as f:
        f.write(data)


def leading_directive(source, name):
    """The text of a "// <name>: ..." line among the leading comments; None without one."""
    for line in source.splitlines():
        if not line.startswith("//"):
            break
        if line.startswith("// %s:" % name):
            return line[len("// %s:" % name):].strip()
    return None


SUPPORT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support")


def start_server(command):
    """Starts a test server; returns (process, port) once it printed "PORT <n>"."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    line = process.stdout.readline().decode("latin-1")
    if not line.startswith("PORT "):
        process.kill()
        process.wait()
        raise RuntimeError("test server did not start: %s" % command)
    return process, int(line.split()[1])


def start_servers(kinds, script, folder, env):
    """The servers the script asks for; returns (processes, substitutions)."""
    processes, tokens = [], {}
    python = "/usr/bin/python3"  # pyftpdlib is a Debian package of this interpreter
    if "http" in kinds:
        process, port = start_server([python, os.path.join(SUPPORT, "http_test_server.py")])
        processes.append(process)
        tokens["$HTTP$"] = "http://127.0.0.1:%d" % port
        tokens["$HTTP_PORT$"] = str(port)
    if "https" in kinds:
        cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        process, port = start_server([python, os.path.join(SUPPORT, "http_test_server.py"), "--tls", cert, key])
        processes.append(process)
        tokens["$HTTPS$"] = "https://127.0.0.1:%d" % port
        tokens["$HTTPS_PORT$"] = str(port)
        env["KOLVEN_TEST_CA_FILE"] = cert
    if "ftp" in kinds:
        root = os.path.join(folder, "ftp_root")
        given = os.path.splitext(script)[0] + ".ftp"
        if os.path.isdir(given):
            shutil.copytree(given, root)
        else:
            os.mkdir(root)
        process, port = start_server([python, os.path.join(SUPPORT, "ftp_test_server.py"), root, "kolven", "secret"])
        processes.append(process)
        tokens["$FTP_PORT$"] = str(port)
    return processes, tokens


def dropped_starts(source):
    """The line starts of the "// drop: ..." lines among the leading comments."""
    starts = []
    for line in source.splitlines():
        if not line.startswith("//"):
            break
        if line.startswith("// drop:"):
            starts.append(line[len("// drop:"):].strip())
    return tuple(starts)


def start_display():
    """An Xvfb server on a free display; returns (process, ":<n>")."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten",
                                "tcp", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        process.kill()
        process.wait()
        raise RuntimeError("Xvfb did not start")
    return process, ":" + number


def limit_open_files(limit):
    """A step for the engine's process that caps its open descriptors; None without a limit."""
    if limit is None:
        return None
    n = int(limit)
    return lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (n, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))


def start_peer(script, folder, env):
    """The script's loopback peer, once it said it is ready; None without one."""
    path = os.path.splitext(script)[0] + ".peer.py"
    if not os.path.exists(path):
        return None
    peer = subprocess.Popen([sys.executable, os.path.abspath(path), folder], cwd=folder, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, env=env)
    if peer.stdout.readline().decode("latin-1").strip() != "ready":
        peer.kill()
        raise RuntimeError("the peer did not start: " + peer.communicate()[0].decode("latin-1"))
    return peer


def peer_lines(peer):
    """What the peer printed after "ready"; it ends by itself once the engine has gone."""
    try:
        out = peer.communicate(timeout=30)[0]
    except subprocess.TimeoutExpired:
        peer.kill()
        return peer.communicate()[0].decode("latin-1").splitlines() + ["the peer did not end within 30 s"]
    return out.decode("latin-1").splitlines()


def main():
    kolven, script, expected_path = sys.argv[1:4]
    with open(script, encoding="latin-1") as f:
        source = f.read()
    options = []
    first = source.splitlines()[0] if source else ""
    if first.startswith("// options:"):
        options = first[len("// options:"):].split()
    # A leading line "// env: NAME=value ..." sets test switches of the engine.
    switches = {}
    env_line = leading_directive(source, "env")
    if env_line:
        switches = dict(item.split("=", 1) for item in env_line.split())
    sound = leading_directive(source, "sound")
    mask = leading_directive(source, "mask")
    servers = (leading_directive(source, "servers") or "").split()
    display = leading_directive(source, "display")
    max_files = leading_directive(source, "max open files")
    status = int(leading_directive(source, "exit") or 0)
    # "// debug: off" runs without -debug: loops then run in their compact
    # form, which value counting turns off, and the debug natives are gone.
    debug = [] if leading_directive(source, "debug") == "off" else ["-debug"]
    with open(expected_path, encoding="latin-1") as f:
        expected = f.read().splitlines()
    folder = tempfile.mkdtemp(prefix="kolven-script-")
    processes = []
    try:
        env = dict(os.environ)
        env.pop("KOLVEN_TEST_CA_FILE", None)
        processes, tokens = start_servers(servers, script, folder, env)
        text = source
        for token, value in tokens.items():
            text = text.replace(token, value)
        with open(os.path.join(folder, "main.pi"), "w", encoding="latin-1") as f:
            f.write(text)
        # Files the script reads (message files and the like) come from <name>.files/.
        files = os.path.splitext(script)[0] + ".files"
        if os.path.isdir(files):
            for entry in os.listdir(files):
                source_entry = os.path.join(files, entry)
                if os.path.isdir(source_entry):
                    copy_folder_or_pack(source_entry, os.path.join(folder, entry))
                else:
                    shutil.copy(source_entry, os.path.join(folder, entry))
        config = os.path.splitext(script)[0] + ".config"
        if os.path.exists(config):
            shutil.copy(config, os.path.join(folder, "config.pi"))
        # The registry store and the user folders live in the run's own folder.
        env.update({"KOLVEN_TEST_CLOCK": "2026-01-01T00:00:00Z", "SDL_VIDEODRIVER": "dummy",
                    "SDL_AUDIODRIVER": "dummy", "TZ": "UTC", "XDG_CONFIG_HOME": folder})
        if display == "xvfb":
            xvfb, env["DISPLAY"] = start_display()
            processes.append(xvfb)
            env["SDL_VIDEODRIVER"] = "x11"
            env["LSAN_OPTIONS"] = "suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                  "display_lsan.supp")
        else:
            env.pop("DISPLAY", None)
        if sound == "disk":
            env.update({"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": os.path.join(folder, "capture.raw")})
        fixtures = os.path.splitext(script)[0] + ".fixtures"
        if os.path.exists(fixtures):
            # The hook finds the build's tools (the scene folder writer) under KOLVEN_BUILD_DIR.
            hook_env = dict(env, KOLVEN_BUILD_DIR=os.path.dirname(os.path.dirname(os.path.abspath(kolven))))
            subprocess.run(["sh", os.path.abspath(fixtures)], cwd=folder, env=hook_env, check=True)
        env.pop("KOLVEN_TEST_INPUT", None)
        env.pop("KOLVEN_TEST_GFX_POW2", None)
        env.update(switches)
        # Scripted keyboard, mouse and controller input (platform/input_test_feed.h).
        feed = os.path.splitext(script)[0] + ".input"
        if os.path.exists(feed):
            env["KOLVEN_TEST_INPUT"] = os.path.abspath(feed)
        peer = start_peer(script, folder, env)
        try:
            no_sound = [] if sound else ["-noSound"]
            run = subprocess.run([kolven, "-run", os.path.join(folder, "main.pi")] + debug + no_sound +
                                 ["-log", "out.txt"] + options, cwd=folder, env=env, timeout=60,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 preexec_fn=limit_open_files(max_files))
        except subprocess.TimeoutExpired:
            print("the script did not end within 60 s")
            if peer:
                print("\n".join(peer_lines(peer)))
            return 1
        log_path = os.path.join(folder, "out.txt")
        log = open(log_path, encoding="latin-1").read() if os.path.exists(log_path) else ""
        got = script_lines(log)
        drop = dropped_starts(source)
        if drop:
            got = [line for line in got if not line.startswith(drop)]
        for token in ("$HTTP$", "$HTTPS$"):
            if token in tokens:
                got = [line.replace(tokens[token], token) for line in got]
        for token in ("$HTTP_PORT$", "$HTTPS_PORT$"):
            if token in tokens:
                got = [re.sub(r"(?<=:)%s\b" % tokens[token], token, line) for line in got]
        if mask:
            got = [re.sub(mask, "#", line) for line in got]
        if peer:
            got += peer_lines(peer)
        # Files the run saved, or what it played, are read back by outside tools in <name>.check.py.
        check = os.path.splitext(script)[0] + ".check.py"
        if os.path.exists(check):
            # The checks share the image reader beside this runner.
            check_env = dict(env, PYTHONPATH=os.pathsep.join(
                p for p in (os.path.dirname(os.path.abspath(__file__)), env.get("PYTHONPATH")) if p))
            checked = subprocess.run([sys.executable, os.path.abspath(check), folder], cwd=folder, env=check_env,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
            got += checked.stdout.decode("latin-1").splitlines()
        ok = True
        if run.returncode != status:
            print("kolven ended with status %d, not %d" % (run.returncode, status))
            print(run.stdout.decode("latin-1")[-4000:])
            ok = False
        if got != expected and os.environ.get("KOLVEN_UPDATE_EXPECTED") == "1":
            # Rewrites the expected output; review the change before committing it.
            with open(expected_path, "w", encoding="latin-1") as f:
                f.write("\n".join(got) + "\n")
            expected = got
        if got != expected:
            ok = False
            print("lines differ from %s" % expected_path)
            print("--- expected")
            print("\n".join(expected))
            print("--- got")
            print("\n".join(got))
        return 0 if ok else 1
    finally:
        for process in processes:
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
