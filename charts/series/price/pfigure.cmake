# Point-and-figure series, label and drawing.
