"""Paired start-up runs under one Xvfb; prints each pair and the median ratio."""
import os, statistics, subprocess, sys, tempfile, time

build, pairs = sys.argv[1], int(sys.argv[2])
probe = os.path.join(build, "bench", "libbench-load-probe.so")

def free_display():
    for n in range(150, 250):
        if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return f":{n}"
    raise SystemExit("no free display")

display = free_display()
xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1400x900x24", "-nolisten", "tcp"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    for _ in range(100):
        if os.path.exists(f"/tmp/.X11-unix/X{display[1:]}"):
            break
        time.sleep(0.05)
    home = tempfile.mkdtemp(prefix="velnor-bench-")
    env = dict(os.environ, DISPLAY=display, LD_PRELOAD=probe, HOME=home,
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"))

    def measure(cmd):
        t0 = time.monotonic_ns()
        p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            _, out = p.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            p.kill()
            raise SystemExit(f"timed out: {cmd[0]}")
        for line in out.splitlines():
            if line.startswith("load-finished "):
                return (int(line.split()[1]) - t0) / 1e6
        raise SystemExit(f"{cmd[0]} reported no load-finished:\n{out}")

    ours_cmd = [os.path.join(build, "velnor")]
    base_cmd = [os.path.join(build, "bench-minimal-webview"), "file://" + os.path.join(build, "web", "index.html")]
    measure(ours_cmd), measure(base_cmd)  # warm the page cache for both
    ratios, ours_all, base_all = [], [], []
    for i in range(pairs):
        if i % 2:
            b = measure(base_cmd); o = measure(ours_cmd)
        else:
            o = measure(ours_cmd); b = measure(base_cmd)
        ours_all.append(o); base_all.append(b); ratios.append(o / b)
    print(f"start to load-finished, {pairs} pairs: velnor median {statistics.median(ours_all):.0f} ms, "
          f"minimal WebKitGTK program median {statistics.median(base_all):.0f} ms")
    r = statistics.median(ratios)
    print(f"median ratio velnor / minimal: {r:.3f} (target at most 1.15): {'met' if r <= 1.15 else 'NOT met'}")
finally:
    xvfb.terminate()
