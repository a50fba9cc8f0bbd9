# The price chart pane: stored overlays, detectors and the moving-average lists.
