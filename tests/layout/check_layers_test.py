#!/usr/bin/env python3
"""The layer checker on small trees: each case writes one including file and
the header it includes, runs the checker and compares its verdict."""
import os
import subprocess
import sys
import tempfile

# (including file, included header, whether the checker must refuse it)
CASES = [
    ("machines/zx/zx_ula.cpp", "render/render.h", True),
    ("machines/framework/zk_device.cpp", "render/texture/qen_texture.h", True),
    ("machines/c64/c64_vic2.cpp", "sprites2d/sprite.h", True),
    ("machines/chips/vdp/vdp.cpp", "scene3d/scene.h", True),
    ("tests/machines/zx/zx_ula_test.cpp", "render/render.h", True),
    ("render/render.cpp", "machines/framework/machine_screen.h", True),
    ("machines/framework/zk_machine.cpp", "api/machines/zk_natives.h", True),
    ("machines/c64/c64.cpp", "machines/zx/zx.h", True),
    ("machines/zx/zx_ula.cpp", "machines/framework/machine_screen.h", False),
    ("machines/framework/zk_machine.cpp", "events/event_manager.h", False),
    ("api/machines/machine_screen_binding.cpp", "render/render.h", False),
    ("api/machines/machine_screen_binding.cpp", "machines/framework/machine_screen.h", False),
    ("tests/api/machines/vdp_output_test.cpp", "render/render.h", False),
    # The rooms of the application: only downward, the hubs over them all.
    ("app/sound/sound_mixer.cpp", "app/scene/game_scenes.h", True),
    ("app/objects/game_objects.cpp", "app/net/net_socket.h", True),
    ("app/net/net_socket.cpp", "app/media/game_media.h", True),
    ("app/media/game_audio_host.cpp", "app/core/game_app.h", True),
    ("app/core/game_app.h", "app/main/kolven_main.h", True),
    ("app/render/texture_backends.cpp", "app/objects/game_objects.h", False),
    ("app/net/net_socket.h", "app/services/game_service.h", False),
    ("app/core/game_app.cpp", "app/scene/game_scenes.h", False),
    ("app/main/kolven_main.cpp", "app/core/game.h", False),
    ("tests/app/objects/game_objects_test.cpp", "app/core/game_app.h", False),
]


def write(top, path, text):
    full = os.path.join(top, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    checker = sys.argv[1]
    failures = []
    for source, header, refused in CASES:
        with tempfile.TemporaryDirectory() as top:
            write(top, header, "#pragma once\n")
            write(top, source, f'#include "{header}"\n')
            run = subprocess.run([sys.executable, checker, top], capture_output=True, text=True)
            named = source in run.stdout and header in run.stdout
            if refused and (run.returncode == 0 or not named):
                failures.append(f"{source} -> {header}: accepted, or the include not named\n{run.stdout}")
            if not refused and run.returncode != 0:
                failures.append(f"{source} -> {header}: refused\n{run.stdout}")
    for failure in failures:
        print(failure)
    print(f"{len(CASES) - len(failures)} of {len(CASES)} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
