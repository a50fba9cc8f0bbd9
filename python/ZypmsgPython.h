// ZypmsgPython: the embedded Python bridge.
#pragma once
