// The program's twelve document templates, one table in registration order. The chart, list,
// portfolio and script code fills in the classes of its rows; a row without both classes
// registers nothing. The opening message is the thread message that opens a tab of the row.
#pragma once
#include <array>

#include "platform/types.h"

class wxClassInfo;

struct CTavrinDocTemplate {
  int number;              // 1-12, the registration order
  int resource;            // 128, or 354 for the browser tab
  const wchar_t* document;  // class names as the program names them
  const wchar_t* frame;
  const wchar_t* view;
  bool container;          // in-place container menu and accelerator
  UINT openMessage;        // 0: no message opens it
  // Filled by the code that owns the row.
  wxClassInfo* docClass = nullptr;
  wxClassInfo* viewClass = nullptr;
  // File-new name, filter and extension: only the browser tab's row has them.
  const wchar_t* description = L"Vantelo";
  const wchar_t* filter = L"";
  const wchar_t* extension = L"";
};

using CTavrinDocTemplates = std::array<CTavrinDocTemplate, 12>;
// The process's table (rows are filled before the application registers them).
CTavrinDocTemplates& TavrinDocTemplates();
// The row whose view class name is `view` and whose opening message is `message` (0: any).
CTavrinDocTemplate* FindDocTemplate(const wchar_t* view, UINT message = 0);
