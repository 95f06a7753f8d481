#!/usr/bin/python3
"""Trains Morvane's drive model and writes resources/model/driveModel.json.

The model is an LSTM (2 inputs: the sample and the drive-type value; 20 units) and a
linear layer whose output is added to the input sample, the network that RT_LSTM runs.
It learns three drive characters defined below in code, selected by the drive-type
value 0.0, 0.5 and 1.0, on signals synthesised here at 44.1 kHz. Nothing is read from
outside, so the weights can be regenerated anywhere from this file alone.

Run: /usr/bin/python3 tools/train_drive_model.py [--steps N] [--out PATH]
     /usr/bin/python3 tools/train_drive_model.py --check-only   (verify an existing file)

Takes about 14 minutes on two CPU cores with OpenBLAS (Debian: libopenblas0-openmp);
Debian's reference BLAS makes torch's LSTM about twice as slow.
"""

import argparse
import json
import math
import os
import sys
import time

import numpy as np
import scipy.signal
import torch

SAMPLE_RATE = 44100
HIDDEN = 20
POSITIONS = (0.0, 0.5, 1.0)

# The processor halves the model's sum at this position.
HALVED_POSITION = 1.0


# ---------------------------------------------------------------------------------------
# The three drive characters: pre-emphasis, asymmetric soft clipper, gentle low-pass.
# ---------------------------------------------------------------------------------------

# For each position: pre-emphasis coefficient, clipper drive, clipper bias (asymmetry),
# low-pass corner in Hz and output level. The heavy character is twice as loud as it
# should sound, since the processor halves it; the levels put all three at the same RMS,
# after that halving, on a plucked phrase peaking at -6 dBFS.
CHARACTERS = {
    0.0: dict(emphasis=0.10, drive=1.5, bias=0.25, corner=10000.0, level=1.296),
    0.5: dict(emphasis=0.45, drive=9.0, bias=0.12, corner=5500.0, level=0.378),
    1.0: dict(emphasis=0.65, drive=35.0, bias=0.05, corner=4000.0, level=0.400),
}


def drive_target(x, position):
    """The sound the model learns for one drive-type position (float64 in, float64 out)."""
    c = CHARACTERS[position]
    # Pre-emphasis thins the lows before clipping, so chords stay clear at high gain.
    emphasised = scipy.signal.lfilter([1.0, -c["emphasis"]], [1.0], x)
    # The bias makes the two half-waves clip differently (even harmonics); subtracting
    # tanh(bias) keeps silence at zero.
    clipped = np.tanh(c["drive"] * emphasised + c["bias"]) - math.tanh(c["bias"])
    pole = math.exp(-2.0 * math.pi * c["corner"] / SAMPLE_RATE)
    smoothed = scipy.signal.lfilter([1.0 - pole], [1.0, -pole], clipped)
    return c["level"] * smoothed


# ---------------------------------------------------------------------------------------
# Training signals.
# ---------------------------------------------------------------------------------------

def pluck(rng, frequency, seconds, damping):
    """A Karplus-Strong string: a noise burst recirculated through a delay and a
    two-point average, which gives the decaying, darkening tone of a plucked string."""
    n = int(seconds * SAMPLE_RATE)
    period = max(2, int(round(SAMPLE_RATE / frequency)))
    y = np.zeros(n + period + 1)
    burst = rng.uniform(-1.0, 1.0, period)
    # Plucking away from the bridge removes some harmonics (a comb on the excitation).
    position = int(period * rng.uniform(0.1, 0.4))
    burst = burst - np.roll(burst, position) * rng.uniform(0.3, 0.9)
    y[1:period + 1] = burst
    start = period + 1
    while start < len(y):
        end = min(start + period, len(y))
        y[start:end] = damping * 0.5 * (y[start - period:end - period] + y[start - period - 1:end - period - 1])
        start = end
    return y[1:n + 1]


