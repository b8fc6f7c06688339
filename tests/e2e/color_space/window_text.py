#!/usr/bin/env python3
"""Checks on a screenshot of the whole colour-space window (frame and caption included)
that the fonts it asks for are there.

  window_text.py help-line SHOT.ppm    the first help line ends inside the window
  window_text.py caption SHOT.ppm      the caption buttons are drawn as symbols, not letters

Without Tahoma, "Microsoft Sans Serif" falls back to a much wider face, and the help text
must then take a smaller font to end inside the window; without Marlett the buttons show the
letters "0 1 r".
Prints what it measured; exit code 0 when the check holds, 1 when it does not.
"""
import sys

BACKGROUND = (80, 100, 120)


def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", "not an 8-bit PPM"
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    rows = [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]
    return width, height, rows


def client_box(width, height, rows):
    """The client area: where the view's background colour shows."""
    xs = [x for y in range(height) for x in range(width) if rows[y][x] == BACKGROUND]
    ys = [y for y in range(height) for x in range(width) if rows[y][x] == BACKGROUND]
    if not xs:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def help_line(width, height, rows):
    box = client_box(width, height, rows)
    if box is None:
        print("no help view background in the shot")
        return 1
    left, top, right, bottom = box

    # Anti-aliased yellow text is dim (about 143, 152, 58 at its brightest): red and green
    # well above blue.
    def yellow(p):
        return p[0] > 90 and p[1] > 90 and p[0] - p[2] > 45 and p[1] - p[2] > 45

    first = next((y for y in range(top, bottom + 1)
                  if any(yellow(rows[y][x]) for x in range(left, right + 1))), None)
    if first is None:
        print("no yellow first help line")
        return 1
    # The line's height and some: the next line is white, the next yellow one far below.
    band = range(first, min(first + 20, bottom + 1))
    last = max(x for y in band for x in range(left, right + 1) if yellow(rows[y][x]))
    room = right - last
    print("first help line ends at x %d, the client area at %d: %d pixels to spare"
          % (last, right, room))
    # A line cut at the edge has text in its last columns; a whole one ends with a margin.
    return 0 if room >= 4 else 1


def caption(width, height, rows):
    box = client_box(width, height, rows)
    if box is None:
        print("no help view background in the shot")
        return 1
    band = range(0, box[1])

    def light(p):
        return sum(p) > 600

    # Button faces: runs of columns with a light face at least 8 rows high.
    columns = [x for x in range(width) if sum(light(rows[y][x]) for y in band) >= 8]
    runs, start = [], None
    for x in range(width + 1):
        inside = x in set(columns) if x < width else False
        if inside and start is None:
            start = x
        if not inside and start is not None:
            if 8 <= x - start <= 40:
                runs.append((start, x - 1))
            start = None
    if len(runs) < 2:
        print("found %d caption buttons" % len(runs))
        return 1
    scores = []
    for x0, x1 in runs:
        # The face's rows: the longest light run down the column (the frame is light too).
        y0 = y1 = best = None
        run_start = None
        for y in list(band) + [None]:
            if y is not None and light(rows[y][x0]):
                run_start = y if run_start is None else run_start
                continue
            if run_start is not None:
                end = (y if y is not None else band[-1] + 1) - 1
                if best is None or end - run_start > best:
                    y0, y1, best = run_start, end, end - run_start
                run_start = None
        dark = {(x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)
                if sum(rows[y][x]) < 450}
        if not dark:
            scores.append(0.0)
            continue
        gx0, gx1 = min(x for x, _ in dark), max(x for x, _ in dark)
        mirrored = sum((gx0 + gx1 - x, y) in dark for x, y in dark)
        scores.append(mirrored / len(dark))
    print("caption buttons at %s, mirror symmetry %s"
          % (runs, ", ".join("%.2f" % s for s in scores)))
    # The symbols (bar, box, cross) are symmetric; the letters "1" and "r" are not.
    return 0 if min(scores) >= 0.8 else 1


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("help-line", "caption"):
        print("usage: window_text.py help-line|caption SHOT.ppm", file=sys.stderr)
        return 2
    width, height, rows = read_ppm(sys.argv[2])
    return (help_line if sys.argv[1] == "help-line" else caption)(width, height, rows)


sys.exit(main())
