// The properties pane without its widgets: the schema that turns property-tree nodes into grid
// items, the option tables of the enumerated and bit-mask items, the value texts and dialog
// clamps, and the pane's bindings, item adders and edit protocol. The pane hands this model a
// grid (the wx grid in the program, a recording grid in tests).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "halvex/halvex.h"
#include "platform/canvas_records.h"
#include "platform/types.h"

class ZypeerTarget;

namespace zprops {

// Item kinds the pane shows.
enum class Kind {
  Group,    // group row (no value, no position)
  Heading,  // titled separator inside a group (no value, no position)
  Info,     // read-only information row
  Plain,
  Spin,
  Option,   // plain item with a fixed drop-down list
  Color,
  Font,
  FontCrx,
  Brush,
  Pen,
  PenCrx,
  CSV,
  URL,
  Enum,
  Bnum,
  Date,  // plain item showing a date as "dd mm yyyy"
};

// Everything the grid needs to build one item.
struct ItemSpec {
  Kind kind = Kind::Plain;
  std::wstring label;
  std::wstring description;
  std::uint64_t pos = 0;        // position of the denoted node; 0 for groups, headings, info rows
  QevmsgVariant value;          // Plain, Spin, Option, Info, Date (text)
  std::int32_t spinMin = 0, spinMax = 0;
  std::vector<std::wstring> options;  // Option
  std::uint32_t colour = 0;           // Color
  LOGFONTW font{};                    // Font
  LOGFONTcrx fontcrx{};               // FontCrx (its colour is textColor)
  LOGBRUSHcrx brush{};                // Brush
  bool hasRecord = false;             // Brush, Pen, PenCrx: the node held a full record
  LOGPEN pen{};                       // Pen
  LOGPENcrx pencrx{};                 // PenCrx
  std::wstring text;                  // CSV, URL
  std::uint32_t fallback = 0;         // Enum
};

using ItemHandle = void*;

// The grid the model fills. Make creates an item the caller owns until Insert puts it under a
// parent (null: the top level, with redraw and layout).
class Grid {
 public:
  virtual ~Grid() = default;
  virtual ItemHandle Make(const ItemSpec& spec) = 0;
  virtual void Insert(ItemHandle parent, ItemHandle item) = 0;
  virtual void Clear() = 0;      // removes every item and repaints
  virtual void ExpandAll() = 0;  // expands every group
};

// The value an edited item offers for writing back.
struct EditValue {
  Kind kind = Kind::Plain;
  bool hasOptions = false;    // plain items with a drop-down list
  QevmsgVariant value;        // Plain, Spin, Option, Date
  std::vector<std::uint8_t> bytes;  // Font (92), FontCrx (108), Pen (16), PenCrx (28), Brush (32)
  std::uint32_t word = 0;     // Color, Enum, Bnum
  std::wstring text;          // CSV, URL
};

// The node's value as the grid's variant.
inline void ReadValue(const QevmsgField& node, QevmsgVariant& out) { ZypmsgData_var(node, out); }

// --- schema ----------------------------------------------------------------------------------

// Option texts cut at ';' and '|', empty pieces dropped, repeats kept once.
std::vector<std::wstring> SplitOptions(const std::wstring& text);

// The default GUI font as the font items show it for a value that is too short.
LOGFONTW DefaultGuiFont();
LOGFONTcrx DefaultGuiFontcrx();

// The item a schema node gives (its "#Typ", "#Lab", "#Dsc"); a "HEADING" node without "#Dsc"
// gets an empty one declared.
ItemSpec SpecForNode(QevmsgField& node);

// Builds the group of the node and its direct descendant items and adds it at the top level.
int BuildNodeGroup(Grid& grid, QevmsgField& node);
// The item of the node itself, made but not inserted. Dumps the node to standard output first.
ItemHandle CreateNodeItem(Grid& grid, QevmsgField& node);

// --- item tables -----------------------------------------------------------------------------

// Options of the enumerated item: text to value, in the order added.
class EnumOptions {
 public:
  explicit EnumOptions(std::uint32_t fallback = 0) : m_fallback(fallback) {}
  int AddOptionEnum(const wchar_t* text, std::uint32_t value);
  // Makes the value the fallback; returns it and the text to show when an option has it, else 0
  // and no text.
  std::uint32_t SetBMask(std::uint32_t value, std::wstring* select);
  std::uint32_t GetBMask(const std::wstring& shown) const;
  const std::vector<std::pair<std::wstring, std::uint32_t>>& Options() const { return m_options; }
  std::uint32_t Fallback() const { return m_fallback; }

 private:
  std::vector<std::pair<std::wstring, std::uint32_t>> m_options;
  std::uint32_t m_fallback;
};

// Options of the bit-mask item: text to mask; the bits no option owns are kept as last set.
class BnumOptions {
 public:
  int AddOptionBMask(const wchar_t* text, std::uint32_t mask);
  std::uint32_t SetBMask(std::uint32_t bits, std::wstring* select);
  std::uint32_t GetBMask(const std::wstring& shown) const;
  const std::vector<std::pair<std::wstring, std::uint32_t>>& Options() const { return m_options; }
  std::uint32_t Union() const { return m_union; }
  std::uint32_t Kept() const { return m_kept; }

