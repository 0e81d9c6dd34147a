#!/usr/bin/python3
# Both windows as a screen reader (Orca) meets them, through the real AT-SPI bus: each board a
# table of 100 cells named «Б5: вода» …, with the headers А … К and 1 … 10; then a whole game of
# the client against the computer opponent played by AT-SPI alone, as a blind player would with
# Orca: the fleet placed by pressing cells, the address typed into the edit, «Соединиться»
# pressed, the aim moved by the arrow keys with the focus following it, and every shot fired
# through the aimed cell's action, each time reading what the cell and the game line now say.
#
#   tst_atspi.py     (inside a session with a display, the a11y bus and atspi_windows running)
#
# Exits 0 when all held, 1 on the first that did not, with the reason on standard error. With
# VELTARIN_ATSPI_PACE=SECONDS it waits that long after each key and press, so that a screen
# reader running beside it (Orca with --debug-file) has the time to say each step.
import os
import re
import sys
import time

import pyatspi
from gi.repository import GLib

COLUMNS = "АБВГДЕЖЗИК"
STATES = ("вода", "ваш корабль", "не стреляли", "промах", "попадание", "корабль потоплен",
          "корабль противника")
NAME = re.compile(r"^([А-К])(10|[1-9]): (%s)$" % "|".join(STATES))
# A classic fleet, one ship of four, two of three, three of two, four of one: (column, row).
FLEET = [(1, 1), (2, 1), (3, 1), (4, 1), (6, 1), (7, 1), (8, 1), (1, 3), (2, 3), (3, 3),
         (5, 3), (6, 3), (8, 3), (9, 3), (1, 5), (2, 5), (4, 5), (6, 5), (8, 5), (10, 5)]

events = []
PACE = float(os.environ.get("VELTARIN_ATSPI_PACE", "0"))


def fail(why):
    sys.stderr.write("tst_atspi: %s\n" % why)
    sys.exit(1)


