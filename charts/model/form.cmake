# Chart object model: the chart pane and its containers.
