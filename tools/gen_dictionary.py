#!/usr/bin/env python3
"""Writes the dictionary sources dict/segments.tsv, dict/elements.tsv,
dict/composites.tsv and dict/codes.tsv, which tools/tovidict compiles into
edix125.kv, and dict/transactions.tsv, the transaction-set tables that the
build compiles into the programs (translate/transactions), from two inputs:

- the X12 004010 structure tables (../shared/x12-004010 beside the
  repository): every segment's and composite's element at every position,
  each element's type and the code values of the coded elements;
- the project's own text in dict/authored/, which this script never writes:
  segment_names.tsv, element_names.tsv, the code definitions codes_*.tsv, and
  structure_beyond.tsv, the structure the tables lack or print otherwise (the
  GS envelope as the standard prints it, the 005010 segments and the elements
  005010 appended to the end of a segment or composite).

The transaction-set tables are the tables' own, checked for shape (a loop
row is followed by its opening segment one level deeper, depths grow by one
at most) and written with "-" for the loop ID of a segment row.

A code without an authored definition is defined as the code itself, and
codes of one element that would share a definition get their code appended
to it, so that two segments whose first coded element carries different codes
never share one group name.

    python3 tools/gen_dictionary.py            # rewrites the five files
    python3 tools/gen_dictionary.py --check    # exit 1 when they are stale

Without the tables, --check exits with status 77 (a skipped test).
"""
import argparse
import collections
import difflib
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SKIPPED = 77

# Elements coded although the tables give them no values: 98 and 128, which
# the standard codes; 480, so that the version in GS08 stays a constant of
# the envelope; 620 and 621, the error codes of the 005010 acknowledgment.
CODED_BEYOND_TABLES = ("98", "128", "480", "620", "621")
# The only authored codes that a coded element of the tables may hold
# beyond the tables' list: those later releases added.
BEYOND_004010_CODES = "codes_005010.tsv"

# The notice of the structure tables' licence, which every file generated
# from them carries.
LICENCE = """\
Derived from the X12 004010 structure tables (x12-004010/README.md beside
the repository), published under the MIT licence:

MIT License

Copyright (c) 2017 olmelabs

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in all
copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
SOFTWARE.
"""

OUTPUTS = ("segments.tsv", "elements.tsv", "composites.tsv", "codes.tsv", "transactions.tsv")
# Prefixes of the files tovidict compiles; no other file may carry them.
COMPILED_PREFIXES = ("segments", "elements", "composites", "codes")


class Problems(Exception):
    pass


def id_order(ident):
    """Numeric IDs in number order, then the others (I01, C001...) by text."""
    return (0, int(ident), "") if ident.isdigit() else (1, 0, ident)


def read_rows(path, fields):
    """Yields (line number, fields) of a tab-separated file, skipping empty
    lines and comments; a row with another number of fields is a problem."""
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            row = line.split("\t")
            if len(row) != fields or any(not x or x != x.strip() for x in row):
                raise Problems(f"{path}:{number}: expected {fields} non-empty tab-separated fields")
            yield number, row


class Tables:
    """The structure tables, in their own order."""

    def __init__(self, folder):
        self.segments = self._lists(os.path.join(folder, "segments.tsv"))
        self.composites = self._lists(os.path.join(folder, "composites.tsv"))
        self.elements = {row[0] for _, row in read_rows(os.path.join(folder, "elements.tsv"), 4)}
        self.codes = collections.defaultdict(list)
        for _, (elem, code) in read_rows(os.path.join(folder, "codes.tsv"), 2):
            self.codes[elem].append(code)
        self.transactions = self._transactions(os.path.join(folder, "transactions.tsv"))

    @staticmethod
    def _transactions(path):
        """The rows of every transaction set's table, checked for shape: a
        loop row is followed by the segment that opens it, one level deeper,
        and a set's rows go at most one level deeper at a time."""
        rows = []
        with open(path, encoding="utf-8") as f:
            lines = [line.rstrip("\r\n").split("\t") for line in f]
        for number, row in enumerate(lines[1:], 2):
            if len(row) != 7:
                raise Problems(f"{path}:{number}: expected 7 tab-separated fields")
            set_id, depth, kind, loop_id, segm, requirement, max_use = row
            if kind not in ("S", "L") or (kind == "L") != bool(loop_id) or requirement not in ("M", "O") \
                    or not depth.isdigit() or not (max_use == ">1" or max_use.isdigit()):
                raise Problems(f"{path}:{number}: malformed row")
            before = rows[-1] if rows and rows[-1][0] == set_id else None
            deepest = 0 if before is None else int(before[1]) + (before[2] == "L")
            if int(depth) > deepest:
                raise Problems(f"{path}:{number}: depth {depth} where at most {deepest} may follow")
            if before is not None and before[2] == "L" and (kind != "S" or segm != before[4]):
                raise Problems(f"{path}:{number}: loop {before[3]} does not begin with its segment {before[4]}")
            rows.append([set_id, depth, kind, loop_id or "-", segm, requirement, max_use])
        return rows

    @staticmethod
    def _lists(path):
        lists = collections.OrderedDict()
        for number, (ident, pos, elem, _) in read_rows(path, 4):
            got = lists.setdefault(ident, [])
            if int(pos) != len(got) + 1:
                raise Problems(f"{path}:{number}: position {pos} of {ident} out of order")
            got.append(elem)
        return lists


