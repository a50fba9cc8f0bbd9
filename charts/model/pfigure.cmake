# Point-and-figure axes and the axis drop dialog.
