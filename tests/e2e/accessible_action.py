# SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
# SPDX-License-Identifier: MIT
"""What a screen reader can make one application do: an action (AT-SPI's Action interface, as
Orca's "activate" uses it) on every object of one role that the application lists, in any of its
windows, shown or not; as JSON on standard output, one entry an object in the order found: its
window, name, whether it showed, the actions it offers and whether the action was done.

    /usr/bin/python3 -B accessible_action.py APPLICATION ROLE ACTION [NAME_TO_LEAVE ...]

Names given after the action are left alone. Run once a question, as accessible_tree.py."""

import json
import sys

import pyatspi


def objects(node, role):
    """Every object under node of the role, depth first, shown or not."""
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is None:
            continue
        if child.getRoleName() == role:
            yield child
        yield from objects(child, role)


def act(accessible, action):
    """The actions offered, and whether the one named was done (None: not offered)."""
    try:
        actions = accessible.queryAction()
    except NotImplementedError:
        return [], None
    offered = [actions.getName(index) for index in range(actions.nActions)]
    for index, name in enumerate(offered):
        if name.lower() == action.lower():
            return offered, bool(actions.doAction(index))
    return offered, None


def main():
    application_name, role, action, *leave = sys.argv[1:]
    desktop = pyatspi.Registry.getDesktop(0)
    done = []
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is None or application.name != application_name:
            continue
        for window_index in range(application.childCount):
            window = application.getChildAtIndex(window_index)
            for accessible in objects(window, role):
                if accessible.name in leave:
                    continue
                showing = accessible.getState().contains(pyatspi.STATE_SHOWING)
                offered, acted = act(accessible, action)
                done.append({"window": window.name, "name": accessible.name, "showing": showing,
                             "offered": offered, "done": acted})
    json.dump(done, sys.stdout, indent=1)


if __name__ == "__main__":
    main()
