#!/usr/bin/python3
"""Draws every picture that the plug-in window embeds into resources/images/.

Run from anywhere:  /usr/bin/python3 tools/make_pictures.py [--preview]

Everything is drawn at four times the final size from signed-distance shapes and
numpy textures, then reduced with a Lanczos filter, so edges come out smooth. The
textures use a seeded generator and the PNGs carry no time stamp, so each run
writes the same bytes. The lettering uses the embedded panel font, so the
background's text matches the preset menu's. --preview also writes a contact
sheet with two mock-ups of the window to docs/pictures-preview.png.
"""

import argparse
import math
import sys
from pathlib import Path

import numpy as np
from PIL import Image, ImageDraw, ImageFont

ROOT = Path(__file__).resolve().parent.parent
IMAGES = ROOT / "resources" / "images"
FONT_FILE = ROOT / "resources" / "fonts" / "DejaVuSansCondensed-Bold.ttf"
PREVIEW = ROOT / "docs" / "pictures-preview.png"

SS = 4  # supersampling factor

# The window draws the 600 x 670 background into 491 x 549; controls are placed in
# window pixels, so the background's marks are placed through this mapping.
WINDOW_W, WINDOW_H = 491, 549
BG_W, BG_H = 600, 670
SX, SY = BG_W / WINDOW_W, BG_H / WINDOW_H

# Control bounds in window pixels (x, y, w, h), as the editor sets them.
BOUNDS = {
    "lowBand":  (71, 291, 147, 147),
    "highBand": (71, 138, 147, 147),
    "preDrive": (313, 136, 73, 73),
    "postGain": (311, 359, 73, 73),
    "driveType": (313, 266, 73, 73),
    "power":    (407, 220, 24, 49),
    "presetBox": (118, 504, 172, 24),
    "save":     (342, 510, 16, 32),
    "delete":   (360, 510, 16, 32),
    "previous": (304, 510, 16, 32),
    "next":     (319, 510, 16, 32),
}

KNOB_FRAMES = 129
SWEEP_DEG = 135.0  # pointer travels from -135 to +135 degrees, 0 = straight up

# Palette: warm dark steel, cream print, brass.
PANEL = np.array([46, 42, 38], np.float32)
CREAM = (238, 226, 198)
CREAM_DIM = (196, 184, 158)
BRASS = (204, 166, 98)
BAKELITE = np.array([22, 20, 19], np.float32)
AMBER = np.array([255, 168, 52], np.float32)
LIGHT = np.array([-0.45, -0.65, 0.62], np.float32)  # from the upper left, towards the viewer
LIGHT /= np.linalg.norm(LIGHT)

# Expected size of every picture: (width, height, frame count).
EXPECTED = {
    "backgroundImage.png":      (600, 670, 1),
    "highBandKnobStrip.png":    (180, 23220, 129),
    "lowBandKnobStrip.png":     (180, 23220, 129),
    "preDriveKnobStrip.png":    (90, 11610, 129),
    "postGainKnobStrip.png":    (90, 11610, 129),
    "driveTypeSwitchStrip.png": (90, 270, 3),
    "lampFilmStrip.png":        (53, 6837, 129),
    "powerSwitchStrip.png":     (30, 60, 2),
    "saveButtonStrip.png":      (20, 40, 2),
    "deleteButtonStrip.png":    (20, 40, 2),
    "previousButtonStrip.png":  (20, 40, 2),
    "nextButtonStrip.png":      (20, 40, 2),
}


# ----------------------------------------------------------------------------
# Drawing primitives. Canvases are premultiplied RGBA float arrays at SS times the
# final size; lengths are given in final pixels.

def canvas(w, h):
    return np.zeros((h * SS, w * SS, 4), np.float32)


def grid(w, h, cx, cy):
    """Sample-centre coordinates in final pixels relative to (cx, cy)."""
    xs = (np.arange(w * SS, dtype=np.float32) + 0.5) / SS - cx
    ys = (np.arange(h * SS, dtype=np.float32) + 0.5) / SS - cy
    return np.meshgrid(xs, ys)


def coverage(sd, soft=1.0):
    """Coverage of a shape from its signed distance (negative inside)."""
    return np.clip(0.5 - sd * SS / soft, 0.0, 1.0)


def over(dst, rgb, alpha):
    """Composites straight colour rgb (array HxWx3 or triple) with alpha over dst."""
    a = alpha[..., None]
    dst[..., :3] = np.asarray(rgb, np.float32) / 255.0 * a + dst[..., :3] * (1.0 - a)
    dst[..., 3:] = a + dst[..., 3:] * (1.0 - a)


def segment_sd(X, Y, ax, ay, bx, by, r0, r1=None):
    """Distance to a segment with a radius that runs from r0 at a to r1 at b."""
    r1 = r0 if r1 is None else r1
    px, py = X - ax, Y - ay
    dx, dy = bx - ax, by - ay
    h = np.clip((px * dx + py * dy) / (dx * dx + dy * dy), 0.0, 1.0)
    return np.hypot(px - dx * h, py - dy * h) - (r0 + (r1 - r0) * h)


