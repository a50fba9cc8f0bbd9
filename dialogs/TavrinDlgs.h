// TavrinDlgs: configuration, import and trade dialogs.
#pragma once
