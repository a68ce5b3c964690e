"""Checks the program's other forms against its listing, record by record: the
tab-separated form (with and without names and its header), the names of several
documents in each form, --count, --kind, -o, and -z over gzip, bzip2, xz and zstd, each on
every document of the whole-program cases, on documents that put every byte value into
texts, and on random documents. The listing itself is checked against the model by the
differential test; here every form must give back exactly what the listing says.

usage: forms_check.py XMLLEX CASES_DIR [DOCUMENT]... [--count N] [--seed S]
"""

import argparse
import bz2
import gzip
import json
import lzma
import os
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import differential  # noqa: E402
import json_check  # noqa: E402
import xmllex_model  # noqa: E402

Mismatch = json_check.Mismatch
KINDS = ["open tag", "close tag", "attribute name", "attribute value", "inner text", "none"]
TSV_FIELDS = ["kind", "position", "line", "column", "start", "text"]
UNESCAPED = {b"t": b"\t", b"n": b"\n", b"r": b"\r", b"\\": b"\\"}


def run(program, directory, arguments, stdin=subprocess.DEVNULL, env=None) -> bytes:
    done = subprocess.run([program, *arguments], cwd=directory, stdin=stdin,
                          capture_output=True, timeout=60, env=env)
    if done.returncode != 0 or done.stderr:
        raise Mismatch(f"{arguments}: status {done.returncode}, stderr {done.stderr!r}")
    return done.stdout


def unescape(field: bytes) -> bytes:
    out, k = bytearray(), 0
    while k < len(field):
        if field[k:k + 1] == b"\\":
            escaped = UNESCAPED.get(field[k + 1:k + 2])
            if escaped is None:
                raise Mismatch(f"an escape that is none of \\t \\n \\r \\\\: {field!r}")
            out += escaped
            k += 2
        else:
            if field[k] in b"\t\n\r":
                raise Mismatch(f"a raw tab, line feed or carriage return: {field!r}")
            out.append(field[k])
            k += 1
    return bytes(out)


def tsv_rows(out: bytes, header: bool, file_field=None):
    """(kind, position, line, column, start, text bytes) of each line of the form."""
    if out and not out.endswith(b"\n"):
        raise Mismatch("the tab-separated form does not end in a line feed")
    lines = out.split(b"\n")[:-1]
    fields = (["file"] if file_field is not None else []) + TSV_FIELDS
    if header:
        if not lines or lines[0] != "\t".join(fields).encode():
            raise Mismatch(f"header {lines[:1]!r}, expected {fields}")
        lines = lines[1:]
    rows = []
    for line in lines:
        parts = line.split(b"\t")
        if len(parts) != len(fields):
            raise Mismatch(f"{len(parts)} fields, expected {len(fields)}: {line!r}")
        if file_field is not None and parts.pop(0) != file_field:
            raise Mismatch(f"file field is not {file_field!r}: {line!r}")
        kind, position, line_number, column, start, text = parts
        rows.append((kind.decode(), int(position), int(line_number), int(column), int(start),
                     unescape(text)))
    return rows


def listing_blocks(listing: bytes):
    """The listing cut into its records, each its seven lines as bytes."""
    lines = listing.split(b"\n")[:-1]
    return [b"\n".join(lines[k:k + 7]) + b"\n" for k in range(0, len(lines), 7)]


