#!/usr/bin/env python3
# Writes the console-script templates, the Quake map-to-mod list and the binary files of data/data
# that the launchers stage in game folders. Run from anywhere; the results are committed.
import os
import struct

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")


def write(relative, content):
    path = os.path.join(DATA, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)


def text(lines):
    # Windows line ends: the games' parsers take CR as a blank, and Notepad shows the files.
    return "".join(line + "\r\n" for line in lines).encode("ascii")


# The scripts the games run through "+exec". The id engines split a command line at "+" and "-",
# so no script may hold either. The Quake II family's demomap and map open demos/<name> and
# video/<name>: "../" reaches the copy staged beside those folders, and "set nextserver quit"
# (demomap and map clear it as they start) closes the game when the demo ends, so the waiting
# launcher cleans up at once. Quake III runs the nextdemo cvar when a demo ends.
TEMPLATES = {
    "dem-cfg.txt": ["playdemo tempdemo"],
    "qwd-cfg.txt": ["playdemo tempdemo"],
    "dm2-cfg.txt": ["demomap ../tempdemo.dm2", "set nextserver quit"],
    "cin-cfg.txt": ["map ../tempdemo.cin", "set nextserver quit"],
    "hd2-cfg.txt": ["demomap ../tempdemo.hd2", "set nextserver quit"],
    "dm3-cfg.txt": ["set nextdemo quit", "demo tempdemo"],
}

# Quake maps by the folder the game must run in. The base game's maps come first, so that "start"
# (also in both mission packs) keeps the base game; a map not listed ends under End_Of_File.
ID1 = (["start", "end"] + ["e1m%d" % i for i in range(1, 9)] + ["e2m%d" % i for i in range(1, 8)]
       + ["e3m%d" % i for i in range(1, 8)] + ["e4m%d" % i for i in range(1, 9)]
       + ["dm%d" % i for i in range(1, 7)])
HIPNOTIC = (["hip1m%d" % i for i in range(1, 6)] + ["hip2m%d" % i for i in range(1, 7)]
            + ["hip3m%d" % i for i in range(1, 5)] + ["hipdm1", "hipend"])
ROGUE = (["r1m%d" % i for i in range(1, 8)] + ["r2m%d" % i for i in range(1, 9)] + ["ctf1"])
MODS = [">id1"] + ID1 + [">hipnotic"] + HIPNOTIC + [">rogue"] + ROGUE + [">End_Of_File"]

# Quake's quake.rc (in pak0.pak) without its last line, "startdemos demo1 demo2 demo3": in a
# higher pak slot it keeps the attract demos from playing around ours.
QUAKE_RC = ["exec default.cfg", "exec config.cfg", "exec autoexec.cfg", "stuffcmds"]
# Hexen II's hexen.rc, a loose file, likewise without its attract loop.
HEXEN_RC = ["exec default.cfg", "exec config.cfg", "exec autoexec.cfg", "stuffcmds"]


def pack(files):
    """A PACK file: "PACK", directory offset and length, the data, then 64-byte entries of a
    56-byte name, offset and length."""
    data = b""
    entries = b""
    offset = 12
    for name, content in files:
        entries += struct.pack("<56sii", name.encode("ascii"), offset, len(content))
        data += content
        offset += len(content)
    return b"PACK" + struct.pack("<ii", offset, len(entries)) + data + entries


def qwd_loop():
    """The 32 bytes that replace a QuakeWorld demo's last 19: the final frame's length and a
    packet the client takes in sequence (the highest sequence number without the reliable bit,
    acknowledging nothing) whose one message, svc_stufftext (9), plays the staged demo again when
    its end is reached."""
    command = b"playdemo tempdemo\n\x00"
    packet = struct.pack("<II", 0x7FFFFFFF, 0) + bytes([9]) + command
    trailer = struct.pack("<i", len(packet)) + packet
    assert len(trailer) == 32, len(trailer)
    return trailer


def main():
    for name, lines in TEMPLATES.items():
        for line in lines:
            assert "+" not in line and "-" not in line, line
        write(name, text(lines))
    write("q1-mods.txt", text(MODS))
    write("data/tr-file1.bak", pack([("quake.rc", text(QUAKE_RC))]))
    write("data/tr-file2.bak", text(HEXEN_RC))
    write("data/qwdloop.bin", qwd_loop())


if __name__ == "__main__":
    main()
