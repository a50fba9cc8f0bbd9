# Index, momentum-structure and advisor series with their labels.