def round_rect_sd(X, Y, x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    qx, qy = np.abs(X - cx) - hx, np.abs(Y - cy) - hy
    outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
    return outside + np.minimum(np.maximum(qx, qy), 0) - r


def polygon_sd(X, Y, pts):
    """Signed distance to a closed polygon (negative inside)."""
    d = np.full(X.shape, np.inf, np.float32)
    inside = np.zeros(X.shape, bool)
    n = len(pts)
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[(i + 1) % n]
        d = np.minimum(d, segment_sd(X, Y, ax, ay, bx, by, 0.0))
        crosses = ((ay > Y) != (by > Y)) & (X < (bx - ax) * (Y - ay) / (by - ay + 1e-12) + ax)
        inside ^= crosses
    return np.where(inside, -d, d)


def direction(deg):
    """Unit vector of an angle measured clockwise from straight up (screen y down)."""
    a = math.radians(deg)
    return math.sin(a), -math.cos(a)


def shade_bevel(sd, base, bevel, tilt=0.9, extra_nx=None, extra_ny=None,
                 ambient=0.55, diffuse=0.55, spec=0.35, shininess=18.0):
    """Lights a flat-topped shape whose rim rounds off over `bevel` px.

    The rim's normal leans outwards along the distance gradient, so its upper-left
    side catches the light and its lower-right side falls into shade."""
    gy, gx = np.gradient(sd, 1.0 / SS)
    g = np.hypot(gx, gy) + 1e-6
    gx, gy = gx / g, gy / g
    t = np.clip((sd + bevel) / bevel, 0.0, 1.0)  # 0 on the top, 1 at the edge
    lean = tilt * t * t
    nx, ny = gx * lean, gy * lean
    if extra_nx is not None:
        nx = nx + extra_nx
        ny = ny + extra_ny
    nz = np.sqrt(np.clip(1.0 - nx * nx - ny * ny, 0.05, 1.0))
    n = np.sqrt(nx * nx + ny * ny + nz * nz)
    nx, ny, nz = nx / n, ny / n, nz / n
    lam = np.clip(nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2], 0.0, 1.0)
    hz = LIGHT + np.array([0, 0, 1], np.float32)
    hz /= np.linalg.norm(hz)
    sp = np.clip(nx * hz[0] + ny * hz[1] + nz * hz[2], 0.0, 1.0) ** shininess
    rgb = np.asarray(base, np.float32) * (ambient + diffuse * lam)[..., None] + 255.0 * spec * sp[..., None]
    return np.clip(rgb, 0, 255)


def finish(c, w, h):
    """Reduces a supersampled canvas to a w x h RGBA image."""
    c = np.clip(c, 0.0, 1.0)
    data = (c * 255.0 + 0.5).astype(np.uint8)
    big = Image.frombuffer("RGBa", (w * SS, h * SS), data.tobytes(), "raw", "RGBa", 0, 1)
    return big.resize((w, h), Image.LANCZOS).convert("RGBA")


def blur(a, radius_px):
    """Separable box blur (three passes approximate a Gaussian); radius in final px."""
    r = max(1, int(radius_px * SS / 2))
    out = a.astype(np.float32)
    for _ in range(3):
        for axis in (0, 1):
            pad = [(0, 0)] * out.ndim
            pad[axis] = (r + 1, r)
            c = np.cumsum(np.pad(out, pad, mode="edge"), axis=axis, dtype=np.float64)
            hi = np.take(c, np.arange(2 * r + 1, c.shape[axis]), axis=axis)
            lo = np.take(c, np.arange(0, c.shape[axis] - 2 * r - 1), axis=axis)
            out = ((hi - lo) / (2 * r + 1)).astype(np.float32)
    return out


_fonts = {}


def font(px):
    key = round(px * SS)
    if key not in _fonts:
        _fonts[key] = ImageFont.truetype(str(FONT_FILE), key)
    return _fonts[key]


def text_mask(shape, text, px, x, y, tracking=0.0, anchor="mm"):
    """Coverage mask of a line of text placed by its middle (mm), left (lm) or right (rm)."""
    f = font(px)
    advances = [f.getlength(ch) for ch in text]
    width = sum(advances) + tracking * SS * (len(text) - 1)
    left = x * SS - {"m": width / 2, "l": 0, "r": width}[anchor[0]]
    img = Image.new("L", (shape[1], shape[0]), 0)
    d = ImageDraw.Draw(img)
    pos = left
    for ch, adv in zip(text, advances):
        d.text((pos, y * SS), ch, font=f, fill=255, anchor="lm")
        pos += adv + tracking * SS
    return np.asarray(img, np.float32) / 255.0


def smooth_noise_1d(rng, n, scale):
    """Band-limited noise over n samples with features about `scale` samples long."""
    k = max(1, int(scale))
    raw = rng.standard_normal(n + 4 * k)
    kern = np.hanning(2 * k + 1)
    kern /= kern.sum()
    s = np.convolve(raw, kern, mode="same")[2 * k:2 * k + n]
    return s / (s.std() + 1e-9)


# ----------------------------------------------------------------------------
# Knobs

def knob_layers(F, R_skirt, R_cap, flutes, seed):
    """Everything of a skirted brass-cap knob that does not turn with it."""
    X, Y = grid(F, F, F / 2, F / 2)
    r = np.hypot(X, Y)
    th = np.arctan2(X, -Y)
    rng = np.random.default_rng(seed)

    shadow = np.clip(1.0 - (np.hypot(X, Y - R_skirt * 0.10) - R_skirt * 0.92) / (R_skirt * 0.16), 0, 1)
    shadow = 0.62 * blur(shadow, R_skirt * 0.09) ** 1.5

    # Spun brass: concentric fine rings and the two bright wedges that a lathe-turned
    # face shows towards the light.
    rings = smooth_noise_1d(rng, 4096, 2)
    ring_idx = np.clip((r / R_cap * 4095).astype(np.int32), 0, 4095)
    spun = 0.80 + 0.16 * np.cos(2.0 * (th + math.radians(40))) + 0.045 * rings[ring_idx]
    spun -= 0.10 * np.clip(r / R_cap, 0, 1) ** 3  # the face domes slightly
    cap_sd = r - R_cap
    cap_rgb = np.asarray(BRASS, np.float32) * spun[..., None]
    rim = shade_bevel(cap_sd, np.asarray(BRASS, np.float32) * 0.95, bevel=max(1.2, R_cap * 0.07),
                       tilt=0.95, ambient=0.45, diffuse=0.65, spec=0.55, shininess=12.0)
    t = np.clip((cap_sd + max(1.2, R_cap * 0.07)) / max(1.2, R_cap * 0.07), 0, 1)[..., None]
    cap_rgb = np.clip(cap_rgb * (1 - t) + rim * t, 0, 255)
    cap_a = coverage(cap_sd)
    # the cap stands a little proud of the skirt
    cap_shadow = 0.55 * blur(coverage(np.hypot(X, Y - R_cap * 0.05) - R_cap * 1.02), R_cap * 0.04)
    return dict(X=X, Y=Y, r=r, th=th, shadow=shadow, cap_rgb=cap_rgb, cap_a=cap_a, cap_shadow=cap_shadow)