def pickup_filter(rng, x):
    """A random resonant low-pass standing in for pickups and tone controls."""
    corner = rng.uniform(1500.0, 9000.0)
    q = rng.uniform(0.6, 2.0)
    b, a = scipy.signal.iirfilter(2, corner / (SAMPLE_RATE / 2), btype="low", ftype="butter", output="ba")
    if q > 0.8:
        # A peaking bump near the corner, as a loaded pickup has.
        w0 = 2.0 * math.pi * corner * 0.8 / SAMPLE_RATE
        alpha = math.sin(w0) / (2.0 * q)
        gain = 10 ** (rng.uniform(2.0, 8.0) / 40.0)
        bp = [1 + alpha * gain, -2 * math.cos(w0), 1 - alpha * gain]
        ap = [1 + alpha / gain, -2 * math.cos(w0), 1 - alpha / gain]
        x = scipy.signal.lfilter(bp, ap, x)
    return scipy.signal.lfilter(b, a, x)


def note_or_chord(rng):
    seconds = rng.uniform(0.3, 2.5)
    damping = rng.uniform(0.985, 0.9995)  # palm-muted to ringing
    root = 82.41 * 2 ** (rng.integers(0, 24) / 12.0)
    if rng.random() < 0.45:
        return pluck(rng, root * (1 + rng.uniform(0, 1)), seconds, damping)
    # A strummed chord: strings a few milliseconds apart, on intervals of common shapes.
    shapes = ([0, 7, 12], [0, 7, 12, 16, 19, 24], [0, 5, 10, 15, 19, 24], [0, 7, 12, 15, 19], [0, 4, 7, 12])
    shape = shapes[rng.integers(0, len(shapes))]
    n = int(seconds * SAMPLE_RATE)
    out = np.zeros(n)
    offset = 0
    step = int(rng.uniform(0.003, 0.03) * SAMPLE_RATE)
    for semitones in shape:
        if offset >= n:
            break
        s = pluck(rng, root * 2 ** (semitones / 12.0), seconds, damping) * rng.uniform(0.6, 1.0)
        out[offset:] += s[:n - offset]
        offset += step
    return out


def sweep(rng):
    seconds = rng.uniform(0.5, 2.5)
    t = np.arange(int(seconds * SAMPLE_RATE)) / SAMPLE_RATE
    f0, f1 = rng.uniform(40.0, 200.0), rng.uniform(2000.0, 12000.0)
    if rng.random() < 0.5:
        f0, f1 = f1, f0
    phase = 2 * math.pi * f0 * seconds / math.log(f1 / f0) * (np.exp(t / seconds * math.log(f1 / f0)) - 1)
    envelope = np.minimum(1.0, np.minimum(t, seconds - t) / 0.02)
    if rng.random() < 0.5:
        # A level that changes while sweeping, so the clipper is seen at every depth.
        envelope = envelope * 10 ** (rng.uniform(-30.0, 0.0) / 20.0 * t / seconds)
    return np.sin(phase) * envelope


def noise_burst(rng):
    seconds = rng.uniform(0.05, 0.6)
    n = int(seconds * SAMPLE_RATE)
    x = rng.standard_normal(n)
    if rng.random() < 0.5:
        # Pinkish: a one-pole low-pass of random corner.
        pole = math.exp(-2 * math.pi * rng.uniform(200.0, 5000.0) / SAMPLE_RATE)
        x = scipy.signal.lfilter([1 - pole], [1, -pole], x)
    attack = max(1, int(rng.uniform(0.001, 0.02) * SAMPLE_RATE))
    envelope = np.minimum(1.0, np.arange(n) / attack) * np.exp(-np.arange(n) / (n * rng.uniform(0.2, 1.0)))
    return x * envelope


def synthesise(seed, seconds):
    """Events at peak levels from -32 to 0 dBFS, separated by short gaps of silence."""
    rng = np.random.default_rng(seed)
    pieces = []
    total = 0
    target = int(seconds * SAMPLE_RATE)
    while total < target:
        kind = rng.random()
        if kind < 0.6:
            x = pickup_filter(rng, note_or_chord(rng))
        elif kind < 0.8:
            x = sweep(rng)
        else:
            x = noise_burst(rng)
        peak_db = rng.uniform(-32.0, 0.0)
        x = x / (np.max(np.abs(x)) + 1e-12) * 10 ** (peak_db / 20.0)
        gap = np.zeros(int(rng.uniform(0.0, 0.15) * SAMPLE_RATE))
        pieces += [x, gap]
        total += len(x) + len(gap)
    return np.concatenate(pieces)[:target]


