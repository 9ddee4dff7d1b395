#!/usr/bin/env python3
"""Checks that every quoted include names its file from the repository root,
so one spelling finds a header from any folder. --fix rewrites the others."""
import os
import re
import subprocess
import sys

os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
fix = '--fix' in sys.argv
tracked = set(subprocess.run(['git', 'ls-files'], capture_output=True, text=True,
                             check=True).stdout.split())
include = re.compile(r'^(\s*#\s*include\s+)"([^"]+)"', re.M)
# Made by the build into its own folder, so not tracked.
generated = {'StringTables.rc', 'KorvantelVersion.h', 'xdg-shell-client-protocol.h',
             'viewporter-client-protocol.h'}
faults = []

for name in sorted(tracked):
    if not name.endswith(('.cpp', '.h', '.rc')) or not os.path.isfile(name):
        continue
    text = open(name, encoding='utf-8', errors='surrogateescape').read()

    def rooted(match):
        wanted = match.group(2)
        if wanted in tracked or wanted in generated:
            return match.group(0)
        beside = os.path.normpath(os.path.join(os.path.dirname(name), wanted))
        faults.append(f'{name}: #include "{wanted}"' +
                      (f' should be "{beside}"' if beside in tracked else ' names no tracked file'))
        return match.group(1) + f'"{beside}"' if beside in tracked else match.group(0)

    new = include.sub(rooted, text)
    if fix and new != text:
        open(name, 'w', encoding='utf-8', errors='surrogateescape').write(new)

for fault in faults:
    print(fault)
sys.exit(1 if faults and not fix else 0)