def knob_frame(L, F, R_skirt, R_cap, flutes, angle):
    X, Y, r, th = L["X"], L["Y"], L["r"], L["th"]
    c = canvas(F, F)
    over(c, (0, 0, 0), L["shadow"])

    # Fluted bakelite skirt: the flutes turn with the knob, the light does not.
    tr = th - math.radians(angle)
    wave = np.cos(flutes * tr)
    skirt_sd = r - (R_skirt - 0.9 * (R_skirt / 56.0) * (0.5 + 0.5 * wave))
    flute_tilt = 0.35 * np.sin(flutes * tr) * np.clip((r - R_cap) / (R_skirt - R_cap), 0, 1)
    tx, ty = np.cos(th), np.sin(th)  # tangent of the rim, clockwise
    skirt_rgb = shade_bevel(skirt_sd, BAKELITE * 2.2, bevel=R_skirt - R_cap, tilt=0.75,
                             extra_nx=flute_tilt * tx, extra_ny=flute_tilt * ty,
                             ambient=0.45, diffuse=0.75, spec=0.22, shininess=10.0)
    over(c, skirt_rgb, coverage(skirt_sd))

    # Cream index line on the skirt, then the brass cap with its engraved pointer.
    ux, uy = direction(angle)
    w = max(1.1, R_skirt * 0.035)
    line = segment_sd(X, Y, ux * (R_cap + 1.5), uy * (R_cap + 1.5), ux * (R_skirt - 2.5), uy * (R_skirt - 2.5), w)
    over(c, CREAM, coverage(line) * 0.97)
    over(c, (0, 0, 0), L["cap_shadow"])
    over(c, L["cap_rgb"], L["cap_a"])
    # An engraving has a lit lower lip and a dark floor.
    a0, a1 = R_cap * 0.30, R_cap - 2.2
    lip = segment_sd(X, Y - 0.5, ux * a0, uy * a0, ux * a1, uy * a1, w * 0.95)
    groove = segment_sd(X, Y, ux * a0, uy * a0, ux * a1, uy * a1, w * 0.95)
    over(c, (250, 226, 170), coverage(lip) * 0.55)
    over(c, (28, 20, 12), coverage(groove) * 0.92)
    return c


def knob_strip(F, R_skirt, R_cap, flutes, seed):
    L = knob_layers(F, R_skirt, R_cap, flutes, seed)
    strip = Image.new("RGBA", (F, F * KNOB_FRAMES))
    for k in range(KNOB_FRAMES):
        angle = -SWEEP_DEG + 2.0 * SWEEP_DEG * k / (KNOB_FRAMES - 1)
        strip.paste(finish(knob_frame(L, F, R_skirt, R_cap, flutes, angle), F, F), (0, k * F))
    return strip


def chicken_head_strip():
    """The three-position drive selector: a chicken-head knob on a round base."""
    F = 90
    X, Y = grid(F, F, F / 2, F / 2)
    r = np.hypot(X, Y)
    shadow = np.clip(1.0 - (np.hypot(X, Y - 3) - 27) / 6.0, 0, 1)
    shadow = 0.55 * blur(shadow, 3.0) ** 1.5
    strip = Image.new("RGBA", (F, F * 3))
    for k, angle in enumerate((-90.0, 0.0, 90.0)):
        c = canvas(F, F)
        over(c, (0, 0, 0), shadow)
        base_sd = r - 26.0
        over(c, shade_bevel(base_sd, BAKELITE * 2.0, bevel=3.0, tilt=0.8, spec=0.2), coverage(base_sd))
        ux, uy = direction(angle)
        head = segment_sd(X, Y, -ux * 9, -uy * 9, ux * 34.5, uy * 34.5, 13.5, 3.8)
        shadow_head = blur(coverage(segment_sd(X, Y - 2.5, -ux * 9, -uy * 9, ux * 34.5, uy * 34.5, 13.5, 3.8)), 1.6)
        over(c, (0, 0, 0), 0.55 * shadow_head * coverage(base_sd - 1.0, 1.0))
        over(c, shade_bevel(head, BAKELITE * 2.6, bevel=5.5, tilt=0.85, spec=0.32, shininess=14.0), coverage(head))
        line = segment_sd(X, Y, ux * 6.0, uy * 6.0, ux * 32.0, uy * 32.0, 1.3)
        over(c, CREAM, coverage(line))
        strip.paste(finish(c, F, F), (0, k * F))
    return strip


# ----------------------------------------------------------------------------
# Lamp, power switch and small buttons

