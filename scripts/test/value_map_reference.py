#!/usr/bin/python3
"""Reference outputs of value-map curves, computed independently of the C++
code: numpy.interp for straight segments, the closed power form for the
logarithmic curve, and numpy.roots on the Bezier's x polynomial for the
quadratic and cubic curves.

Reads JSON from stdin: [{"type": name, "points": [[x, y], ...],
"inputs": [x, ...]}, ...]. Writes one list of outputs per case; an output
is null where the Bezier crosses that x more than once (no single answer).
"""
import json
import sys

import numpy as np

INNER_MARGIN = 1e-7


def bezier_parameters(coefficients, x):
    """Real roots in [0, 1] of the polynomial (highest degree first) minus x."""
    poly = np.array(coefficients, dtype=float)
    poly[-1] -= x
    roots = np.roots(np.trim_zeros(poly, 'f')) if np.any(poly[:-1]) else []
    found = sorted(r.real for r in roots if abs(r.imag) < 1e-7 and -1e-9 <= r.real <= 1 + 1e-9)
    # Roots that numpy returns twice for one double root count once.
    distinct = [t for i, t in enumerate(found) if i == 0 or t - found[i - 1] > 1e-6]
    return distinct


def polish(coefficients, x, t):
    """Newton steps on the exact polynomial: np.roots loses digits when the
    leading coefficient is tiny."""
    poly = np.poly1d(coefficients) - x
    slope = poly.deriv()
    for _ in range(4):
        d = slope(t)
        if d == 0:
            break
        t -= poly(t) / d
    return min(max(t, 0.0), 1.0)


def segmented(points, x):
    xs, ys = zip(*points)
    return float(np.interp(x, xs, ys))


def logarithmic(points, x):
    (x0, y0), (x1, _), (x2, y2) = points[:3]
    if x < x0:
        return y0
    if x > x2:
        return y2
    k = 10 ** (2 * (x1 - x0) / (x2 - x0) - 1)
    return y0 + (y2 - y0) * x ** k


def quadratic(points, x):
    (x0, y0), (x1, y1), (x2, y2) = points[:3]
    if x0 > x:
        return y0
    if x > x2:
        return y2
    # x(t) = 2 x1 t (1 - t) + t^2
    coefficients = [1 - 2 * x1, 2 * x1, 0.0]
    roots = bezier_parameters(coefficients, x)
    if len(roots) != 1:
        return None
    t = polish(coefficients, x, roots[0])
    return y0 * (1 - t) ** 2 + 2 * y1 * t * (1 - t) + y2 * t ** 2


def cubic(points, x):
    (x0, y0), (x1, y1), (x2, y2), (x3, y3) = points[:4]
    if x0 > x:
        return y0
    if x > x3:
        return y3
    x1 = max(x0 + INNER_MARGIN, x1)
    x2 = min(x2, x3 - INNER_MARGIN)
    # Bernstein form 3 x1 t (1-t)^2 + 3 x2 t^2 (1-t) + t^3, expanded.
    coefficients = [1 + 3 * x1 - 3 * x2, 3 * x2 - 6 * x1, 3 * x1, 0.0]
    roots = bezier_parameters(coefficients, x)
    if len(roots) != 1:
        return None
    t = polish(coefficients, x, roots[0])
    u = 1 - t
    return y0 * u ** 3 + 3 * y1 * t * u ** 2 + 3 * y2 * t ** 2 * u + y3 * t ** 3


CURVES = {"segmented": segmented, "logarithmic": logarithmic,
          "quadratic": quadratic, "cubic": cubic}


def main():
    cases = json.load(sys.stdin)
    results = []
    for case in cases:
        curve = CURVES[case["type"]]
        points = [tuple(p) for p in case["points"]]
        results.append([curve(points, float(x)) for x in case["inputs"]])
    json.dump(results, sys.stdout)


if __name__ == "__main__":
    main()
