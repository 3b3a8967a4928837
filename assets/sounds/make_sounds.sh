#!/usr/bin/env bash
# Builds the three feedback cues of Vardino with sox:
#   bene.wav    - right result: rising C major arpeggio ending on a small chord
#   male.wav    - wrong result: a soft, kind "oh-oh" (G4 down to E4, a minor third)
#   riprova.wav - wrong first number clicked: two short, equal, neutral blips
#
# The WAV files are committed, so building the program needs neither this
# script nor sox. Run it again only to change the cues:
#   assets/sounds/make_sounds.sh [OUTPUT_DIR]     (default: this folder)
#
# The output is the same, byte for byte, on every run: only pure tones are
# synthesised (no noise sources), intermediate files are 32-bit float, and the
# final conversion to 16-bit runs with dithering switched off (sox -D), since
# dither is the one random ingredient sox would otherwise add.
set -euo pipefail

readonly RATE=22050          # Hz, same for all cues
readonly TARGET_RMS_DB=-15   # all cues end up at the same RMS level...
readonly MAX_PEAK_DB=-1.5    # ...unless that would push a peak above this

die() { echo "make_sounds.sh: $*" >&2; exit 1; }

command -v sox >/dev/null 2>&1 || die "sox is needed (Debian: apt-get install sox)"

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out_dir=${1:-$here}
[[ -d $out_dir && -w $out_dir ]] || die "output folder '$out_dir' does not exist or is not writable"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Floating-point arithmetic for the shell, e.g. calc '2 * 440'.
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }

# note NAME FREQ LEN ATTACK SHAPE GLIDE H2 H3
# One note as 32-bit float mono: a sine at FREQ Hz with its 2nd and 3rd
# harmonics at relative amplitudes H2 and H3, LEN seconds long.
# ATTACK is the fade-in in seconds (quarter sine, so the start is click-free).
# SHAPE is the decay after the attack:
#   mallet - (1-x)^2, a fast-then-slow fall like a struck bar
#   soft   - a half-sine swell down, sustained then gently released
# GLIDE is the fraction the pitch sinks over the note (0 = steady pitch).
note() {
	local name=$1 freq=$2 len=$3 attack=$4 shape=$5 glide=$6 h2=$7 h3=$8
	local end decay f1 f2 f3
	end=$(calc "$freq * (1 - $glide)")
	decay=$(calc "$len - $attack")
	f1="$freq:$end"
	f2="$(calc "2 * $freq"):$(calc "2 * $end")"
	f3="$(calc "3 * $freq"):$(calc "3 * $end")"
	local -a envelope
	case $shape in
		mallet) envelope=(fade t 0 "$len" "$decay" fade t 0 "$len" "$decay") ;;
		soft) envelope=(fade h 0 "$len" "$decay") ;;
		*) die "unknown note shape '$shape'" ;;
	esac
	sox -r "$RATE" -c 3 -n -e floating-point -b 32 "$work/$name.wav" \
		synth "$len" sine "$f1" sine "$f2" sine "$f3" \
		remix "1v1,2v$h2,3v$h3" \
		fade q "$attack" \
		"${envelope[@]}"
}

# place NAME ONSET: delays a note so that it starts ONSET seconds into its cue.
place() {
	sox "$work/$1.wav" "$work/$1.at.wav" pad "$2"
}

# mix CUE NOTE...: adds the placed notes together. sox clips at full scale
# even in float files, so each note goes in at a quarter; the final level is
# set afterwards anyway.
mix() {
	local cue=$1; shift
	local -a inputs=()
	local n
	for n in "$@"; do inputs+=(-v 0.25 "$work/$n.at.wav"); done
	if (($# == 1)); then
		cp "$work/$1.at.wav" "$work/$cue.mix.wav"
	else
		sox -m "${inputs[@]}" -e floating-point -b 32 "$work/$cue.mix.wav"
	fi
}

# stat_db FILE LABEL: one level from `sox stats`, e.g. "RMS lev dB".
stat_db() {
	sox "$1" -n stats 2>&1 | awk -v label="$2" '
		index($0, label) == 1 { print $NF; found = 1 }
		END { if (!found) exit 1 }' || die "sox stats gave no '$2' for $1"
}

# ---- bene: C5 E5 G5, then C6 over a soft E5+G5, each note a little brighter
note b1 523.25 0.30 0.005 mallet 0 0.30 0.10
note b2 659.26 0.30 0.005 mallet 0 0.30 0.10
note b3 783.99 0.30 0.005 mallet 0 0.30 0.10
note b4 1046.50 0.56 0.005 mallet 0 0.25 0.08
note b5 659.26 0.50 0.008 mallet 0 0.20 0.05
note b6 783.99 0.50 0.008 mallet 0 0.20 0.05
place b1 0
place b2 0.10
place b3 0.20
place b4 0.32
place b5 0.32
place b6 0.32
# the chord tones under the top C are quieter than the melody
sox "$work/b5.at.wav" "$work/b5q.at.wav" vol 0.35
sox "$work/b6.at.wav" "$work/b6q.at.wav" vol 0.35
mix bene b1 b2 b3 b4 b5q b6q

# ---- male: "oh-oh", G4 then E4, rounded attack, each sagging ~1.5% in pitch
note m1 392.00 0.34 0.030 soft 0.015 0.12 0.02
note m2 329.63 0.42 0.030 soft 0.015 0.12 0.02
place m1 0
place m2 0.40
mix male m1 m2

# ---- riprova: two short equal blips on D5, neither rising nor falling
note r1 587.33 0.14 0.006 mallet 0 0.20 0.04
note r2 587.33 0.14 0.006 mallet 0 0.20 0.04
place r1 0
place r2 0.20
mix riprova r1 r2

# ---- common level: the loudest RMS every cue can reach with its peak in range
cues=(bene male riprova)
target=$TARGET_RMS_DB
for cue in "${cues[@]}"; do
	rms=$(stat_db "$work/$cue.mix.wav" "RMS lev dB")
	pk=$(stat_db "$work/$cue.mix.wav" "Pk lev dB")
	reachable=$(calc "$MAX_PEAK_DB - ($pk) + ($rms)")
	target=$(calc "($reachable < $target) ? $reachable : $target")
done

# check_header FILE: the cues keep the plain 44-byte header ("RIFF" size "WAVE",
# a 16-byte "fmt " chunk, then "data") so that even the simplest WAV reader
# takes them; sox writes no other chunks for 16-bit PCM, and this makes sure.
check_header() {
	local magic
	magic=$(head -c 44 "$1" | od -An -c | tr -d ' \n')
	[[ $magic == RIFF*WAVEfmt* && $(head -c 40 "$1" | tail -c 4) == data ]] \
		|| die "$1 does not start with a plain 44-byte WAV header"
}

for cue in "${cues[@]}"; do
	rms=$(stat_db "$work/$cue.mix.wav" "RMS lev dB")
	gain=$(calc "$target - ($rms)")
	sox -D "$work/$cue.mix.wav" --no-glob -t wav -e signed-integer -b 16 -c 1 -r "$RATE" \
		"$work/$cue.wav" gain "$gain"
	check_header "$work/$cue.wav"
done

# Replace the committed files only once all three are built.
for cue in "${cues[@]}"; do
	mv -f "$work/$cue.wav" "$out_dir/$cue.wav"
	echo "wrote $out_dir/$cue.wav"
done