def jewel(c, X, Y, R, glow, hot):
    """A faceted amber jewel of radius R lit to `glow` (0 dark .. 1 full)."""
    r = np.hypot(X, Y)
    th = np.arctan2(Y, X)
    facets = 0.5 + 0.5 * np.cos(8 * th) * np.clip(r / R, 0, 1)
    dark = np.array([70, 34, 14], np.float32)
    lit = AMBER * (1.0 - 0.45 * (r / R) ** 2)[..., None] + np.array([255, 250, 220], np.float32) * (hot * np.exp(-(r / (R * 0.45)) ** 2))[..., None]
    rgb = dark * (1 - glow) + lit * glow
    rgb = rgb * (0.82 + 0.18 * facets)[..., None]
    over(c, np.clip(rgb, 0, 255), coverage(r - R))
    # a glint of the room light that stays whether the lamp is lit or not
    g = np.exp(-(((X + R * 0.35) / (R * 0.28)) ** 2 + ((Y + R * 0.42) / (R * 0.18)) ** 2))
    over(c, (255, 255, 255), 0.55 * g * coverage(r - R))


def chrome_ring(c, X, Y, R_out, R_in):
    r = np.hypot(X, Y)
    sd = np.maximum(r - R_out, R_in - r)
    th = np.arctan2(X, -Y)
    metal = 150 + 70 * np.cos(2.0 * (th + math.radians(40)))
    rgb = shade_bevel(r - R_out, np.stack([metal, metal * 0.98, metal * 0.95], -1), bevel=R_out - R_in,
                       tilt=0.7, spec=0.5, shininess=16.0)
    over(c, rgb, coverage(sd))


def lamp_strip():
    F = 53
    X, Y = grid(F, F, F / 2, F / 2)
    r = np.hypot(X, Y)
    strip = Image.new("RGBA", (F, F * KNOB_FRAMES))
    for k in range(KNOB_FRAMES):
        # perceptually even fade from full glow (frame 0) to cold (frame 128)
        glow = (1.0 - k / (KNOB_FRAMES - 1)) ** 1.6
        c = canvas(F, F)
        halo = np.exp(-((r - 14) / 9.0) ** 2) * (r > 14)
        over(c, AMBER, 0.55 * glow * halo)
        over(c, (0, 0, 0), 0.5 * blur(coverage(np.hypot(X, Y - 1.5) - 19.5), 1.5))
        chrome_ring(c, X, Y, 19.0, 14.0)
        jewel(c, X, Y, 14.3, glow, glow)
        strip.paste(finish(c, F, F), (0, k * F))
    return strip


def power_symbol_sd(X, Y, R):
    """The IEC power symbol: an open ring with a bar through its gap."""
    r = np.hypot(X, Y)
    th = np.degrees(np.arctan2(X, -Y))
    ring = np.abs(r - R) - R * 0.16
    gap = np.abs(th) < 38
    ring = np.where(gap, np.inf, ring)
    # round ends of the ring where it meets the gap
    for s in (-1, 1):
        ex, ey = direction(s * 38)
        ring = np.minimum(ring, np.hypot(X - ex * R, Y - ey * R) - R * 0.16)
    bar = segment_sd(X, Y, 0, -R * 1.18, 0, -R * 0.15, R * 0.16)
    return np.minimum(ring, bar)


def power_switch_strip():
    # The button is 24 px wide and the frame 30: keep the picture in the left 24 columns.
    F = 30
    cx, cy = 11.9, 14.5
    X, Y = grid(F, F, cx, cy)
    r = np.hypot(X, Y)
    strip = Image.new("RGBA", (F, F * 2))
    for k, lit in enumerate((True, False)):
        c = canvas(F, F)
        over(c, (0, 0, 0), 0.55 * blur(coverage(np.hypot(X, Y - 1.0) - 10.6), 0.6))
        chrome_ring(c, X, Y, 10.9, 8.2)
        pressed = not lit
        cap_sd = r - 8.2
        face = np.array([48, 40, 34], np.float32) * (0.9 if pressed else 1.0)
        face_rgb = shade_bevel(cap_sd, face * (1.5 if pressed else 1.9), bevel=2.4 if not pressed else 1.2,
                                tilt=0.7 if not pressed else -0.5, spec=0.25)
        over(c, face_rgb, coverage(cap_sd))
        # the lit symbol sits in a soft amber wash
        sym = power_symbol_sd(X, Y - (0.4 if pressed else 0.0), 4.4)
        if lit:
            over(c, AMBER, 0.42 * np.exp(-(r / 6.5) ** 2) * coverage(cap_sd))
            over(c, AMBER, 0.6 * blur(coverage(sym), 1.2))
            over(c, (255, 226, 150), coverage(sym))
        else:
            over(c, (92, 84, 74), coverage(sym))
        frame = np.asarray(finish(c, F, F)).copy()
        frame[:, 24:] = 0  # the filter's ringing must not reach the columns never shown
        strip.paste(Image.fromarray(frame, "RGBA"), (0, k * F))
    return strip


def icon_sd(name, X, Y):
    if name == "previous":
        return polygon_sd(X, Y, [(5.8, 10.0), (13.4, 5.4), (13.4, 14.6)]) - 0.4
    if name == "next":
        return polygon_sd(X, Y, [(14.2, 10.0), (6.6, 5.4), (6.6, 14.6)]) - 0.4
    if name == "delete":
        a = segment_sd(X, Y, 6.4, 6.4, 13.6, 13.6, 1.15)
        b = segment_sd(X, Y, 13.6, 6.4, 6.4, 13.6, 1.15)
        return np.minimum(a, b)
    if name == "save":
        # arrow down into an open tray
        stem = segment_sd(X, Y, 10, 4.6, 10, 9.4, 1.1)
        head = polygon_sd(X, Y, [(6.6, 8.6), (13.4, 8.6), (10.0, 12.4)]) - 0.3
        tray = np.minimum(np.minimum(segment_sd(X, Y, 5.2, 12.2, 5.2, 14.8, 0.95),
                                       segment_sd(X, Y, 14.8, 12.2, 14.8, 14.8, 0.95)),
                           segment_sd(X, Y, 5.2, 14.8, 14.8, 14.8, 0.95))
        return np.minimum(np.minimum(stem, head), tray)
    raise ValueError(name)