class Authored:
    """The project's own text and the structure beyond the tables."""

    def __init__(self, folder):
        self.folder = folder
        self.segment_names = self._names("segment_names.tsv")
        self.element_names = self._names("element_names.tsv")
        # ID -> element list, by kind: the segments and composites the tables
        # lack or print otherwise, and the elements after the tables' last.
        self.structure = {"segment": {}, "composite": {}, "append": {}}
        path = self._path("structure_beyond.tsv")
        for number, (kind, ident, elems) in read_rows(path, 3):
            if kind not in self.structure or ident in self.structure[kind]:
                raise Problems(f"{path}:{number}: unknown kind {kind} or repeated ID {ident}")
            self.structure[kind][ident] = elems.split(",")
        # (ElemID, Code) -> (definition, file name)
        self.definitions = collections.OrderedDict()
        for name in sorted(os.listdir(folder)):
            if not (name.startswith("codes_") and name.endswith(".tsv")):
                continue
            for number, (elem, code, definition) in read_rows(self._path(name), 3):
                if (elem, code) in self.definitions:
                    raise Problems(f"{self._path(name)}:{number}: code {code} of element {elem} defined twice")
                self.definitions[(elem, code)] = (definition, f"{name}:{number}")

    def _path(self, name):
        return os.path.join(self.folder, name)

    def _names(self, name):
        names = {}
        for number, (ident, text) in read_rows(self._path(name), 2):
            if ident in names:
                raise Problems(f"{self._path(name)}:{number}: {ident} named twice")
            names[ident] = text
        return names


def element_lists(table_lists, whole, appended):
    """The tables' lists with the authored whole lists in place of theirs or
    beside them, and the authored trailing elements appended."""
    lists = {ident: list(elems) for ident, elems in table_lists.items()}
    lists.update((ident, list(elems)) for ident, elems in whole.items())
    for ident in set(appended) & set(lists):
        lists[ident] += appended[ident]
    return lists


def distinct(pairs):
    """The (code, definition) pairs of one element, with the code appended to
    every definition that two or more codes share."""
    shared = collections.Counter(definition for _, definition in pairs)
    return [(code, f"{definition} ({code})" if shared[definition] > 1 else definition)
            for code, definition in pairs]


