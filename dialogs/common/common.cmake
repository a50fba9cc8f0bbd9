# Dialog frame helpers shared by every dialog: ancestry of a settings node, settings blocks on the clipboard.
