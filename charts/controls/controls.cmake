# Chart pane windows, the legend strip and the chart stack.
