#!/usr/bin/python3
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
"""Turns the measurements into docs/benchmarks.md and its pictures.

Reads what roduvivir32-compare wrote in --compare (results.json,
response.csv and the converted sweeps sweep_<in>_<out>_<converter>.f32) and
the Google Benchmark JSON of roduvivir32-bench (--micro, run with
repetitions: the fastest repetition of each benchmark counts), and writes
spectrogram_<in>_<out>.png, response_<in>_<out>.png, response_ours.png and
benchmarks.md in --docs. Run it with the system Python, which sees Debian's
python3-matplotlib and python3-numpy.
"""

import argparse
import csv
import json
import math
import os
import re
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

OURS = "roduvivir32"
SPECTROGRAM_PAIRS = [(96000, 44100), (44100, 48000)]
# Pairs whose response gets its own picture: each of our paths, up and down.
RESPONSE_PAIRS = [
    ((44100, 48000), "table path, upsampling"),
    ((48000, 44100), "table path, downsampling"),
    ((44100, 47952), "arbitrary-ratio path, upsampling"),
    ((48000, 44056), "arbitrary-ratio path, downsampling"),
    ((96000, 44100), "table path, downsampling 96 kHz"),
]


def slug(name):
    return name.replace(" ", "_")


def fmt(v, decimals=1):
    if v is None or (isinstance(v, float) and not math.isfinite(v)):
        return "–"
    text = f"{v:.{decimals}f}"
    return text[1:] if text.startswith("-") and float(text) == 0 else text


def pair_label(p):
    return f"{p[0]} → {p[1]}"


def path_of(p):
    """Our path for a pair, by the rule the library applies."""
    a, b = p
    if a == b:
        return "equal rates"
    g = math.gcd(a, b)
    big = max(a, b) // g
    return "table" if any(q % big == 0 for q in (24, 441, 1280)) else "arbitrary"


# ---- pictures ---------------------------------------------------------------


