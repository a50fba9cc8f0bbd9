# The chart stack: panes, script variables and handles, pane properties, menus, replay, markups.
