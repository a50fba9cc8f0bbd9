// Quorvan: the peer library (messaging core, security, connections).
#pragma once
#include "halvex/halvex.h"
