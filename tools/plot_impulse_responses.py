#!/usr/bin/python3
"""Plots the magnitude responses of the embedded impulse responses against their tables.

Reads the WAV files in resources/ir/ (the quantised bytes the plug-in embeds), applies
the gain each band's calls apply, and writes docs/impulse-responses.png: one panel per
band, eleven curves each (the neutral impulse in both), the table's points as markers.
Dashed curves are the same responses as the plug-in prepares them at 96 kHz, written by
the build's morvane_responses_at_rate.

Usage: /usr/bin/python3 tools/plot_impulse_responses.py [--ir DIR] [--build DIR] [--out PNG]
"""

import argparse
import os
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_impulse_responses as irs  # noqa: E402

ANALYSIS_SIZE = 1 << 17
OTHER_RATE = 96000


def spectrum_db(samples, rate, gain_db):
    size = max(ANALYSIS_SIZE, len(samples))
    spectrum = np.abs(np.fft.rfft(samples, size))
    freqs = np.fft.rfftfreq(size, 1.0 / rate)
    return freqs, 20.0 * np.log10(np.maximum(spectrum, 1e-12)) + gain_db


def measured_curve(path, gain_db):
    with open(path, "rb") as f:
        _, rate, _, codes, _ = irs.read_wav(f.read())
    return spectrum_db(codes[0] / irs.FULL_SCALE, rate, gain_db)


def responses_at_rate(build, rate, folder):
    """Runs the build's tool that writes the responses as the plug-in prepares them."""
    tool = os.path.join(build, "tools", "responses", "morvane_responses_at_rate")
    if not os.path.exists(tool):
        raise SystemExit(f"{tool} not found: build the project first (or pass --build)")
    subprocess.run([tool, str(rate), folder], check=True, stdout=subprocess.DEVNULL)


def prepared_curve(folder, name, gain_db, rate):
    samples = np.fromfile(os.path.join(folder, name.replace(".wav", ".f32")), dtype="<f4").astype(np.float64)
    return spectrum_db(samples, rate, gain_db)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--ir", default=os.path.join(here, "..", "resources", "ir"))
    parser.add_argument("--build", default=os.path.join(here, "..", "build", "release"))
    parser.add_argument("--out", default=os.path.join(here, "..", "docs", "impulse-responses.png"))
    args = parser.parse_args()

    prepared = tempfile.mkdtemp(prefix="morvane-responses-")
    responses_at_rate(args.build, OTHER_RATE, prepared)
    top = 0.9 * OTHER_RATE / 2.0

    titles = {"lowBandImpulse": "Low band (low shelf), 0 dB applied",
              "highBandImpulse": "High band (high shelf), +14 dB applied"}
    fig, axes = plt.subplots(1, 2, figsize=(14, 6), sharey=True)
    colours = plt.get_cmap("RdBu_r")

    def colour_of(index):
        # Cuts in blue, boosts in red, deeper with distance from neutral; the map's pale
        # middle is skipped so that every curve stays visible.
        return colours(0.3 * index / 4.0 if index < 5 else 0.7 + 0.3 * (index - 6) / 4.0)

    for ax, (prefix, table, gain_db) in zip(axes, irs.BANDS):
        rows = dict(table)
        rows[5] = (0.0,) * len(irs.TABLE_FREQUENCIES)
        for index in sorted(rows):
            if index == 5:
                name, gain, colour, label = irs.NEUTRAL_NAME + ".wav", 0.0, "black", "0.5 (neutral)"
            else:
                name, gain, colour, label = irs.file_name(prefix, index), gain_db, colour_of(index), f"{index / 10:.1f}"
            freqs, db = measured_curve(os.path.join(args.ir, name), gain)
            band = (freqs >= 20.0) & (freqs <= irs.SAMPLE_RATE / 2.0)
            ax.semilogx(freqs[band], db[band], color=colour, linewidth=1.2, label=label)
            freqs, db = prepared_curve(prepared, name, gain, OTHER_RATE)
            band = (freqs >= 20.0) & (freqs <= top)
            ax.semilogx(freqs[band], db[band], color=colour, linewidth=1.0, linestyle="--")
            ax.plot(irs.TABLE_FREQUENCIES, rows[index], "o", color=colour, markersize=4,
                    markerfacecolor="none")
        ax.axvline(irs.SAMPLE_RATE / 2.0, color="grey", linewidth=0.8, linestyle=":")
        ax.set_title(titles[prefix])
        ax.set_xlim(20.0, top)
        ax.set_xlabel("Frequency (Hz)")
        ax.set_xticks([20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 40000])
        ax.set_xticklabels(["20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k", "40k"])
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(title="band value", fontsize=8, ncol=2, loc="lower right" if prefix == "lowBandImpulse" else "upper left")

    axes[0].set_ylabel("Magnitude (dB)")
    axes[0].set_ylim(-20.0, 20.0)
    fig.suptitle("Embedded impulse responses: files at 44.1 kHz (solid, up to the dotted line), as prepared"
                 " at 96 kHz (dashed), tables (circles)")
    fig.tight_layout()
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    fig.savefig(args.out, dpi=100, metadata={"Software": None})
    for name in os.listdir(prepared):
        os.remove(os.path.join(prepared, name))
    os.rmdir(prepared)
    print("wrote " + os.path.normpath(args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
