#include "datastore/TavrinDStore.h"
