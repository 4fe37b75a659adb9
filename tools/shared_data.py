"""Where the reference evaluators find the published coefficient data that
the project keeps apart from the program: the folder shared/data beside the
repository's folder (../shared/data seen from the repository), with its
subfolders helmholtz/, classic/ and refrigerant_transport/.

A tool that needs a folder that is not there ends, naming the folder it
looked for; nothing is looked for anywhere else.
"""

import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHARED_DATA = os.path.normpath(os.path.join(ROOT, "..", "shared", "data"))


def folder(name=""):
    """The shared data's subfolder NAME (the whole folder when empty)."""
    path = os.path.join(SHARED_DATA, name) if name else SHARED_DATA
    if not os.path.isdir(path):
        sys.exit("%s: the shared data folder %s is missing: the reference tools read the published coefficient "
                 "files from shared/data beside the repository's folder (%s)"
                 % (os.path.basename(sys.argv[0]) or "python3", path, os.path.dirname(ROOT)))
    return path


def file(name, subfolder):
    """A file of the shared data's subfolder."""
    return os.path.join(folder(subfolder), name)
