#!/usr/bin/python3
"""Reference analysis windows from scipy.signal.windows, in the periodic
forms (divided by N) the meters use; "bartlett" is scipy's symmetric
Bartlett window. Reads JSON [[name, N], ...] on stdin, writes one list of
N values per request."""
import json
import sys

from scipy.signal import windows


def window(name, n):
    periodic = {'sym': False}
    if name == 'hanning':
        return windows.hann(n, **periodic)
    if name == 'hamming':
        return windows.general_hamming(n, 0.53836, **periodic)
    if name == 'gaussian':
        return windows.gaussian(n, std=(n // 2) / 2.5, **periodic)
    if name == 'bartlett':
        return windows.bartlett(n)
    if name == 'bartlettHanning':
        return windows.barthann(n, **periodic)
    if name == 'blackman':
        return windows.blackman(n, **periodic)
    if name == 'nuttall':
        return windows.general_cosine(n, [0.355768, 0.487396, 0.144232, 0.012604], **periodic)
    if name == 'blackmanHarris':
        return windows.blackmanharris(n, **periodic)
    if name == 'blackmanNuttall':
        return windows.nuttall(n, **periodic)
    if name == 'flatTop':
        return windows.general_cosine(n, [1, 1.93, 1.29, 0.388, 0.0322], **periodic)
    if name == 'bohman':
        return windows.bohman(n, **periodic)
    raise ValueError(name)


requests = json.load(sys.stdin)
json.dump([list(map(float, window(name, n))) for name, n in requests], sys.stdout)