def pump(seconds):
    """Lets the bus deliver events for a while."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        if not context.iteration(False):
            time.sleep(0.01)


def wait_for(what, condition, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        pump(0.05)
    fail("waited %d s for %s" % (seconds, what))


def name(obj):
    # No cached names: what the window says now.
    obj.clearCache()
    return obj.name


def walk(obj):
    yield obj
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None and child.getRole() != pyatspi.ROLE_TABLE_CELL:
            yield from walk(child)


def frame(title):
    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None:
                continue
            for window in app:
                if window is not None and window.name == title:
                    return window
        return None
    return wait_for("the window " + title, find)


def find(window, role, name_=None):
    for obj in walk(window):
        if obj.getRole() == role and (name_ is None or obj.name == name_):
            return obj
    fail("no %s %r in %s" % (role, name_, window.name))


def cell(table, column, row):
    return table.queryTable().getAccessibleAt(row - 1, column - 1)


def check_board(table, title, start):
    if table.childCount != 100:
        fail("%s has %d children, not 100 cells" % (title, table.childCount))
    t = table.queryTable()
    if (t.nRows, t.nColumns) != (10, 10):
        fail("%s is %d x %d" % (title, t.nRows, t.nColumns))
    for column in range(10):
        header = t.getColumnHeader(column)
        if header is None or header.name != COLUMNS[column]:
            fail("%s: column %d is headed %r" % (title, column, header and header.name))
        if t.getColumnDescription(column) != COLUMNS[column]:
            fail("%s: column %d described as %r" % (title, column, t.getColumnDescription(column)))
        if t.getRowDescription(column) != str(column + 1):
            fail("%s: row %d described as %r" % (title, column, t.getRowDescription(column)))
    for index in range(100):
        c = table.getChildAtIndex(index)
        row, column = index // 10 + 1, index % 10 + 1
        expected = "%s%d: %s" % (COLUMNS[column - 1], row, start)
        if c.getRole() != pyatspi.ROLE_TABLE_CELL or c.name != expected:
            fail("%s: child %d is %s %r, not %r" % (title, index, c.getRoleName(), c.name, expected))
        if t.getRowAtIndex(index) != row - 1 or t.getColumnAtIndex(index) != column - 1:
            fail("%s: child %d is not at row %d, column %d" % (title, index, row, column))
        if t.getIndexAt(row - 1, column - 1) != index:
            fail("%s: the cell at %d, %d is not child %d" % (title, row, column, index))


def press(obj):
    action = obj.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        fail("%r has no press action (%s)" % (obj.name, names))
    action.doAction(names.index("Press"))
    pump(PACE)


def key(keysym):
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    pump(max(PACE, 0.05))


def focused_cell(table):
    for i in range(table.childCount):
        c = table.getChildAtIndex(i)
        c.clearCache()
        if c.getState().contains(pyatspi.STATE_FOCUSED):
            return c
    return None


def enabled(obj):
    obj.clearCache()
    return obj.getState().contains(pyatspi.STATE_ENABLED)


def heard(kind, what):
    return any(e[0].startswith(kind) and e[1] == what for e in events)


def record(event):
    try:
        events.append((event.type, event.source.name if event.source else None))
    except Exception:  # an object gone while its event was on the way
        pass


def main():
    pyatspi.Registry.registerEventListener(
        record, "object:state-changed:focused", "object:property-change:accessible-name",
        "object:state-changed:showing")

    # The host window: both boards as tables, before any play.
    host = frame("Вельтарин - Сервер")
    check_board(find(host, pyatspi.ROLE_TABLE, "Ваше поле"), "the host's own board", "вода")
    check_board(find(host, pyatspi.ROLE_TABLE, "Поле противника"), "the host's opponent's board",
                "не стреляли")

    client = frame("Вельтарин - Клиент")
    mine = find(client, pyatspi.ROLE_TABLE, "Ваше поле")
    his = find(client, pyatspi.ROLE_TABLE, "Поле противника")
    check_board(mine, "the client's own board", "вода")
    check_board(his, "the client's opponent's board", "не стреляли")
    game_line = find(client, pyatspi.ROLE_LABEL, "Располагайте корабли")

    # The fleet, cell by cell through the press action.
    for column, row in FLEET:
        c = cell(mine, column, row)
        press(c)
        wait_for("%s placed" % c.name, lambda: name(c).endswith(": ваш корабль"))
    wait_for("the game to start", lambda: name(game_line) == "Игра начата")

    # The address, then «Соединиться».
    edit = find(client, pyatspi.ROLE_TEXT)
    edit.queryEditableText().setTextContents("127.0.0.1")
    press(find(client, pyatspi.ROLE_PUSH_BUTTON, "Соединиться"))
    wait_for("the move", lambda: name(game_line) == "Ваш ход")
    if not heard("object:property-change:accessible-name", "Ваш ход"):
        fail("the game line's change was not told to the reader")
    # A reader speaks name changes only where its focus is; the lines' news also comes as a
    # notification that shows, which it speaks wherever the focus is.
    news = "Ваш ход. Противник подключился."
    wait_for("the news as a notification", lambda: heard("object:state-changed:showing", news))
    notification = find(client, pyatspi.ROLE_NOTIFICATION)
    if name(notification) != news:
        fail("the notification says %r" % notification.name)

    # The aim: the board takes the focus, then its current cell; the arrows move it. Without a
    # window manager the keyboard goes to the window under the pointer, so it goes there first
    # (moved only, never clicked).
    x, y, w, h = his.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(x + w // 2, y + h + 40, "abs")
    pump(PACE)
    his.queryComponent().grabFocus()
    pump(PACE)
    wait_for("the focus on А1", lambda: (focused_cell(his) or his).name == "А1: не стреляли")
    # The synthetic keys go through the X server, which may drop them on a loaded machine (seen
    # once in CI): when the aim has not moved at all after a while, they are sent again.
    for attempt in range(3):
        key(0xff53)  # Right
        key(0xff54)  # Down
        end = time.monotonic() + 5
        while time.monotonic() < end and (focused_cell(his) or his).name == "А1: не стреляли":
            pump(0.05)
        if (focused_cell(his) or his).name != "А1: не стреляли":
            break
    wait_for("the focus on Б2", lambda: (focused_cell(his) or his).name == "Б2: не стреляли")
    wait_for("the focus event for Б2", lambda: heard("object:state-changed:focused",
                                                      "Б2: не стреляли"))

    # Fire at the aimed cell through its action, and read what it and the game line say.
    target = focused_cell(his)
    press(target)
    after = wait_for("Б2 to be judged",
                     lambda: name(target) if name(target) != "Б2: не стреляли" else None)
    if after not in ("Б2: промах", "Б2: попадание", "Б2: корабль потоплен"):
        fail("the shot left Б2 as %r" % after)
    # The game line's answer, as the reader was told it: the opponent may have answered in turn
    # by the time the line is read again.
    answers = ("Вы промазали. Ход переходит к противнику!", "Вы ранили противника. Ходите еще раз!",
               "Вы уничтожили корабль противника. Ходите еще раз!")
    said = wait_for("the game line's answer", lambda: next(
        (a for a in answers if heard("object:property-change:accessible-name", a)), None))
    wait_for("the name change of Б2 told", lambda: heard("object:property-change:accessible-name",
                                                         after))
    print("fired at Б2: %s; the game line says: %s" % (after, said))

    # The rest of the game, as the player would: wait for the move, then fire at the next cell
    # not fired at, until the game line says who won.
    shots = 1
    end = re.compile(r"^Вы (выиграли|проиграли)")
    while not end.match(name(game_line)):
        wait_for("the move or the end", lambda: end.match(name(game_line)) or enabled(his), 60)
        if end.match(name(game_line)):
            break
        target = next((his.getChildAtIndex(i) for i in range(100)
                       if name(his.getChildAtIndex(i)).endswith(": не стреляли")), None)
        if target is None:
            fail("no cell left to fire at, and no end")
        before = target.name
        press(target)
        shots += 1
        wait_for("%s judged" % before, lambda: name(target) != before)
        if shots > 100:
            fail("more than 100 shots")
    result = name(game_line)
    for c in (his.getChildAtIndex(i) for i in range(100)):
        if not NAME.match(name(c)):
            fail("a cell is named %r" % c.name)
    names = [name(his.getChildAtIndex(i)) for i in range(100)]
    sunk = sum(n.endswith(": корабль потоплен") for n in names)
    print("after %d shots: %s (%d cells of his board sunk)" % (shots, result, sunk))
    if result.startswith("Вы выиграли") and sunk != 20:
        fail("a win with %d sunk cells" % sunk)
    if result.startswith("Вы проиграли"):
        # The loss shows the opponent's ships never hit; with those hit, twenty cells.
        ships = sum(n.endswith((": корабль противника", ": попадание", ": корабль потоплен"))
                    for n in names)
        if ships != 20:
            fail("after the loss %d ship cells of his board are named" % ships)
        own = [name(cell(mine, column, row)) for column, row in FLEET]
        if not all(n.endswith((": попадание", ": корабль потоплен")) for n in own):
            fail("after the loss the own fleet reads %s" % own)


main()
