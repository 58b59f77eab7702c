#!/usr/bin/env python3
"""Every document operation of trovik-bench over PDFs and mutants of them.

Reports crashes (a signal), hangs (over the time limit), peaks of memory over the limit and
inputs that an operation changed. Mutants are made from each PDF with a fixed generator, so a
run can be repeated. An operation runs under a short limit first; one that outlasts it runs
again under the full limit, and only then counts as a hang. Each worker has one output folder,
emptied after every input; a mutant without findings is deleted once it has been through every
operation.

    fuzz/sweep.py RUNNER OUT_FOLDER [--mutants N] [--first K] [--jobs J] [--deadline SECONDS] PDF...

RUNNER is trovik-sweep-runner from the build folder: trovik-bench's operations, each run in a
child of that one process.
"""
import argparse
import concurrent.futures
import hashlib
import os
import random
import re
import signal
import shutil
import subprocess
import sys
import tempfile
import threading
import time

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


class Runner:
    """One fork server (trovik-sweep-runner) per worker: an operation costs no process start."""

    def __init__(self, program, folder):
        self.stderr = os.path.join(folder, "stderr")
        self.process = subprocess.Popen([program, self.stderr], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, cwd=folder)

    def run(self, argv, timeout):
        self.process.stdin.write("\t".join([str(timeout)] + argv) + "\n")
        self.process.stdin.flush()
        kind, value, peak = self.process.stdout.readline().split()
        with open(self.stderr, "rb") as f:
            text = f.read().decode(errors="replace")
        return kind, int(value), int(peak), text


_worker = threading.local()


def worker(program, root):
    if not hasattr(_worker, "runner"):
        _worker.folder = tempfile.mkdtemp(prefix="worker-", dir=root)
        _worker.out = os.path.join(_worker.folder, "out")
        os.mkdir(_worker.out)
        _worker.runner = Runner(program, _worker.folder)
    return _worker.runner, _worker.out


def empty(folder):
    for entry in os.scandir(folder):
        if entry.is_dir(follow_symlinks=False):
            shutil.rmtree(entry.path, ignore_errors=True)
        else:
            os.remove(entry.path)


def run_one(runner_program, src, scratch, quick_timeout, timeout, memory_limit_kb):
    findings = []
    before = digest(src)
    runner, out = worker(runner_program, scratch)
    for name, arguments in OPERATIONS:
        kind, value, peak, text = runner.run([name] + arguments(src, out), quick_timeout)
        if kind == "timeout":
            empty(out)
            kind, value, peak, text = runner.run([name] + arguments(src, out), timeout)
        lines = text.strip().splitlines()
        if kind == "timeout":
            findings.append(("hang", name, src))
        elif kind == "signal" and value == signal.SIGXFSZ:
            findings.append(("output over 1 GiB", name, src))
        elif kind == "signal" or value not in (0, 1):
            findings.append(("crash", name, src, kind, value, "\n".join(lines[-5:])))
        if peak > memory_limit_kb:
            findings.append(("memory", name, src, peak))
        if digest(src) != before:
            findings.append(("input changed", name, src))
        empty(out)
    return findings


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("runner")
    parser.add_argument("out")
    parser.add_argument("pdfs", nargs="+")
    parser.add_argument("--mutants", type=int, default=10000)
    parser.add_argument("--first", type=int, default=0,
                        help="run mutants from this number on (the ones before are made and dropped), to go on "
                             "with a run that stopped")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--timeout", type=int, default=60)
    parser.add_argument("--quick-timeout", type=int, default=10)
    parser.add_argument("--deadline", type=int, default=0, help="stop starting inputs after this many seconds")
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
        if i < args.first:
            mutate(data, rng)
            continue
        path = os.path.join(args.out, f"mutant-{i:05d}-{os.path.basename(name)}")
        with open(path, "wb") as f:
            f.write(mutate(data, rng))
        inputs.append(path)

    counts = {"crash": 0, "hang": 0, "memory": 0, "input changed": 0, "output over 1 GiB": 0}
    scratch = tempfile.mkdtemp(prefix="sweep-")
    started = time.monotonic()
    done = mutants_done = 0
    keep = []
    pending = iter(inputs)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        def submit():
            if args.deadline and time.monotonic() - started > args.deadline:
                return None
            src = next(pending, None)
            if src is None:
                return None
            return pool.submit(run_one, args.runner, src, scratch, args.quick_timeout, args.timeout,
                               args.memory_mb * 1024), src
        running = dict(filter(None, (submit() for _ in range(args.jobs * 2))))
        while running:
            finished, _ = concurrent.futures.wait(running, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in finished:
                src = running.pop(future)
                findings = future.result()
                done += 1
                mutant = os.path.basename(src).startswith("mutant-")
                mutants_done += mutant
                for f in findings:
                    counts[f[0]] += 1
                    print("FINDING", *f, flush=True)
                if findings:
                    keep.append(src)
                elif mutant:
                    os.remove(src)
                if done % 250 == 0:
                    print(f"{done}/{len(inputs)} inputs in {time.monotonic() - started:.0f} s, {counts}", flush=True)
                following = submit()
                if following:
                    running[following[0]] = following[1]
    shutil.rmtree(scratch, ignore_errors=True)
    print(f"inputs {done} of {len(inputs)} ({len(bases)} fixtures, {mutants_done} of {args.mutants} mutants), "
          f"operations {len(OPERATIONS)}, runs {done * len(OPERATIONS)} "
          f"({mutants_done * len(OPERATIONS)} on mutants) in {time.monotonic() - started:.0f} s: {counts}")
    print("kept:", *keep, sep="\n  ")


if __name__ == "__main__":
    sys.exit(main())