def button_strip(name):
    F = 20
    X, Y = grid(F, F, 0, 0)
    strip = Image.new("RGBA", (F, F * 2))
    for k, pressed in enumerate((False, True)):
        c = canvas(F, F)
        body = round_rect_sd(X, Y, 1.2, 1.2, 18.8, 18.8, 3.6)
        over(c, (8, 7, 6), coverage(body) * 0.9)  # dark seat around the key
        key = round_rect_sd(X, Y, 2.0, 2.0 + (0.5 if pressed else 0.0), 18.0, 18.0, 3.0)
        grad = np.clip((Y - 2.0) / 16.0, 0, 1)
        if pressed:
            face = np.array([34, 31, 28], np.float32) + np.array([16, 14, 12], np.float32) * grad[..., None]
        else:
            face = np.array([86, 80, 72], np.float32) - np.array([38, 35, 31], np.float32) * grad[..., None]
        rgb = shade_bevel(key, face * 1.35, bevel=1.6, tilt=0.8 if not pressed else -0.6,
                           ambient=0.6, diffuse=0.5, spec=0.18)
        over(c, rgb, coverage(key))
        dy = 0.6 if pressed else 0.0
        sym = icon_sd(name, X, Y - dy)
        over(c, (0, 0, 0), 0.45 * coverage(icon_sd(name, X, Y - dy - 0.6)))
        over(c, CREAM if not pressed else (226, 178, 96), coverage(sym))
        strip.paste(finish(c, F, F), (0, k * F))
    return strip


# ----------------------------------------------------------------------------
# Background

def picture_rect(key):
    x, y, w, h = BOUNDS[key]
    return x * SX, y * SY, w * SX, h * SY


def picture_centre(key):
    x, y, w, h = picture_rect(key)
    return x + w / 2, y + h / 2


def brushed_steel(rng, w, h):
    H, W = h * SS, w * SS
    streak = blur(rng.standard_normal((H, W)).astype(np.float32), 0.01)
    # long horizontal strokes: blur each row along x only
    c = np.cumsum(np.pad(streak, ((0, 0), (60, 60)), mode="wrap"), axis=1)
    streak = (c[:, 120:] - c[:, :-120]) / 120.0
    streak = streak / (streak.std() + 1e-9)
    rows = smooth_noise_1d(rng, H, 3)[:, None]
    tex = 0.55 * streak + 0.45 * rows
    yy = np.linspace(0, 1, H, dtype=np.float32)[:, None]
    xx = np.linspace(-1, 1, W, dtype=np.float32)[None, :]
    light = 1.07 - 0.16 * yy - 0.05 * xx * xx  # lit from above
    rgb = PANEL[None, None, :] * (light + 0.045 * tex)[..., None]
    return rgb


def walnut(rng, w, h, x_off):
    """Vertical walnut grain for the side cheeks."""
    H, W = h * SS, w * SS
    ys = np.arange(H, dtype=np.float32) / SS
    xs = (np.arange(W, dtype=np.float32) / SS + x_off)
    X, Y = np.meshgrid(xs, ys)
    warp = (3.0 * np.sin(Y / 57.0 + rng.uniform(0, 6)) + 1.6 * np.sin(Y / 23.0 + rng.uniform(0, 6))
            + 0.7 * np.sin(Y / 9.0 + X / 7.0 + rng.uniform(0, 6)))
    t = (X + warp) / 2.9
    ring = np.abs((t - np.floor(t)) - 0.5) * 2.0
    ring = ring ** 3.0
    pores = blur(rng.standard_normal((H, W)).astype(np.float32), 0.01)
    c = np.cumsum(np.pad(pores, ((40, 40), (0, 0)), mode="wrap"), axis=0)
    pores = (c[80:, :] - c[:-80, :]) / 80.0
    pores /= pores.std() + 1e-9
    dark = np.array([38, 22, 13], np.float32)
    light = np.array([98, 60, 34], np.float32)
    m = np.clip(0.35 + 0.45 * ring + 0.08 * pores, 0, 1)[..., None]
    return dark * (1 - m) + light * m


def screw(c, X0, Y0, x, y, angle):
    X, Y = X0 - x, Y0 - y
    r = np.hypot(X, Y)
    over(c, (0, 0, 0), 0.6 * blur(coverage(np.hypot(X, Y - 1.0) - 5.4), 0.9) * (r < 9))
    head = r - 5.0
    over(c, shade_bevel(head, np.array([150, 142, 130], np.float32), bevel=2.0, tilt=0.8, spec=0.45),
          coverage(head))
    ux, uy = direction(angle)
    slot = segment_sd(X, Y, -ux * 3.6, -uy * 3.6, ux * 3.6, uy * 3.6, 0.6)
    over(c, (30, 28, 26), coverage(slot))


def engraved_rect(mask_draw, x0, y0, x1, y1, r, width):
    mask_draw.rounded_rectangle([x0 * SS, y0 * SS, x1 * SS, y1 * SS], radius=r * SS, outline=255, width=int(width * SS))


def paint_mask(c, mask, rgb, shadow=0.55, shadow_dy=0.75):
    """Paints a cream print with a faint shadow so it sits on the metal."""
    if shadow > 0:
        sh = np.roll(mask, int(shadow_dy * SS), axis=0)
        over(c, (0, 0, 0), shadow * blur(sh, 0.5))
    over(c, rgb, mask)


