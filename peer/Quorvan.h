// Quorvan: the peer library (messaging core, security, connections).
#pragma once
#include "halvex/halvex.h"
#include "peer/core/zypaddr.h"
#include "peer/core/zypeermaps.h"
#include "peer/core/zypeermsg.h"
#include "peer/core/zypeermsgque.h"
#include "peer/core/zypeertarget.h"
#include "peer/security/zypcng.h"
#include "peer/security/store/keystore.h"
