#!/usr/bin/env python3
"""Runs the shell transcripts of the README or the manual page and compares their output.

    transcripts.py PROGRAM EXAMPLES_DIR WORK_DIR DOCUMENT...

A transcript is a block of the README fenced as ```console, or a block of the manual page
between .EX and .EE whose first line starts with "$ ". In it a line "$ COMMAND" is a
command, which goes on over the next lines while it ends in "|", "\\" or "&&" or leaves a
quote open, and the lines up to the next command are what it writes, standard output and
standard error as a terminal shows them. A line "…" (in the manual page "...") stands for
any number of lines: such a command must end with status 0 and its output begin and end
with the lines shown around it.

Each block runs in a fresh directory below WORK_DIR that holds what the examples name:
notes.xml and test.xml (from EXAMPLES_DIR), corpus/ with both, and a compressed
NAME.xml.gz, .bz2, .xz or .zst of NAME.xml (or of notes.xml) for each one a command
names. Commands run in bash with PROGRAM's folder first on the PATH. A command that calls
a tool which is not installed is skipped, with the reason. Exits with status 1 when any
command's output differs.
"""

import bz2
import difflib
import gzip
import lzma
import os
import re
import shlex
import shutil
import subprocess
import sys
from dataclasses import dataclass, field

ELISIONS = ("…", "...")

# The tools an example may call that the build does not need; an example calling one that
# is missing is skipped.
OPTIONAL_TOOLS = ("jq", "parallel", "zstd", "xz", "bzip2", "gzip", "valgrind")

# man(7) escapes in the examples' lines, as they are shown
ROFF_ESCAPES = {"\\-": "-", "\\(aq": "'", "\\(dq": '"', "\\e": "\\", "\\&": "", "\\ ": " ",
                "\\(ti": "~", "\\(ha": "^", "\\(ga": "`"}


@dataclass
class Example:
    where: str
    command: str
    shown: list = field(default_factory=list)


def roff_text(line, where):
    out = []
    k = 0
    while k < len(line):
        if line[k] != "\\":
            out.append(line[k])
            k += 1
            continue
        for escape, text in ROFF_ESCAPES.items():
            if line.startswith(escape, k):
                out.append(text)
                k += len(escape)
                break
        else:
            raise SystemExit(f"{where}: an escape this script does not know: {line[k:k + 4]!r}")
    return "".join(out)


def readme_blocks(path):
    """The ```console blocks: (line number of the first line, lines)."""
    blocks, lines, start, indent = [], None, 0, ""
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f.read().split("\n"), 1):
            if lines is None:
                fence = re.match(r"^( *)```console$", line)
                if fence:
                    lines, start, indent = [], number + 1, fence.group(1)
            elif line.strip() == "```":
                blocks.append((start, lines))
                lines = None
            else:
                lines.append(line[len(indent):] if line.startswith(indent) else line)
    return blocks


def manual_blocks(path):
    """The .EX blocks whose first line is a command."""
    blocks, lines, start = [], None, 0
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f.read().split("\n"), 1):
            if line == ".EX":
                lines, start = [], number + 1
            elif line == ".EE" and lines is not None:
                if lines and lines[0].startswith("$ "):
                    blocks.append((start, lines))
                lines = None
            elif lines is not None:
                lines.append(roff_text(line, f"{path}:{number}"))
    return blocks


def incomplete(command):
    if re.search(r"(\||\\|&&)\s*$", command):
        return True
    try:
        shlex.split(command)
    except ValueError:  # a quote left open
        return True
    return False


def examples_of(name, start, lines):
    examples = []
    k = 0
    while k < len(lines):
        if not lines[k].startswith("$ "):
            if not examples:
                raise SystemExit(f"{name}:{start + k}: a transcript starts with a command")
            examples[-1].shown.append(lines[k])
            k += 1
            continue
        where = f"{name}:{start + k}"
        command = lines[k][2:]
        k += 1
        while incomplete(command) and k < len(lines):
            command += "\n" + lines[k]
            k += 1
        examples.append(Example(where, command))
    return examples


