// Halvex: trees, values, message records, events and the file-backed tree store.
#pragma once
