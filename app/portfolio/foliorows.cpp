/*
 * Builds the command rows of the transaction list tabs and gives the registry the function that
 * makes them.
 */
#include "app/portfolio/foliorows.h"

#include <wx/defs.h>

#include <utility>

#include "app/portfolio/foliocommands.h"

namespace foliorows {

std::vector<cmdreg::Row> Rows() {
  using namespace cmdreg;
  using R = RowBuilder;
  std::vector<Row> t;
  auto add = [&](R r) { t.push_back(r.Take()); };
  // Two passes over four filters give eight rows; the ids repeat, and the scope tells a portfolio
  // tab's row from a model tab's.
  for (auto [page, scope] : {std::pair{kFolioPage, Scope::FolioTab}, std::pair{kModelPage, Scope::ModelTab}}) {
    add(R(ID_PORTFOLIO_FILTERS_BUY, scope, L"Buy", L"Show the buy transactions\nBuy").On(page, L"Filters", Kind::Check).Icon("buy"));
    add(R(ID_PORTFOLIO_FILTERS_SELL, scope, L"Sell", L"Show the sell transactions\nSell").On(page, L"Filters", Kind::Check).Icon("sell"));
    add(R(ID_PORTFOLIO_FILTERS_OPEN, scope, L"Open", L"Open positions filter\nOpen").On(page, L"Filters", Kind::Check).Icon("position-open"));
    add(R(ID_PORTFOLIO_FILTERS_CLOSED, scope, L"Closed", L"Closed positions filter\nClosed").On(page, L"Filters", Kind::Check).Icon("position-closed"));
  }
  // Both Refresh rows take F5 and are told apart by scope; their ids differ because a list view
  // compares against its own refresh id.
  add(R(ID_FOLIO_REFRESH, Scope::FolioTab, L"Refresh", L"Read the portfolio's transactions again\nRefresh").KeyIs(WXK_F5)
          .Popup(L"&Refresh"));
  add(R(ID_MODEL_REFRESH, Scope::ModelTab, L"Refresh", L"Read the model's transactions again\nRefresh").KeyIs(WXK_F5)
          .Popup(L"&Refresh"));
  return t;
}

void AddFolioRows() { cmdreg::AddRows(&Rows); }

}  // namespace foliorows
