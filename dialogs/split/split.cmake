# Stock split dialog.
