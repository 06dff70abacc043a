#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
# gst-launch-1.0 pipelines through roduvivir32resample as it lies in the build
# folder (GST_PLUGIN_PATH, a registry file of this run's own): what the
# element writes through wavenc must be, sample for sample, what
# roduvivir32-convert writes for the same samples, from audiotestsrc and from
# a FLAC file through decodebin, with float and 24-bit samples on either side,
# and on pairs beyond one instance's reach, which both convert in two stages.
# A Vorbis file links through decodebin with no audioconvert; concat of two
# files into a syncing sink drops nothing. gst-inspect-1.0 must show the
# element with its documentation.
# Usage: test_pipelines.sh PLUGIN_DIR RODUVIVIR32_CONVERT
set -eu
plugin_dir=$(cd "$1" && pwd)
convert=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export GST_PLUGIN_PATH="$plugin_dir"
export GST_REGISTRY="$scratch/registry.bin"
cd "$scratch"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for element in audiotestsrc audioconvert wavenc wavparse decodebin flacdec vorbisenc oggmux \
  concat; do
  if ! gst-inspect-1.0 "$element" >/dev/null 2>&1; then
    echo "skipped: GStreamer element $element is missing (gstreamer1.0-plugins-base/-good)" >&2
    exit 77
  fi
done

launch() {
  gst-launch-1.0 -q "$@" >launch.log 2>&1 || { cat launch.log >&2; fail "gst-launch-1.0 $*"; }
}

# The samples of a WAV file, whoever wrote its header.
samples() {
  launch filesrc location="$1" ! wavparse ! filesink location="$2"
}

same_samples() { # what, element's WAV, converter's WAV
  samples "$2" element.raw
  samples "$3" converter.raw
  [ -s converter.raw ] || fail "$1: the converter wrote no samples"
  cmp -s element.raw converter.raw ||
    fail "$1: the element's $(wc -c <element.raw) bytes differ from the converter's $(wc -c <converter.raw)"
  echo "ok: $1 ($(wc -c <element.raw) bytes)"
}

# The element's documentation as users see it.
gst-inspect-1.0 roduvivir32resample >inspect.txt 2>&1 || { cat inspect.txt >&2; fail "gst-inspect-1.0"; }
for text in "Filter/Converter/Audio" "Converts the sample rate" "SINK template: 'sink'" \
  "SRC template: 'src'" "S24_32LE" "F32LE" "F64LE" "channels: [ 1, 1024 ]" "tolerance" \
  "Default: 40000000"; do
  grep -qF "$text" inspect.txt || fail "gst-inspect-1.0 roduvivir32resample shows no '$text'"
done
description=$(sed -n 's/^ *Description *//p' inspect.txt | head -n 1)
[ "${#description}" -le 80 ] || fail "a description of ${#description} characters: $description"
echo "ok: gst-inspect-1.0 roduvivir32resample"

# audiotestsrc straight into the element, and the same samples through a WAV
# file into the converter. FORMAT RATE CHANNELS OUT_FORMAT OUT_RATE BITS WAVE
while read -r format rate channels out_format out_rate bits wave; do
  what="$format $rate Hz $channels ch to $out_format $out_rate Hz ($wave)"
  source="audiotestsrc num-buffers=23 samplesperbuffer=1001 wave=$wave freq=997 volume=0.7 \
    ! audio/x-raw,format=$format,rate=$rate,channels=$channels"
  # shellcheck disable=SC2086 # the pipelines are word lists
  launch $source ! wavenc ! filesink location=in.wav
  # shellcheck disable=SC2086
  launch $source ! roduvivir32resample ! audio/x-raw,format=$out_format,rate=$out_rate \
    ! wavenc ! filesink location=element.wav
  case $bits in
  *f) encoding="-e float" bits=${bits%f} ;;
  *) encoding="" ;;
  esac
  # shellcheck disable=SC2086 # no encoding, or one option and its value
  "$convert" -q -r "$out_rate" -b "$bits" $encoding in.wav converter.wav ||
    fail "$what: roduvivir32-convert"
  same_samples "$what" element.wav converter.wav
done <<EOF
S16LE 44100 2 S16LE 48000 16 saw
S16LE 44100 2 S32LE 48000 32 sine
S32LE 48000 6 S32LE 44100 32 saw
S16LE 44100 1 S16LE 47952 16 saw
S16LE 48000 3 S16LE 32001 16 sine
S16LE 8000 8 S16LE 48000 16 saw
S16LE 48000 12 S16LE 44100 16 saw
S32LE 44100 16 S32LE 48000 32 sine
F32LE 44100 2 F32LE 48000 32f sine
F64LE 48000 2 F64LE 44100 64f saw
F32LE 48000 2 S16LE 44100 16 saw
S16LE 192000 2 S16LE 11025 16 saw
S32LE 384000 1 S32LE 8000 32 sine
EOF

