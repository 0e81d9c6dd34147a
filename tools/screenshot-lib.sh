# What the screenshot scripts share: finding a window of the real programs under Xvfb, clicking
# the cells of its boards, and photographing it. Sourced, not run:
#   . "$(dirname "$0")/screenshot-lib.sh"
# Needs xdotool and ImageMagick.

# The programs keep their game, their settings and their record in a home of the picture's own,
# so that a picture shows a fresh start and leaves the user's files alone; the sourcing script
# removes $shot_home when it ends.
shot_home=$(mktemp -d)
export XDG_STATE_HOME=$shot_home/state XDG_CONFIG_HOME=$shot_home/config XDG_DATA_HOME=$shot_home/data

# A fleet for the client's board: one ship of four, two of three, three of two, four singles; no
# two cells touch at a corner.
client_fleet="2,2 3,2 4,2 5,2  7,2 8,2 9,2  2,4 2,5 2,6  4,4 5,4  7,4 7,5  9,4 9,5  4,8 6,7 8,9 10,7"

# The first window titled TITLE, once it is there, into the variable VARIABLE; its geometry in
# X, Y, WIDTH and HEIGHT.
find_window() { # variable title
    local found # not named like any caller's variable, which printf -v sets
    found=$(xdotool search --sync --name "$2" | head -n1)
    printf -v "$1" %s "$found"
    eval "$(xdotool getwindowgeometry --shell "$found")"
}

# The window's picture as the screen shows it, cut from the root window (no window manager draws
# frames around it).
shoot_window() { # window file
    eval "$(xdotool getwindowgeometry --shell "$1")" # X, Y, WIDTH, HEIGHT
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
}

# The first pixel of cell N (1..10) inside a board, 16.1 px a unit, plus the pixel of margin that
# keeps the click inside the cell.
cell_px() { echo $(( ($1 - 1) * 161 / 10 + 8 )); }

# A click on cell "X,Y" of the board whose top-left corner lies at (BOARD_LEFT, 104) in the
# window: the own board at 8, the opponent's at 192.
click_cell() { # window board-left "X,Y"
    local cx=${3%,*} cy=${3#*,}
    xdotool mousemove --window "$1" $(($2 + $(cell_px "$cx"))) $((104 + $(cell_px "$cy"))) click 1
    sleep 0.05
}

# Clicks every cell of FLEET on the window's own board.
place() { # window fleet
    for cell in $2; do click_cell "$1" 8 "$cell"; done
}
