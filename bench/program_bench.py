#!/usr/bin/env python3
"""Whole-program benchmarks of the Linux build against a minimal Qt Widgets program run the same
way, with the test game standing in for Quake II: peak memory on a long demo against a tiny one,
time from program start to game start beyond the 1 s banner, resident memory while waiting.

Usage: program_bench.py BUILD_DIR [MEGABYTES]   (needs DISPLAY, an X server such as Xvfb)
"""
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

BANNER = 1.0  # the start window's fixed wait before a launch


def demo_bytes(size):
    """A Quake II demo of about `size` bytes: server data and maximum clients, blocks, end."""
    first = b"\x0c\x1f\0\0\0\x10\x27\0\0\0\0\0\0The Edge\0" + b"\x0d\x1e\x0016\0"
    out = [struct.pack("<I", len(first)), first]
    block = bytes(range(256)) * 5
    written = 4 + len(first)
    while written + 4 + 1200 + 4 < size:
        out.append(struct.pack("<I", 1200))
        out.append(block[:1200])
        written += 1204
    out.append(b"\xff\xff\xff\xff")
    return b"".join(out)


def write_big_demo(path, megabytes):
    chunk = demo_bytes(1 << 20)[:-4]  # one megabyte of blocks, written again and again
    with open(path, "wb") as f:
        f.write(chunk)
        body = chunk[4 + struct.unpack("<I", chunk[:4])[0]:]
        for _ in range(megabytes - 1):
            f.write(body)
        f.write(b"\xff\xff\xff\xff")


