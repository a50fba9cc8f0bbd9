// ZypmsgMFC: properties pane, message-tree control and general controls.
#pragma once
#include "uicontrols/editablelist.h"
#include "uicontrols/ribbondatepicker.h"
#include "uicontrols/smallctrls.h"
#include "uicontrols/zypeventdlg.h"
#include "uicontrols/zypmsgnodedlg.h"
#include "uicontrols/zypmsgtreectrl.h"
#include "uicontrols/zypwndmsg.h"
#include "uicontrols/files/dragdrop.h"
#include "uicontrols/files/filehelpers.h"
#include "uicontrols/props/zypropertieswnd.h"
