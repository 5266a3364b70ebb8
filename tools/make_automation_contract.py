#!/usr/bin/env python3
"""Transcribes the automation contract from the interface tables of a design document.

Usage: make_automation_contract.py DOCUMENT.md OUT.def

Reads the interface tables (slot, DISPID, member, kind, parameter and result types) of the
automation server's node tree, and the few members told in sentences, and writes them as the
literal rows that automation/Contract.def holds. Run once; the committed .def file is what
the build reads.
"""
import re
import sys

TYPES = {"I4", "R8", "BSTR", "BOOL", "VARIANT"}
IFACE = r"(I(?:SCPI|Kvezo716)[A-Za-z0-9_]*)"


def intro_names(line):
    """Interfaces a line introduces: `I..`* , `I..` (`T..Impl`), `I..` (node..., `I..` (slots."""
    if not re.match(r"^\*?`I(SCPI|Kvezo716)", line):
        return None
    names = re.findall(r"`" + IFACE + r"`(?:\*| \(`T| \(node| \(slots|,? implemented| declares no| adds)", line)
    return names or None


def types_of(text):
    """The automation types in a parameter text, in order."""
    out = []
    for tok in re.findall(r"`?\b(I4|R8|BSTR|BOOL|VARIANT|I?SCPI_[A-Za-z0-9_]*|ISCPI|IKvezo716)\b`?", text):
        # one property is typed with a coclass; its default interface is what it returns
        out.append("I" + tok if tok.startswith("SCPI") else tok)
    return out


def arg_types(args, cell_type):
    """Types of the arguments named in a kind cell: "Ls (I4)", "Str (BSTR)", a bare index
    name (I4; Str is the error-term name, a text), "value" (the property's own type)."""
    out = []
    for name, typ in args:
        if name == "value":
            out.append(typ or cell_type)
        else:
            out.append(typ or ("BSTR" if name == "Str" else "I4"))
    return out


def split_in_out(kind, text, args):
    """Parameter types and result from a 'Parameters and result' or 'Type' cell."""
    text = text.strip()
    params, result = [], ""
    if "in " in text or "out " in text or text == "none":
        for part in text.split(";"):
            part = part.strip()
            if part.startswith("in "):
                params += [t for t in types_of(part) if t in TYPES]
            elif part != "none":
                found = types_of(part)
                result = found[0] if found else ""
        if args and not params:
            params = arg_types(args, "")
        return params, result
    found = types_of(text)
    cell_type = found[0] if found else ""
    # A bare type: the get's result, the put's value; arguments named in the kind cell come
    # before it.
    if kind == "get":
        return arg_types(args, ""), cell_type
    if kind == "put":
        params = arg_types(args, cell_type)
        if cell_type and not any(n == "value" for n, _ in args):
            params.append(cell_type)
        return params, ""
    return [t for t in found if t in TYPES], ""