class Sandbox:
    def __init__(self, build):
        self.root = tempfile.mkdtemp(prefix="tavorin-bench-")
        self.program = os.path.join(self.root, "program")
        shutil.copytree(os.path.join(build, "program"), self.program)
        self.game_dir = os.path.join(self.root, "games", "Quake2")
        os.makedirs(os.path.join(self.game_dir, "baseq2"))
        self.game = os.path.join(self.game_dir, "quake2")
        for built in (("bench", "testgame"), ("tests", "testgame", "testgame")):
            if os.path.exists(os.path.join(build, *built)):
                shutil.copy(os.path.join(build, *built), self.game)
        self.record = os.path.join(self.root, "record")
        self.minimal = os.path.join(build, "bench", "minimal_qt")
        with open(os.path.join(self.program, "tavorin.ini"), "w") as f:
            f.write("[Tavorin]\r\nQuake2=%s\r\n" % self.game)

    def game_settings(self, **settings):
        with open(os.path.join(self.game_dir, "testgame.cfg"), "w") as f:
            for k, v in settings.items():
                f.write("%s=%s\n" % (k, v))

    def command(self, which, demo):
        if which == "tavorin":
            return [os.path.join(self.program, "tavorin"), demo]
        return [self.minimal, self.game, "+game", "", "+exec", "dm2_play.cfg"]

    def run(self, which, demo):
        """Runs to its end; returns (seconds from start to the game's start, peak RSS in KB)."""
        shutil.rmtree(self.record, ignore_errors=True)
        start = time.time()
        log = os.path.join(self.root, "stderr.txt")
        with open(log, "wb") as err:
            proc = subprocess.Popen(self.command(which, demo), cwd=self.game_dir, stderr=err)
        deadline = time.time() + 120
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                break
            with open(log, errors="replace") as f:
                errors = f.read()
            # A message box waits for a click: the launch failed and the figures would lie.
            if "Tavorin: " in errors or time.time() > deadline:
                proc.kill()
                raise SystemExit("%s did not play the demo: %s" % (which, errors.strip()))
            time.sleep(0.01)
        proc.returncode = status
        started = None
        marker = os.path.join(self.record, "run1", "command-line.txt")
        if os.path.exists(marker):
            started = os.stat(marker).st_mtime - start
        return started, usage.ru_maxrss

    def waiting_rss(self, which, demo):
        """Resident memory (KB) of the program while the game runs."""
        release = os.path.join(self.root, "release")
        shutil.rmtree(self.record, ignore_errors=True)
        self.game_settings(record=self.record, until=release)
        proc = subprocess.Popen(self.command(which, demo), cwd=self.game_dir,
                                stderr=subprocess.DEVNULL)
        done = os.path.join(self.record, "run1", "done.txt")
        deadline = time.time() + 30
        while not os.path.exists(done) and time.time() < deadline:
            time.sleep(0.05)
        time.sleep(0.3)
        rss = 0
        with open("/proc/%d/status" % proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
        open(release, "w").close()
        proc.wait()
        os.remove(release)
        return rss

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def machine():
    cpu = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    mem = 0
    with open("/proc/meminfo") as f:
        mem = int(f.readline().split()[1]) // 1024
    return "%s, %d cores, %d MB RAM, Linux %s, load average %.1f" % (
        cpu, os.cpu_count(), mem, os.uname().release, os.getloadavg()[0])


def main():
    build = os.path.abspath(sys.argv[1])
    # The test game ends at once: no note that it may not have played the demo.
    os.environ["TAVORIN_QUICK_EXIT_SECONDS"] = "0"

    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    box = Sandbox(build)
    try:
        small = os.path.join(box.root, "small.dm2")
        with open(small, "wb") as f:
            f.write(demo_bytes(20000))
        big = os.path.join(box.root, "long.dm2")
        write_big_demo(big, megabytes)
        with open(big, "rb") as f:  # page cache warm
            while f.read(1 << 20):
                pass

        box.game_settings()
        peaks = {}
        for name, demo in (("tiny", small), ("long", big)):
            peaks[name] = max(box.run("tavorin", demo)[1] for _ in range(3))

        box.game_settings(record=box.record)
        starts = {"tavorin": [], "minimal": []}
        for _ in range(7):  # interleaved
            for which in starts:
                t, _ = box.run(which, small)
                if t is not None:
                    starts[which].append(t - BANNER)
        # Staging a long demo from the outside: program start to game start on the long demo
        # less the same on the small one, against cp of the long demo, interleaved.
        # Eleven pairs: the start window's one-second timer is a coarse one, which fires up to
        # 50 ms either side, and that swing is in every difference.
        longer, cps = [], []
        copy = os.path.join(box.root, "cp.dm2")
        for _ in range(11):
            t_small, _ = box.run("tavorin", small)
            t_long, _ = box.run("tavorin", big)
            if os.path.exists(copy):
                os.remove(copy)
            began = time.time()
            subprocess.run(["cp", big, copy], check=True)
            cps.append(time.time() - began)
            os.remove(copy)
            if t_small is not None and t_long is not None:
                longer.append(t_long - t_small)
        rss = {which: statistics.median(box.waiting_rss(which, small) for _ in range(3))
               for which in ("tavorin", "minimal")}

        print("machine: %s" % machine())
        print("peak memory of the program: %.1f MB on a %d MB demo, %.1f MB on a tiny one: "
              "%.1f MB more (goal <= 8 MB)" % (peaks["long"] / 1024, megabytes,
                                              peaks["tiny"] / 1024,
                                              (peaks["long"] - peaks["tiny"]) / 1024))
        t, m = statistics.median(starts["tavorin"]), statistics.median(starts["minimal"])
        print("start to game start beyond the 1 s banner, small demo: Tavorin %.0f ms, "
              "minimal Qt program %.0f ms (median of %d)" % (t * 1000, m * 1000,
                                                            len(starts["tavorin"])))
        extra, c = statistics.median(longer), statistics.median(cps)
        print("start to game start, %d MB Quake II demo less a small one: %.0f ms   cp of the "
              "long demo: %.0f ms   ratio: %.2f (goal <= 1.5; median of %d)"
              % (megabytes, extra * 1000, c * 1000, extra / c, len(longer)))
        print("resident memory while the game runs: Tavorin %.1f MB, minimal Qt program %.1f MB "
              "(ratio %.2f)" % (rss["tavorin"] / 1024, rss["minimal"] / 1024,
                                rss["tavorin"] / rss["minimal"]))
    finally:
        box.close()


if __name__ == "__main__":
    main()