def plucked_phrase(seed, seconds, peak_db):
    """Notes and chords only, normalised to one peak level: the loudness reference."""
    rng = np.random.default_rng(seed)
    pieces = []
    while sum(len(p) for p in pieces) < seconds * SAMPLE_RATE:
        pieces.append(pickup_filter(rng, note_or_chord(rng)))
    x = np.concatenate(pieces)[:int(seconds * SAMPLE_RATE)]
    return x / np.max(np.abs(x)) * 10 ** (peak_db / 20.0)


# ---------------------------------------------------------------------------------------
# Model.
# ---------------------------------------------------------------------------------------

class DriveModel(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.rec = torch.nn.LSTM(input_size=2, hidden_size=HIDDEN, batch_first=True)
        self.lin = torch.nn.Linear(HIDDEN, 1)

    def forward(self, x, state=None):
        """x: (batch, time, 2); returns the skip-connected output (batch, time)."""
        h, state = self.rec(x, state)
        return self.lin(h)[..., 0] + x[..., 0], state


def with_condition(audio, conditions):
    """(batch, time) audio and (batch,) conditions to the (batch, time, 2) model input."""
    cond = conditions[:, None].expand_as(audio)
    return torch.stack([audio, cond], dim=-1)


# ---------------------------------------------------------------------------------------
# Export and a plain float32 reference of the exported weights.
# ---------------------------------------------------------------------------------------

STATE_KEYS = ("rec.weight_ih_l0", "rec.weight_hh_l0", "rec.bias_ih_l0", "rec.bias_hh_l0", "lin.weight", "lin.bias")


def to_json_numbers(array):
    # float(np.float32) widens exactly; json writes repr of the double, which parses back
    # to that same double, so every number in the text is exactly a 32-bit float.
    a = np.asarray(array, dtype=np.float32)
    if a.ndim == 1:
        return [float(v) for v in a]
    return [to_json_numbers(row) for row in a]


def export_json(model, path):
    state = model.state_dict()
    document = {
        "model_data": {
            "model": "SimpleRNN", "input_size": 2, "skip": 1, "output_size": 1,
            "unit_type": "LSTM", "num_layers": 1, "hidden_size": HIDDEN, "bias_fl": True,
        },
        "state_dict": {key: to_json_numbers(state[key].detach().cpu().numpy()) for key in STATE_KEYS},
    }
    text = json.dumps(document, separators=(", ", ": "), allow_nan=False)
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="ascii", newline="") as f:
        f.write(text)
    return text


def load_json_weights(path):
    with open(path, "r", encoding="ascii") as f:
        document = json.load(f)
    sd = document["state_dict"]
    return {key: np.asarray(sd[key], dtype=np.float32) for key in STATE_KEYS}


def sigmoid32(z):
    return np.float32(1.0) / (np.float32(1.0) + np.exp(-z))


def reference_forward(weights, audio, condition):
    """The drive model as RT_LSTM computes it, in float32 numpy: gates in the order
    input, forget, cell, output; one bias per gate = bias_ih + bias_hh; output = dense
    + input sample. audio: (batch, time) float32; condition: per stream (batch,), fed
    as the value itself at every sample, as RT_LSTM does while it is unchanged."""
    w_ih, w_hh = weights["rec.weight_ih_l0"], weights["rec.weight_hh_l0"]
    bias = (weights["rec.bias_ih_l0"] + weights["rec.bias_hh_l0"]).astype(np.float32)
    w_lin, b_lin = weights["lin.weight"][0], weights["lin.bias"][0]
    audio = np.asarray(audio, dtype=np.float32)
    batch, steps = audio.shape
    cond = np.asarray(condition, dtype=np.float32)
    h = np.zeros((batch, HIDDEN), np.float32)
    c = np.zeros((batch, HIDDEN), np.float32)
    out = np.empty_like(audio)
    # The conditioning column's contribution is constant per stream.
    cond_term = cond[:, None] * w_ih[:, 1][None, :] + bias[None, :]
    for n in range(steps):
        z = audio[:, n:n + 1] * w_ih[:, 0][None, :] + cond_term + h @ w_hh.T
        i = sigmoid32(z[:, 0:HIDDEN])
        f = sigmoid32(z[:, HIDDEN:2 * HIDDEN])
        g = np.tanh(z[:, 2 * HIDDEN:3 * HIDDEN])
        o = sigmoid32(z[:, 3 * HIDDEN:4 * HIDDEN])
        c = f * c + i * g
        h = o * np.tanh(c)
        out[:, n] = h @ w_lin + b_lin + audio[:, n]
    return out