def main():
    document, out_path = sys.argv[1], sys.argv[2]
    lines = open(document, encoding="utf-8").read().split("\n")
    order = []          # interfaces in the order met
    members = {}        # interface -> list of (slot, dispid, name, kind, params, result)
    current = []
    header = None
    for line in lines:
        if line.startswith("#"):
            header = None
            continue
        names = intro_names(line)
        if names:
            current = names
            header = None
            for n in names:
                if n not in members:
                    members[n] = []
                    order.append(n)
            # members told in prose: slot 7 `X` (get, DISPID 1, out T)
            for slot, name, kind, dispid, rest in re.findall(
                    r"slot (\d+) `(\w+)` \((get|put|method), DISPID (\d+), ([^)]*)\)", line):
                params, result = split_in_out(kind, rest, [])
                for n in names:
                    members[n].append((int(slot), int(dispid), name, kind, params, result))
            continue
        if line.startswith("| Slot") or line.startswith("| Interface") or line.startswith("| Member"):
            header = [c.strip() for c in line.strip().strip("|").split("|")]
            if not ({"Slot", "Slots", "Slot below COLLect"} & set(header)) or "Member" not in header:
                header = None  # a table of behaviour, not of slots
            continue
        if header and line.startswith("|---"):
            continue
        if header and line.startswith("|"):
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            row = dict(zip(header, cells))
            targets = current
            if "Interface" in row:
                targets = [row["Interface"].strip("`")]
            if "Slot below COLLect" in row:
                # one table for two interfaces whose slots differ
                for iface, col in zip(current, ("Slot below COLLect", "Slot below COEFficient")):
                    m = re.match(r"(\d+) \(DISPID (\d+)\)", row[col])
                    if not m:
                        continue
                    kind = row["Kind"]
                    params, result = split_in_out(kind, row["Type"], [])
                    if result.startswith("ISCPI_SENSe_CORRection_"):
                        result = iface + "_RESPonse"
                    members[iface].append((int(m.group(1)), int(m.group(2)), row["Member"].strip("`"),
                                           kind, params, result))
                continue
            slots = [int(s) for s in re.findall(r"\d+", row.get("Slot", row.get("Slots", "")))]
            name = re.sub(r"`", "", row["Member"])
            kind_cell = row["Kind"]
            kinds = re.findall(r"\b(get|put|method)\b", kind_cell.split(",", 2)[0] + "," +
                               (kind_cell.split(",")[1] if "," in kind_cell else ""))
            arg_match = re.search(r"arguments? ([\w, ]+)", re.sub(r" \((I4|R8|BSTR|BOOL|VARIANT)\)", "", kind_cell))
            kind_args = []
            if arg_match:
                for a in arg_match.group(1).split(","):
                    a = a.strip()
                    if a:
                        kind_args.append((a, None))
                # "Rpt, Spt (I4)": a type in brackets names the type of the preceding names
                for m in re.finditer(r"(\w+) \((I4|R8|BSTR|BOOL|VARIANT)\)", kind_cell):
                    kind_args = [(n, m.group(2) if n == m.group(1) else t0) for n, t0 in kind_args]
            dispid = int(row["DISPID"])
            cell = row.get("Parameters and result", row.get("Type", row.get("Result", "")))
            if len(kinds) != len(slots):
                raise SystemExit(f"kinds and slots disagree: {line}")
            for slot, kind in zip(slots, kinds):
                params, result = split_in_out(kind, cell, kind_args)
                if "Result" in row and kind == "get":
                    params = []
                if not cell and all(n.startswith("ISCPI_STATus") for n in targets):
                    # the shared register layout: every register member is a 16-bit I4
                    params, result = (["I4"], "") if kind == "put" else ([], "I4")
                for n in targets:
                    members[n].append((slot, dispid, name, kind, params, result))
            continue
        if header and not line.startswith("|"):
            header = None

    # Properties told in prose, one sentence for two interfaces.
    for iface, prop in (("ISCPI_CALCulate_SELected_TRANsform_TIME_IMPulse", "WIDTh"),
                        ("ISCPI_CALCulate_SELected_TRANsform_TIME_STEP", "RTIMe")):
        members.setdefault(iface, [])
        if iface not in order:
            order.append(iface)
        members[iface] = [(7, 1, prop, "get", [], "R8"), (8, 1, prop, "put", ["R8"], "")]

    # One row serves LIMit and RLIMit; each returns its own channel node.
    members["ISCPI_STATus_QUEStionable_RLIMit"] = [
        m if m[2] != "CHANnel" else m[:5] + ("ISCPI_STATus_QUEStionable_RLIMit_CHANnel",)
        for m in members["ISCPI_STATus_QUEStionable_RLIMit"]]

    rows = []
    for iface in order:
        ms = sorted(members[iface], key=lambda m: m[0])
        rows.append(f'KVEZO_INTERFACE("{iface}")')
        for slot, dispid, name, kind, params, result in ms:
            k = {"get": "Get", "put": "Put", "method": "Method"}[kind]
            rows.append(f'KVEZO_MEMBER("{iface}", {slot}, {dispid}, "{name}", {k}, '
                        f'"{",".join(params)}", "{result}")')
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("// The automation contract: every interface of the node tree and its members in\n"
                "// slot order. Rows: KVEZO_INTERFACE(name); KVEZO_MEMBER(interface, slot, dispid,\n"
                "// member, kind, parameter types, result type or child interface). Slots and\n"
                "// DISPIDs are metadata of the original binary contract; calls go by name.\n"
                "// Made once by tools/make_automation_contract.py; plain data, includes nothing.\n")
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
