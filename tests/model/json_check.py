"""Checks xmllex --format=json against the listing, record by record: on every document of
the whole-program cases, on documents that put every byte value from 0 to 255 into texts,
and on random documents. Each line must be one valid JSON object (RFC 8259, in UTF-8) of
the documented fields; its text must give back the exact bytes of the record's text, which
is the listing's text up to its first NUL and the model's whole text; its kind and numbers
must be the listing's, and its start the model's. '<', '>' and the line feed are in no
text the program lists; with --line-writer (the tests' json_line, which writes its standard
input as the text of one record) every byte value from 0 to 255 goes through Python's JSON
reader and back, alone, after each other and all in one text.

usage: json_check.py XMLLEX CASES_DIR [DOCUMENT]... [--count N] [--seed S]
                     [--line-writer JSON_LINE]
"""

import argparse
import json
import os
import pathlib
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import differential  # noqa: E402
import xmllex_model  # noqa: E402

RULE = b"_" * 47
FIELDS = ["kind", "text", "position", "line", "column", "start"]


class Mismatch(Exception):
    pass


def run(program: str, directory: str, data: bytes, arguments) -> bytes:
    with open(os.path.join(directory, "test.xml"), "wb") as f:
        f.write(data)
    done = subprocess.run([program, *arguments], cwd=directory, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=60)
    if done.returncode != 0 or done.stderr:
        raise Mismatch(f"{arguments}: status {done.returncode}, stderr {done.stderr!r}")
    return done.stdout


def listing_records(out: bytes):
    """(text, type, position, line, column) of each record of the listing."""
    lines = out.split(b"\n")
    if lines.pop() != b"" or len(lines) % 7 != 0:
        raise Mismatch("the listing is not made of seven-line records")
    records = []
    for k in range(0, len(lines), 7):
        rule, text, kind, position, line, column, empty = lines[k:k + 7]
        if rule != RULE or empty != b"":
            raise Mismatch(f"record {k // 7} of the listing is malformed")
        records.append((text[len(b"Text: "):], kind[len(b"Type: "):].decode(),
                        int(position[len(b"Position: "):]), int(line[len(b"Line number: "):]),
                        int(column[len(b"Symbol number: "):])))
    return records


def reject_constant(name):
    raise ValueError(f"{name} is no JSON")


def json_record(line: bytes):
    """The object of one line and the exact bytes of its text."""
    try:
        decoded = line.decode("utf-8")  # strictly: JSON text is UTF-8
        record = json.loads(decoded, parse_constant=reject_constant)  # strict: no raw controls
    except ValueError as error:
        raise Mismatch(f"not a line of JSON ({error}): {line!r}")
    if not isinstance(record, dict):
        raise Mismatch(f"not an object: {line!r}")
    expected = FIELDS[:2] + (["bytes"] if "bytes" in record else []) + FIELDS[2:]
    if list(record) != expected:
        raise Mismatch(f"fields {list(record)}, expected {expected}: {line!r}")
    text = record["text"]
    if "bytes" in record:
        raw = bytes.fromhex(record["bytes"])
        if record["bytes"] != raw.hex():
            raise Mismatch(f"bytes not in lowercase pairs: {line!r}")
        try:
            raw.decode("utf-8")
            raise Mismatch(f"bytes given for a text that is UTF-8: {line!r}")
        except UnicodeDecodeError:
            pass
        if text != raw.decode("utf-8", "replace"):
            raise Mismatch(f"text is not the bytes with U+FFFD for each broken part: {line!r}")
    else:
        try:
            raw = text.encode("utf-8")
        except UnicodeEncodeError:
            raise Mismatch(f"text holds a lone surrogate: {line!r}")
    return record, raw


def check(program: str, directory: str, data: bytes) -> int:
    """Compares both formats on one document; returns the number of records."""
    listed = listing_records(run(program, directory, data, []))
    out = run(program, directory, data, ["--format=json"])
    if out and not out.endswith(b"\n"):
        raise Mismatch("the JSON does not end in a line feed")
    lines = out.split(b"\n")[:-1]
    modelled = xmllex_model.split_into_lexemes(xmllex_model.read_text(data))
    if not len(lines) == len(listed) == len(modelled):
        raise Mismatch(f"{len(lines)} JSON lines, {len(listed)} records listed, "
                       f"{len(modelled)} in the model")
    for n, (line, shown, model) in enumerate(zip(lines, listed, modelled)):
        record, raw = json_record(line)
        _, codes, _, _, _, start = model
        where = f"record {n}: {line!r}"
        if raw != bytes(codes):
            raise Mismatch(f"{where}: text is not the model's {bytes(codes)!r}")
        if raw.split(b"\0")[0] != shown[0]:
            raise Mismatch(f"{where}: text is not the listing's {shown[0]!r} up to its NUL")
        if (record["kind"], record["position"], record["line"], record["column"]) != shown[1:]:
            raise Mismatch(f"{where}: kind or numbers differ from the listing's {shown[1:]}")
        if record["start"] != start:
            raise Mismatch(f"{where}: start is not the model's {start}")
    return len(lines)


