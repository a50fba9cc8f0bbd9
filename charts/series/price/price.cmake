# Series that show prices directly: price, price bars, index, momentum structure, advisor, point and figure.