def check_document(program, directory, name, data, rng) -> int:
    path = os.path.join(directory, name)
    with open(path, "wb") as f:
        f.write(data)
    listing = run(program, directory, [name])
    listed = json_check.listing_records(listing)
    modelled = xmllex_model.split_into_lexemes(xmllex_model.read_text(data))
    if len(listed) != len(modelled):
        raise Mismatch(f"{len(listed)} records listed, {len(modelled)} in the model")

    # the tab-separated form: every text's exact bytes, the listing's kind and numbers
    for arguments, header, file_field in (([], True, None), (["--no-header"], False, None),
                                          (["-H"], True, name.encode())):
        rows = tsv_rows(run(program, directory, ["--format=tsv", *arguments, name]), header,
                        file_field)
        if len(rows) != len(listed):
            raise Mismatch(f"{arguments}: {len(rows)} rows, {len(listed)} records listed")
        for n, (row, shown, model) in enumerate(zip(rows, listed, modelled)):
            where = f"--format=tsv {arguments}, record {n}: {row!r}"
            if row[5] != bytes(model[1]):
                raise Mismatch(f"{where}: text is not the model's {bytes(model[1])!r}")
            if row[5].split(b"\0")[0] != shown[0]:
                raise Mismatch(f"{where}: text is not the listing's {shown[0]!r} up to its NUL")
            if row[:4] != shown[1:] or row[4] != model[5]:
                raise Mismatch(f"{where}: kind or numbers differ from the listing's {shown[1:]}")

    # JSON with names: the record of the plain form with "file" before it
    plain = run(program, directory, ["--format=json", name]).split(b"\n")[:-1]
    named = run(program, directory, ["--format=json", "-H", name]).split(b"\n")[:-1]
    for line, named_line in zip(plain, named):
        record = json.loads(named_line)
        if list(record)[0] != "file" or record.pop("file") != name:
            raise Mismatch(f"the file field is not first or not {name!r}: {named_line!r}")
        if record != json.loads(line):
            raise Mismatch(f"with -H the record changes: {named_line!r} against {line!r}")
    if len(named) != len(plain):
        raise Mismatch(f"with -H {len(named)} JSON lines, without it {len(plain)}")

    # --count in each form: the listing's own numbers of each kind
    counts = {kind: sum(1 for r in listed if r[1] == kind) for kind in KINDS}
    expected = b"".join(b"%d\t%s\n" % (counts[k], k.encode()) for k in KINDS)
    expected += b"%d\ttotal\n" % len(listed)
    if run(program, directory, ["--count", name]) != expected:
        raise Mismatch(f"--count is not {expected!r}")
    counted = json.loads(run(program, directory, ["--count", "--format=json", name]))
    if counted != {"counts": counts, "total": len(listed)}:
        raise Mismatch(f"--count --format=json gives {counted}, the listing {counts}")

    # --kind: exactly the listing's records of those kinds, in every form
    kinds = rng.sample(KINDS, rng.randint(1, 3))
    option = "--kind=" + ",".join(k.replace(" ", "-") for k in kinds)
    blocks = listing_blocks(listing)
    kept = b"".join(block for block, r in zip(blocks, listed) if r[1] in kinds)
    if run(program, directory, [option, name]) != kept:
        raise Mismatch(f"{option} does not keep exactly the listing's records of those kinds")
    all_rows = run(program, directory, ["--format=tsv", "--no-header", name]).split(b"\n")
    kept_rows = [row for row, r in zip(all_rows, listed) if r[1] in kinds]
    if run(program, directory, ["--format=tsv", "--no-header", option, name]) != b"".join(
            row + b"\n" for row in kept_rows):
        raise Mismatch(f"{option} --format=tsv does not keep exactly those rows")
    kept_counts = run(program, directory, ["--count", option, name])
    if kept_counts != b"".join(b"%d\t%s\n" % (counts[k], k.encode()) for k in KINDS
                               if k in kinds) + b"%d\ttotal\n" % sum(counts[k] for k in kinds):
        raise Mismatch(f"--count {option} gives {kept_counts!r}")

    # -o: the same bytes in the file
    out = os.path.join(directory, "out.listing")
    run(program, directory, ["-o", out, name])
    with open(out, "rb") as f:
        if f.read() != listing:
            raise Mismatch("-o FILE does not hold the listing")

    # -z: each format decompressed gives the listing of the text; a plain one stays as it is
    if run(program, directory, ["-z", name]) != listing:
        raise Mismatch("-z changes the listing of a document that is not compressed")
    for suffix, compressed in compressions(data, directory):
        with open(path + suffix, "wb") as f:
            f.write(compressed)
        if run(program, directory, ["-z", name + suffix]) != listing:
            raise Mismatch(f"-z of {suffix} is not the listing")
        with open(path + suffix, "rb") as f:
            if run(program, directory, ["-z", "-j", "3", "-"], stdin=f,
                   env=dict(os.environ, XMLLEX_PIECE_SIZE="5")) != listing:
                raise Mismatch(f"-z -j 3 of {suffix} from standard input is not the listing")
    return len(listed)


