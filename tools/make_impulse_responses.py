#!/usr/bin/python3
"""Generates the 21 embedded impulse responses in resources/ir/.

Each band file is a minimum-phase response designed from a smooth curve through the
band's magnitude table: the table's dB values are interpolated over log-frequency with
a monotone (PCHIP) curve, extended below 20 Hz and up to Nyquist, and turned into a
minimum-phase response by the real-cepstrum method on a long FFT. Minimum phase puts
every onset at sample 0, like the neutral impulse, so a crossfade between neighbours
never mixes two onsets one sample apart (which would cancel towards Nyquist).

The high band's files are stored 14 dB down: the plug-in applies +14 dB when it loads
them. The tables below are the responses with that gain applied.

Output is deterministic: running the tool twice gives the same bytes. The files are
committed, so building the plug-in needs no Python.

Usage: /usr/bin/python3 tools/make_impulse_responses.py [--out DIR] [--check]
  --check  writes nothing; fails if the files in DIR differ from what would be written.
"""

import argparse
import math
import os
import struct
import sys

import numpy as np
from scipy.interpolate import PchipInterpolator

SAMPLE_RATE = 44100
BITS = 24
FULL_SCALE = 1 << (BITS - 1)  # 8,388,608: what a 24-bit reader divides by
MAX_CODE = FULL_SCALE - 1
SOFTWARE_TAG = "Morvane impulse-response generator"

TABLE_FREQUENCIES = (20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0)

# Band value x 10 -> magnitude in dB at TABLE_FREQUENCIES, gain of the call applied.
LOW_BAND_TABLE = {
    0: (-17.0, -13.8, -9.5, -5.0, -1.3, -0.4, -0.1, 0.0, 0.1, -1.4),
    1: (-13.4, -10.3, -6.2, -1.9, 0.9, 0.7, 0.3, 0.1, 0.1, -1.4),
    2: (-10.5, -7.7, -3.9, -0.3, 0.9, 0.4, 0.1, 0.1, 0.1, -1.4),
    3: (-7.1, -4.7, -1.8, 0.4, 0.6, 0.2, 0.1, 0.1, 0.1, -1.4),
    4: (-3.7, -2.3, -0.7, 0.4, 0.3, 0.1, 0.0, 0.1, 0.1, -1.4),
    6: (4.3, 2.7, 0.9, -0.1, -0.2, -0.1, 0.0, 0.1, 0.1, -1.4),
    7: (7.9, 5.1, 2.0, -0.1, -0.5, -0.2, -0.1, 0.0, 0.1, -1.4),
    8: (11.2, 7.9, 3.9, 0.5, -0.8, -0.4, -0.1, 0.0, 0.1, -1.4),
    9: (14.0, 10.8, 6.4, 2.0, -0.8, -0.6, -0.2, 0.0, 0.1, -1.4),
    10: (17.3, 14.1, 9.6, 5.1, 1.4, 0.4, 0.1, 0.1, 0.1, -1.4),
}

HIGH_BAND_TABLE = {
    0: (0.3, 0.5, 0.6, 0.5, 0.3, -0.3, -2.0, -6.9, -11.7, -17.2),
    1: (0.3, 0.5, 0.6, 0.6, 0.4, 0.0, -1.2, -5.0, -9.1, -13.9),
    2: (0.3, 0.5, 0.6, 0.6, 0.4, 0.2, -0.3, -2.8, -6.1, -10.8),
    3: (0.3, 0.5, 0.6, 0.6, 0.5, 0.4, 0.1, -1.0, -3.4, -8.2),
    4: (0.3, 0.5, 0.6, 0.6, 0.5, 0.4, 0.3, 0.0, -1.1, -5.1),
    6: (0.3, 0.5, 0.6, 0.6, 0.5, 0.4, 0.5, 0.9, 2.1, 2.5),
    7: (0.3, 0.5, 0.6, 0.6, 0.5, 0.5, 0.7, 1.9, 4.4, 5.6),
    8: (0.3, 0.5, 0.6, 0.6, 0.5, 0.6, 1.1, 3.6, 7.1, 8.5),
    9: (0.3, 0.5, 0.6, 0.6, 0.6, 0.9, 1.9, 5.8, 10.0, 11.4),
    10: (0.3, 0.6, 0.6, 0.6, 0.7, 1.2, 2.8, 7.7, 12.8, 14.9),
}

# (file prefix, table, gain in dB that the plug-in applies when loading the file)
BANDS = (
    ("lowBandImpulse", LOW_BAND_TABLE, 0.0),
    ("highBandImpulse", HIGH_BAND_TABLE, 14.0),
)

NEUTRAL_NAME = "neutralImpulse"
NEUTRAL_FRAMES = SAMPLE_RATE

