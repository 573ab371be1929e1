#!/usr/bin/python3
"""The menu as a screen reader sees it on the accessibility bus (AT-SPI), read and driven with pyatspi.

accessibility_bus_test.py QOBMENU MENU_FOLDER: starts the menu program in MENU_FOLDER and checks that every visible
control a person uses has a name, that the zones and the system switches are buttons with actions, that the
switches and the install zone do through the bus what a click does, and that the found count and the credits are
announced. Then starts it with no disc, in a folder without one, and checks that the start window's controls have
names and that its status line announces what it says. Run inside run-on-accessibility-bus, on an X display.
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

# The roles of controls a person acts on; scroll bars are left out, as screen readers move through a view's text,
# not its scroll bar.
INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_PAGE_TAB,
}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)
    return condition


def pump(seconds):
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.02)


def wait_for(predicate, seconds=15.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            value = predicate()
        except Exception:  # an object may go away while the menu changes; ask again
            value = None
        if value:
            return value
        pump(0.1)
    return None


def walk(node):
    if node is None:
        return
    yield node
    for child in node:
        yield from walk(child)


def showing(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def find(app, role, name):
    for node in walk(app):
        if node.getRole() == role and node.name == name:
            return node
    return None


def action_names(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i).lower() for i in range(action.nActions)]


def do(node, name):
    action = node.queryAction()
    names = action_names(node)
    action.doAction(names.index(name))


def listed(app):
    titles = find(app, pyatspi.ROLE_LIST, "Títulos")
    return [item.name for item in titles] if titles else []


def dos_titles(menu_folder):
    """The titles of the catalog for DOS (system code 1), as the list shows them: the name and the version."""
    titles = []
    with open(os.path.join(menu_folder, "ficheros.txt"), encoding="cp1252") as catalog:
        for line in catalog:
            fields = [field.strip('"') for field in line.rstrip("\r\n").split(";")]
            if len(fields) > 6 and fields[6] == "1":
                version = "" if fields[3] == "*" else fields[3]
                titles.append(fields[2] + " " + version)
    return titles


def main():
    program, menu_folder = sys.argv[1], os.path.abspath(sys.argv[2])
    home = tempfile.mkdtemp(prefix="qob-access-")
    environment = dict(os.environ, HOME=home, QT_QPA_PLATFORM="xcb")
    menu = subprocess.Popen([program], cwd=menu_folder, env=environment)
    names_said = []

    def heard(event):
        try:
            names_said.append(event.source.name)
        except Exception:
            pass

    pyatspi.Registry.registerEventListener(heard, "object:property-change:accessible-name")
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        app = wait_for(lambda: next((a for a in desktop if a is not None and a.name == "qobmenu"), None), 30)
        if not check(app is not None, "the menu appears on the accessibility bus"):
            return
        main_window = wait_for(lambda: next((w for w in app if w.name == "Menú CD QOB Shareware" and showing(w)
                                             and find(w, pyatspi.ROLE_LIST, "Títulos")), None))
        if not check(main_window is not None, "the main window shows with its title list"):
            return

        unnamed = [f"{node.getRoleName()} in {node.parent.getRoleName() if node.parent else '-'}"
                   for node in walk(main_window)
                   if node.getRole() in INTERACTIVE and showing(node) and not node.name.strip()]
        check(not unnamed, "every visible control has a name; without one: " + ", ".join(unnamed))

        buttons = {name: find(main_window, pyatspi.ROLE_PUSH_BUTTON, name) for name in ("Buscar", "Instalar", "Salir")}
        for name, button in buttons.items():
            check(button is not None and "press" in action_names(button), f"the button {name} has a press action")
        switches = ["DOS", "OS/2", "Win 3.x", "Win NT", "Win 95", "Win 98", "Win CE", "Linux"]
        for name in switches:
            switch = find(main_window, pyatspi.ROLE_CHECK_BOX, name)
            check(switch is not None and "toggle" in action_names(switch), f"the switch {name} has a toggle action")
            if switch is not None:
                on = switch.getState().contains(pyatspi.STATE_CHECKED)
                check(on == (name in ("Win 95", "Win 98")), f"the switch {name} says whether it is on")

        # DOS switched on through the bus; the next search lists the DOS titles, and its count is announced.
        expected = dos_titles(menu_folder)
        check(expected and not set(expected) & set(listed(main_window)), "no DOS title is listed at start-up")
        dos = find(main_window, pyatspi.ROLE_CHECK_BOX, "DOS")
        if dos is not None:
            do(dos, "toggle")
            check(wait_for(lambda: dos.getState().contains(pyatspi.STATE_CHECKED)), "DOS is on after its toggle")
        if buttons["Buscar"] is not None:
            del names_said[:]
            do(buttons["Buscar"], "press")
            check(wait_for(lambda: set(expected) <= set(listed(main_window))),
                  "the search lists the DOS titles: " + ", ".join(expected) + " in " + ", ".join(listed(main_window)))
            check(wait_for(lambda: any(n.startswith("se encontraron") for n in names_said)),
                  "the found count is announced; heard: " + " | ".join(names_said))

        # The install zone pressed through the bus asks for the confirmation on the status screen.
        if buttons["Instalar"] is not None:
            do(buttons["Instalar"], "press")
            confirmation = wait_for(lambda: next(
                (node for window in app for node in walk(window)
                 if node.name.startswith("Haga clic o pulse una tecla para instalar") and showing(node)), None))
            check(confirmation is not None, "pressing the install zone shows the confirmation")
            check(wait_for(lambda: not showing(main_window)), "the main window steps aside for the confirmation")

        # Leaving (a signal does as Esc): the credits are announced.
        del names_said[:]
        menu.send_signal(signal.SIGTERM)
        check(wait_for(lambda: any(n.startswith("Créditos") for n in names_said)),
              "the credits are announced; heard: " + " | ".join(names_said))
    finally:
        pyatspi.Registry.deregisterEventListener(heard, "object:property-change:accessible-name")
        try:
            menu.wait(timeout=20)
        except subprocess.TimeoutExpired:
            menu.kill()
            menu.wait()
        subprocess.run(["rm", "-rf", home], check=False)
    check_start_window(program)


def check_start_window(program):
    """The start window, shown when the program has no disc: named controls, and a status line heard as it changes."""
    home = tempfile.mkdtemp(prefix="qob-access-start-")
    empty = os.path.join(home, "vacia")
    os.mkdir(empty)
    environment = dict(os.environ, HOME=home, QT_QPA_PLATFORM="xcb", XDG_DATA_HOME=os.path.join(home, "datos"),
                       XDG_CONFIG_HOME=os.path.join(home, "config"))
    start = subprocess.Popen([program], cwd=empty, env=environment)
    names_said = []

    def heard(event):
        try:
            names_said.append(event.source.name)
        except Exception:
            pass

    pyatspi.Registry.registerEventListener(heard, "object:property-change:accessible-name")
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        window = wait_for(lambda: next((w for a in desktop if a is not None and a.name == "qobmenu" for w in a
                                        if w.name == "qobmenu: sus discos" and showing(w)), None), 30)
        if not check(window is not None, "the start window appears on the accessibility bus"):
            return
        search = wait_for(lambda: next((n for n in walk(window) if n.name == "Buscar en todos los discos"
                                        and n.getRole() in INTERACTIVE), None))
        if not check(search is not None, "the start window's search box is named"):
            return
        # Too short a text: the status line says so, and a screen reader hears it.
        del names_said[:]
        search.queryEditableText().setTextContents("ag")
        check(wait_for(lambda: "Escriba al menos tres letras para buscar." in names_said),
              "the start window's status line is heard; heard: " + " | ".join(names_said))
        status = find(window, pyatspi.ROLE_STATUS_BAR, "Escriba al menos tres letras para buscar.")
        check(status is not None and status.description == "Estado",
              "the status line's name is what it says, its description what it is")
        # With text in the box its clear button shows: it, as every visible control, has a name.
        unnamed = wait_for(lambda: [f"{node.getRoleName()} in {node.parent.getRoleName() if node.parent else '-'}"
                                    for node in walk(window)
                                    if node.getRole() in INTERACTIVE and showing(node) and not node.name.strip()]
                           or None, 2)
        check(not unnamed, "every visible control of the start window has a name; without one: "
              + ", ".join(unnamed or []))
        check(find(window, pyatspi.ROLE_PUSH_BUTTON, "Vaciar la búsqueda") is not None,
              "the search box's clear button is named")
    finally:
        pyatspi.Registry.deregisterEventListener(heard, "object:property-change:accessible-name")
        start.terminate()
        try:
            start.wait(timeout=20)
        except subprocess.TimeoutExpired:
            start.kill()
            start.wait()
        subprocess.run(["rm", "-rf", home], check=False)


if __name__ == "__main__":
    main()
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        sys.exit(1)
    print("accessibility on the bus: all checks passed")
