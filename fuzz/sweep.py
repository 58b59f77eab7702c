#!/usr/bin/env python3
"""Every document operation of trovik-bench over PDFs and mutants of them.

Reports crashes (a signal), hangs (over the time limit), peaks of memory over the limit and
inputs that an operation changed. Mutants are made from each PDF with a fixed generator, so a
run can be repeated.

    fuzz/sweep.py BENCH OUT_FOLDER --mutants N PDF...
"""
import argparse
import concurrent.futures
import hashlib
import os
import random
import re
import resource
import signal
import shutil
import subprocess
import sys
import tempfile

OPERATIONS = [
    ("pagecount", lambda src, out: [src]),
    ("merge", lambda src, out: [os.path.join(out, "merged.pdf"), src, src]),
    ("split", lambda src, out: [src, out, "1-1"]),
    ("reorder", lambda src, out: [src, os.path.join(out, "reordered.pdf"), "1"]),
    ("convert-text", lambda src, out: [src, os.path.join(out, "out.txt")]),
    ("convert-word", lambda src, out: [src, os.path.join(out, "out.docx")]),
    ("convert-excel", lambda src, out: [src, os.path.join(out, "out.xlsx")]),
]

BIG_NUMBERS = [b"2147483647", b"4294967295", b"100000000", b"-1", b"0", b"999999999999", b"1e308"]


def mutate(data: bytes, rng: random.Random) -> bytes:
    data = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        kind = rng.randrange(7)
        if not data:
            data += b"%PDF-1.4\n"
        at = rng.randrange(len(data))
        if kind == 0:  # flip bytes
            for _ in range(rng.randint(1, 8)):
                data[rng.randrange(len(data))] = rng.randrange(256)
        elif kind == 1:  # cut the file
            del data[at:]
        elif kind == 2:  # drop a span
            del data[at:at + rng.randint(1, 512)]
        elif kind == 3:  # repeat a span
            span = bytes(data[at:at + rng.randint(1, 256)])
            data[at:at] = span * rng.randint(2, 64)
        elif kind == 4:  # a number the file states becomes a hostile one
            numbers = [m.span() for m in re.finditer(rb"\d+", bytes(data))]
            if numbers:
                s, e = rng.choice(numbers)
                data[s:e] = rng.choice(BIG_NUMBERS)
        elif kind == 5:  # nesting delimiters
            data[at:at] = rng.choice([b"[", b"<<", b"(", b"{"]) * rng.randint(100, 20000)
        else:  # splice in a keyword
            data[at:at] = rng.choice([b" obj ", b"endobj", b"stream\n", b"endstream", b" R ", b"/Kids [",
                                      b"/Parent 1 0 R", b"trailer", b"xref\n0 1\n", b"/Filter /FlateDecode"])
    return bytes(data)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def limits():
    # Keeps a runaway operation from taking the shared machine with it: an output over 1 GiB
    # ends with SIGXFSZ, an address space over 3 GiB fails its allocations.
    resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 30, 1 << 30))
    resource.setrlimit(resource.RLIMIT_AS, (3 << 30, 3 << 30))


def run_one(bench, src, timeout, memory_limit_kb):
    findings = []
    before = digest(src)
    with tempfile.TemporaryDirectory(prefix="sweep-") as out:
        for name, arguments in OPERATIONS:
            argv = ["/usr/bin/time", "-f", "%M", bench, name] + arguments(src, out)
            try:
                p = subprocess.run(argv, capture_output=True, timeout=timeout, preexec_fn=limits)
            except subprocess.TimeoutExpired:
                findings.append(("hang", name, src))
                continue
            lines = p.stderr.decode(errors="replace").strip().splitlines()
            peak = int(lines[-1]) if lines and lines[-1].isdigit() else 0
            text = p.stderr.decode(errors="replace")
            if f"terminated by signal {int(signal.SIGXFSZ)}" in text:
                findings.append(("output over 1 GiB", name, src))
            elif "Command terminated by signal" in text or p.returncode not in (0, 1):
                findings.append(("crash", name, src, p.returncode, "\n".join(lines[-5:])))
            if peak > memory_limit_kb:
                findings.append(("memory", name, src, peak))
            if digest(src) != before:
                findings.append(("input changed", name, src))
    return findings


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench")
    parser.add_argument("out")
    parser.add_argument("pdfs", nargs="+")
    parser.add_argument("--mutants", type=int, default=10000)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--timeout", type=int, default=60)
    parser.add_argument("--memory-mb", type=int, default=1024)
    args = parser.parse_args()

    os.makedirs(args.out, exist_ok=True)
    rng = random.Random(13)
    inputs = []
    bases = [(p, open(p, "rb").read()) for p in args.pdfs]
    for p, _ in bases:
        copy = os.path.join(args.out, "fixture-" + os.path.basename(p))
        shutil.copyfile(p, copy)
        inputs.append(copy)
    for i in range(args.mutants):
        name, data = rng.choice(bases)
        path = os.path.join(args.out, f"mutant-{i:05d}-{os.path.basename(name)}")
        with open(path, "wb") as f:
            f.write(mutate(data, rng))
        inputs.append(path)

    counts = {"crash": 0, "hang": 0, "memory": 0, "input changed": 0, "output over 1 GiB": 0}
    done = 0
    keep = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {pool.submit(run_one, args.bench, src, args.timeout, args.memory_mb * 1024): src for src in inputs}
        for future in concurrent.futures.as_completed(futures):
            src = futures[future]
            findings = future.result()
            done += 1
            for f in findings:
                counts[f[0]] += 1
                print("FINDING", *f, flush=True)
            if findings:
                keep.append(src)
            elif os.path.basename(src).startswith("mutant-"):
                os.remove(src)
            if done % 250 == 0:
                print(f"{done}/{len(inputs)} inputs, {counts}", flush=True)
    print(f"inputs {len(inputs)} ({len(bases)} fixtures, {args.mutants} mutants), operations {len(OPERATIONS)}, "
          f"runs {len(inputs) * len(OPERATIONS)}: {counts}")
    print("kept:", *keep, sep="\n  ")


if __name__ == "__main__":
    sys.exit(main())