def spectrogram(samples, rate, size=2048, hop=512):
    """Levels in dB of full scale (a full-scale sine reads 0 dB)."""
    w = np.kaiser(size, 16)
    n = 1 + max(0, (len(samples) - size) // hop)
    frames = np.lib.stride_tricks.sliding_window_view(samples, size)[::hop][:n]
    spec = np.abs(np.fft.rfft(frames * w, axis=1)) * 2 / w.sum()
    times = (np.arange(n) * hop + size / 2) / rate
    freqs = np.fft.rfftfreq(size, 1 / rate)
    return times, freqs, 20 * np.log10(np.maximum(spec, 1e-12))


def plot_spectrograms(compare_dir, docs_dir, converters):
    written = []
    for pair in SPECTROGRAM_PAIRS:
        names = [c for c in converters
                 if os.path.exists(sweep_path(compare_dir, pair, c))]
        if not names:
            continue
        cols = 4
        rows = (len(names) + cols - 1) // cols
        fig, axes = plt.subplots(rows, cols, figsize=(16, 3.6 * rows), squeeze=False,
                                 sharex=True, sharey=True)
        image = None
        sweeps = {n: np.fromfile(sweep_path(compare_dir, pair, n), dtype=np.float32)
                  for n in names}
        shortest = min(len(y) for y in sweeps.values())
        for ax, name in zip(axes.flat, names):
            y = sweeps[name][:shortest]
            t, f, level = spectrogram(y.astype(np.float64), pair[1])
            image = ax.pcolormesh(t, f / 1000, level.T, vmin=-140, vmax=0, cmap="magma",
                                  shading="auto", rasterized=True)
            ax.set_title(name, fontweight="bold" if name == OURS else "normal")
            ax.axhline(min(pair) / 2000, color="white", lw=0.5, ls=":")
        for ax in axes.flat[len(names):]:
            ax.set_visible(False)
        for ax in axes[-1]:
            ax.set_xlabel("time of the output, s")
        for ax in axes[:, 0]:
            ax.set_ylabel("kHz")
        fig.suptitle(f"Log sweep 20 Hz – {pair[0] / 2000:.1f} kHz at −3 dBFS, converted "
                     f"{pair[0]} → {pair[1]} Hz (16-bit, mono). Anything off the bright "
                     "curve is alias, image or noise; dotted: the lower Nyquist frequency.")
        fig.colorbar(image, ax=axes, label="dB of full scale", shrink=0.9)
        out = os.path.join(docs_dir, f"spectrogram_{pair[0]}_{pair[1]}.png")
        fig.savefig(out, dpi=80)
        plt.close(fig)
        written.append(out)
    return written


def sweep_path(compare_dir, pair, name):
    return os.path.join(compare_dir, f"sweep_{pair[0]}_{pair[1]}_{slug(name)}.f32")


def read_response(compare_dir, bits):
    curves = {}
    with open(os.path.join(compare_dir, "response.csv")) as f:
        for row in csv.DictReader(f):
            if row["bits"] != str(bits):
                continue
            key = (int(row["in_rate"]), int(row["out_rate"]), row["converter"])
            db = float(row["db"]) if row["db"] != "null" else float("nan")
            curves.setdefault(key, []).append((float(row["hz"]), db))
    return curves


def plot_responses(compare_dir, docs_dir, converters):
    # The 32-bit runs show each filter below the 16-bit noise floor.
    bits = 32
    curves = read_response(compare_dir, bits)
    if not curves:
        bits = 16
        curves = read_response(compare_dir, bits)
    written = []
    colours = dict(zip(converters, plt.rcParams["axes.prop_cycle"].by_key()["color"] * 2))
    for pair, title in RESPONSE_PAIRS:
        if (pair[0], pair[1], OURS) not in curves:
            continue
        fig, (full, zoom) = plt.subplots(1, 2, figsize=(15, 5))
        for name in converters:
            pts = curves.get((pair[0], pair[1], name))
            if not pts:
                continue
            hz, db = np.array(pts).T
            style = dict(color=colours[name], lw=2.2 if name == OURS else 1.0,
                         zorder=3 if name == OURS else 2, label=name)
            full.plot(hz / 1000, db, **style)
            zoom.plot(hz / 1000, db, **style)
        for ax in (full, zoom):
            ax.axvline(pair[1] / 2000, color="grey", lw=0.8, ls="--")
            if pair[0] != pair[1]:
                ax.axvline(pair[0] / 2000, color="grey", lw=0.8, ls=":")
            ax.set_xlabel("frequency, kHz (dashed: output Nyquist, dotted: input Nyquist)")
            ax.grid(alpha=0.3)
        full.set_ylim(-160, 5)
        full.set_ylabel("level, dB relative to 1 kHz")
        full.set_title(f"{pair_label(pair)} Hz, {title}, {bits}-bit: whole measured axis")
        top = min(pair) / 2000
        zoom.set_xlim(0.6 * top, 1.05 * top)
        zoom.set_ylim(-3.5, 0.5)
        zoom.axhline(-0.1, color="grey", lw=0.5)
        zoom.axhline(-3, color="grey", lw=0.5)
        zoom.set_title("passband edge (−0.1 dB and −3 dB lines)")
        full.legend(loc="lower left", fontsize=8)
        fig.tight_layout()
        out = os.path.join(docs_dir, f"response_{pair[0]}_{pair[1]}.png")
        fig.savefig(out, dpi=80)
        plt.close(fig)
        written.append(out)

    # All of our pairs on one axis: frequency as a fraction of the lower
    # Nyquist frequency, so that every path's transition band lines up.
    ours = sorted((k[0], k[1]) for k in curves if k[2] == OURS)
    if ours:
        fig, ax = plt.subplots(figsize=(11, 5.5))
        for pair in ours:
            if pair[0] == pair[1]:
                continue
            hz, db = np.array(curves[(pair[0], pair[1], OURS)]).T
            ax.plot(hz / (min(pair) / 2), db, lw=1.2,
                    ls="-" if path_of(pair) == "table" else "--",
                    label=f"{pair_label(pair)} ({path_of(pair)})")
        ax.set_xlim(0, 2.2)
        ax.set_ylim(-140, 5)
        ax.axvline(1, color="grey", lw=0.8)
        ax.set_xlabel("frequency / lower Nyquist frequency")
        ax.set_ylabel("level, dB relative to 1 kHz")
        ax.set_title(f"{OURS}: magnitude response of every measured pair, {bits}-bit "
                     "(solid: table path, dashed: arbitrary-ratio path)")
        ax.grid(alpha=0.3)
        ax.legend(fontsize=8, loc="lower left")
        fig.tight_layout()
        out = os.path.join(docs_dir, "response_ours.png")
        fig.savefig(out, dpi=80)
        plt.close(fig)
        written.append(out)
    return written


# ---- tables -------------------------------------------------------------------


def md_table(header, rows, align=None):
    align = align or ["l"] + ["r"] * (len(header) - 1)
    marks = {"l": ":--", "r": "--:"}
    lines = ["| " + " | ".join(header) + " |",
             "|" + "|".join(marks[a] for a in align) + "|"]
    lines += ["| " + " | ".join(str(c) for c in r) + " |" for r in rows]
    return "\n".join(lines)


def speed_tables(results, converters):
    out = []
    speed = results["speed"]
    pairs = []
    for s in speed:
        p = (s["in_rate"], s["out_rate"])
        if p not in pairs:
            pairs.append(p)
    by = {(s["in_rate"], s["out_rate"], s["channels"], s["bits"], s["converter"]): s
          for s in speed}
    peers = converters[1:]
    for bits, fmt_name in ((16, "16-bit (pcm_format 0)"), (32, "32-bit (pcm_format 3)")):
        if not any(s["bits"] == bits for s in speed):
            continue
        for channels in (2, 1):
            rows = []
            for p in pairs:
                ours = by.get((p[0], p[1], channels, bits, OURS))
                if not ours:
                    continue
                row = [pair_label(p), path_of(p), fmt(1e-6 / ours["ns_per_frame"] * 1e9, 1)
                       if ours["ok"] else "failed"]
                for c in peers:
                    s = by.get((p[0], p[1], channels, bits, c))
                    r = s["ours_over_this"] if s else None
                    cell = fmt(r, 2)
                    if r is not None and r < 1:
                        cell = f"**{cell}**"
                    row.append(cell)
                rows.append(row)
            out.append(f"#### {fmt_name}, {'stereo' if channels == 2 else 'mono'}\n\n"
                       + md_table(["pair", "our path", "ours, Mframes/s"] + peers, rows))
    return "\n\n".join(out)


def absolute_speed_table(results, converters, bits, channels):
    speed = [s for s in results["speed"] if s["bits"] == bits and s["channels"] == channels]
    pairs = []
    for s in speed:
        p = (s["in_rate"], s["out_rate"])
        if p not in pairs:
            pairs.append(p)
    by = {(s["in_rate"], s["out_rate"], s["converter"]): s for s in speed}
    rows = []
    for p in pairs:
        row = [pair_label(p)]
        for c in converters:
            s = by.get((p[0], p[1], c))
            row.append(fmt(1e3 / s["ns_per_frame"], 1) if s and s["ok"] else "failed")
        rows.append(row)
    return md_table(["pair"] + converters, rows)


def quality_tables(results, converters, bits):
    out = []
    qual = [q for q in results["quality"] if q["bits"] == bits]
    pairs = []
    for q in qual:
        p = (q["in_rate"], q["out_rate"])
        if p not in pairs:
            pairs.append(p)
    by = {(q["in_rate"], q["out_rate"], q["converter"]): q for q in qual}
    header = ["converter", "SNR dB", "THD+N dB", "rate ppm", "worst spur dB",
              "spur below 0.9 Nyq. dB", "−0.1 dB edge",
              "−3 dB edge", "stopband dB", "delay ms", "latency ms", "state bytes"]
    for p in pairs:
        rows = []
        for c in converters:
            q = by.get((p[0], p[1], c))
            if not q:
                continue
            if not q["ok"]:
                rows.append([c] + ["failed"] + [""] * (len(header) - 2))
                continue
            rows.append([f"**{c}**" if c == OURS else c, fmt(q["snr_db"]), fmt(q["thdn_db"]),
                         fmt(q["rate_error_ppm"], 2), fmt(q["worst_spur_db"]),
                         fmt(q.get("inband_spur_db")),
                         fmt(q["passband_01_of_out_nyquist"], 3),
                         fmt(q["passband_3_of_out_nyquist"], 3), fmt(q["stopband_db"]),
                         fmt(q["delay_ms"], 3), fmt(q["latency_ms"], 3), q["state_bytes"]])
        out.append(f"#### {pair_label(p)} Hz ({path_of(p)} path)\n\n" + md_table(header, rows))
    return "\n\n".join(out)


def behind_summary(results, converters):
    """Where ours is behind, read off the figures: a table of speed and quality."""
    peers = converters[1:]
    speed = [x for x in results["speed"] if x["converter"] != OURS]
    rows = []
    for bits in (16, 32):
        for channels in (1, 2):
            row = [f"speed, {bits}-bit {'stereo' if channels == 2 else 'mono'}"]
            any_cell = False
            for c in peers:
                cases = [x for x in speed if x["converter"] == c and x["bits"] == bits
                         and x["channels"] == channels and x["ours_over_this"] is not None]
                if not cases:
                    row.append("")
                    continue
                any_cell = True
                slow = [x for x in cases if x["ours_over_this"] < 1]
                if slow:
                    worst = min(slow, key=lambda x: x["ours_over_this"])
                    row.append(f"**{len(slow)}/{len(cases)}**, down to "
                               f"{worst['ours_over_this']:.2f}× ({worst['in_rate']}→"
                               f"{worst['out_rate']})")
                else:
                    row.append(f"0/{len(cases)}")
            if any_cell:
                rows.append(row)
    qual = [q for q in results["quality"] if q["ok"]]
    by = {(q["in_rate"], q["out_rate"], q["bits"], q["converter"]): q for q in qual}
    metrics = [("thdn_db", "THD+N", -1), ("inband_spur_db", "spur below 0.9 Nyq.", -1),
               ("worst_spur_db", "worst spur", -1), ("stopband_db", "stopband", 1)]
    for bits in (16, 32):
        for key, label, better in metrics:
            row = [f"{label}, {bits}-bit"]
            any_cell = False
            for c in peers:
                n, beaten = 0, []
                for (a, b, bb, name), q in by.items():
                    if name != OURS or bb != bits:
                        continue
                    o, p = q.get(key), by.get((a, b, bits, c), {}).get(key)
                    if o is None or p is None:
                        continue
                    n += 1
                    if (p - o) * better > 0.5:
                        beaten.append(((a, b), abs(p - o)))
                if not n:
                    row.append("")
                    continue
                any_cell = True
                if beaten:
                    worst = max(beaten, key=lambda x: x[1])
                    row.append(f"**{len(beaten)}/{n}**, up to {worst[1]:.1f} dB "
                               f"({worst[0][0]}→{worst[0][1]})")
                else:
                    row.append(f"0/{n}")
            if any_cell:
                rows.append(row)
    return md_table(["ours behind in", *peers], rows, ["l"] + ["l"] * len(peers))


def key_findings(results, converters):
    """A few sentences with the figures that matter most, computed from the data."""
    out = []
    speed = [x for x in results["speed"] if x["converter"] != OURS
             and x["ours_over_this"] is not None and x["in_rate"] != x["out_rate"]]
    for family in ("speex", "src", "soxr"):
        r = [x["ours_over_this"] for x in speed if x["converter"].startswith(family)]
        if r:
            out.append(f"- Speed against {family} (all its settings, channel counts and widths, "
                       f"every pair whose rates differ): ours runs at {min(r):.2f}× to "
                       f"{max(r):.2f}× its speed.")
    arb = [x for x in speed if path_of((x["in_rate"], x["out_rate"])) == "arbitrary"]
    tab = [x for x in speed if path_of((x["in_rate"], x["out_rate"])) == "table"]
    for label, group in (("table", tab), ("arbitrary-ratio", arb)):
        r = [x["ours_over_this"] for x in group if x["converter"].startswith("soxr")]
        if r:
            out.append(f"- On the {label} path ours runs at {min(r):.2f}× to {max(r):.2f}× "
                       "libsoxr's speed.")
    q16 = [q for q in results["quality"] if q["ok"] and q["bits"] == 16]
    ours = [q for q in q16 if q["converter"] == OURS and q["in_rate"] != q["out_rate"]]
    peers = [q for q in q16 if q["converter"] != OURS and q["in_rate"] != q["out_rate"]
             and q["converter"] != "soxr QQ"]
    if ours and peers:
        out.append(f"- 16-bit THD+N: ours {min(q['thdn_db'] for q in ours):.1f} to "
                   f"{max(q['thdn_db'] for q in ours):.1f} dB where the rates differ; the "
                   f"sinc-based peers {min(q['thdn_db'] for q in peers):.1f} to "
                   f"{max(q['thdn_db'] for q in peers):.1f} dB, at the 16-bit floor. Ours "
                   "gets no better at 32 bits except on integer-ratio pairs, so the noise is "
                   "the filter's own (one set of 16-bit coefficients per phase), not the "
                   "sample width's.")
        sb = [q["stopband_db"] for q in ours if q["stopband_db"] is not None]
        sp = [q["stopband_db"] for q in peers if q["stopband_db"] is not None]
        if sb and sp:
            out.append(f"- Stopband: ours {min(sb):.1f} to {max(sb):.1f} dB; the sinc-based "
                       f"peers {min(sp):.1f} to {max(sp):.1f} dB.")
        edges = [q["passband_3_of_out_nyquist"] for q in ours
                 if q["passband_3_of_out_nyquist"] is not None and q["in_rate"] > q["out_rate"]]
        if edges:
            span = (f"{min(edges):.3f}" if f"{min(edges):.3f}" == f"{max(edges):.3f}"
                    else f"{min(edges):.3f} to {max(edges):.3f}")
            out.append(f"- Downsampling, ours is −3 dB at {span} "
                       "of the output Nyquist frequency: its transition band reaches past "
                       "Nyquist, so input just above it aliases back near the top of the band "
                       "(the worst-spur column).")
        rate = [q for q in ours if abs(q["rate_error_ppm"]) > 0.5]
        if rate:
            worst = max(rate, key=lambda q: abs(q["rate_error_ppm"]))
            out.append(f"- Rate: on the arbitrary-ratio path ours runs off the nominal ratio by "
                       f"up to {abs(worst['rate_error_ppm']):.1f} ppm "
                       f"({worst['in_rate']}→{worst['out_rate']}): its step per output frame "
                       "is held in 15 fractional bits. The SNR column counts that drift (over "
                       "1 s it grows to a phase error that caps SNR near 25–30 dB); THD+N, "
                       "which fits the frequency, does not.")
    return "\n".join(out)


def read_realtime(path):
    with open(path) as f:
        return list(csv.DictReader(f))


def pct(ns, of=1e7):
    return f"{100 * float(ns) / of:.3f} %"


def realtime_section(rows):
    process = [r for r in rows if r["kind"] == "process"]
    noise = [r for r in rows if r["kind"] == "noise"]
    retune = [r for r in rows if r["kind"] == "retune"]
    if not process:
        return ""
    s = ["## Real-time callers\n"]
    first = process[0]
    s.append(f"`roduvivir32-realtime`: one `Zelvor_Process` call per 10 ms block of input "
             f"(441 or 480 frames), {first['blocks']} blocks per run on one instance, the lowest "
             f"figure of {first['runs']} runs; the first call after `Zelvor_Open` (on a fresh "
             "buffer, nothing cached) and after `Zelvor_Reset`, each the median over fresh "
             "instances. Every figure is the call's time as a share of the block's 10 ms. "
             "The *machine noise* row times a fixed loop of about a call's length the same way: "
             "what its 99.9th percentile and worst show above its median is this shared "
             "machine's (interrupts, other work), and the library's figures carry the same "
             "noise.\n")
    table = []
    for r in process + noise:
        pair = f"{r['in_rate']} → {r['out_rate']}" if r["kind"] == "process" else "–"
        layout = ("stereo" if r["channels"] == "2" else "mono") if r["kind"] == "process" else "–"
        bits = r["bits"] if r["kind"] == "process" else "–"
        table.append([r["what"], pair, layout, bits, pct(r["median_ns"]), pct(r["p999_ns"]),
                      pct(r["worst_ns"]),
                      pct(r["first_after_open_ns"]) if r["first_after_open_ns"] else "–",
                      pct(r["first_after_reset_ns"]) if r["first_after_reset_ns"] else "–"])
    s.append(md_table(["path", "pair", "channels", "bits", "median", "99.9th percentile",
                       "worst", "first after Open", "first after Reset"], table,
                      ["l", "l", "l", "r", "r", "r", "r", "r", "r"]))
    if retune:
        s.append(f"\n`Zelvor_SetSamplingRate`, one call on a freshly opened instance for each "
                 f"change of path ({retune[0]['runs']} instances each; median and worst, as a "
                 "share of 10 ms, and the worst in µs):\n")
        table = [[r["what"], f"{r['in_rate']} → {r['out_rate']}",
                  "stereo" if r["channels"] == "2" else "mono", r["bits"], pct(r["median_ns"]),
                  pct(r["worst_ns"]), f"{float(r['worst_ns']) * 1e-3:.1f}"] for r in retune]
        s.append(md_table(["change", "input rate", "channels", "bits", "median", "worst",
                           "worst µs"], table, ["l", "l", "l", "r", "r", "r", "r"]))
    s.append("""
How the worst case is bounded: no call does work that grows with anything but
the block it is given and the history. `Zelvor_Process` runs stages of at most
1026 history frames; each stage stages at most that many input frames, runs one
kernel over them (a fixed number of taps per output frame and channel: about
35 × max(1, input/output ratio) on the arbitrary path, 2T on the table path, two
on the interpolator that carries a glide) and moves at most that history. On the
table path the first kernel call after a set-up change also copies the
coefficient rows of the phases the stream can use into the working buffer,
bounded by the buffer's spare area (17 to 35 KB by format and layout); that is
what the first call after `Zelvor_Open` shows above the median. `Zelvor_Reset`
clears at most 8 KB of history, and `Zelvor_SetSamplingRate` rebuilds at most the
4353-entry derived table (arbitrary path) or a few fields (table path). Nothing
allocates, locks, or waits.
""")
    return "\n".join(s)


ARM_COLUMNS = [("ours16", "ours 16-bit"), ("ours16-clang", "ours 16-bit, Clang"),
               ("ours32", "ours 32-bit"), ("ours32-clang", "ours 32-bit, Clang"),
               ("soxr-lq", "soxr LQ"), ("soxr-mq", "soxr MQ"), ("speex-q3", "speex q3"),
               ("floor16", "floor 16-bit"), ("floor32", "floor 32-bit"), ("noise", "noise alone")]


def armcount_section(path):
    rows = []
    if os.path.exists(path):
        with open(path) as f:
            rows = list(csv.DictReader(f))
    if not rows:
        return ("## 64-bit ARM: instructions per output frame\n\nNot measured where this page "
                "was made: qemu-aarch64, the aarch64 cross compiler or Debian's arm64 libsoxr "
                "and libspeexdsp were missing (`sh bench/run-arm-count.sh` says which).\n")
    cells = {}
    order = []
    for r in rows:
        key = (int(r["in_rate"]), int(r["out_rate"]), int(r["channels"]))
        if key not in cells:
            order.append(key)
        cells.setdefault(key, {})[r["converter"]] = float(r["instructions_per_frame"])
    table = []
    for key in order:
        c = cells[key]
        ratio = c["ours16"] / c["soxr-lq"] if "ours16" in c and "soxr-lq" in c else None

        def by_clang(bits):
            gcc, clang = c.get(f"ours{bits}"), c.get(f"ours{bits}-clang")
            return clang / gcc if gcc and clang else None
        table.append([f"{key[0]} → {key[1]}", key[2]] + [fmt(c.get(k), 1) for k, _ in ARM_COLUMNS]
                     + [fmt(ratio, 2), fmt(by_clang(16), 2), fmt(by_clang(32), 2)])
    about = os.path.join(os.path.dirname(path), "armcount-about.txt")
    tools = ""
    if os.path.exists(about):
        with open(about) as f:
            tools = "; ".join(line.strip() for line in f if line.strip())
        tools = f" Measured with {tools}."
    s = ["## 64-bit ARM: instructions per output frame\n",
         "Counted, not timed: `sh bench/run-arm-count.sh` cross-compiles the library (Release) "
         "and `bench/arm/arm_count.cpp` for aarch64 and runs them under `qemu-aarch64` with a "
         "plugin that counts every guest instruction executed (`bench/arm/insncount.c`). Each "
         "converter turns the same full-band noise, in 1024-frame blocks through its streaming "
         "API, into output; two runs (65536 and 131072 input frames) give the instructions one "
         "output frame costs, set-up excluded. Ours runs with 16-bit (pcm_format 0) and 32-bit "
         "samples (pcm_format 3), built once by GCC and once by Clang (the compiler Android "
         "builds use; here Debian's, targeting aarch64 over the GNU cross sysroot, "
         "`cmake/toolchain-aarch64-linux-clang.cmake`), both at the Release build's options. "
         "The NDK's Clang is newer and may schedule the NEON kernels otherwise; on a device, "
         "`roduvivir32-checkkernels --bench` (built with the tests) times every variant against "
         "the scalar reference, and `--test` checks their bits. The peers are Debian's own arm64 builds of libsoxr (LQ, MQ, "
         "int16 in and out) and libspeexdsp (quality 3, int16), plain scalar code, measured "
         "the same way. Every figure includes making the 16-bit noise (*noise alone*, the same "
         "for every converter; ours with 32-bit samples also widens it) and, for ours, staging "
         "the input and moving the history. "
         "Instruction counts are not cycles: the llvm-mca estimates below give those for two "
         "cores." + tools + "\n",
         "*Floor*: the fewest instructions an output frame of our filter could take at full "
         "NEON width (`roduvivir32-armcount floor`): its multiply-accumulates, four 16 × 16 → "
         "32-bit or two 32 × 32 → 64-bit products per instruction (on the arbitrary-ratio path "
         "also one multiply per eight interpolated coefficients), its 16-byte loads of samples "
         "and coefficients (one 16-bit coefficient per tap on the table path, a point and a "
         "difference on the arbitrary-ratio path), and one reduction per channel; nothing for "
         "scaling, storing, stepping, staging or the noise.\n",
         "*Clang / GCC*: ours built by Clang over ours built by GCC. Clang's code is the leaner "
         "on the arbitrary-ratio path and at equal rates; on the table path Clang 14 counts "
         "more, most at 32 bits, in the block loops themselves (no call is left in them; a "
         "compiler barrier between a block's frames, tried, made both compilers count more).\n",
         md_table(["pair", "ch"] + [label for _, label in ARM_COLUMNS]
                  + ["16-bit / soxr LQ", "Clang / GCC 16-bit", "Clang / GCC 32-bit"], table,
                  ["l", "r"] + ["r"] * (len(ARM_COLUMNS) + 3)), ""]
    return "\n".join(s)


def mca_section(path):
    with open(path) as f:
        rows = list(csv.DictReader(f))
    if not rows:
        return ""
    by_region = {}
    for r in rows:
        by_region.setdefault(r["region"], {})[r["cpu"]] = r
    table = []
    for region, cpus in by_region.items():
        words = region.split("_")  # e.g. arbitrary_up_16bit_mono, table_20taps_16bit_mono
        a55, a76 = cpus.get("cortex-a55"), cpus.get("cortex-a76")
        path = (f"{words[0]}, {words[1][:-4]} taps" if words[1].endswith("taps")
                else f"{words[0]} {words[1]}")
        table.append([path, words[2].replace("bit", "-bit"), words[3],
                      a55["instructions_per_frame"] if a55 else "–",
                      a55["cycles_per_frame"] if a55 else "–",
                      a76["cycles_per_frame"] if a76 else "–"])
    s = ["## 64-bit ARM: llvm-mca estimates\n",
         "**Estimates, not measurements** (qemu timings mean nothing): `sh "
         "bench/mca/neon-estimates.sh` compiles `bench/mca/neon_frames.cpp` with the aarch64 "
         "cross compiler at the Release build's options and gives each marked region to "
         "Debian's `llvm-mca` with the `cortex-a55` and `cortex-a76` models (in this LLVM the "
         "Cortex-A76 is scheduled with its Cortex-A57 model). A region is one step of a NEON "
         "block loop, straight-line code: its output frames' coefficients and sums, the "
         "finish and store and the position's advance, with every load taken as an L1 hit; "
         "the figures are per output frame. *table, 20 taps* is the table path's blocks "
         "(as many frames as the kernel's own step) over whole rows of 20 taps a side "
         "(44100 → 48000, 48000 → 44100), read from the call's copy of the history, with "
         "the rows moving by one step each frame (the kernel's phase wrap, a branch, left "
         "out); *arbitrary up* the column-table blocks (upsampling); *arbitrary down* the "
         "stride-table frames at the shape of ratios up to about 1.18 (48000 → 44056 among "
         "them). What a call does once (copying the history, laying out rows or a stride "
         "table) is outside the regions.\n",
         md_table(["path", "samples", "channels", "instructions/frame",
                   "Cortex-A55 cycles/frame", "Cortex-A76 cycles/frame"], table,
                  ["l", "l", "l", "r", "r", "r"]), ""]
    return "\n".join(s)


def read_micro(path):
    with open(path) as f:
        data = json.load(f)
    best = {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        name = b.get("run_name", b["name"])
        if name not in best or b["real_time"] < best[name]["real_time"]:
            best[name] = b
    # Registration order, whatever order the interleaved repetitions ran in.
    order = sorted(best, key=lambda n: (best[n].get("family_index", 0),
                                        best[n].get("per_family_instance_index", 0)))
    return data["context"], [best[n] for n in order]


def micro_tables(context, benches):
    # The fastest repetition of the "machine/..." loops, which ran among the
    # kernels; the estimate made at start-up when they are missing.
    machine = {b["name"].split("/")[1]: b.get("MACs/s", 0.0)
               for b in benches if b["name"].startswith("machine/")}
    names = {"scalar": "scalar_int32", "vector": "int16_vector", "wide": "int16x32_vector",
             "vector_avx2": "int16_avx2", "wide_avx2": "int16x32_avx2"}

    def rate(key):
        at_start = float(context.get(f"mac_rate_estimate_{key}_per_s", "nan"))
        return max(machine.get(names[key], 0.0), at_start if at_start == at_start else 0.0)

    scalar, vector, wide = rate("scalar"), rate("vector"), rate("wide")
    vector_avx2, wide_avx2 = rate("vector_avx2"), rate("wide_avx2")
    has_avx2 = wide_avx2 > 0
    head = ("Machine's multiply-accumulate estimate (the best of the `machine/...` "
            "benchmarks' repetitions and of the estimate at start-up: loops of independent "
            "MACs on L1-resident data, on x86-64 written with the instructions the kernels use "
            "(multiply-and-add pairs for int16, signed 32 × 32 → 64-bit multiplies for the "
            "32-bit kernels), so an upper bound a kernel can approach; the scalar and the "
            "SSE2 int16 × int32 figures are plain C as the compiler renders it; on this "
            "shared machine every figure can halve for seconds at a time): int16 × int16 "
            f"into int32 {vector * 1e-9:.2f} GMAC/s with SSE2")
    if has_avx2:
        head += (f" and **{vector_avx2 * 1e-9:.2f} GMAC/s** with AVX2 (which the 16-bit "
                 "kernels use on this CPU)")
    else:
        head = head.replace(f"{vector * 1e-9:.2f} GMAC/s with SSE2",
                            f"**{vector * 1e-9:.2f} GMAC/s** with SSE2")
    head += f"; int16 × int32 into int64 {wide * 1e-9:.2f} GMAC/s with SSE2"
    if has_avx2:
        head += (f" and **{wide_avx2 * 1e-9:.2f} GMAC/s** with AVX2 (which the 32-bit "
                 "kernels use on this CPU)")
    head += f"; scalar int32 code {scalar * 1e-9:.2f} GMAC/s. *of estimate* below sets each "
    head += "kernel's GMAC/s against the bold figure for its width."
    wide_ref = wide_avx2 if has_avx2 else wide
    vector_ref = vector_avx2 if has_avx2 else vector
    rows = {"kernel": [], "driver": []}
    for b in benches:
        if b["name"].startswith("machine/"):
            continue
        parts = b["name"].split("/")
        family, what, pair, layout = parts[0], parts[1], parts[2], parts[3]
        is32 = what.lower().endswith("_32bit") or what == "pcm_format3"
        ref = wide_ref if is32 else vector_ref
        macs_s = b.get("MACs/s", 0.0)
        share = f"{100 * macs_s / ref:.0f} %" if macs_s > 0 and ref > 0 else "–"
        rows[family].append([what, pair.replace("to", " → "), layout,
                             fmt(b["frames/s"] * 1e-6, 1), fmt(b["time/frame"] * 1e9, 2),
                             fmt(b["MACs/frame"], 1), fmt(macs_s * 1e-9, 2), share])
    header = ["", "pair", "channels", "Mframes/s", "ns/frame", "MACs/frame", "GMAC/s",
              "of estimate"]
    return head, md_table(["kernel"] + header[1:], rows["kernel"]), \
        md_table(["driver"] + header[1:], rows["driver"])


# ---- the page ---------------------------------------------------------------


def machine_description():
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return cpu


def compiler_description(build_dir):
    """The C++ compiler of the build, from its CMake cache."""
    try:
        with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("CMAKE_CXX_COMPILER:"):
                    path = line.split("=", 1)[1].strip()
                    out = subprocess.run([path, "--version"], capture_output=True, text=True)
                    return out.stdout.splitlines()[0]
    except (OSError, IndexError):
        pass
    return "unknown compiler"


def source_revision():
    """The commit the measured build came from, marked when the tree differed."""
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    try:
        rev = subprocess.run(["git", "-C", top, "rev-parse", "--short", "HEAD"],
                             capture_output=True, text=True).stdout.strip()
        dirty = subprocess.run(["git", "-C", top, "status", "--porcelain", "--", "src",
                                "include", "bench"], capture_output=True, text=True).stdout
    except OSError:
        return ""
    if not rev:
        return ""
    return f"sources at commit {rev}" + (" with local changes" if dirty.strip() else "")


def write_page(args, results, converters, pictures):
    context, benches = read_micro(args.micro) if args.micro else ({}, [])
    settings = {c["name"]: c for c in results["converters"]}
    conv_rows = [[c, settings[c]["setting"], settings[c].get("setting32", "")]
                 for c in converters]
    pics = {os.path.basename(p) for p in pictures}

    def pic(name, alt):
        return f"![{alt}]({name})" if name in pics else f"*({name} was not produced)*"

    s = []
    # The page carries the licence like every file of the tree.
    s.append("<!-- SPDX-License-Identifier: BSD-2-Clause -->\n"
             "<!-- SPDX-FileCopyrightText: The roduvivir32 authors -->")
    s.append("# Benchmarks: speed and quality against other resamplers\n")
    s.append("Generated by `sh bench/run-benchmarks.sh` (which installs what it needs, builds "
             "Release with `-DRODUVIVIR_BUILD_BENCH=ON`, runs `roduvivir32-bench`, "
             "`roduvivir32-compare` and `roduvivir32-realtime`, and then `bench/make_docs.py`). Do not edit by hand: "
             "rerun the script.\n")
    s.append(f"Machine: {machine_description()}, one thread; "
             f"{compiler_description(args.build)}, Release; "
             f"{args.revision or source_revision()}; measured "
             f"{results.get('date', '')}. {results['audio_seconds']:g} s of audio per pair, "
             f"blocks of {results['block_frames']} input frames with the state kept across "
             f"blocks, best of {results['repetitions']} interleaved repetitions. This is a "
             "shared machine whose speed halves for seconds at a time: single figures move by "
             "up to ±30 % between runs, and ratios near 1 can fall on either side of it; the "
             "ratios well away from 1 are what to read.\n")
    s.append("## The converters\n")
    s.append(md_table(["label", "16-bit runs", "32-bit runs"], conv_rows,
                      ["l", "l", "l"]))
    s.append("\nEvery converter gets the same signal (a logarithmic sweep for speed, the test "
             "signals below for quality), rounded once to the sample width, in the same "
             "1024-frame blocks through its streaming API. libsamplerate has only a float "
             "API, and speexdsp no integer API for 32-bit samples, so their runs include the "
             "conversion an integer caller must do, with the libraries' own helpers where "
             "they have them. No converter dithers.\n")
    s.append("## How to read the tables\n")
    s.append("""- **ours / peer**: our output frames per second divided by the peer's, for the
  same pair, channel count and sample width. Above 1 ours is faster; below 1
  (in bold) the peer is faster. *Mframes/s* is millions of output frames per
  second of one core.
- **SNR**: a 997 Hz sine at −1 dBFS (997 Hz so that its period is no whole
  number of frames at any rate here), compared with the ideal sine delayed by
  the converter's measured delay, its gain matched: noise, distortion and any
  timing or rate error count. Over 1 s of output.
- **THD+N**: everything in the same output except a fitted sinusoid (amplitude,
  phase, frequency) and DC, relative to that sinusoid. A rate error does not
  count here; **rate** gives it, in parts per million of the fitted frequency.
- **worst spur**: the largest component of a 10 s logarithmic sweep (20 Hz to
  just below the input Nyquist frequency, −3 dBFS) that is not the sweep
  itself: an alias, an image, or distortion, in short-time spectra, relative
  to the sweep. Near the top of the sweep this is the transition band's image
  or alias, which every filter passes in part; **spur below 0.9 Nyq.** counts
  only the stretch of the sweep below 0.9 of the lower Nyquist frequency.
- **−0.1 dB / −3 dB edge**: where the magnitude response first falls below
  that level, as a fraction of the output Nyquist frequency (above 1 when the
  edge lies beyond it, as on downsampling filters that let the band near
  Nyquist alias).
- **stopband**: the smallest attenuation of any input (or image) frequency that
  lands inside the −0.1 dB passband after conversion. “–” when no frequency
  can: for mild downsampling the band above the output Nyquist frequency only
  folds into the transition band (the sweep's worst spur still counts it).
- **delay**: where the response to an input instant appears in the output
  stream, in ms of output, measured by cross-correlation with a pulse (ours
  counts its leading zero frames). **latency**: how far the last output lags
  the last input when the input stops (delay plus the frames still held).
- **state bytes**: heap bytes the instance holds after its first block
  (allocator usable sizes); for ours, the working buffer.
""")
    s.append("## Throughput: ours / peer\n")
    s.append(speed_tables(results, converters))
    s.append("\n### Absolute throughput, Mframes/s\n")
    for bits in (16, 32):
        for ch in (2, 1):
            if any(x["bits"] == bits and x["channels"] == ch for x in results["speed"]):
                s.append(f"#### {bits}-bit, {'stereo' if ch == 2 else 'mono'}\n\n"
                         + absolute_speed_table(results, converters, bits, ch) + "\n")
    s.append("## Quality, 16-bit mono\n")
    s.append("Ours in pcm_format 0. The 16-bit quantisation of input and output sets a floor "
             "near −97 dB for SNR and THD+N and near −105 dB for the sweep's spurs; the "
             "32-bit tables below show each filter without it.\n")
    s.append(quality_tables(results, converters, 16))
    if any(q["bits"] == 32 for q in results["quality"]):
        s.append("\n## Quality, 32-bit mono\n")
        s.append("The same measurements at 32 bits (ours in pcm_format 3), where the 16-bit "
                 "quantisation no longer hides each filter's own accuracy.\n")
        s.append(quality_tables(results, converters, 32))
    s.append("\n## Where ours is behind\n")
    s.append(key_findings(results, converters) + "\n")
    s.append("Read off the tables above by `make_docs.py`: in how many cases (pair × "
             "channel count for speed, pairs for quality) each peer is ahead of ours, and by "
             "how much at most (for quality, a peer ahead by more than 0.5 dB counts).\n")
    s.append(behind_summary(results, converters))
    s.append("\n## Pictures\n")
    for pair in SPECTROGRAM_PAIRS:
        s.append(pic(f"spectrogram_{pair[0]}_{pair[1]}.png",
                     f"spectrograms {pair_label(pair)}") + "\n")
    s.append(pic("response_ours.png", "our magnitude responses") + "\n")
    for pair, title in RESPONSE_PAIRS:
        s.append(pic(f"response_{pair[0]}_{pair[1]}.png",
                     f"magnitude response {pair_label(pair)}, {title}") + "\n")
    if args.realtime and os.path.exists(args.realtime):
        s.append(realtime_section(read_realtime(args.realtime)))
    if args.armcount:
        s.append(armcount_section(args.armcount))
    if args.mca and os.path.exists(args.mca):
        s.append(mca_section(args.mca))
    if benches:
        head, kernels, drivers = micro_tables(context, benches)
        s.append("## Microbenchmarks\n")
        s.append("`roduvivir32-bench` (Google Benchmark), the fastest of 5 repetitions, "
                 "interleaved at random across the benchmarks. "
                 "Kernels: one call over a full 1024-frame history, as the driver makes it. "
                 "Drivers: `Zelvor_Process` over consecutive blocks of 1024 input frames, state "
                 "kept. *MACs/frame* counts the multiply-accumulates per output frame of the "
                 "path (2T per channel on the table path; on the arbitrary path one per tap to "
                 "interpolate the coefficient, shared by both channels, plus one per tap and "
                 "channel; one per channel for the interpolator; none for the copy).\n")
        s.append(head + "\n")
        s.append(kernels + "\n")
        s.append(drivers + "\n")
    s.append("## Regenerating\n")
    s.append("```sh\nsh bench/run-benchmarks.sh   # as root on a fresh Debian machine\n```\n")
    s.append(f"Raw results: `{args.results}/` (speed.csv, quality.csv, "
             "response.csv, results.json, microbench.json, and the programs' own output in "
             "compare.txt and microbench.txt). The smoke tests `bench_smoke` and "
             "`compare_smoke` (built with `-DRODUVIVIR_BUILD_BENCH=ON`) only check that both "
             "programs run and print sane tables; nothing is timed in the tests.\n")
    # Sections other scripts write (between their own begin and end markers,
    # such as wasm/bench/run-benchmarks.sh's) stay as they were, at the end.
    page = os.path.join(args.docs, "benchmarks.md")
    kept = []
    if os.path.exists(page):
        with open(page) as f:
            kept = [m.group(0) for m in
                    re.finditer(r"<!-- (\S+): begin -->.*?<!-- \1: end -->\n", f.read(), re.S)]
    with open(page, "w") as f:
        f.write("\n".join(s))
        for section in kept:
            f.write("\n" + section)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--compare", required=True, help="directory roduvivir32-compare wrote")
    ap.add_argument("--micro", help="Google Benchmark JSON of roduvivir32-bench")
    ap.add_argument("--realtime", help="realtime.csv of roduvivir32-realtime")
    ap.add_argument("--mca", help="CSV of bench/mca/neon-estimates.sh")
    ap.add_argument("--armcount", help="armcount.csv of bench/run-arm-count.sh")
    ap.add_argument("--docs", required=True, help="where benchmarks.md and the PNGs go")
    ap.add_argument("--date", default="", help="date of the measurement, for the page")
    ap.add_argument("--build", default="build/bench", help="the build directory measured")
    ap.add_argument("--revision", default="", help="what the build was made from, for the page")
    ap.add_argument("--results", default="build/bench/bench-results",
                    help="where the raw results are kept, for the page")
    args = ap.parse_args()
    with open(os.path.join(args.compare, "results.json")) as f:
        results = json.load(f)
    results["date"] = args.date
    converters = [c["name"] for c in results["converters"]]
    os.makedirs(args.docs, exist_ok=True)
    pictures = plot_spectrograms(args.compare, args.docs, converters)
    pictures += plot_responses(args.compare, args.docs, converters)
    write_page(args, results, converters, pictures)
    for p in pictures + [os.path.join(args.docs, "benchmarks.md")]:
        print("wrote", p)
    return 0


if __name__ == "__main__":
    sys.exit(main())
