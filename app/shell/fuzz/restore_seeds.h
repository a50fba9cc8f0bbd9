// Seed workspaces of the restore fuzz target: record images whose item 1 carries the workspace
// root's attributes (the attachment lists, "Restarts", "Config") and item 2 its descendants.
#pragma once
#include <string>
#include <vector>

#include "halvex/halvex.h"

namespace restorefuzz {

// Packs the two fields into one record, in the slots where the fuzz target looks for them: item 1
// for attributes, item 2 for descendants. The fields are copied first, as the parameters are
// const. The string is built with an explicit length, so zero bytes in the image survive, and it
// owns its bytes after the local record is gone.
inline std::string Image(const QevmsgField& attrs, const QevmsgField& desc) {
  QevmsgBSTR m(2, 2024);
  m.SetName(L"Workspace");
  m.InitItem(1).r_Attr() += QevmsgField(attrs).r_Attr();
  m.InitItem(2).r_Desc() += QevmsgField(desc).r_Desc();
  const std::uint32_t size = m.PrepareZypiomage();
  return std::string(reinterpret_cast<const char*>(m.Zypiomage()), size);
}

inline std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  for (int variant = 0; variant < 3; ++variant) {
    QevmsgField attrs(L"A"), desc(L"D");
    // Variant 1 puts the store list among the descendants instead of the attributes, so a lookup
    // in the attributes alone does not find it.
    QevmsgField stores = variant == 1 ? desc.DeclareItem(L"QVStore") : attrs.r_Attr().DeclareItem(L"QVStore");
    // Variant 0 lists Store0 to Store8 and variant 1 Store0 to Store9. Variant 2 makes 11 entries
    // from i % 3, so Store0 to Store2 repeat.
    for (int i = 0; i < 9 + variant; ++i)
      stores.r_Desc().PushBack(L"QVS", QevmsgData(L"mem:Store" + std::to_wstring(i % (variant == 2 ? 3 : 10))));
    QevmsgField folios = attrs.r_Attr().DeclareItem(L"WSFolio");
    // The third path lacks the "mem:" prefix, so MemPane::RestoreMgr throws for it although it is
    // listed.
    for (const wchar_t* p : {L"mem:F1", L"mem:F2", L"disk:F3"}) folios.r_Desc().PushBack(L"WSFolio", QevmsgData(p));
    attrs.r_Attr().DeclareItem(L"WSModel").r_Desc().PushBack(L"WSModel", QevmsgData(L"mem:M1"));
    attrs.r_Attr().DeclareItem(variant == 0 ? L"WSAdvisor" : L"WScripts").r_Desc().PushBack(L"S", QevmsgData(L"mem:Scripts"));
    QevmsgField restarts = attrs.r_Attr().DeclareItem(L"Restarts");
    auto add = [&](const wchar_t* name, std::uint64_t v, const wchar_t* kind) {
      QevmsgField r = restarts.r_Desc().PushBack(name, QevmsgData(v));
      r.r_Attr().DeclareItem(kind);
      return r;
    };
    add(L"C", 11, L"$COHLCvsChartView").r_Attr().DeclareItem(L"$TabViewActive");
    // Matches the listed "mem:Store1", since MemPane names a store by its path without the first
    // four characters; "Absent" below matches no entry.
    add(L"L", 12, L"$CZURezavListView").r_Attr().DeclareItem(L"QVDStoreName", QevmsgData(L"Store1"));
    add(L"I", 0, L"$CTabViewListIndexDSet").r_Attr().DeclareItem(L"QVDStoreName", QevmsgData(L"Absent"));
    QevmsgField web = add(L"W", 0, L"$TabViewWebView2");
    web.r_Attr().DeclareItem(L"WebView2URL", QevmsgData(L"https://example.org"));
    if (variant == 1) web.r_Attr().DeclareItem(L"$TabViewActive");
    add(L"P", 13, L"$TabViewScriptPython").r_Attr().DeclareItem(L"QVScriptsmapName", QevmsgData(L"Scripts"));
    add(L"X", 14, L"$Unknown");
    add(L"S", 15, L"$CWSAdvisorScanView");
    QevmsgField config = attrs.r_Attr().DeclareItem(L"Config");
    config.r_Attr().DeclareItem(L"StockTradingURL", QevmsgData(L"https://broker"));
    // A number where an address is expected, to exercise the reading of a wrongly typed field.
    config.r_Attr().DeclareItem(L"NewsFeedURL2", QevmsgData(std::int32_t{5}));
    desc.DeclareItem(L"Charts").DeclareItem(L"BHP");
    seeds.push_back(Image(attrs, desc));
  }
  return seeds;
}

}  // namespace restorefuzz
