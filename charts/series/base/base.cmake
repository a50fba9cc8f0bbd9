# Series and label bases.
