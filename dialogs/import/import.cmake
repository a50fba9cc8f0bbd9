# Price-data import: parser templates, the line-parse engine and the day-record save.
