# Chart object model: drawing and formatting helpers.
