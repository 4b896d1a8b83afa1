#!/usr/bin/env python3
"""Checks ThreadSanitizer logs (TSAN_OPTIONS=log_path=...) against the library
list of a suppression file: a data race is silenced only when both its accesses
were made inside listed libraries (the innermost frame of each access stack,
after the tool's own interceptor frames, lies in one; the callers further out
may be ours, as when our frame calls into Mesa). Our code is instrumented, so
every access of ours shows up as such an innermost frame and is never silenced.
Any other kind of report is silenced only when all frames of all its stacks lie
in listed libraries. Prints every other report and exits 1 when there is one.

    scripts/tsan_reports.py <suppression file> <log file> ...
"""
import re
import sys

FRAME = re.compile(r"^\s+#\d+ .*\((?P<module>[^()]*?)(\+0x[0-9a-f]+)?\)\s*(\(BuildId: [0-9a-f]+\))?$")
ACCESS = re.compile(r"^\s+(Previous )?(atomic )?(Read|Write|read|write) of size")
SECTION = re.compile(r"^\s+\S.*:$")


def libraries(path):
    found = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith("library:"):
                found.append(line[len("library:"):].strip())
    return found


def module_name(module):
    return module.rsplit("/", 1)[-1]


def reports(text):
    block = []
    for line in text.splitlines():
        if line.startswith("WARNING: ThreadSanitizer:"):
            block = [line]
        elif line.startswith("==================") and block:
            yield block
            block = []
        elif block:
            block.append(line)
    if block:
        yield block


def stacks(block):
    """(header, [modules]) per stack of the report."""
    result = []
    header, frames = None, None
    for line in block[1:]:
        m = FRAME.match(line)
        if m and frames is not None:
            frames.append(module_name(m.group("module")))
        elif SECTION.match(line) or ACCESS.match(line):
            if frames is not None:
                result.append((header, frames))
            header, frames = line.strip(), []
    if frames is not None:
        result.append((header, frames))
    return result


def silenced(block, allowed):
    kind = block[0]
    chosen = stacks(block)
    if "data race" in kind:
        chosen = [s for s in chosen if ACCESS.match("  " + s[0])]
    if not chosen:
        return False
    race = "data race" in kind
    for _, frames in chosen:
        own = [m for m in frames if not m.startswith("libtsan")]
        if not own:
            return False
        looked_at = own[:1] if race else own
        if not all(any(m.startswith(lib) for lib in allowed) for m in looked_at):
            return False
    return True


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    allowed = libraries(argv[1])
    kept, quiet = 0, 0
    for path in argv[2:]:
        with open(path, errors="replace") as f:
            for block in reports(f.read()):
                if silenced(block, allowed):
                    quiet += 1
                else:
                    kept += 1
                    print("\n".join(block))
                    print("==================")
    print(f"ThreadSanitizer: {kept} report(s) of ours, {quiet} inside Qt, GLib, D-Bus or Mesa")
    return 1 if kept else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
