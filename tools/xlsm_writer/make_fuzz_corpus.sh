#!/usr/bin/env bash
# Writes the fuzz seeds of the workbook reader from the text samples beside this script.
# Usage: tools/xlsm_writer/make_fuzz_corpus.sh BUILD_DIR   (a build with korvath_xlsm_writer)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
writer=${1:?build directory}/tools/xlsm_writer/korvath_xlsm_writer
out=$root/tests/fuzz/corpus/xlsm_reader_fuzz
mkdir -p "$out"
for source in "$root"/tools/xlsm_writer/samples/*.tsv; do
    name=$(basename "$source" .tsv)
    "$writer" "$source" "$out/$name.xlsm"
done

# The same sheets as XML seeds (worksheet, a NUL byte, shared strings), the fuzz target's
# second form, which reaches the XML readers without zip checksums in the way.
python3 - "$out" <<'PY'
import pathlib, re, sys, zipfile
out = pathlib.Path(sys.argv[1])
for book in sorted(out.glob("*.xlsm")):
    z = zipfile.ZipFile(book)
    workbook = z.read("xl/workbook.xml").decode()
    rels = z.read("xl/_rels/workbook.xml.rels").decode()
    rid = re.search(r'name="Sheet1"[^>]*r:id="(\w+)"', workbook)
    if not rid:
        continue
    target = re.search(r'Id="%s"[^>]*Target="([^"]+)"' % rid.group(1), rels).group(1)
    sheet = z.read("xl/" + target)
    strings = z.read("xl/sharedStrings.xml")
    seed = sheet[sheet.index(b"<worksheet"):] + b"\0" + strings[strings.index(b"<sst"):]
    (out / ("xml_" + book.stem)).write_bytes(seed)
PY