def every_byte_documents():
    """Documents that carry each byte value, alone and in the company UTF-8 gives it, in
    inner text and in attribute values of both quotes."""
    for value in range(256):
        b = bytes([value])
        yield f"byte {value:#04x}", (b"<a x='" + b + b"' y=\"" + b + b"\">t" + b + b"t</a>\n"
                                     + b"<b>" + b + b"</b><c>" + b * 3 + b"</c>\n")
    # every byte after each kind of lead, so that each continues or breaks a sequence
    for lead in (b"\xc3", b"\xe0", b"\xe2\x82", b"\xed", b"\xf0", b"\xf0\x9f\x98", b"\xf4"):
        yield f"after {lead.hex()}", b"<a>" + b"".join(
            lead + bytes([value]) + b"." for value in range(256) if value not in b"<>\n") + b"</a>"
    yield "all in one text", b"<a>" + bytes(v for v in range(256) if v not in b"<>\n") + b"</a>"


def check_line_writer(writer: str):
    """Every byte value through the writer and Python's JSON reader, back to the bytes."""
    texts = [bytes([value]) for value in range(256)]
    # each byte that is not ASCII before a NUL, a letter and the ends of the continuation range
    texts += [bytes([first, second])
              for first in range(0x80, 0x100) for second in (0, 0x41, 0x80, 0xBF)]
    texts += [b"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", bytes(range(256)),
              bytes(range(255, -1, -1))]
    for data in texts:
        done = subprocess.run([writer], input=data, capture_output=True, timeout=60)
        lines = done.stdout.split(b"\n")
        if done.returncode != 0 or len(lines) != 2 or lines[1] != b"":
            raise Mismatch(f"{data!r}: status {done.returncode}, not one line: {done.stdout!r}")
        _, raw = json_record(lines[0])
        if raw != data:
            raise Mismatch(f"{data!r} came back as {raw!r}: {lines[0]!r}")
    return len(texts)


def shortened(text: str) -> str:
    return text if len(text) <= 600 else text[:600] + f"... ({len(text)} characters)"


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("cases")
    parser.add_argument("documents", nargs="*")
    parser.add_argument("--count", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--line-writer")
    args = parser.parse_args()
    program = os.path.abspath(args.program)

    documents = [(path.name, path.read_bytes())
                 for path in sorted(pathlib.Path(args.cases).glob("*.xml"))]
    documents += [(path, pathlib.Path(path).read_bytes()) for path in args.documents]
    documents += list(every_byte_documents())
    rng = random.Random(args.seed)
    documents += [(f"random #{n}", differential.random_document(rng)) for n in range(args.count)]

    if args.line_writer:
        try:
            count = check_line_writer(os.path.abspath(args.line_writer))
        except Mismatch as mismatch:
            print(f"{args.line_writer}: {shortened(str(mismatch))}")
            return 1
        print(f"{count} texts, every byte value from 0 to 255 in them, came back through "
              f"Python's JSON reader exactly")

    records = 0
    in_texts = set()  # the byte values that came back out of some text
    with tempfile.TemporaryDirectory() as directory:
        for name, data in documents:
            try:
                records += check(program, directory, data)
            except Mismatch as mismatch:
                print(f"{name}: {shortened(str(mismatch))}")
                print(f"document: {shortened(repr(data))}")
                return 1
            for model in xmllex_model.split_into_lexemes(xmllex_model.read_text(data)):
                in_texts.update(model[1])
    # '<' starts a tag and '>' ends one from any state, and line feeds are dropped: no text
    # holds those three
    missing = set(range(256)) - in_texts - set(b"<>\n")
    if missing:
        print(f"no document put these bytes into a text: {sorted(missing)}")
        return 1
    print(f"{len(documents)} documents, {records} records: the JSON gives back every text's "
          f"bytes ({len(in_texts)} byte values) and the listing's kinds and numbers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
