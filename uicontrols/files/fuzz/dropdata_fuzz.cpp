// Dropped data comes from other programs: the uri-list parser and the file-list walk must take any
// bytes without reading outside them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "uicontrols/files/dragdrop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ParseUriList(std::string_view(reinterpret_cast<const char*>(data), size));
  const FileDropList list = FileDropBlock_Parse(data, size);
  if (list.sound && list.wide) {
    COleDataObject drop;
    drop.SetData(CF_HDROP, std::vector<std::uint8_t>(data, data + size));
    COleDropTarget_Wildcard(&drop, L"*.p?s");
  }
  return 0;
}