# 24-bit samples: S24 in WAV for the converter, S24_32 for the element.
source="audiotestsrc num-buffers=17 samplesperbuffer=999 wave=saw freq=997 volume=0.7 \
  ! audio/x-raw,format=S24LE,rate=96000,channels=2"
# shellcheck disable=SC2086
launch $source ! wavenc ! filesink location=in24.wav
# shellcheck disable=SC2086
launch $source ! audioconvert ! audio/x-raw,format=S24_32LE ! roduvivir32resample \
  ! audio/x-raw,format=S32LE,rate=44100 ! wavenc ! filesink location=element.wav
"$convert" -q -r 44100 -b 32 in24.wav converter.wav || fail "24-bit: roduvivir32-convert"
same_samples "S24_32LE 96000 Hz 2 ch to S32LE 44100 Hz" element.wav converter.wav

# 24-bit out, rounded as the converter rounds to 24 bits.
# shellcheck disable=SC2086
launch $source ! audioconvert ! audio/x-raw,format=S24_32LE ! roduvivir32resample \
  ! audio/x-raw,format=S24_32LE,rate=44100 ! audioconvert ! audio/x-raw,format=S24LE ! wavenc \
  ! filesink location=element.wav
"$convert" -q -r 44100 in24.wav converter.wav || fail "24-bit out: roduvivir32-convert"
same_samples "S24_32LE 96000 Hz 2 ch to S24_32LE 44100 Hz" element.wav converter.wav

# A FLAC file made here from raw samples, decoded by decodebin straight into
# the element, which keeps the decoder's format: 24-bit FLAC gives 24-bit
# samples at the other rate.
for bits in 16 24; do
  format=S16LE
  [ "$bits" = 24 ] && format=S24LE
  launch audiotestsrc num-buffers=31 samplesperbuffer=1000 wave=saw freq=441 volume=0.6 \
    ! audio/x-raw,format=$format,rate=44100,channels=2 ! filesink location=flac-in.raw
  flac -s -f --force-raw-format --endian=little --sign=signed --channels=2 --bps="$bits" \
    --sample-rate=44100 -o in.flac flac-in.raw || fail "flac"
  launch filesrc location=in.flac ! decodebin ! roduvivir32resample \
    ! audio/x-raw,rate=48000 ! audioconvert ! wavenc ! filesink location=element.wav
  expected=S16LE
  [ "$bits" = 24 ] && expected=S24_32LE
  gst-launch-1.0 -v filesrc location=in.flac ! decodebin ! roduvivir32resample \
    ! audio/x-raw,rate=48000 ! fakesink 2>&1 |
    grep -q "roduvivir32resample0.GstPad:src: caps = audio/x-raw, format=(string)$expected" ||
    fail "$bits-bit FLAC: the element's output is not $expected"
  "$convert" -q -r 48000 in.flac converter.wav || fail "FLAC: roduvivir32-convert"
  same_samples "$bits-bit FLAC through decodebin, 44100 Hz to 48000 Hz" element.wav converter.wav
done

# Vorbis decodes to F32LE, which the element takes with no audioconvert.
launch audiotestsrc num-buffers=20 ! audio/x-raw,rate=44100,channels=2 ! audioconvert \
  ! vorbisenc ! oggmux ! filesink location=in.ogg
launch filesrc location=in.ogg ! decodebin ! roduvivir32resample ! audio/x-raw,rate=48000 \
  ! fakesink
echo "ok: Vorbis through decodebin, no audioconvert"

# Two files one after the other into a sink that syncs to the clock: the
# first one's tail goes out in its own segment, so nothing comes late.
launch audiotestsrc num-buffers=10 samplesperbuffer=4410 ! audio/x-raw,format=S16LE,rate=44100 \
  ! wavenc ! filesink location=part.wav
gst-launch-1.0 -m concat name=c ! roduvivir32resample ! audio/x-raw,rate=48000 \
  ! fakesink sync=true qos=true \
  filesrc location=part.wav ! wavparse ! c. filesrc location=part.wav ! wavparse ! c. \
  >concat.log 2>&1 || { cat concat.log >&2; fail "concat"; }
if grep -q "GstMessageQOS" concat.log; then
  grep "GstMessageQOS" concat.log | head -n 3 >&2
  fail "concat: buffers came late and were dropped"
fi
echo "ok: concat of two files into a syncing sink, nothing dropped"