def compressions(data, directory):
    yield ".gz", gzip.compress(data)
    yield ".bz2", bz2.compress(data)
    yield ".xz", lzma.compress(data)
    if shutil.which("zstd"):
        yield ".zst", subprocess.run(["zstd", "-q", "-c"], input=data, capture_output=True,
                                     check=True).stdout


def check_several(program, directory, documents) -> None:
    """Several documents in one run: each form is that of each alone, under its name."""
    names = []
    for n, (_, data) in enumerate(documents):
        names.append(f"doc {n}.xml")
        with open(os.path.join(directory, names[-1]), "wb") as f:
            f.write(data)
    alone = [run(program, directory, [name]) for name in names]
    expected = b"".join((b"\n" if n else b"") + b"==> '%s' <==\n" % name.encode() + listing
                        for n, (name, listing) in enumerate(zip(names, alone)))
    for jobs in ("1", "4"):
        got = run(program, directory, ["-j", jobs, *names],
                  env=dict(os.environ, XMLLEX_PIECE_SIZE="16"))
        if got != expected:
            raise Mismatch(f"-j {jobs}: several documents are not each listing under its name")
    if run(program, directory, ["--no-filename", *names]) != b"".join(alone):
        raise Mismatch("--no-filename: several documents are not their listings one after another")
    tsv = run(program, directory, ["--format=tsv", *names])
    expected_tsv = b"file\t" + b"\t".join(f.encode() for f in TSV_FIELDS) + b"\n"
    for name in names:
        rows = run(program, directory, ["--format=tsv", "--no-header", name])
        expected_tsv += b"".join(name.encode() + b"\t" + row + b"\n"
                                 for row in rows.split(b"\n")[:-1])
    if tsv != expected_tsv:
        raise Mismatch("--format=tsv: several documents are not each one's rows under its name")


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("cases")
    parser.add_argument("documents", nargs="*")
    parser.add_argument("--count", type=int, default=60)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    program = os.path.abspath(args.program)

    documents = [(path.name, path.read_bytes())
                 for path in sorted(pathlib.Path(args.cases).glob("*.xml"))]
    documents += [(path, pathlib.Path(path).read_bytes()) for path in args.documents]
    every_byte = list(json_check.every_byte_documents())
    # every byte value in one document each, taken a few at a time: the escapes and the
    # bytes passed as they are meet in every text
    documents += [(f"bytes {k}..", b"".join(d for _, d in every_byte[k:k + 16]))
                  for k in range(0, len(every_byte), 16)]
    rng = random.Random(args.seed)
    documents += [(f"random #{n}", differential.random_document(rng)) for n in range(args.count)]

    records = 0
    with tempfile.TemporaryDirectory() as directory:
        for name, data in documents:
            try:
                records += check_document(program, directory, "test.xml", data, rng)
            except Mismatch as mismatch:
                print(f"{name}: {json_check.shortened(str(mismatch))}")
                print(f"document: {json_check.shortened(repr(data))}")
                return 1
        try:
            check_several(program, directory, documents[:6] + documents[-6:])
        except Mismatch as mismatch:
            print(f"several documents: {json_check.shortened(str(mismatch))}")
            return 1
    print(f"{len(documents)} documents, {records} records: the tab-separated form, the names, "
          f"the counts, the kinds, -o and -z agree with the listing")
    return 0


if __name__ == "__main__":
    sys.exit(main())
