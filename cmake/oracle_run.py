"""Runs an oracle script with the numpy aliases that Debian's scikit-rf 0.15.4 expects.

numpy 1.24 removed numpy.complex, numpy.float, numpy.bool and numpy.int; that scikit-rf
still uses them in its impedance conversion and renormalisation. They were the builtins.

The scripts import this folder's helpers (probe_session), as the runner's folder comes
first on the module path.

Usage: /usr/bin/python3 oracle_run.py <script.py> [arguments...]
"""
import runpy
import sys

import numpy

for _name, _builtin in (("complex", complex), ("float", float), ("bool", bool), ("int", int)):
    setattr(numpy, _name, _builtin)

if len(sys.argv) < 2:
    sys.exit(__doc__)
sys.argv = sys.argv[1:]
runpy.run_path(sys.argv[0], run_name="__main__")
