// The rows of the three list tabs without their windows: the transactions of a portfolio account,
// its dividend payments, and the transactions of a modelling account. A refill walks the folder
// in stored order, takes every contract (payment) as a row without entering it, applies the Buy,
// Sell, Open and Closed filters, writes the older field names back in their current form, and formats each
// cell as the tab shows it.
//
// Threads: the user-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "halvex/tree.h"

namespace folist {

enum class ListKind { FolioTrans, FolioDivns, ModelTrans };
enum class Align { Left, Right };

struct Column {
  const wchar_t* caption;
  int width;
  Align align;
};
const std::vector<Column>& Columns(ListKind kind);
// The class the widths are stored under ("Classes" / name / "Headers").
const wchar_t* ClassName(ListKind kind);

// "%Y-%m-%d", or "Invalid DateTime" for a date that cannot be converted.
std::wstring DateText(double ole);

// Buy and Sell select by trade type; Open and Closed by whether the contract's quantity is fully
// booked (a buy sold, a sell matched) or not.
struct Filters {
  bool buy = true, sell = true, open = true, closed = true;
};

// Whether a contract counts as closed: its whole quantity booked.
bool IsClosed(const QevmsgField& contract);

// The list tabs refill after an edit made through a dialog on their store, so that they show what
// was stored: the dialogs' opener tells, the tabs listen.
using EditListener = std::function<void(const void* store)>;
int ListenToEdits(EditListener listener);
void StopListening(int id);
void NotifyEdited(const void* store);

class Rows {
 public:
  explicit Rows(ListKind kind) : m_kind(kind) {}
  ListKind Kind() const { return m_kind; }
  // Refills from the folder; rows made before an event stay.
  void Refill(const QevmsgField& folder, const Filters& filters);
  std::size_t Count() const { return m_cells.size() / Width(); }
  const std::wstring& Cell(std::size_t row, int column) const;
  // The item position of a row.
  std::uint64_t Pos(std::size_t row) const { return row < m_pos.size() ? m_pos[row] : 0; }
  std::size_t Width() const { return Columns(m_kind).size(); }
  // Fields rewritten in their current form by the last refill.
  std::size_t Rewritten() const { return m_rewritten; }

 private:
  void AddRow(QevmsgField& item);
  ListKind m_kind;
  std::vector<std::wstring> m_cells;
  std::vector<std::uint64_t> m_pos;
  std::size_t m_rewritten = 0;
};

}  // namespace folist