def engraving(c, mask):
    """A line cut into the panel: dark floor, lit lower lip."""
    over(c, (235, 220, 200), 0.16 * np.roll(mask, SS, axis=0))
    over(c, (10, 9, 8), 0.75 * mask)


def recessed_well(c, X, Y, x0, y0, x1, y1, r):
    sd = round_rect_sd(X, Y, x0, y0, x1, y1, r)
    over(c, (255, 240, 220), 0.10 * coverage(round_rect_sd(X, Y, x0, y0 + 1.0, x1, y1 + 1.0, r)))
    over(c, (8, 8, 8), coverage(sd))
    # the upper rim shades the floor of the well
    top = np.clip((Y - y0) / 7.0, 0, 1)
    shade = (1 - top) * 0.55 * coverage(sd)
    over(c, (0, 0, 0), shade)


def scale_ticks(draw, cx, cy, r_in, r_out, r_major, count, major_every, width, sweep=SWEEP_DEG):
    for i in range(count):
        a = -sweep + 2 * sweep * i / (count - 1)
        ux, uy = direction(a)
        ro = r_major if i % major_every == 0 else r_out
        draw.line([((cx + ux * r_in) * SS, (cy + uy * r_in) * SS), ((cx + ux * ro) * SS, (cy + uy * ro) * SS)],
                   fill=255, width=max(1, int(width * SS)))


def background():
    rng = np.random.default_rng(20240611)
    W, H = BG_W, BG_H
    X, Y = grid(W, H, 0, 0)
    c = canvas(W, H)
    c[..., :3] = brushed_steel(rng, W, H) / 255.0
    c[..., 3] = 1.0

    # walnut cheeks with a dark bevel towards the faceplate
    CHEEK = 22
    for x0 in (0, W - CHEEK):
        wood = walnut(rng, CHEEK, H, x0 * 1.7)
        sl = slice(x0 * SS, (x0 + CHEEK) * SS)
        c[:, sl, :3] = wood / 255.0
        edge = np.clip(np.abs(X[:, sl] - (x0 + CHEEK / 2)) / (CHEEK / 2), 0, 1) ** 6
        over_region = c[:, sl]
        over(over_region, (0, 0, 0), 0.55 * edge)
        c[:, sl] = over_region
    # the faceplate casts a little shadow on the wood and catches light on its edges
    for x_edge, s in ((CHEEK, 1), (W - CHEEK, -1)):
        d = (X - x_edge) * s
        over(c, (0, 0, 0), 0.5 * np.exp(-np.clip(-d, 0, None) / 2.0) * (d < 0))
        over(c, (255, 245, 230), 0.22 * ((d >= 0) & (d < 1.0)))

    ink = np.zeros((H * SS, W * SS), np.float32)

    # --- header: maker and product name -----------------------------------
    maker = text_mask(ink.shape, "HOLLOWMERE", 11, W / 2, 34, tracking=5.0)
    over(c, BRASS, maker)
    rule = Image.new("L", (W * SS, H * SS), 0)
    d = ImageDraw.Draw(rule)
    for x0, x1 in ((92, 222), (378, 508)):
        d.line([(x0 * SS, 34 * SS), (x1 * SS, 34 * SS)], fill=255, width=SS)
    over(c, BRASS, 0.8 * np.asarray(rule, np.float32) / 255.0)

    title = text_mask(ink.shape, "MORVANE", 50, W / 2, 84, tracking=12.0)
    paint_mask(c, title, CREAM, shadow=0.7, shadow_dy=1.5)
    sub = text_mask(ink.shape, "VALVE  DRIVE  &  TONE  BANDS", 9.5, W / 2, 126, tracking=2.6)
    paint_mask(c, sub, CREAM_DIM, shadow=0.4)

    # --- engraved section frames ----------------------------------------
    lines = Image.new("L", (W * SS, H * SS), 0)
    d = ImageDraw.Draw(lines)
    tone = (54, 152, 300, 584)
    pre = (336, 152, 560, 584)
    engraved_rect(d, *tone, 6, 1)
    engraved_rect(d, *pre, 6, 1)
    engraved_rect(d, 54, 598, 560, 656, 6, 1)
    lines_a = np.asarray(lines, np.float32) / 255.0
    # gaps in the top edge for the section titles
    for (x0, y0, x1, y1), label in ((tone, "TONE"), (pre, "PREAMP")):
        mx = (x0 + x1) / 2
        half = len(label) * 5.2 + 12
        lines_a[int((y0 - 3) * SS):int((y0 + 3) * SS), int((mx - half) * SS):int((mx + half) * SS)] = 0
    lines_a[int(595 * SS):int(601 * SS), int(60 * SS):int(134 * SS)] = 0
    engraving(c, lines_a)
    for (x0, y0, x1, y1), label in ((tone, "TONE"), (pre, "PREAMP")):
        paint_mask(c, text_mask(ink.shape, label, 11, (x0 + x1) / 2, y0, tracking=3.0), BRASS, shadow=0.5)
    paint_mask(c, text_mask(ink.shape, "PRESET", 11, 97, 598, tracking=3.0), BRASS, shadow=0.5)

    # --- knob scales and labels ------------------------------------------
    marks = Image.new("L", (W * SS, H * SS), 0)
    d = ImageDraw.Draw(marks)
    text = np.zeros_like(ink)

    def add_text(s, px, x, y, tracking=1.0):
        nonlocal text
        text = np.maximum(text, text_mask(ink.shape, s, px, x, y, tracking))

    for key, label in (("highBand", "HIGH"), ("lowBand", "LOW")):
        cx, cy = picture_centre(key)
        k = picture_rect(key)[2] / 180.0
        scale_ticks(d, cx, cy, 62 * k, 67 * k, 72 * k, 31, 5, 1.4 * k)
        # the centre mark: a small triangle above the scale
        tip = 75 * k
        d.polygon([(cx * SS, (cy - tip) * SS), ((cx - 4 * k) * SS, (cy - tip - 6 * k) * SS),
                    ((cx + 4 * k) * SS, (cy - tip - 6 * k) * SS)], fill=255)
        for a, s in ((-SWEEP_DEG, "\u221215"), (SWEEP_DEG, "+15")):
            ux, uy = direction(a)
            add_text(s, 10, cx + ux * 80 * k, cy + uy * 80 * k + 2, tracking=0.3)
        add_text(label, 15, cx, cy + 76 * k, tracking=3.0)

    for key, label, lo, count, every in (("preDrive", "PRE DRIVE", "\u221210", 11, 5),
                                         ("postGain", "POST GAIN", "\u221248", 9, 4)):
        cx, cy = picture_centre(key)
        k = picture_rect(key)[2] / 90.0
        scale_ticks(d, cx, cy, 32 * k, 35.5 * k, 38.5 * k, count, every, 1.2 * k)
        for a, s in ((-SWEEP_DEG, lo), (SWEEP_DEG, "0")):
            ux, uy = direction(a)
            add_text(s, 9, cx + ux * 44 * k + (-5 if a < 0 else 5) * k, cy + uy * 44 * k, tracking=0.2)
        add_text(label, 11.5, cx, cy + 47 * k, tracking=2.0)

    cx, cy = picture_centre("driveType")
    k = picture_rect("driveType")[2] / 90.0
    for a, s in ((-90, "I"), (0, "II"), (90, "III")):
        ux, uy = direction(a)
        dx, dy = cx + ux * 33 * k, cy + uy * 33 * k
        d.ellipse([(dx - 1.5) * SS, (dy - 1.5) * SS, (dx + 1.5) * SS, (dy + 1.5) * SS], fill=255)
        # the side labels are wider than tall, so they sit a little further out
        add_text(s, 11, cx + ux * 46 * k, cy + uy * 45 * k, tracking=1.0)
    add_text("DRIVE", 11.5, cx, cy + 47 * k, tracking=2.0)

    # power: the picture is drawn unscaled at the button's corner, in window pixels
    px, py, pw, ph = BOUNDS["power"]
    pcx = (px + 12) * SX
    add_text("POWER", 10, pcx, (py + 35.5) * SY, tracking=1.6)

    marks_a = np.asarray(marks, np.float32) / 255.0
    paint_mask(c, np.maximum(marks_a, text), CREAM, shadow=0.55)

    # seat under the power switch
    psx, psy = (px + 12) * SX, (py + 14.5) * SY
    over(c, (0, 0, 0), 0.35 * coverage(np.hypot(X - psx, Y - psy) - 17.5, 4.0))

    # --- preset row ------------------------------------------------------
    bx, by, bw, bh = picture_rect("presetBox")
    recessed_well(c, X, Y, bx - 4, by - 2, bx + bw + 2, by + bh + 2, 4)
    # a shallow plate behind the four keys
    x0 = picture_rect("previous")[0] - 3.5
    x1 = picture_rect("delete")[0] + picture_rect("delete")[2] + 3.5
    y0 = BOUNDS["save"][1] * SY - 3.5
    y1 = (BOUNDS["save"][1] + 16) * SY + 3.5
    recessed_well(c, X, Y, x0, y0, x1, y1, 4)

    for sx_, sy_, a in ((36, 18, 30), (W - 36, 18, -20), (36, H - 18, 75), (W - 36, H - 18, 10)):
        screw(c, X, Y, sx_, sy_, a)

    return finish(c, W, H)


