#!/usr/bin/env python3
"""Prints the fake game's counter of every frame of a video, one a line
("-" where the strip cannot be read), and on standard error the number of
frames and of distinct counters among them.

    frame_counters.py VIDEO GAME_WIDTH

GAME_WIDTH is the width of the game window the video was made from; the
video may be scaled down from it."""
import json
import subprocess
import sys

video, game_width = sys.argv[1], int(sys.argv[2])
probe = json.loads(subprocess.run(
    ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "json", video],
    check=True, capture_output=True).stdout)
width, height = probe["streams"][0]["width"], probe["streams"][0]["height"]
scale = width / game_width
decoder = subprocess.Popen(["ffmpeg", "-v", "error", "-i", video, "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                           stdout=subprocess.PIPE)


def counter(picture):
    # The strip: cell 0 white, 16 bits, cell 17 black; 24-pixel cells every
    # 32 pixels from (16, 16) of the window. The middle 3 x 3 of each cell.
    def cell(index):
        cx, cy = int((28 + 32 * index) * scale + 0.5), int(28 * scale + 0.5)
        value = sum(picture[(cy + dy) * width + cx + dx] for dy in (-1, 0, 1) for dx in (-1, 0, 1)) / 9
        return 1 if value > 170 else 0 if value < 85 else -1
    bits = [cell(i) for i in range(18)]
    if bits[0] != 1 or bits[17] != 0 or -1 in bits:
        return None
    value = 0
    for bit in bits[1:17]:
        value = value * 2 + bit
    return value


size = width * height
frames, seen = 0, set()
while True:
    picture = decoder.stdout.read(size)
    if len(picture) < size:
        break
    value = counter(picture)
    frames += 1
    if value is not None:
        seen.add(value)
    print("-" if value is None else value)
if decoder.wait() != 0:
    sys.exit("frame_counters.py: cannot decode " + video)
print(f"{frames} frames, {len(seen)} distinct", file=sys.stderr)
