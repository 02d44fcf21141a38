# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""What a screen reader finds of one application on the accessibility bus, as JSON on standard
output: each object's role (AT-SPI's role name), name, states and children, and the text of
objects that have some. Nothing when the application is not (yet) there.

    /usr/bin/python3 -B accessible_tree.py APPLICATION_NAME

Run once a question: the library keeps its first bus for the life of the process."""

import json
import sys

import pyatspi


def describe(accessible):
    node = {
        "role": accessible.getRoleName(),
        "name": accessible.name,
        "states": sorted(pyatspi.stateToString(state)
                         for state in accessible.getState().getStates()),
    }
    try:
        text = accessible.queryText()
    except NotImplementedError:
        pass
    else:
        node["text"] = text.getText(0, -1)
    node["children"] = [describe(accessible.getChildAtIndex(index))
                        for index in range(accessible.childCount)]
    return node


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and application.name == sys.argv[1]:
            json.dump(describe(application), sys.stdout, indent=1)
            return


if __name__ == "__main__":
    main()