# ----------------------------------------------------------------------------

def save(img, name):
    path = IMAGES / name
    # no text chunks, no time stamp: the same picture always gives the same bytes
    img.save(path, format="PNG", optimize=False, compress_level=9)
    return path


def check(name):
    w, h, frames = EXPECTED[name]
    if not (IMAGES / name).exists():
        return ["is missing"]
    with Image.open(IMAGES / name) as im:
        problems = []
        if im.format != "PNG" or im.mode != "RGBA":
            problems.append("is %s %s, want PNG RGBA" % (im.format, im.mode))
        if im.size != (w, h):
            problems.append("is %d x %d, want %d x %d" % (im.size + (w, h)))
        if h % frames != 0:
            problems.append("height %d does not hold %d equal frames" % (h, frames))
        if set(im.info) - {"dpi", "gamma"}:
            problems.append("carries extra chunks %s" % sorted(im.info))
        if not problems and name == "lampFilmStrip.png":
            # frame 0 must be the brightest and each later frame no brighter
            a = np.asarray(im, np.float32).reshape(frames, h // frames, w, 4)
            light = (a[..., :3].sum(-1) * a[..., 3]).mean(axis=(1, 2))
            if np.any(np.diff(light) > 1e-3):
                problems.append("does not darken from frame 0 to the last frame")
        if not problems and name == "powerSwitchStrip.png":
            # the switch is 24 px wide in the window: columns 24 and on are never seen
            if np.asarray(im)[:, 24:, 3].max() > 0:
                problems.append("draws outside the 24 columns the switch shows")
    return problems


def preview_sheet():
    """Two mock-ups of the window (as the editor scales things) and a row of frames."""
    imgs = {n: Image.open(IMAGES / n).convert("RGBA") for n in EXPECTED}

    def frame(name, k):
        w, h, frames = EXPECTED[name]
        fh = h // frames
        return imgs[name].crop((0, k * fh, w, (k + 1) * fh))

    def mock(states):
        win = Image.new("RGBA", (WINDOW_W, WINDOW_H), (0x32, 0x3e, 0x44, 255))
        win.alpha_composite(imgs["backgroundImage.png"].resize((WINDOW_W, WINDOW_H), Image.LANCZOS))
        for key, strip, k in states["knobs"]:
            x, y, w, h = BOUNDS[key]
            win.alpha_composite(frame(strip, k).resize((w, h), Image.LANCZOS), (x, y))
        for key in ("save", "delete", "previous", "next"):
            x, y, w, h = BOUNDS[key]
            k = 1 if key == states.get("pressed") else 0
            win.alpha_composite(frame(key + "ButtonStrip.png", k).resize((w, h // 2), Image.LANCZOS), (x, y))
        x, y, w, h = BOUNDS["power"]
        p = frame("powerSwitchStrip.png", states["power"]).crop((0, 0, w, 30))
        win.alpha_composite(p, (x, y))
        d = ImageDraw.Draw(win)
        x, y, w, h = BOUNDS["presetBox"]
        f = ImageFont.truetype(str(FONT_FILE), 15)
        d.text((x + 5, y + h / 2), states["preset"], font=f, fill=(255, 255, 255), anchor="lm")
        d.polygon([(x + w - 16, y + 10), (x + w - 8, y + 10), (x + w - 12, y + 15)], fill=(200, 200, 200))
        return win

    a = mock(dict(knobs=[("highBand", "highBandKnobStrip.png", 64), ("lowBand", "lowBandKnobStrip.png", 64),
                           ("preDrive", "preDriveKnobStrip.png", 128), ("postGain", "postGainKnobStrip.png", 128),
                           ("driveType", "driveTypeSwitchStrip.png", 0)], power=0, preset="Default"))
    b = mock(dict(knobs=[("highBand", "highBandKnobStrip.png", 0), ("lowBand", "lowBandKnobStrip.png", 101),
                           ("preDrive", "preDriveKnobStrip.png", 40), ("postGain", "postGainKnobStrip.png", 90),
                           ("driveType", "driveTypeSwitchStrip.png", 2)], power=1, pressed="save",
                    preset="Warm Crunch"))
    row = Image.new("RGBA", (1700, 190), (24, 24, 24, 255))
    x = 6
    for name, k in (("highBandKnobStrip.png", 0), ("highBandKnobStrip.png", 64), ("highBandKnobStrip.png", 128),
                    ("preDriveKnobStrip.png", 0), ("preDriveKnobStrip.png", 128),
                    ("driveTypeSwitchStrip.png", 0), ("driveTypeSwitchStrip.png", 1), ("driveTypeSwitchStrip.png", 2),
                    ("lampFilmStrip.png", 0), ("lampFilmStrip.png", 64), ("lampFilmStrip.png", 128)):
        f = frame(name, k)
        row.alpha_composite(f, (x, 5 + (180 - f.size[1]) // 2))
        x += f.size[0] + 6
    for name in ("powerSwitchStrip.png", "saveButtonStrip.png", "deleteButtonStrip.png",
                 "previousButtonStrip.png", "nextButtonStrip.png"):
        im = imgs[name]
        row.alpha_composite(im.resize((im.size[0] * 2, im.size[1] * 2), Image.NEAREST), (x, 5))
        x += im.size[0] * 2 + 6
    row = row.crop((0, 0, x, row.size[1]))
    sheet = Image.new("RGBA", (max(WINDOW_W * 2 + 10, row.size[0]), WINDOW_H + 10 + row.size[1]), (24, 24, 24, 255))
    sheet.alpha_composite(a, (0, 0))
    sheet.alpha_composite(b, (WINDOW_W + 10, 0))
    sheet.alpha_composite(row, (0, WINDOW_H + 10))
    PREVIEW.parent.mkdir(parents=True, exist_ok=True)
    sheet.convert("RGB").save(PREVIEW, format="PNG", optimize=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--preview", action="store_true", help="also write docs/pictures-preview.png")
    parser.add_argument("--only", nargs="*", help="draw only these pictures (file names)")
    args = parser.parse_args()

    makers = {
        "backgroundImage.png": background,
        "highBandKnobStrip.png": lambda: knob_strip(180, 57.0, 41.0, 40, 11),
        "lowBandKnobStrip.png": lambda: knob_strip(180, 57.0, 41.0, 40, 11),
        "preDriveKnobStrip.png": lambda: knob_strip(90, 28.5, 20.0, 24, 12),
        "postGainKnobStrip.png": lambda: knob_strip(90, 28.5, 20.0, 24, 12),
        "driveTypeSwitchStrip.png": chicken_head_strip,
        "lampFilmStrip.png": lamp_strip,
        "powerSwitchStrip.png": power_switch_strip,
        "saveButtonStrip.png": lambda: button_strip("save"),
        "deleteButtonStrip.png": lambda: button_strip("delete"),
        "previousButtonStrip.png": lambda: button_strip("previous"),
        "nextButtonStrip.png": lambda: button_strip("next"),
    }
    IMAGES.mkdir(parents=True, exist_ok=True)
    for name, make in makers.items():
        if args.only and name not in args.only:
            continue
        path = save(make(), name)
        print("%-26s %9d bytes" % (name, path.stat().st_size))

    failures = [(n, p) for n in EXPECTED for p in check(n)]
    for name, problem in failures:
        print("%s %s" % (name, problem), file=sys.stderr)
    if failures:
        return 1
    if args.preview:
        preview_sheet()
    return 0


if __name__ == "__main__":
    sys.exit(main())