DESIGN_FFT_SIZE = 1 << 20
# The cut is made where the tail stays below TAIL_FLOOR_DB of the peak; anything past
# FADE_START_FLOOR_DB would be an audible truncation, so the written files are checked
# against it.
TAIL_FLOOR_DB = -110.0
FADE_START_FLOOR_DB = -90.0
FADE_LENGTH = 256         # half-Hann fade-out at the very end
# Shorter responses keep their own decaying tail up to MIN_FRAMES, so every band file
# has a length of the same order.
MIN_FRAMES = 4000
MAX_FRAMES = 8000


def file_name(prefix, index):
    return f"{prefix}{index:02d}.wav"


def design_curve(table_db, gain_db):
    """Stored magnitude in dB as a function of frequency (Hz), through the table's points
    with the call's gain taken off."""
    freqs = list(TABLE_FREQUENCIES)
    values = [v - gain_db for v in table_db]

    # Below 20 Hz the curve levels off by 10 Hz, as an analogue shelf does past its
    # corner; carrying the 20-50 Hz slope further down would move the corner to a few
    # hertz and lengthen the tail with content below hearing.
    slope_per_octave = (values[0] - values[1]) / math.log2(freqs[1] / freqs[0])
    low = values[0] + 0.25 * slope_per_octave
    freqs = [5.0, 10.0] + freqs
    values = [low, low] + values

    # Above 20 kHz the last segment's slope carries on to Nyquist.
    slope_per_octave = (values[-1] - values[-2]) / math.log2(freqs[-1] / freqs[-2])
    nyquist = SAMPLE_RATE / 2.0
    freqs.append(nyquist * 1.01)
    values.append(values[-1] + slope_per_octave * math.log2(freqs[-1] / 20000.0))

    curve = PchipInterpolator(np.log2(freqs), values, extrapolate=False)

    def evaluate(f):
        f = np.clip(np.asarray(f, dtype=np.float64), freqs[0], freqs[-1])
        return curve(np.log2(f))

    return evaluate