# ---------------------------------------------------------------------------------------
# Evaluation helpers.
# ---------------------------------------------------------------------------------------

def esr(y, t):
    return float(np.sum((y - t) ** 2) / np.sum(t ** 2))


def split_with_warmup(signal, pieces, warmup):
    """Cuts a long signal into equal pieces run side by side; each piece is preceded by
    the audio before it, so the recurrent state has settled where scoring starts."""
    length = (len(signal) - warmup) // pieces
    rows = [signal[k * length:k * length + warmup + length] for k in range(pieces)]
    return np.stack(rows), length


def run_torch(model, audio, position, chunk=4096):
    with torch.no_grad():
        x = torch.from_numpy(audio.astype(np.float32))
        cond = torch.full((x.shape[0],), position)
        outputs, state = [], None
        for start in range(0, x.shape[1], chunk):
            y, state = model(with_condition(x[:, start:start + chunk], cond), state)
            outputs.append(y)
        return torch.cat(outputs, dim=1).numpy()


def rms_db(x):
    return 20 * math.log10(math.sqrt(float(np.mean(np.square(x)))) + 1e-12)


# ---------------------------------------------------------------------------------------
# Main.
# ---------------------------------------------------------------------------------------

def set_determinism(seed, threads):
    torch.manual_seed(seed)
    np.random.seed(seed)
    torch.set_num_threads(threads)
    torch.use_deterministic_algorithms(True)


