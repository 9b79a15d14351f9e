"""The virtual display as the program under test will meet it: a client started with the
program's own environment must connect before the program starts. If none can, says what
stood in the way (the display named, the sockets there are, what the client said)."""
import os
import subprocess
import sys
import time


def wait_for_display(env, seconds=10):
    deadline = time.monotonic() + seconds
    said = b""
    while time.monotonic() < deadline:
        probe = subprocess.run(["xdpyinfo"], env=env, capture_output=True, timeout=10)
        if probe.returncode == 0:
            return
        said = probe.stderr
        time.sleep(0.2)
    sockets = sorted(os.listdir("/tmp/.X11-unix")) if os.path.isdir("/tmp/.X11-unix") else []
    sys.exit("FAILED: a client with the program's environment cannot reach the display %s "
             "(XAUTHORITY=%s, HOME=%s; sockets: %s): %s" % (
                 env.get("DISPLAY"), env.get("XAUTHORITY"), env.get("HOME"), sockets,
                 said.decode(errors="replace").strip()))