class Dictionary:
    def __init__(self, tables, authored):
        self.problems = []
        self.transactions = tables.transactions
        beyond = authored.structure
        for ident in beyond["append"]:
            if ident not in tables.segments and ident not in tables.composites:
                self.problems.append(f"structure_beyond.tsv: {ident} is appended to but the tables lack it")
        self.segments = element_lists(tables.segments, beyond["segment"], beyond["append"])
        self.composites = element_lists(tables.composites, beyond["composite"], beyond["append"])
        used = set()
        for elems in list(self.segments.values()) + list(self.composites.values()):
            used.update(elems)
        self.segment_names = self._named("segment", self.segments, authored.segment_names)
        self.element_names = self._named("element", used, authored.element_names)
        self.codes = self._codes(tables, authored, used)

    def _named(self, kind, ids, names):
        for ident in sorted(set(ids) - set(names), key=id_order):
            self.problems.append(f"{kind} {ident} has no name")
        for ident in sorted(set(names) - set(ids), key=id_order):
            self.problems.append(f"{kind} {ident} is named but no list uses it")
        return {ident: names[ident] for ident in ids if ident in names}

    def _codes(self, tables, authored, used):
        """ElemID -> list of (code, definition), the tables' codes first."""
        codes = collections.defaultdict(list)
        for elem in tables.codes:
            if elem in used:
                for code in tables.codes[elem]:
                    authored_definition = authored.definitions.get((elem, code))
                    codes[elem].append((code, authored_definition[0] if authored_definition else code))
        for (elem, code), (definition, origin) in authored.definitions.items():
            if elem not in used:
                self.problems.append(f"{origin}: no segment or composite uses element {elem}")
            elif elem in tables.codes and code in tables.codes[elem]:
                continue
            elif elem in tables.elements and elem not in tables.codes and elem not in CODED_BEYOND_TABLES:
                self.problems.append(f"{origin}: the tables hold element {elem} uncoded")
            elif elem in tables.codes and not origin.startswith(BEYOND_004010_CODES + ":"):
                self.problems.append(f"{origin}: code {code} is not in the tables' list of element {elem}; "
                                     f"codes of later releases belong in {BEYOND_004010_CODES}")
            else:
                codes[elem].append((code, definition))
        return {elem: distinct(pairs) for elem, pairs in codes.items()}

    def files(self):
        """Output file name -> its text."""
        def rows(header, lines):
            notice = "".join(("# " + line).rstrip() + "\n" for line in LICENCE.splitlines())
            return ("# Generated by tools/gen_dictionary.py from the X12 004010 structure tables\n"
                    "# and the project's own names and definitions in dict/authored/. Do not edit:\n"
                    "# change dict/authored/ and run the script again.\n#\n" + notice +
                    "#\n# " + header + "\n" + "".join("\t".join(line) + "\n" for line in lines))

        segments = [(s, self.segment_names[s], ",".join(self.segments[s])) for s in sorted(self.segments)]
        elements = [(e, self.element_names[e]) for e in sorted(self.element_names, key=id_order)]
        composites = [(c, ",".join(self.composites[c])) for c in sorted(self.composites)]
        codes = [(e, c, d) for e in sorted(self.codes, key=id_order) for c, d in self.codes[e]]
        return {
            "segments.tsv": rows("SegmID\tSegmName\telements by position", segments),
            "elements.tsv": rows("ElemID\tElemName (simple and composite elements)", elements),
            "composites.tsv": rows("CompositeID\tcomponents by position", composites),
            "codes.tsv": rows("ElemID\tCode\tDefinition (the code itself where the project has none; "
                              "the code appended where codes share one)", codes),
            "transactions.tsv": rows("SetID\tDepth\tKind (S segment, L loop)\tLoopID (- for a segment)\tSegmID"
                                     "\tRequirement (M/O)\tMaxUse (>1 unbounded)", self.transactions),
        }


def stray_sources(dict_dir):
    """Files that tovidict would compile but this script does not write."""
    return sorted(n for n in os.listdir(dict_dir)
                  if n.endswith(".tsv") and n.startswith(COMPILED_PREFIXES) and n not in OUTPUTS)


def check(dict_dir, files):
    stale = 0
    for name, text in files.items():
        path = os.path.join(dict_dir, name)
        old = open(path, encoding="utf-8").read() if os.path.exists(path) else ""
        if old != text:
            stale += 1
            diff = list(difflib.unified_diff(old.splitlines(), text.splitlines(), path, "generated", lineterm=""))
            print("\n".join(diff[:40]))
    for name in stray_sources(dict_dir):
        stale += 1
        print(f"{os.path.join(dict_dir, name)}: not written by this script, yet compiled")
    return stale


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tables", default=os.path.join(ROOT, "..", "shared", "x12-004010"))
    parser.add_argument("--dict", default=os.path.join(ROOT, "dict"))
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    args = parser.parse_args()
    if not os.path.isdir(args.tables):
        print(f"{args.tables}: no structure tables", file=sys.stderr)
        return SKIPPED if args.check else 1
    try:
        dictionary = Dictionary(Tables(args.tables), Authored(os.path.join(args.dict, "authored")))
    except Problems as p:
        print(p, file=sys.stderr)
        return 1
    if dictionary.problems:
        print("\n".join(dictionary.problems), file=sys.stderr)
        return 1
    files = dictionary.files()
    if args.check:
        stale = check(args.dict, files)
        if stale:
            print("the dictionary sources are stale: run tools/gen_dictionary.py", file=sys.stderr)
        return 1 if stale else 0
    for name, text in files.items():
        with open(os.path.join(args.dict, name), "w", encoding="utf-8") as f:
            f.write(text)
    for name in stray_sources(args.dict):
        print(f"{os.path.join(args.dict, name)}: not written by this script, yet compiled", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
