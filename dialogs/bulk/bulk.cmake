# Bulk imports: one end-of-day file into every data set, and short-position reports.
