#!/usr/bin/env bash
# Makes the archives the archive tests read, with gzip, zip and Python's zipfile; the damaged
# ones are good ones altered afterwards. Run it from anywhere; it rewrites this folder's archives.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Small demos the detection recognises: Quake II (fifth byte 12), Quake (names progs/), Quake III.
python3 - <<'PY'
import random
random.seed(14)
body = bytes(random.randrange(256) for _ in range(3000))
# Larger than one 64 KB unpacking step, and compressible.
open('duel.dm2', 'wb').write(b'\x10\0\0\0\x0c' + b'quake2 frames ' * 12000 + body)
open('e1m1.dem', 'wb').write(b'-1\n' + body[:500] + b'progs/player.mdl\0' + body[500:])
open('match.dm_68', 'wb').write(b'q3 demo ' + body)
open('readme.txt', 'wb').write(b'Recorded on a Sunday.\n')
PY

gzip -9 -n -c duel.dm2 > "$here/duel.dm2.gz"
gzip -9 -n -c e1m1.dem > e1m1.dem.gz
zip -q -X "$here/one.zip" readme.txt e1m1.dem
zip -q -X -0 "$here/stored.zip" match.dm_68
zip -q -X "$here/none.zip" readme.txt
zip -q -X -P secret "$here/encrypted.zip" e1m1.dem

python3 - "$here" <<'PY'
import io, sys, zipfile, zlib
here = sys.argv[1]
read = lambda n: open(n, 'rb').read()

# Several demos, one of them stored.
with zipfile.ZipFile(f'{here}/several.zip', 'w') as z:
    z.write('duel.dm2', compress_type=zipfile.ZIP_DEFLATED)
    z.write('readme.txt', compress_type=zipfile.ZIP_DEFLATED)
    z.write('match.dm_68', compress_type=zipfile.ZIP_STORED)
    z.write('e1m1.dem', compress_type=zipfile.ZIP_DEFLATED)

# Written to a stream that cannot seek, zipfile follows each entry with a data descriptor.
class Unseekable(io.RawIOBase):
    def __init__(self): self.data = bytearray()
    def writable(self): return True
    def write(self, b): self.data += b; return len(b)
    def seekable(self): return False
out = Unseekable()
with zipfile.ZipFile(out, 'w', compression=zipfile.ZIP_DEFLATED) as z:
    with z.open('duel.dm2', 'w') as f:
        f.write(read('duel.dm2'))
open(f'{here}/descriptor.zip', 'wb').write(bytes(out.data))

def entries(data):
    """(local header offset, central header offset) of each entry."""
    end = data.rfind(b'PK\x05\x06')
    count = int.from_bytes(data[end + 10:end + 12], 'little')
    pos = int.from_bytes(data[end + 16:end + 20], 'little')
    found = []
    for _ in range(count):
        local = int.from_bytes(data[pos + 42:pos + 46], 'little')
        found.append((local, pos))
        pos += 46 + sum(int.from_bytes(data[pos + k:pos + k + 2], 'little') for k in (28, 30, 32))
    return found

def set_size(data, size, compressed=None):
    """Rewrites the stated sizes of every entry, in the local and the central headers."""
    data = bytearray(data)
    for local, central in entries(data):
        data[local + 22:local + 26] = size.to_bytes(4, 'little')
        data[central + 24:central + 28] = size.to_bytes(4, 'little')
        if compressed is not None:
            data[local + 18:local + 22] = compressed.to_bytes(4, 'little')
            data[central + 20:central + 24] = compressed.to_bytes(4, 'little')
    return bytes(data)

one = read(f'{here}/one.zip')
open(f'{here}/truncated.zip', 'wb').write(one[:len(one) // 2])
gz = read('e1m1.dem.gz')
open(f'{here}/truncated.dem.gz', 'wb').write(gz[:len(gz) // 2])
# Damaged deflate data in the middle of the demo's entry.
local = entries(one)[1][0]
bad = bytearray(one)
for k in range(local + 200, local + 260):
    bad[k] ^= 0x5A
open(f'{here}/corrupt.zip', 'wb').write(bytes(bad))
bad = bytearray(gz)
for k in range(40, 100):
    bad[k] ^= 0x5A
open(f'{here}/corrupt.dem.gz', 'wb').write(bytes(bad))

# An entry that unpacks to more than it states.
with zipfile.ZipFile('larger.zip', 'w', compression=zipfile.ZIP_DEFLATED) as z:
    z.write('e1m1.dem')
open(f'{here}/larger.zip', 'wb').write(set_size(read('larger.zip'), 1000))
# A bomb: 64 MB of zeros that says it is 4 KB.
with zipfile.ZipFile('bomb.zip', 'w', compression=zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.writestr('bomb.dem', bytes(64 << 20))
open(f'{here}/bomb.zip', 'wb').write(set_size(read('bomb.zip'), 4096))
# A claimed size of 4 GB.
open(f'{here}/huge.zip', 'wb').write(set_size(read('larger.zip'), 0xFFFFFFFF))

for name, arcname in (('dotdot.zip', '../e1m1.dem'), ('folder.zip', 'demos/e1m1.dem')):
    with zipfile.ZipFile(f'{here}/{name}', 'w', compression=zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo(arcname), read('e1m1.dem'))
PY
# The demos themselves, to compare with what is unpacked.
cp duel.dm2 e1m1.dem match.dm_68 "$here/"
# The zips whose demo sits in a folder or has a name a file system refuses.
python3 "$here/make_named.py"
