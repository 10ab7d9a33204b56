"""Runs many .COM programs in one headless DOSBox session.

The session's folder is mounted as C:; RUN.BAT runs `NAME.COM < NAME.IN >
NAME.TXT` for every program and the autoexec then leaves DOSBox. For a
screen comparison it runs `cls`, `NAME.COM < NAME.IN` with the output on the
console, and SCRDUMP.COM (screendump.asm), which writes the screen to
NAME.SCR. Every session has a time bound, since DOSBox hangs on some inputs
(a divide error, an empty input file when the program reads): the program
that was running is then reported as hung, and the programs after it run in
a new session.
"""

import os
import signal
import subprocess
import time

CONFIG = """[sdl]
output=surface
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
keyboardlayout=none
[autoexec]
mount c "{folder}"
c:
call RUN.BAT
exit
"""


def run_session(dosbox, folder, names, seconds, screen):
    """Runs the programs NAME.COM of `folder` in one DOSBox. Returns the
    names whose NAME.TXT (or NAME.SCR) is complete and the name of the one
    that hung, if any."""
    with open(os.path.join(folder, "RUN.BAT"), "w", newline="\r\n") as bat:
        bat.write("@echo off\n")
        for name in names:
            if screen:
                bat.write(f"cls\n{name}.COM < {name}.IN\nSCRDUMP {name}.SCR\n")
            else:
                bat.write(f"{name}.COM < {name}.IN > {name}.TXT\n")
    conf = os.path.join(folder, "dosbox.conf")
    with open(conf, "w") as f:
        f.write(CONFIG.format(folder=folder))
    home = os.path.join(folder, "home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, HOME=home, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    with open(os.path.join(folder, "dosbox.log"), "ab") as log:
        p = subprocess.Popen([dosbox, "-conf", conf, "-noconsole"], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                             stdout=log, stderr=log, start_new_session=True)
        try:
            p.wait(timeout=seconds)
            return list(names), None
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
    if screen:
        # NAME.SCR is written after NAME.COM has ended
        done = [n for n in names if os.path.exists(os.path.join(folder, n + ".SCR"))]
        stuck = next((n for n in names if n not in done), None)
        return (names, None) if stuck is None else (names[:names.index(stuck)], stuck)
    # The shell creates NAME.TXT before it starts NAME.COM: the last one that
    # exists belongs to the program that did not end.
    started = [n for n in names if os.path.exists(os.path.join(folder, n + ".TXT"))]
    if not started:
        return [], names[0]
    hung = started[-1]
    return names[:names.index(hung)], hung


def run_all(dosbox, folder, names, screen=False, seconds_per_program=0.5, base_seconds=20):
    """Runs every program, starting a new session after a hang. Returns
    (finished names, hung names, sessions, seconds)."""
    start = time.monotonic()
    finished, hung, sessions = [], [], 0
    rest = list(names)
    while rest:
        sessions += 1
        done, stuck = run_session(dosbox, folder, rest, base_seconds + seconds_per_program * len(rest), screen)
        finished += done
        if stuck is None:
            break
        hung.append(stuck)
        rest = rest[rest.index(stuck) + 1:]
    return finished, hung, sessions, time.monotonic() - start
