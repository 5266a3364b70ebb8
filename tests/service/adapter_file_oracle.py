"""Reads an adapter file with scikit-rf and compares it with the adapter the test made.

Usage: adapter_file_oracle.py <file.s2p> <truth.txt> <z0>
truth.txt: one line per frequency: f, then Re and Im of S11, S21, S12, S22.
Exit 0 when every value agrees within what nine written digits keep.
"""
import sys

import numpy
import skrf

network = skrf.Network(sys.argv[1])
truth = numpy.loadtxt(sys.argv[2], ndmin=2)
z0 = float(sys.argv[3])
freq = truth[:, 0]
expected = numpy.empty((len(freq), 2, 2), dtype=complex)
for k, (i, j) in enumerate(((0, 0), (1, 0), (0, 1), (1, 1))):
    expected[:, i, j] = truth[:, 1 + 2 * k] + 1j * truth[:, 2 + 2 * k]

problems = []
if network.s.shape != expected.shape:
    problems.append("shape %s, expected %s" % (network.s.shape, expected.shape))
else:
    if not numpy.allclose(network.f, freq, rtol=1e-8, atol=0):
        problems.append("frequencies differ")
    if not numpy.allclose(network.z0, z0, rtol=1e-12):
        problems.append("reference impedance %s" % network.z0[0])
    error = numpy.abs(network.s - expected)
    if error.max() > 1e-7:
        problems.append("S differs by %g at %s" % (error.max(), numpy.unravel_index(error.argmax(), error.shape)))
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