def minimum_phase(curve_db, fft_size=DESIGN_FFT_SIZE):
    """Minimum-phase impulse response whose magnitude follows curve_db (real cepstrum)."""
    bins = np.arange(fft_size // 2 + 1) * (SAMPLE_RATE / fft_size)
    log_magnitude = curve_db(bins) * (math.log(10.0) / 20.0)
    cepstrum = np.fft.irfft(log_magnitude, fft_size)
    folded = np.zeros(fft_size)
    folded[0] = cepstrum[0]
    folded[1:fft_size // 2] = 2.0 * cepstrum[1:fft_size // 2]
    folded[fft_size // 2] = cepstrum[fft_size // 2]
    spectrum = np.exp(np.fft.rfft(folded))
    return np.fft.irfft(spectrum, fft_size)


def truncate(response):
    """Cuts the response where its tail has stayed below TAIL_FLOOR_DB of the peak for the
    whole fade that follows, then fades the last FADE_LENGTH samples out."""
    peak = np.max(np.abs(response))
    threshold = peak * 10.0 ** (TAIL_FLOOR_DB / 20.0)
    loud = np.nonzero(np.abs(response[: len(response) // 2]) >= threshold)[0]
    frames = int(loud[-1]) + 1 + FADE_LENGTH
    frames = max(frames, MIN_FRAMES)
    if frames > MAX_FRAMES:
        raise RuntimeError(f"response needs {frames} frames, more than {MAX_FRAMES}")
    out = response[:frames].copy()
    fade = 0.5 * (1.0 + np.cos(np.pi * (np.arange(FADE_LENGTH) + 1) / FADE_LENGTH))
    out[-FADE_LENGTH:] *= fade
    return out


def quantise(samples):
    codes = np.round(np.asarray(samples, dtype=np.float64) * FULL_SCALE)
    if np.any(codes > MAX_CODE) or np.any(codes < -FULL_SCALE):
        raise RuntimeError("response clips at 24 bits")
    return codes.astype(np.int64)


def riff_chunk(chunk_id, payload):
    pad = b"\0" if len(payload) % 2 else b""
    return chunk_id + struct.pack("<I", len(payload)) + payload + pad


def wav_bytes(codes, channels):
    """RIFF WAVE, PCM 24-bit, with a LIST/INFO chunk after the data chunk."""
    codes = np.asarray(codes, dtype=np.int64)
    unsigned = (codes & 0xFFFFFF).astype(np.uint32)
    frame = np.stack([unsigned & 0xFF, (unsigned >> 8) & 0xFF, (unsigned >> 16) & 0xFF], axis=1)
    frame = np.tile(frame, (1, channels)).astype(np.uint8)
    data = frame.tobytes()

    block_align = channels * BITS // 8
    fmt = struct.pack("<HHIIHH", 1, channels, SAMPLE_RATE, SAMPLE_RATE * block_align, block_align, BITS)
    software = SOFTWARE_TAG.encode("ascii") + b"\0"
    info = b"INFO" + riff_chunk(b"ISFT", software)

    body = b"WAVE" + riff_chunk(b"fmt ", fmt) + riff_chunk(b"data", data) + riff_chunk(b"LIST", info)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def read_wav(blob):
    """Parses what wav_bytes writes (and any plain PCM WAV): (channels, rate, bits, codes
    per channel, chunk ids in file order)."""
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise ValueError("not a RIFF WAVE file")
    riff_size = struct.unpack_from("<I", blob, 4)[0]
    if riff_size + 8 != len(blob):
        raise ValueError("RIFF size does not cover the file")
    pos, chunks, fmt, data = 12, [], None, None
    while pos + 8 <= len(blob):
        chunk_id = blob[pos:pos + 4]
        size = struct.unpack_from("<I", blob, pos + 4)[0]
        payload = blob[pos + 8:pos + 8 + size]
        chunks.append(chunk_id.decode("ascii"))
        if chunk_id == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", payload)
        elif chunk_id == b"data":
            data = payload
        pos += 8 + size + (size & 1)
    if pos != len(blob):
        raise ValueError("chunks do not end at the end of the file")
    format_code, channels, rate, _, block_align, bits = fmt
    if format_code != 1 or bits != 24:
        raise ValueError("not 24-bit PCM")
    raw = np.frombuffer(data, dtype=np.uint8).reshape(-1, block_align).astype(np.int64)
    codes = []
    for c in range(channels):
        b = raw[:, 3 * c:3 * c + 3]
        value = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        codes.append(np.where(value >= FULL_SCALE, value - (1 << 24), value))
    return channels, rate, bits, codes, chunks


def magnitude_db(samples, frequencies, gain_db=0.0):
    """Magnitude by a direct DFT at each frequency, with the call's gain applied."""
    n = np.arange(len(samples))
    out = []
    for f in frequencies:
        h = np.sum(samples * np.exp(-2j * np.pi * f * n / SAMPLE_RATE))
        out.append(20.0 * math.log10(abs(h)) + gain_db)
    return np.array(out)


def build_all():
    """name -> (bytes, table row or None for neutral, gain dB)."""
    files = {}
    for prefix, table, gain_db in BANDS:
        for index, row in table.items():
            response = truncate(minimum_phase(design_curve(row, gain_db)))
            files[file_name(prefix, index)] = (wav_bytes(quantise(response), 2), row, gain_db)

    neutral = np.zeros(NEUTRAL_FRAMES, dtype=np.int64)
    neutral[0] = MAX_CODE
    files[NEUTRAL_NAME + ".wav"] = (wav_bytes(neutral, 1), (0.0,) * len(TABLE_FREQUENCIES), 0.0)
    return files


def verify(files):
    """Checks the quantised files as the plug-in will read them; returns the report lines
    and the worst deviation from the tables in dB."""
    worst = 0.0
    lines = []
    for name in sorted(files):
        blob, row, gain_db = files[name]
        channels, rate, bits, codes, chunks = read_wav(blob)
        assert rate == SAMPLE_RATE and bits == BITS
        assert chunks.index("data") < len(chunks) - 1, "no chunk after data"
        assert all(np.array_equal(codes[0], c) for c in codes[1:]), "channels differ"
        samples = codes[0] / FULL_SCALE
        peak_index = int(np.argmax(np.abs(samples)))
        assert codes[0][0] != 0, "onset is not at sample 0"
        deviation = np.max(np.abs(magnitude_db(samples, TABLE_FREQUENCIES, gain_db) - np.array(row)))
        worst = max(worst, deviation)
        # Loudest sample under the fade, relative to the peak: the level at which the
        # response is cut.
        fade_peak = np.max(np.abs(samples[len(samples) - FADE_LENGTH:]))
        peak = np.max(np.abs(samples))
        if fade_peak > 0.0:
            cut_db = 20.0 * math.log10(fade_peak / peak)
            assert cut_db < FADE_START_FLOOR_DB, "tail is cut while audible"
            cut = f"{cut_db:7.1f} dB"
        else:
            cut = "    silent" if name != NEUTRAL_NAME + ".wav" else "    (unit)"
        lines.append(f"{name:24s} {channels} ch {len(samples):6d} frames {len(blob):7d} bytes  "
                     f"peak {20.0 * math.log10(peak):6.1f} dBFS at {peak_index}  cut at {cut}  "
                     f"worst {deviation:.3f} dB")
    return lines, worst


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=os.path.join(here, "..", "resources", "ir"))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()

    files = build_all()
    lines, worst = verify(files)
    for line in lines:
        print(line)
    print(f"worst deviation from the tables: {worst:.3f} dB")
    if worst > 0.5:
        print("error: a response is more than 0.5 dB off its table", file=sys.stderr)
        return 1

    out_dir = os.path.normpath(args.out)
    stale = []
    for name, (blob, _, _) in sorted(files.items()):
        path = os.path.join(out_dir, name)
        if args.check:
            if not os.path.exists(path) or open(path, "rb").read() != blob:
                stale.append(name)
        else:
            os.makedirs(out_dir, exist_ok=True)
            with open(path, "wb") as f:
                f.write(blob)
    if stale:
        print("out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    print(("checked " if args.check else "wrote ") + f"{len(files)} files in {out_dir}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
