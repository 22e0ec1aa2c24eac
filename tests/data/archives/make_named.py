#!/usr/bin/env python3
"""Makes the zips whose demo has a name no file system takes as it stands, or sits in a folder:
each holds duel.dm2 of this folder under one such name. Rewrites only these zips, byte for byte
the same on every run (fixed dates)."""
import os
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
demo = open(os.path.join(here, 'duel.dm2'), 'rb').read()

for archive, entry in (
    ('in-folder.zip', 'demos/duel.dm2'),  # the usual layout of a demo pack
    ('device.zip', 'con.dm2'),            # a device name on Windows
    ('question.zip', 'a?.dm2'),           # a wildcard, refused in Windows file names
    ('trailing-dot.zip', 'duel.dm2.'),    # Windows drops a trailing dot; no demo by its name
):
    with zipfile.ZipFile(os.path.join(here, archive), 'w', compression=zipfile.ZIP_DEFLATED) as z:
        info = zipfile.ZipInfo(entry, date_time=(2024, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        z.writestr(info, demo)
