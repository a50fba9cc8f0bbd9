# Signal-line series base and its label.
