#!/usr/bin/python3
"""The English catalogue against the sources: every text marked _("...") or N_("...")
has an English entry in po/en.po, no entry is left for a text that is gone, and every
English text fits the screen room of its Portuguese one: no more lines, no line longer
(in screen cells), the same gaps (%1 to %9) and highlight brackets, and only characters
the screens have (code page 437).  Run by ctest; scripts/update-catalogue.sh adds the
entries to write."""
import os
import re
import subprocess
import sys
import tempfile

# Entries whose English may be wider, by how many cells, and why.
WIDER = {
    # The error stop's head: "Error:" is one letter longer than "Erro:", and every English
    # message after it is checked on its own, so that the whole line is rarely longer.
    "[Erro]: ": 1,
    # The legend's box is as wide as its longest entry, and "gain " is one shorter than
    # "ganho ": "phase" is the word an engineer looks for.
    "fase ": 1,
    # "node" where the SPICE reader names a node of the deck: the rest of its message
    # (" desconhecido", " unknown") is the shorter by five.
    "nó ": 2,
    ": nó ": 2,
}

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def unquote(s):
    out, i = [], 0
    escapes = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "r": "\r", "a": "\a", "b": "\b", "f": "\f", "v": "\v"}
    while i < len(s):
        if s[i] == "\\" and i + 1 < len(s):
            if s[i + 1] in escapes:
                out.append(escapes[s[i + 1]])
                i += 2
                continue
            m = re.match(r"[0-7]{1,3}", s[i + 1:])
            if m:
                out.append(chr(int(m.group(0), 8)))
                i += 1 + len(m.group(0))
                continue
        out.append(s[i])
        i += 1
    return "".join(out)


def parse_po(path):
    """Entries as dicts: msgid, msgstr, flags, refs (file:line), obsolete."""
    entries, cur, field = [], None, None

    def finish():
        if cur is not None and "msgid" in cur:
            entries.append(cur)

    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n")
            obsolete = line.startswith("#~")
            if obsolete:
                line = line[2:].lstrip()
            if not line.strip():
                finish()
                cur, field = None, None
                continue
            if cur is None:
                cur = {"flags": set(), "refs": [], "obsolete": False}
            if obsolete:
                cur["obsolete"] = True
            if line.startswith("#,"):
                cur["flags"].update(x.strip() for x in line[2:].split(","))
            elif line.startswith("#:"):
                cur["refs"].extend(line[2:].split())
            elif line.startswith("#"):
                pass
            else:
                m = re.match(r'(msgid|msgstr|msgctxt|msgid_plural|msgstr\[\d+\])\s+"(.*)"$', line)
                if m:
                    field = m.group(1)
                    cur[field] = unquote(m.group(2))
                else:
                    m = re.match(r'"(.*)"$', line)
                    if not m or field is None:
                        raise SystemExit(f"{path}: cannot read the line {line!r}")
                    cur[field] += unquote(m.group(1))
    finish()
    return entries


def cp437_chars():
    upper = ("ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
             "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0")
    return set(chr(c) for c in range(0x80)) | set(upper)


def extracted():
    with tempfile.TemporaryDirectory() as tmp:
        pot = os.path.join(tmp, "kirvan.pot")
        subprocess.run([os.path.join(ROOT, "scripts", "extract-messages.sh"), pot], check=True)
        return parse_po(pot) if os.path.exists(pot) else []


def problems():
    out = []
    source = {e["msgid"]: e["refs"] for e in extracted() if e["msgid"]}
    catalogue = {}
    for e in parse_po(os.path.join(ROOT, "po", "en.po")):
        if e["msgid"] and not e["obsolete"]:
            catalogue[e["msgid"]] = e
    allowed = cp437_chars()
    for msgid, refs in source.items():
        where = refs[0] if refs else "?"
        e = catalogue.get(msgid)
        if e is None or not e.get("msgstr") or "fuzzy" in e["flags"]:
            out.append(f"{where}: no English text for {msgid!r} (scripts/update-catalogue.sh adds the entry)")
            continue
        english = e["msgstr"]
        pt_lines, en_lines = msgid.split("\n"), english.split("\n")
        if len(en_lines) > len(pt_lines):
            out.append(f"{where}: {english!r} has more lines than {msgid!r}")
        for pt, en in zip(pt_lines, en_lines):
            if len(en) > len(pt) + WIDER.get(msgid, 0):
                out.append(f"{where}: {en!r} is {len(en)} cells, longer than {pt!r} ({len(pt)})")
        if sorted(re.findall(r"%[1-9%]", msgid)) != sorted(re.findall(r"%[1-9%]", english)):
            out.append(f"{where}: {english!r} does not have the gaps of {msgid!r}")
        if (msgid.count("["), msgid.count("]")) != (english.count("["), english.count("]")):
            out.append(f"{where}: {english!r} does not have the highlight brackets of {msgid!r}")
        if msgid.endswith("\n") != english.endswith("\n"):
            out.append(f"{where}: {english!r} and {msgid!r} differ in the line end")
        bad = sorted(set(english) - allowed)
        if bad:
            out.append(f"{where}: {english!r} has characters the screens lack: {bad}")
    for msgid in catalogue:
        if msgid not in source:
            out.append(f"po/en.po: {msgid!r} is no text of the sources any more (scripts/update-catalogue.sh drops it)")
    return out


if __name__ == "__main__":
    found = problems()
    for p in found:
        print(p)
    sys.exit(1 if found else 0)