def tools_called(command):
    """The first word of each simple command."""
    words = []
    for part in re.split(r"\|\||&&|[|;(\n]", command):
        part = part.strip()
        if part:
            words.append(part.split()[0])
    return words


COMPRESSORS = {".gz": gzip.compress, ".bz2": bz2.compress, ".xz": lzma.compress}


def prepare(directory, examples_dir, examples):
    """Fills the directory; returns the files it could not make, each with the reason."""
    unmade = {}
    os.makedirs(os.path.join(directory, "corpus"))
    for name in ("notes.xml", "test.xml"):
        shutil.copy(os.path.join(examples_dir, name), directory)
        shutil.copy(os.path.join(examples_dir, name), os.path.join(directory, "corpus"))
    text = "\n".join(example.command for example in examples)
    for name, suffix in set(re.findall(r"([\w.-]+\.xml)(\.gz|\.bz2|\.xz|\.zst)\b", text)):
        source = os.path.join(directory, name)
        if not os.path.exists(source):
            source = os.path.join(directory, "notes.xml")
        with open(source, "rb") as f:
            document = f.read()
        target = os.path.join(directory, name + suffix)
        if suffix == ".zst":
            if not shutil.which("zstd"):
                unmade[name + suffix] = "zstd, not installed, to make it"
                continue
            subprocess.run(["zstd", "-q", "-o", target, source], check=True)
        else:
            with open(target, "wb") as f:
                f.write(COMPRESSORS[suffix](document))
    return unmade


def matches(shown, output):
    for elision in ELISIONS:
        if elision in shown:
            cut = shown.index(elision)
            before, after = shown[:cut], shown[cut + 1:]
            return (len(output) >= len(before) + len(after) and output[:len(before)] == before
                    and output[len(output) - len(after):] == after)
    return output == shown


def run(example, directory, environment):
    result = subprocess.run(["bash", "-c", example.command], cwd=directory, env=environment,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=60)
    text = result.stdout.decode("utf-8", errors="surrogateescape")
    output = text.split("\n")
    if output[-1] == "":
        output.pop()
    else:
        output[-1] += "  (no line feed at the end)"
    elided = any(elision in example.shown for elision in ELISIONS)
    failures = []
    if elided and result.returncode != 0:
        failures.append(f"ends with status {result.returncode}, not 0")
    if not matches(example.shown, output):
        diff = difflib.unified_diff(example.shown, output, "shown", "written", lineterm="")
        failures.append("writes other lines than it shows:\n" + "\n".join(diff))
    return failures


def main():
    program, examples_dir, work_dir, *documents = sys.argv[1:]
    environment = dict(os.environ, LC_ALL="C", XMLLEX_NO_PAUSE="1",
                       PATH=os.path.dirname(os.path.abspath(program)) + os.pathsep +
                       os.environ.get("PATH", ""))
    shutil.rmtree(work_dir, ignore_errors=True)
    ran = failed = 0
    for document in documents:
        name = os.path.basename(document)
        blocks = readme_blocks(document) if document.endswith(".md") else manual_blocks(document)
        if not blocks:
            print(f"{document} holds no transcript")
            return 1
        for number, (start, lines) in enumerate(blocks):
            examples = examples_of(name, start, lines)
            directory = os.path.join(work_dir, f"{name}-{number}")
            unmade = prepare(directory, examples_dir, examples)
            for example in examples:
                missing = [f"{tool}, not installed" for tool in tools_called(example.command)
                           if tool in OPTIONAL_TOOLS and not shutil.which(tool)]
                missing += [f"{name}: {reason}" for name, reason in unmade.items()
                            if name in example.command]
                if missing:
                    print(f"skipped {example.where}: needs {'; '.join(missing)}")
                    continue
                ran += 1
                failures = run(example, directory, environment)
                first = example.command.split("\n")[0]
                if failures:
                    failed += 1
                    print(f"FAILED {example.where}: $ {first}")
                    for failure in failures:
                        print("  " + failure.rstrip("\n").replace("\n", "\n  "))
                else:
                    print(f"ok {example.where}: $ {first}")
    print(f"{ran - failed} of {ran} transcript commands show what they write")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
