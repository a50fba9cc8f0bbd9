// The model explorer pane's trading side: filing a posted modelled trade in its account, booking a
// sell against the open buys of its stock and tag (oldest trade date first), telling the chart
// markups, the edit and delete requests, and the functions the script module calls.
//
// The open buys are kept in an index per account and (code, tag), so that a sell costs only the
// buys it books; the index is rebuilt whenever the pane changed contracts by other means.
//
// Threads: the user-interface thread only.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

// Included by foliopane.h after CWSFolioView.
class CWSModelView : public CWSFolioView {
 public:
  CWSModelView(Asker& asker, WorkspaceDocument& workspace);
  ~CWSModelView() override;

  // The pane's id as scripts hold it (never reused; dead once the pane is gone).
  std::int64_t PaneId() const { return m_id; }
  static CWSModelView* FromId(std::int64_t id);
  // The first live model pane whose attached store's root has the name (case-blind).
  static CWSModelView* FindAttached(const std::wstring& name);

  // ---- peer services (over the message's data; 1 handled, 0 refused; events pass on) ----------
  int On_WSModelTradeReg(const QevmsgField& data);
  int On_WSModelTradePost(const QevmsgField& data);
  int On_WSModelTradeEdit(const QevmsgField& data);
  int On_WSModelTradeDelete(const QevmsgField& data);

  // Files the trade in the account's transactions folder: the contract (void when refused).
  QevmsgField MakeModelContract(QevmsgField& transactions, const QevmsgField& post);
  void ProcessTradeBooking(QevmsgField& transactions, QevmsgField& sell);
  void NotifyPostedTrade(QevmsgField& transactions, const QevmsgField& contract);

  // ---- back end of the script module ------------------------------------------------------------
  // The store position of the root's child of that name (case-blind); 0 when none.
  std::uint64_t PYCB_ModelFindAccount(const std::wstring& name) const;
  // The tree path of the item at a store position (empty for none).
  std::wstring PathAt(std::uint64_t pos) const;
  // Files the trade (its "TrdTyp" decides the side) through the post handler in the same call:
  // 1 filed; 0 after reporting an event (refused, or no such file or account).
  int PYCB_ModelBuyQuantity(std::uint64_t account, const QevmsgField& trade);
  int PYCB_ModelSellQuantity(std::uint64_t account, const QevmsgField& trade);
  // Removes the account's contracts of the code and tag with their bookings: how many went.
  int PYCB_ModelCleanup(std::uint64_t account, const std::wstring& code, const std::wstring& tag);
  // "Quantity" or the money value of the account's trades of the code and tag.
  double PYCB_ModelGetValue_d(std::uint64_t account, const std::wstring& name, const std::wstring& code,
                              const std::wstring& tag);

  // Where the edit request writes its dump (the standard output by default).
  std::function<void(const std::wstring&)> dumpOut;

 private:
  int PostTrade(std::uint64_t account, const QevmsgField& trade, const wchar_t* module);
  // The post handler; store and account stand for "WSMStore" and "WSMStoreAccount" when the data
  // lacks them.
  int FilePost(const QevmsgField& data, const std::wstring* store, const std::wstring* account);
  QevmsgField TransactionsOf(std::uint64_t account, const wchar_t* module);
  // The open buys of one account, per (code, tag), in (trade day, posting order).
  struct OpenBuys {
    std::unordered_map<std::wstring, std::map<std::pair<double, std::uint64_t>, QevmsgField>> byKey;
  };
  struct YearNames {
    std::unordered_set<std::wstring> names;  // lower case
    std::uint32_t count = 0;                 // the folder's items when last seen
  };
  void CheckIndex();
  OpenBuys& BuysOf(QevmsgField& transactions);
  YearNames& NamesOf(QevmsgField& year);
  void AddOpenBuy(OpenBuys& index, const QevmsgField& buy);

  std::int64_t m_id;
  std::uint64_t m_seq = 0;
  // what the index was built from
  ZypmsgMgr* m_indexStore = nullptr;
  std::uint64_t m_indexChanges = ~std::uint64_t{0};
  std::unordered_map<hvx::Node*, OpenBuys> m_openBuys;
  std::unordered_map<hvx::Node*, YearNames> m_yearNames;
};
