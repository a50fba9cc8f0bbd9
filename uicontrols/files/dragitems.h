// Items dragged between the program's panes and tabs: the path of a store item, in the format of
// its kind. The format names and the byte encoding live here only, so a drag source and a drop
// target cannot disagree on either.
// User-interface thread for DataFormat; the rest is pure.
#pragma once
#include <cstddef>
#include <string>

#include <wx/dataobj.h>

namespace dragitem {

enum Format : unsigned {
  kDataSet = 513,       // a price data set
  kIndexDataSet = 514,  // an index data set
  kStoreFolder = 515,   // a market folder of a data store
  kScriptPyw = 516,     // a chart script
  kScriptPya = 517,     // a chart script run on every chart
  kScriptPys = 518,     // a scan script
};

// The name the toolkit knows the format by; empty for a number that is none of the above.
std::string FormatName(unsigned format);
wxDataFormat DataFormat(unsigned format);

// A path as the drag carries it: UTF-16LE code units, characters beyond the basic plane as
// surrogate pairs, no terminator.
std::string Encode(const std::wstring& path);
// And back: reading stops at a zero unit; a lone surrogate is kept as it is. Never reads outside
// [bytes, bytes + size); an odd last byte is ignored.
std::wstring Decode(const void* bytes, std::size_t size);

}  // namespace dragitem
