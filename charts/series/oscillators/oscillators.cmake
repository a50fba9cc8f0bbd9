# Oscillators: compute kernels, the table of rows and the series frame.
