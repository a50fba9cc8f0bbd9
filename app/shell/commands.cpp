/*
 * Flattens the registry's rows into one table of ribbon places, page by page. The table is built
 * on first use and not changed afterwards, so the lookups by id and by drop-down can hand out
 * pointers into it. Both lookups are plain scans in table order, so that order decides which place
 * of a repeated id is found.
 */
#include "app/shell/commands.h"

#include <algorithm>
#include <string>

#include "app/shell/framecommands.h"

namespace shellcmd {

const std::vector<RibbonPage>& Pages() {
  static const std::vector<RibbonPage> pages = {
      {0, L"File", false},
      {0, L"Home", false},
      {0, L"View", false},
      {0, L"Help", false},
      {framecmd::kCtxChartOHLCvs, L"Price Chart", true},
      {framecmd::kCtxChartPFigure, L"Point && Figure", true},
      {framecmd::kCtxPortfolio, L"Portfolio", true},
      {framecmd::kCtxModelling, L"Modelling", true},
      {framecmd::kCtxScriptScan, L"Scan", true},
  };
  return pages;
}

const std::vector<Command>& Commands() {
  static const std::vector<Command> table = [] {
    std::vector<Command> t;
    for (const RibbonPage& page : Pages()) {
      std::vector<Command> onPage;
      std::vector<std::uint16_t> order;
      for (const cmdreg::Row& r : cmdreg::Rows())
        for (const cmdreg::RibbonPlace& p : r.ribbon) {
          // Names are compared by content, so a place whose page is missing from Pages() reaches
          // no table entry.
          if (std::wstring(p.page) != page.name) continue;
          // Caption, prompt and row are kept as pointers, so the registry's rows must outlive this
          // table unchanged.
          onPage.push_back({r.id, p.page, p.group, p.text ? p.text : r.caption.c_str(),
                            p.prompt ? p.prompt : r.prompt.c_str(), p.kind, p.menu, r.icon, &r});
          order.push_back(p.order);
        }
      // places with an order of their own in that order; the others as their rows come
      std::vector<std::size_t> at(onPage.size());
      for (std::size_t i = 0; i < at.size(); ++i) at[i] = i;
      // Sorting indexes keeps onPage and order in step: orders 2, 1, 2 give indexes 1, 0, 2.
      std::stable_sort(at.begin(), at.end(), [&](std::size_t a, std::size_t b) { return order[a] < order[b]; });
      for (std::size_t i : at) t.push_back(onPage[i]);
    }
    return t;
  }();
  return table;
}

const Command* Find(UINT id) {
  for (const Command& c : Commands())
    if (c.id == id) return &c;
  return nullptr;
}

std::vector<const Command*> MenuEntries(const wchar_t* page, UINT button) {
  std::vector<const Command*> out;
  // Button 0 marks commands outside any drop-down, so asking for it yields an empty list.
  for (const Command& c : Commands())
    if (c.menu == button && button && std::wstring(c.page) == page) out.push_back(&c);
  return out;
}

}  // namespace shellcmd
