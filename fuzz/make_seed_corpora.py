#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora into fuzz/corpus/<target>/ (and the damaged blobs
that once broke the framework's VST3 client into fuzz/known-faults/).

The seeds are small, well-formed starting points (plus a few damaged ones) in the
formats each target reads: the processor's state bytes (JUCE's binary value-tree form),
the host's VST3 blob (state bytes + the client's 60-byte trailer), preset files and
drive-model weight texts. Run it again after changing it; the output is deterministic.
The corpora also hold inputs that once made a fuzzer fail, kept as they were found;
this script leaves them alone.
"""
import json
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def compressed_int(n):
    magnitude = abs(n)
    body = b""
    while magnitude:
        body += bytes([magnitude & 0xFF])
        magnitude >>= 8
    return bytes([len(body) | (0x80 if n < 0 else 0)]) + body


def string(s):
    return s.encode("utf-8") + b"\0"


def var(value):
    if isinstance(value, bool):
        payload = bytes([2 if value else 3])
    elif isinstance(value, float):
        payload = bytes([4]) + struct.pack("<d", value)
    elif isinstance(value, int):
        payload = bytes([1]) + struct.pack("<i", value)
    elif isinstance(value, str):
        payload = bytes([5]) + string(value)
    elif isinstance(value, bytes):
        payload = bytes([6]) + value
    elif isinstance(value, list):
        payload = bytes([7]) + compressed_int(len(value)) + b"".join(var(v) for v in value)
    else:
        raise TypeError(value)
    return compressed_int(len(payload)) + payload


def tree(type_name, properties=(), children=()):
    out = string(type_name) + compressed_int(len(properties))
    for name, value in properties:
        out += string(name) + var(value)
    out += compressed_int(len(children))
    for child in children:
        out += child
    return out


DEFAULTS = [("drivetype", 0.0), ("highband", 0.0), ("lowband", 0.0), ("os", 0.0),
            ("postgain", 0.0), ("poweR power", 0.0), ("predrive", 0.0)]


def param(pid, value=None):
    props = [("id", pid)]
    if value is not None:
        props.append(("value", value))
    return tree("PARAM", props)


def state(values=None, preset="Default", modified=False, root="Morvane", params=None):
    values = dict(DEFAULTS, **(values or {}))
    children = params if params is not None else [param(pid, values[pid]) for pid, _ in DEFAULTS]
    return tree(root, [("Current_Selected_Preset", preset), ("Preset_Has_Been_Modified", modified)], children)


def trailer(bypass, size_override=None):
    private = tree("JUCEPrivateData", [("Bypass", bypass)])
    size = len(private) if size_override is None else size_override
    return struct.pack("<q", 0) + private + struct.pack("<Q", size) + b"JUCEPrivateData"


def private_trailer(private):
    return struct.pack("<q", 0) + private + struct.pack("<Q", len(private)) + b"JUCEPrivateData"


def private_tree_claiming(num_children):
    """A trailer whose bypass tree promises num_children children and holds none."""
    return private_trailer(string("JUCEPrivateData") + compressed_int(1) + string("Bypass") + var(False)
                           + compressed_int(num_children))


def private_tree_repeating_empty_binary():
    """A trailer whose bypass tree holds "Bypass" twice, each an empty binary value."""
    empty_binary = compressed_int(1) + bytes([8])
    return private_trailer(string("JUCEPrivateData") + compressed_int(2)
                           + (string("Bypass") + empty_binary) * 2 + compressed_int(0))


def state_seeds():
    return {
        "fresh": state(),
        "turned": state({"highband": 7.5, "lowband": -12.0, "predrive": -10.0, "postgain": -48.0,
                         "drivetype": 1.0, "poweR power": 1.0, "os": 3.0}, preset="Turned", modified=True),
        "off-range": state({"drivetype": 0.3, "predrive": 5.0, "highband": 99.0, "os": 17.0}),
        "not-a-number": state({"predrive": float("nan"), "highband": float("inf"), "lowband": float("-inf")}),
        "missing-os": state(params=[param(pid, v) for pid, v in DEFAULTS if pid != "os"]),
        "no-values": state(params=[param(pid) for pid, _ in DEFAULTS]),
        "duplicates": state(params=[param("predrive", -3.0), param("predrive", -7.0)]),
        "other-root": state(root="SomethingElse"),
        "odd-kinds": tree("Morvane", [("Current_Selected_Preset", 12), ("Preset_Has_Been_Modified", "yes")],
                          [tree("PARAM", [("id", "predrive"), ("value", "-4.5")]),
                           tree("PARAM", [("id", "os"), ("value", [1.0, 2.0])]),
                           tree("PARAM", [("id", "highband"), ("value", b"\x01\x02")]),
                           tree("PARAM", [("id", 3.0), ("value", 2.0)])]),
        # An exponent too long for JUCE's own reader of text as a number.
        "huge-exponent-text": state({"postgain": "-0000000e1831159581354.3", "highband": "1e99999999999"}),
        "nested": tree("Morvane", [], [tree("A", [], [tree("B", [], [tree("C")])])]),
        "truncated": state()[:200],
        "empty-type": b"\0\x01\x02",
        # -2^31, whose negation overflows an int in the framework's reader: as the property
        # count, and as a value's length, an array's count and the child count.
        "property-count-int-min": string("Morvane") + compressed_int(-2**31) + string("a") + var(True) + compressed_int(0),
        "counts-int-min": string("Morvane") + compressed_int(2)
                          + string("a") + compressed_int(-2**31)
                          + string("b") + compressed_int(1) + bytes([7]) + compressed_int(-2**31)
                          + compressed_int(-2**31),
        # Within what one read takes, but saved again with the parameters the restore
        # appends, more names than the next read takes.
        "crowding-names": tree("Morvane", [("p%05d" % i, i) for i in range(4095)]),
        # An array claiming 2^31 - 1 elements, cut off after one: the rest read as void.
        "array-claiming-2pow31": string("Morvane") + compressed_int(1) + string("a") + compressed_int(1) + bytes([7])
                                 + compressed_int(2**31 - 1) + var(True),
    }


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    states = state_seeds()
    for name, data in states.items():
        write("fuzz_state_restore", name, data)
        write("fuzz_preset_menu_load", name + ".rcp", data)
    write("fuzz_preset_menu_load", "zero-bytes.rcp", b"")

    for name in ("fresh", "turned", "off-range", "missing-os", "truncated"):
        write("fuzz_vst3_state", name + "-bypass-off", states[name] + trailer(False))
        write("fuzz_vst3_state", name + "-bypass-on", states[name] + trailer(True))
        write("fuzz_vst3_state", name + "-no-trailer", states[name])
    write("fuzz_vst3_state", "trailer-size-zero", states["fresh"] + trailer(False, 0))
    write("fuzz_vst3_state", "trailer-only", trailer(True))

    # Blobs that JUCE 7.0.5's VST3 client mishandled before the plug-in saw them (its
    # restore is now patched in the build). The host tests restore each through the bundle
    # and tools/fuzz.sh replays them; see there.
    fresh = states["fresh"] + trailer(False)
    known_faults = {
        # The trailer's size field claims more than the blob holds: read outside it.
        "vst3-trailer-size-past-blob": fresh[:-23] + struct.pack("<Q", len(fresh)) + b"JUCEPrivateData",
        # One past what fits: read inside, but the processor got a negative size.
        "vst3-trailer-size-one-past-limit": states["fresh"] + trailer(False, len(fresh) - 31 + 1),
        "vst3-trailer-size-100000": states["fresh"] + trailer(False, 100000),
        "vst3-trailer-size-2pow31-minus-1": states["fresh"] + trailer(False, 0x7FFFFFFF),
        # The private tree's child count is trusted: an int overflow, then gigabytes.
        "vst3-private-tree-child-count-overflow": states["fresh"] + private_tree_claiming(0x7FFFFFFF),
        "vst3-private-tree-child-count-gigabytes": states["fresh"] + private_tree_claiming(1000000000),
        # -2^31 as the child count: the framework's reader negates INT_MIN.
        "vst3-private-tree-child-count-int-min": states["fresh"] + private_tree_claiming(-2**31),
        # A name repeated with two empty binary values: memcmp gets null pointers.
        "vst3-private-tree-repeated-empty-binary": states["fresh"] + private_tree_repeating_empty_binary(),
    }
    os.makedirs(os.path.join(HERE, "known-faults"), exist_ok=True)
    for name, data in known_faults.items():
        with open(os.path.join(HERE, "known-faults", name), "wb") as f:
            f.write(data)

    gates, units = 80, 20
    weights = {
        # Small integers keep the seeds short (libFuzzer mutates short inputs faster);
        # the embedded weight text is the realistic seed, added by tools/fuzz.sh.
        "rec.weight_ih_l0": [[r % 3 - 1, 1] for r in range(gates)],
        "rec.weight_hh_l0": [[(r + c) % 3 - 1 for c in range(units)] for r in range(gates)],
        "rec.bias_ih_l0": [0] * gates,
        "rec.bias_hh_l0": [1] * gates,
        "lin.weight": [[1] * units],
        "lin.bias": [0],
    }
    model = {"model_data": {"model": "SimpleRNN", "input_size": 2, "skip": 1, "output_size": 1,
                            "unit_type": "LSTM", "num_layers": 1, "hidden_size": 20, "bias_fl": True},
             "state_dict": weights}
    write("fuzz_drive_model_loader", "small-valid.json", json.dumps(model, separators=(",", ":")).encode())
    short = json.loads(json.dumps(model))
    short["state_dict"]["rec.weight_hh_l0"] = short["state_dict"]["rec.weight_hh_l0"][:3]
    write("fuzz_drive_model_loader", "short-rows.json", json.dumps(short, separators=(",", ":")).encode())
    missing = json.loads(json.dumps(model))
    del missing["state_dict"]["lin.bias"]
    write("fuzz_drive_model_loader", "missing-key.json", json.dumps(missing, separators=(",", ":")).encode())
    wrong = json.loads(json.dumps(model))
    wrong["state_dict"]["lin.weight"] = "twenty"
    write("fuzz_drive_model_loader", "wrong-kind.json", json.dumps(wrong, separators=(",", ":")).encode())
    huge = json.loads(json.dumps(model))
    huge["state_dict"]["lin.bias"] = [1e300]
    write("fuzz_drive_model_loader", "huge-number.json", json.dumps(huge, separators=(",", ":")).encode())
    write("fuzz_drive_model_loader", "not-an-object.json", b"[1, 2, 3]")
    write("fuzz_drive_model_loader", "state-dict-number.json", b'{"state_dict": 4}')


if __name__ == "__main__":
    main()
