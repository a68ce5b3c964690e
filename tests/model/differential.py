"""Runs xmllex on many random and generated documents and compares its standard output,
byte for byte, with the independent model. On a disagreement it shrinks the document to
a small one that still disagrees and prints both listings.

usage: differential.py XMLLEX [--count N] [--seed S] [--corpus DIR]
"""

import argparse
import os
import pathlib
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import xmllex_model  # noqa: E402

# Characters the rules treat specially, a few ordinary ones, and blanks of every kind.
ALPHABET = list(b"<>/=\"' \t\n\r?!:ab-.1_") + [0x00, 0x0C, 0x7F, 0x80, 0xC3, 0xA9, 0xFF]
FRAGMENTS = [
    b"<a>", b"</a>", b"<a x='1'>", b'<a x="1">', b"<?xml version='1.0'?>", b"<br/>",
    b" = ", b"=", b'"', b"'", b"> <", b"text", b"\r\n", b"<!-- c -->", b"<![CDATA[x]]>",
    b"  ", b"\n", b"<a\n  x='1'>", b"x=1", b"caf\xc3\xa9", b"<xs:el>", b'"it\'s"',
]


def random_document(rng: random.Random) -> bytes:
    shape = rng.random()
    length = rng.choice([1, 2, 3, 5, 8, 13, 30, 80, 200, 1000, 4000])
    if shape < 0.4:
        return bytes(rng.choice(ALPHABET) for _ in range(length))
    if shape < 0.75:
        parts = []
        for _ in range(max(1, length // 6)):
            if rng.random() < 0.7:
                parts.append(rng.choice(FRAGMENTS))
            else:
                parts.append(bytes(rng.choice(ALPHABET) for _ in range(rng.randint(1, 4))))
        return b"".join(parts)
    if shape < 0.9:
        return bytes(rng.randrange(256) for _ in range(length))
    # runs of one character of a kind, of every length around a block of 16 or 32, with
    # the characters the rules stop at between them
    parts = []
    for _ in range(rng.randint(1, 12)):
        parts.append(bytes([rng.choice(ALPHABET)]) * rng.choice([1, 15, 16, 17, 31, 32, 33, 64]))
        parts.append(rng.choice([b"<", b">", b"'", b'"', b"=", b"\n", b"\r\n", b" ", b"<a ", b"x='"]))
    return b"".join(parts)


class Runner:
    def __init__(self, program: str):
        self.program = os.path.abspath(program)
        self.directory = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.directory.name, "test.xml")

    def run(self, data: bytes):
        with open(self.path, "wb") as f:
            f.write(data)
        done = subprocess.run([self.program], cwd=self.directory.name, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        return done.returncode, done.stdout, done.stderr

    def agrees(self, data: bytes) -> bool:
        status, out, err = self.run(data)
        return (status == 0 and err == xmllex_model.expected_stderr(data)
                and out == xmllex_model.expected_stdout(data))


def shrink(runner: Runner, data: bytes) -> bytes:
    """Removes chunks, then single bytes, while the document still disagrees."""
    chunk = max(1, len(data) // 2)
    while chunk >= 1:
        i = 0
        while i < len(data):
            candidate = data[:i] + data[i + chunk:]
            if candidate != data and not runner.agrees(candidate):
                data = candidate
            else:
                i += chunk
        chunk //= 2
    return data


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--corpus", action="append", default=[])
    args = parser.parse_args()

    runner = Runner(args.program)
    rng = random.Random(args.seed)
    documents = [(f"random #{n}", None) for n in range(args.count)]
    for directory in args.corpus:
        for path in sorted(pathlib.Path(directory).rglob("*")):
            if path.is_file() and path.stat().st_size <= 1 << 20:
                documents.append((str(path), path))

    checked = 0
    for name, path in documents:
        data = path.read_bytes() if path else random_document(rng)
        checked += 1
        if runner.agrees(data):
            continue
        small = shrink(runner, data)
        status, out, err = runner.run(small)
        print(f"disagreement on {name}; smallest document: {small!r}")
        print(f"xmllex (status {status}, stderr {err!r}):")
        sys.stdout.buffer.write(out)
        print("model:")
        sys.stdout.buffer.write(xmllex_model.expected_stdout(small))
        sys.stdout.flush()
        return 1
    print(f"{checked} documents, xmllex and the model agree byte for byte")
    return 0


if __name__ == "__main__":
    sys.exit(main())
