#include "peer/Quorvan.h"
