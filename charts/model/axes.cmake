# Chart object model: axes.