def train(args):
    set_determinism(args.seed, args.threads)
    started = time.time()

    train_x = synthesise(seed=args.seed + 1, seconds=args.train_seconds)
    train_t = {p: drive_target(train_x, p).astype(np.float32) for p in POSITIONS}
    train_x = train_x.astype(np.float32)
    print(f"synthesised {len(train_x) / SAMPLE_RATE:.0f} s of training audio in {time.time() - started:.1f} s",
          flush=True)

    model = DriveModel()
    with torch.no_grad():
        model.lin.weight.mul_(0.1)
        model.lin.bias.zero_()
        # Forget gates start open-ish so that the state carries over a few samples.
        model.rec.bias_hh_l0[HIDDEN:2 * HIDDEN].fill_(1.0)

    optimiser = torch.optim.Adam(model.parameters(), lr=args.lr)
    schedule = torch.optim.lr_scheduler.OneCycleLR(optimiser, max_lr=args.lr, total_steps=args.steps,
                                                   pct_start=0.05, div_factor=10.0, final_div_factor=50.0)

    rng = np.random.default_rng(args.seed + 2)
    batch = args.batch
    # Equal thirds of the batch for each position, so every update sees all three.
    conditions = torch.tensor([POSITIONS[k % 3] for k in range(batch)], dtype=torch.float32)
    targets_by_row = [train_t[POSITIONS[k % 3]] for k in range(batch)]
    span = args.warmup + args.chunk * args.chunks_per_segment

    step = 0
    report_every = max(1, args.steps // 40)
    running = []
    while step < args.steps:
        starts = rng.integers(0, len(train_x) - span, batch)
        x_seg = torch.from_numpy(np.stack([train_x[s:s + span] for s in starts]))
        t_seg = torch.from_numpy(np.stack([targets_by_row[k][s:s + span] for k, s in enumerate(starts)]))

        with torch.no_grad():
            _, state = model(with_condition(x_seg[:, :args.warmup], conditions))

        for k in range(args.chunks_per_segment):
            if step >= args.steps:
                break
            a = args.warmup + k * args.chunk
            x = x_seg[:, a:a + args.chunk]
            t = t_seg[:, a:a + args.chunk]
            y, state = model(with_condition(x, conditions), state)
            state = tuple(s.detach() for s in state)

            loss = 0.0
            for p in POSITIONS:
                rows = conditions == p
                err = y[rows] - t[rows]
                energy = torch.sum(t[rows] ** 2) + 1e-6
                # Error-to-signal ratio, plus a little of the mean error so that the model
                # adds no offset of its own.
                loss = loss + torch.sum(err ** 2) / energy
                loss = loss + 0.5 * torch.sum(torch.mean(err, dim=1) ** 2) * args.chunk / energy
            loss = loss / len(POSITIONS)

            optimiser.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
            optimiser.step()
            schedule.step()
            step += 1
            running.append(float(loss))
            if step % report_every == 0:
                print(f"step {step:6d}/{args.steps}  loss {np.mean(running):.5f}  "
                      f"lr {schedule.get_last_lr()[0]:.2e}  {time.time() - started:.0f} s", flush=True)
                running = []

    training_time = time.time() - started
    print(f"trained in {training_time:.0f} s", flush=True)
    return model, training_time


def evaluate(weights_path, model, args):
    """ESR on held-out audio, torch against the float32 reference, and loudness."""
    weights = load_json_weights(weights_path)
    ok = True

    # The exported weights run through the plain reference must reproduce torch.
    if model is not None:
        probe = synthesise(seed=args.seed + 3, seconds=1.0)
        probe_rows, _ = split_with_warmup(probe, 4, 0)
        for p in POSITIONS:
            ref = reference_forward(weights, probe_rows, np.full(probe_rows.shape[0], p))
            tor = run_torch(model, probe_rows, p)
            diff = float(np.max(np.abs(ref - tor)))
            print(f"reference vs torch, position {p}: max |difference| {diff:.2e}")
            ok = ok and diff < 1e-4

    held_out = synthesise(seed=args.seed + 4, seconds=args.held_out_seconds)
    warmup = 2048
    rows, length = split_with_warmup(held_out, 24, warmup)
    held_targets = {p: drive_target(held_out, p) for p in POSITIONS}
    results = {}
    for p in POSITIONS:
        y = reference_forward(weights, rows, np.full(rows.shape[0], p))[:, warmup:]
        trows, _ = split_with_warmup(held_targets[p], 24, warmup)
        t = trows[:, warmup:]
        results[p] = esr(y, t)
        finite = bool(np.all(np.isfinite(y)))
        print(f"held-out ESR, position {p}: {results[p]:.5f}  (peak {np.max(np.abs(y)):.3f}, finite {finite})")
        ok = ok and finite

    # Loudness after the processor's halving, on plucked phrases at two levels.
    for peak_db in (-6.0, -18.0):
        phrase = plucked_phrase(seed=args.seed + 5, seconds=6.0, peak_db=peak_db)
        prow = phrase[None, :].astype(np.float32)
        levels = []
        for p in POSITIONS:
            y = reference_forward(weights, prow, [p])[0]
            if p == HALVED_POSITION:
                y = 0.5 * y
            levels.append(rms_db(y))
        print(f"RMS after halving, phrase peaking at {peak_db:.0f} dBFS (input {rms_db(phrase):.1f} dBFS): "
              + ", ".join(f"{p}: {l:.1f} dBFS" for p, l in zip(POSITIONS, levels)))
    return ok, results


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out", default=os.path.join(here, "..", "resources", "model", "driveModel.json"))
    parser.add_argument("--steps", type=int, default=3000)
    parser.add_argument("--batch", type=int, default=192)
    parser.add_argument("--chunk", type=int, default=512)
    parser.add_argument("--chunks-per-segment", type=int, default=8)
    parser.add_argument("--warmup", type=int, default=256)
    parser.add_argument("--lr", type=float, default=1e-2)
    parser.add_argument("--seed", type=int, default=20240611)
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--train-seconds", type=float, default=240.0)
    parser.add_argument("--held-out-seconds", type=float, default=40.0)
    parser.add_argument("--check-only", action="store_true", help="evaluate the existing weight file only")
    args = parser.parse_args()

    if args.check_only:
        set_determinism(args.seed, args.threads)
        ok, _ = evaluate(args.out, None, args)
        return 0 if ok else 1

    started, cpu_started = time.time(), time.process_time()
    model, training_time = train(args)
    text = export_json(model, args.out)
    print(f"wrote {args.out}: {len(text.encode('ascii'))} bytes")
    ok, _ = evaluate(args.out, model, args)
    print(f"training {training_time:.0f} s; whole run {time.time() - started:.0f} s wall clock, "
          f"{time.process_time() - cpu_started:.0f} s of CPU time")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
