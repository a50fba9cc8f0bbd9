// ZypmsgMFC: properties pane, message-tree control and general controls.
#pragma once
