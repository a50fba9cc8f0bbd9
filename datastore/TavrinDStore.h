// TavrinDStore: market data store helpers.
#pragma once