 private:
  std::vector<std::pair<std::wstring, std::uint32_t>> m_options;
  std::uint32_t m_union = 0;
  std::uint32_t m_kept = 0;
};

// --- value texts and dialog clamps -------------------------------------------------------------

std::wstring FormatBrush(const LOGBRUSHcrx& b);
std::wstring FormatPen(const LOGPEN& p);
// The swatch colour drawn for a colour word (all bits set draws the fallback).
std::uint32_t SwatchColour(std::uint32_t colour, std::uint32_t fallback = 0);

inline int ClampInt(long long v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : static_cast<int>(v); }

// Brush dialog: style and hatch codes of the radio buttons (index in the dialog's button order).
// Style buttons: 0 "DiB Pattern" 5, 1 "Hatched" 2, 2 "Hollow" 1, 3 "Pattern" 3, 4 "Solid" 0.
int BrushStyleButton(std::uint32_t style);
std::uint32_t BrushStyleOfButton(int button);
// Hatch buttons: 0 "Diagonal (Backward)" 3, 1 "Cross" 4, 2 "Diagonal Cross" 5,
// 3 "Diagonal (Foreward)" 2, 4 "Horizontal" 0, 5 "Vertical" 1.
int BrushHatchButton(std::uint64_t hatch);
std::uint64_t BrushHatchOfButton(int button);

// Widens a 24-byte brush value (six 32-bit words) to the 32-byte record.
LOGBRUSHcrx WidenBrush24(const std::uint8_t* bytes);

// --- sink and window notices -------------------------------------------------------------------

// The named-sink calls of the peer runtime the pane uses; tests put a recorder in their place.
struct SinkOps {
  std::function<std::uint32_t(const wchar_t* name)> create;
  std::function<int(std::uint32_t id)> close;
  std::function<int(std::uint32_t id, ZypeerTarget* target, std::uint32_t code)> reg;
  std::function<int(std::uint32_t id, ZypeerTarget* target, std::uint32_t code)> cancel;
  std::function<int(std::uint32_t id, std::uint32_t code, ZypeerTarget* target, const QevmsgField& field,
                    std::uint64_t wParam, std::int64_t lParam)>
      post;
};
// The runtime's own named sinks.
SinkOps RuntimeSinkOps();

// --- the pane's state and protocol -------------------------------------------------------------

GUID NewGuid();
inline bool SameGuid(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::equal(a.Data4, a.Data4 + 8, b.Data4);
}

class PropsModel {
 public:
  explicit PropsModel(Grid& grid, SinkOps ops = RuntimeSinkOps());
  ~PropsModel();  // closes the sink
  PropsModel(const PropsModel&) = delete;
  PropsModel& operator=(const PropsModel&) = delete;

  void SetSinkOps(SinkOps ops) { m_ops = std::move(ops); }
  Grid& grid() { return m_grid; }

  // Bindings (the widget parts -- combo box, look -- are the pane's).
  void BindTarget(ZypeerTarget* target, const GUID& guid, unsigned messageId);
  void BindWindow(const GUID& guid, HWND window, unsigned message);
  // Shows the node's group; ends any target binding so edits reach only the attaching window.
  void Attach(QevmsgField* node, HWND window, unsigned message);
  // Ends a window binding when the window is the bound one; true when it did.
  bool Detach(HWND window);
  void Clear();  // removes the items and empties the own tree
  // Emptying the default pane: new GUID, window binding ended, items removed.
  void Empty();

  // Item adders (label and description given by the owner). The handle is the grid's item.
  ItemHandle AddInfo(ItemHandle parent, const wchar_t* value, const wchar_t* label, const wchar_t* description);
  ItemHandle AddHeading(ItemHandle parent, const wchar_t* label, const wchar_t* description);
  ItemHandle AddValue(Kind kind, ItemHandle parent, QevmsgField& node, const wchar_t* label,
                      const wchar_t* description, QevmsgAttr* attributes, std::int32_t spinMin = 0,
                      std::int32_t spinMax = 0);
  // The tree viewer: the node's attributes and direct descendants as plain items.
  ItemHandle AddTreeView(QevmsgField* node, ItemHandle parent);

  // The edit protocol; returns 0.
  int OnPropertyChanged(std::uint64_t pos, const EditValue& edit);

  // State.
  const GUID& Guid() const { return m_guid; }
  void SetGuid(const GUID& g) { m_guid = g; }
  ZypeerTarget* Target() const { return m_target; }
  HWND Window() const { return m_window; }
  unsigned WindowMessage() const { return m_windowMsg; }
  std::uint32_t SinkId() const { return m_sinkId; }
  unsigned SinkMessage() const { return m_sinkMsg; }
  ZypmsgMgr* Store() const { return m_store; }
  QevmsgField& OwnTree() { return m_own; }
  QevmsgField* Attached() const { return m_attached.get(); }

 private:
  QevmsgField Resolve(std::uint64_t pos) const;
  void SetStoreFrom(const QevmsgObject& node);
  void ResetItems();  // grid cleared, own tree emptied

  Grid& m_grid;
  SinkOps m_ops;
  QevmsgField m_own{L"ZypropertiesWnd"};
  std::uint32_t m_sinkId = 0;
  std::unique_ptr<QevmsgField> m_attached;
  HWND m_window = nullptr;
  unsigned m_windowMsg = 0;
  ZypeerTarget* m_target = nullptr;
  unsigned m_sinkMsg = 0;
  GUID m_guid{};
  // Where item positions are resolved: a store, or (for plain trees) any node of the tree.
  ZypmsgMgr* m_store = nullptr;
  QevmsgObject m_tree;
  bool m_haveStore = false;
};

}  // namespace zprops
