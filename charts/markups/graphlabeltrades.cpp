// Legend labels of the portfolio and model trade markups.
#include "charts/markups/graphlabeltrades.h"

#include <cstdio>
#include <cstring>

#include "charts/markups/graphmarkuptrades.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/storedrecord.h"
#include "platform/text.h"
#include "uihelpers/gdirecords.h"

using plat::iequals;
using namespace chartcmd;

namespace {

// Draws and edits the legend label of a trade markup, with one class serving both kinds through a
// constant row of names, commands and menu. CreateGridProps binds the position switches to the
// label's own node and the pens, font and brushes to a node shared across the chart; until then
// the constructor's defaults apply. Menu commands flip position bits and have the markup
// recalculate, and LegendPieces turns the same bits into the words DoDraw paints. Pens may be
// stored in a short or a wide form, so reading, editing, copying and pasting them goes through
// StoredPenWide.
constexpr LabelMenuItem kMenu4027[] = {{L"Portfolio Trades", kPortfolioTrades, 0},
                                       {L"Drop...", kMarkupDrop, 0},
                                       {nullptr, 0, 0},
                                       {L"Load Portfolio Trades...", kTrades, 0},
                                       {nullptr, 0, 0},
                                       {L"Trades BUY", 32997, 1},
                                       {L"Trades OPEN", 32994, 1},
                                       {L"Trades CLOSED", 32995, 1},
                                       {nullptr, 0, 0},
                                       {L"Trades SELL", 32998, 1},
                                       {L"Trades PENDING", 33000, 1},
                                       {L"Trades MATCHED", 32999, 1},
                                       {nullptr, 0, 0},
                                       {L"Trades SUMMARY", 32996, 1},
                                       {nullptr, 0, 0},
                                       {L"Copy", kObjectCopy, 0},
                                       {L"Paste", kObjectPaste, 0},
                                       {nullptr, 0, 0},
                                       {L"Properties", kLabelProperties, 0}};
// The modelling menu has its own command numbers and one extra entry, Clear. The switch numbers
// here must agree with those in kModelsLabelRow, or an entry would do nothing when chosen.
constexpr LabelMenuItem kMenu4052[] = {{L"Modelling Trades", kPortfolioTrades, 0},
                                       {L"Drop...", kMarkupDrop, 0},
                                       {nullptr, 0, 0},
                                       {L"Load Modelling Trades...", kModels, 0},
                                       {L"Clear", 33199, 1},
                                       {nullptr, 0, 0},
                                       {L"Trades BUY", 33194, 1},
                                       {L"Trades OPEN", 33190, 1},
                                       {L"Trades CLOSED", 33191, 1},
                                       {nullptr, 0, 0},
                                       {L"Trades SELL", 33195, 1},
                                       {L"Trades PENDING", 33197, 1},
                                       {L"Trades MATCHED", 33196, 1},
                                       {nullptr, 0, 0},
                                       {L"Trades SUMMARY", 33192, 1},
                                       {nullptr, 0, 0},
                                       {L"Copy", kObjectCopy, 0},
                                       {L"Paste", kObjectPaste, 0},
                                       {nullptr, 0, 0},
                                       {L"Properties", kLabelProperties, 0}};

// Runs parallel to TradeLabelRow::commands: the bit at an index belongs to the command at that
// index. Index 2 is kTradeOpen, reached by 32994 in the portfolio row and 33190 in the model row.
// Reordering one list without the others would attach menu entries to the wrong switches.
constexpr std::uint32_t kSwitchBits[7] = {kTradeSell,    kTradeBuy,     kTradeOpen,   kTradeClosed,
                                          kTradeMatched, kTradePending, kTradeSummary};
constexpr UINT kModelClear = 33199;
constexpr const wchar_t* kShared = L"GraphMarkupModel";
constexpr const wchar_t* kCosmetics[] = {L"PenProfit", L"PenLoss", L"FontBox", L"BrushProfit", L"BrushLoss"};

// Model pens are two wide and opaque, portfolio pens one wide with opacity 100, which sets the two
// kinds of box apart on the same chart.
LOGPENcrx Pen(COLORREF colour, bool model) {
  LOGPENcrx p{};
  p.lp.lopnStyle = 0;
  p.lp.lopnWidth.x = model ? 2 : 1;
  p.lp.lopnColor = colour;
  p.opacity = model ? 255 : 100;
  p.flag = 1;
  return p;
}

// Style 0 is a solid brush, for which GDI ignores the hatch value. The low opacity of 40 lets the
// chart show through the box.
LOGBRUSHcrx BrushTrades(COLORREF colour) {
  LOGBRUSHcrx b{};
  b.lb.lbStyle = 0;
  b.lb.lbColor = colour;
  b.lb.lbHatch = 3;
  b.opacity = 40;
  b.enabled = 1;
  return b;
}

// The record starts zeroed, so the copied face name is already terminated. Characters are
// converted one at a time because wchar_t can be wider than the 16-bit units of the record.
LOGFONTcrx Font(int height) {
  LOGFONTcrx f{};
  f.lf.lfHeight = height;
  f.lf.lfWeight = 400;
  f.lf.lfOutPrecision = 7;
  f.lf.lfPitchAndFamily = 2;
  const wchar_t* face = L"Arial";
  for (int i = 0; face[i]; ++i) f.lf.lfFaceName[i] = static_cast<char16_t>(face[i]);
  f.marker = 3300;
  f.textColor = 0x000000;
  f.pointSize = 8;
  return f;
}

// Moves one older setting: renamed when the new name is free, dropped when it is taken.
void Rename(QevmsgField& node, const wchar_t* from, const wchar_t* to) {
  if (!node.Exists(from)) return;
  // The setting already under the new name wins, so the order of calls decides between two old
  // names that share a target.
  if (node.Exists(to))
    QevmsgRefactor_Delete(node, from);
  else
    QevmsgRefactor_Rename(node, from, to);
}

}  // namespace

// The tables have static storage, so the entries added to `out` can refer to them for the life of
// the program.
void AppendTradeLabelMenus(std::vector<MarkupSubmenu>& out) {
  out.push_back({L"4027", kMenu4027});
  out.push_back({L"4052", kMenu4052});
}

LOGPENcrx StoredPenWide(const QevmsgData& d) {
  // A 16-byte pen fails this test against 28 bytes, so its style, width and colour go into the
  // leading part and the remaining fields get the opaque, enabled defaults below.
  if (d.c_size() >= sizeof(LOGPENcrx)) return RecordOf<LOGPENcrx>(d);
  LOGPENcrx p{};
  p.lp = RecordOf<LOGPEN>(d);
  p.opacity = 255;
  p.flag = 1;
  return p;
}

// Labels keep a reference to their row, not a copy, so a row has to outlive them. The tag also
// names the label's settings node, which means changing it would lose touch with saved layouts.
const TradeLabelRow kFolioLabelRow = {L"Folio",
                                      30401,
                                      false,
                                      L"GraphLabelFolio",
                                      L"Folio Markup Label",
                                      L"External (Folio) web references",
                                      L"Folio Markup reference URL's, calculation and cosmetic parameters",
                                      L"Portfolio trade positions display cosmetics",
                                      L"Font used to label the Folio trades box",
                                      -16,
                                      kMenu4027,
                                      {32998, 32997, 32994, 32995, 32999, 33000, 32996}};
// The `model` flag selects more than defaults: it decides which old settings are dropped, how a
// paste is checked, which legend is built and whether Clear is handled.
const TradeLabelRow kModelsLabelRow = {L"Models",
                                       30501,
                                       true,
                                       L"GraphLabelModels",
                                       L"Models Markup Label",
                                       L"External (Models) web references",
                                       L"Models Markup reference URL's, calculation and cosmetic parameters",
                                       L"Modelled trade positions display cosmetics",
                                       L"Font used to label the model trades box",
                                       -18,
                                       kMenu4052,
                                       {33195, 33194, 33190, 33191, 33196, 33197, 33192}};

// COLORREF keeps red in its lowest byte, so 0x00FF00 is green for profit and 0x0000FF is red for
// loss. These values stay in force for as long as the holders are not bound to stored items.
GraphLabelTrades::GraphLabelTrades(GraphMarkup* markup, const TradeLabelRow& row)
    : GraphLabelMarkup(markup, row.tag, row.order),
      m_row(row),
      m_penProfit(Pen(0x00FF00, row.model)),
      m_penLoss(Pen(0x0000FF, row.model)),
      m_fontBox(Font(row.fontHeight)),
      m_brushProfit(BrushTrades(0x00FF00)),
      m_brushLoss(BrushTrades(0x0000FF)) {}

void GraphLabelTrades::CreateGridProps(GraphObject* owner, QevmsgField& markupNode) {
  // A label that already has a node keeps it; otherwise one named after the row's tag is declared
  // under the markup's node.
  QevmsgField node = m_nodeLabel.IsField() ? QevmsgField(m_nodeLabel) : markupNode.DeclareItem(m_row.tag);
  GraphLabel::CreateGridProps(owner, node);
  m_nPositions.Bind(node.DeclareItem(L"Positions", m_nPositions.c_data()));
  // settings of older layouts
  if (!m_row.model) {
    // PenBox is moved before PenBuy, and both aim at PenProfit. If a layout has both, PenBox takes
    // the name and PenBuy is dropped.
    Rename(node, L"PenBox", L"PenProfit");
    Rename(node, L"PenBuy", L"PenProfit");
    Rename(node, L"PenSell", L"PenLoss");
    for (const wchar_t* gone : {L"BrushProfit", L"BrushLoss"}) QevmsgRefactor_Delete(node, gone);
  } else {
    // A model label keeps no cosmetics in its own node, so all nine older names are removed from
    // it. The values in use come from the shared node bound below.
    for (const wchar_t* gone : {L"PenBox", L"PenBuy", L"PenProfit", L"PenSell", L"PenLoss", L"FontBox", L"BrushBox",
                                L"BrushProfit", L"BrushLoss"})
      QevmsgRefactor_Delete(node, gone);
  }
  m_pParentObject = owner;
  GraphObject* root = owner ? owner->GetRootObject() : nullptr;
  // Without a root or global properties the label still works: the cosmetics stay unbound and keep
  // their defaults, while the positions are already bound.
  if (!root || root->r_GridPropsGlobal().IsVoid()) return;
  QevmsgField shared = root->r_GridPropsGlobal().DeclareItem(kShared);
  // a model label of an older build stored plain pens here: every reader takes the wide form
  for (const wchar_t* pen : {L"PenProfit", L"PenLoss"})
    if (shared.Exists(pen)) LOGPEN2LOGPENcrx(shared, pen);
  // Binding comes after the widening above, so the holder, which expects a full wide record, does
  // not meet a 16-byte pen.
  m_penProfit.Bind(shared.DeclareItem(L"PenProfit", m_penProfit));
  m_penLoss.Bind(shared.DeclareItem(L"PenLoss", m_penLoss));
  LOGFONTcrx font = m_fontBox.Get();
  m_fontBox.Bind(LOGFONTcrxDeclareItem(shared, L"FontBox", font));
  m_brushProfit.Bind(shared.DeclareItem(L"BrushProfit", m_brushProfit));
  m_brushLoss.Bind(shared.DeclareItem(L"BrushLoss", m_brushLoss));
}

LOGPENcrx GraphLabelTrades::GetPenProfit() const {
  // Item() is not const, hence the cast; nothing is changed here. A bound pen is read from its
  // stored bytes instead of through Get(), because an edit on the model page can leave the short
  // form there.
  auto& item = const_cast<Zypc_vBlob<LOGPENcrx>&>(m_penProfit).Item();
  return item.IsField() ? StoredPenWide(item.c_data()) : m_penProfit.Get();
}

LOGPENcrx GraphLabelTrades::GetPenLoss() const {
  // The loss pen takes the same route as the profit pen, with the holder's own value used when no
  // item is bound.
  auto& item = const_cast<Zypc_vBlob<LOGPENcrx>&>(m_penLoss).Item();
  return item.IsField() ? StoredPenWide(item.c_data()) : m_penLoss.Get();
}

int GraphLabelTrades::UpdateGridProps(const QevmsgField& item, DWORD flags) {
  QevmsgField f(item);
  const wchar_t* name = f.c_name();
  // Names are matched without regard to case. The cosmetic branches repaint and return 1, while
  // other names go to the base class and return its result.
  if (iequals(name, L"PenProfit") || iequals(name, L"PenLoss")) {
    Zypc_vBlob<LOGPENcrx>& holder = iequals(name, L"PenProfit") ? m_penProfit : m_penLoss;
    // the model page edits the plain pen: it is widened again, so every reader finds 28 bytes
    const LOGPENcrx pen = StoredPenWide(item.c_data());
    // Unlike the font and brushes below, the pen is written even when `item` is the bound one.
    // Skipping that case would leave a plain pen from the model page in its short form.
    holder.Set(pen);
  } else if (iequals(name, L"FontBox")) {
    // If the edited item is the bound one, the new value is already in place, so copying is needed
    // only for a different item.
    if (!m_fontBox.Item().IsSame(item)) m_fontBox.Set(RecordOf<LOGFONTcrx>(item.c_data()));
  } else if (iequals(name, L"BrushProfit")) {
    if (!m_brushProfit.Item().IsSame(item)) m_brushProfit.Set(RecordOf<LOGBRUSHcrx>(item.c_data()));
  } else if (iequals(name, L"BrushLoss")) {
    if (!m_brushLoss.Item().IsSame(item)) m_brushLoss.Set(RecordOf<LOGBRUSHcrx>(item.c_data()));
  } else {
    // The base class handles the remaining settings, and the repaint happens whatever it returns.
    const int r = GraphLabel::UpdateGridProps(item, flags);
    InvalidateParentWnd();
    return r;
  }
  InvalidateParentWnd();
  return 1;
}

// The cosmetics go into a child named by the row, which lets PasteGridProps find those of its own
// kind. A name already present in that child is left as it was.
void GraphLabelTrades::CopyGridProps(QevmsgField& tree, int) {
  QevmsgField into = tree.DeclareItem(m_row.copyNode);
  auto copy = [&](const wchar_t* name, const QevmsgData& value) {
    if (!into.Exists(name)) into.DeclareItem(name, value);
  };
  // The getters supply the pens in wide form even if the stored ones are short, so the sizes
  // written below are those of complete records.
  const LOGPENcrx profit = GetPenProfit(), loss = GetPenLoss();
  const LOGFONTcrx font = m_fontBox.Get();
  const LOGBRUSHcrx bp = m_brushProfit.Get(), bl = m_brushLoss.Get();
  copy(L"PenProfit", QevmsgData(&profit, sizeof profit, hvx::kRecord));
  copy(L"PenLoss", QevmsgData(&loss, sizeof loss, hvx::kRecord));
  copy(L"FontBox", QevmsgData(&font, sizeof font, hvx::kRecord));
  copy(L"BrushProfit", QevmsgData(&bp, sizeof bp, hvx::kRecord));
  copy(L"BrushLoss", QevmsgData(&bl, sizeof bl, hvx::kRecord));
}

void GraphLabelTrades::OnObjectCopy() {
  // The portfolio label's paste tests for this tree name, so the two have to stay the same.
  QevmsgField tree(L"GraphLabel");
  CopyGridProps(tree, 0);
  Copy2Clipboard(L"GraphLabel", m_strTag.c_str(), tree);
}

void GraphLabelTrades::PasteGridProps(QevmsgField& tree, int flags) {
  QevmsgField from;
  // A portfolio label insists on a tree named GraphLabel whose text is Folio; if the text differs,
  // the tree is printed and nothing is pasted. A model label skips these tests and depends on
  // finding its own child node.
  if (!m_row.model) {
    if (!iequals(tree.c_name(), L"GraphLabel")) return;
    const QevmsgData& d = tree.c_data();
    if (!d.IsText() || !iequals(d.c_wstr(), L"Folio")) {
      tree.Print(stdout);
      return;
    }
  }
  from = tree.SelectItem(m_row.copyNode);
  if (!from.IsField()) return;
  // The position switches are taken over on request, when flags is not zero; with zero the label
  // goes on showing the same kinds of trade.
  if (flags)
    if (QevmsgField f = from.SelectItem(L"Positions"); f.IsField()) m_nPositions = f.c_uint();
  // Each setting is optional, and one that is absent keeps its present value. Pens pass through
  // the widening step, so a short pen in the tree is accepted too.
  if (QevmsgField f = from.SelectItem(L"PenProfit"); f.IsField()) m_penProfit.Set(StoredPenWide(f.c_data()));
  if (QevmsgField f = from.SelectItem(L"PenLoss"); f.IsField()) m_penLoss.Set(StoredPenWide(f.c_data()));
  if (QevmsgField f = from.SelectItem(L"FontBox"); f.IsField()) m_fontBox.Set(RecordOf<LOGFONTcrx>(f.c_data()));
  if (QevmsgField f = from.SelectItem(L"BrushProfit"); f.IsField())
    m_brushProfit.Set(RecordOf<LOGBRUSHcrx>(f.c_data()));
  if (QevmsgField f = from.SelectItem(L"BrushLoss"); f.IsField()) m_brushLoss.Set(RecordOf<LOGBRUSHcrx>(f.c_data()));
  if (!m_row.model) InvalidateParentWnd();
  // The base class is given the child node found above, not the whole tree.
  GraphLabel::PasteGridProps(from, flags);
}

std::uint32_t GraphLabelTrades::SwitchOf(UINT command) const {
  // For example, 33194 is at index 1 of the model row and gives kTradeBuy. The same number on a
  // portfolio label matches nothing and gives 0.
  for (int i = 0; i < 7; ++i)
    if (m_row.commands[i] == command) return kSwitchBits[i];
  return 0;
}

void GraphLabelTrades::OnLabelContextRange(UINT command) {
  if (const std::uint32_t bit = SwitchOf(command)) {
    // Exclusive or flips the one bit, so choosing the entry again restores it: 0x206 with bit
    // 0x200 becomes 0x006, then 0x206 again.
    m_nPositions = GetPositions() ^ bit;
    InvalidateParentWnd();
    // The markup recalculates because the switches choose which trades it draws; a repaint alone
    // would use the earlier selection.
    if (auto* m = Markup()) m->RecalcDSet();
  } else if (m_row.model && command == kModelClear) {
    // Nothing is cleared here. The request stays set until SetClearRequest resets it, and
    // GetClearRequest is how it is read.
    m_bClear = 1;
    InvalidateParentWnd();
  }
}

bool GraphLabelTrades::OnUpdateLabelContextRange(UINT command, bool& checked) const {
  checked = false;
  if (const std::uint32_t bit = SwitchOf(command)) {
    // The tick comes from the same bit that OnLabelContextRange flips, so the menu follows the
    // legend and the boxes.
    checked = (GetPositions() & bit) != 0;
    return true;
  }
  if (m_row.model && command == kModelClear) {
    checked = (GetPositions() & kTradePending) != 0;
    return true;
  }
  return false;
}

std::vector<TradeLegendPiece> GraphLabelTrades::LegendPieces() const {
  std::vector<TradeLegendPiece> out;
  // The markup may be null. The portfolio branch then shows an empty tag and the model branch an
  // empty set name, and neither counts as an error.
  const auto* m = static_cast<const GraphMarkup*>(m_pOwnerMarkup);
  const COLORREF title = GetLabelFont().textColor, box = m_fontBox.Get().textColor;
  const std::uint32_t on = GetPositions();
  const bool error = m && m->IsObjectinError();
  if (!m_row.model) {
    out.push_back({plat::wformat(L"Folio (%s) ", m ? m->GetLabelTag().c_str() : L""), title});
    // The separator is part of the next word's text: a space before the first and a comma before
    // later ones. With BUY and SELL on, the pieces are " BUY" and ",SELL". SUMMARY has no word in
    // this legend.
    wchar_t sep = L' ';
    if (!error) {
      const std::pair<std::uint32_t, const wchar_t*> words[] = {{kTradeBuy, L"BUY"},          {kTradeSell, L"SELL"},
                                                                {kTradeOpen, L"OPEN"},        {kTradeClosed, L"CLOSED"},
                                                                {kTradePending, L"PENDING"}, {kTradeMatched, L"MATCHED"}};
      for (const auto& [bit, word] : words)
        if (on & bit) {
          out.push_back({plat::wformat(L"%lc%s", sep, word), box});
          sep = L',';
        }
    } else {
      // In the error state this one red piece stands in place of the switch words, since they
      // would describe trades that are not arriving.
      out.push_back({plat::wformat(L"%lcIn-Error(%s)", sep, L"Registration Failed"), 0x0000FF});
    }
  } else {
    // A markup of another type, or none, makes the cast null, and the name in the brackets is then
    // empty.
    const auto* models = dynamic_cast<const GraphMarkupModels*>(m);
    const std::wstring name = models ? models->GetSetName() : std::wstring();
    out.push_back({plat::wformat(L"Model%lc (%s) ", MakeEAsummary(), name.c_str()), title});
    // Empty until a word has been added, so whichever switch comes first has no leading comma.
    // With SELL and SUMMARY on, the pieces are "SELL" and ", SUMMARY". The other four switches are
    // not named here.
    std::wstring sep;
    if (!error) {
      if (on & kTradeBuy) {
        out.push_back({L"BUY", box});
        sep = L", ";
      }
      if (on & kTradeSell) {
        out.push_back({sep + L"SELL", box});
        sep = L", ";
      }
      if (on & kTradeSummary) {
        out.push_back({sep + L"SUMMARY", box});
        sep = L", ";
      }
    } else {
      out.push_back({sep + L"In-Error", box});
    }
  }
  return out;
}

void DrawLegend(plat::Graphics& gr, const std::vector<TradeLegendPiece>& pieces, const plat::FontHandle& font, CRect& box) {
  // box.right serves as the drawing position. From left = 10, pieces 40 and 25 wide are drawn at
  // 10 and 50, and the box ends at 75.
  box.right = box.left;
  int height = 0;
  for (const TradeLegendPiece& p : pieces) {
    GraphLabel::DoDraw_String(gr, p.text, CPoint{box.right, box.top}, font, COLORREF2ARGB(p.colour));
    const CRect size = GDIp_MeasureString(gr, p.text, font);
    box.right += size.Width();
    height = size.Height();
  }
  // The pieces share one font, so the last height measured serves for the line. With no pieces the
  // box shrinks to nothing at its top left corner.
  box.bottom = box.top + height;
}

void GraphLabelTrades::DoDraw(CDC* dc, plat::Graphics& gr) {
  // Either bit of 0x201 is enough to draw. With neither set the method leaves at once and m_rect
  // keeps its earlier value.
  if (!(StateFlags() & 0x201u)) return;
  GraphLabel::DoDraw(dc, gr);
  // The legend follows the base class's drawing and resizes m_rect to the text. If no font is
  // available, the line is skipped and the rectangle is not resized.
  if (const plat::FontHandle font = LabelFont(dc)) DrawLegend(gr, LegendPieces(), font, m_rect);
}

CMFCPropertyGridProperty* GraphLabelTrades::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                CMFCPropertyGridProperty* group) {
  // Without a pane there is nothing to fill. The result is null in either case, so callers cannot
  // use it to tell whether groups were added.
  if (!pane) return nullptr;
  pane->SetComboTag(m_row.comboTag);
  CMFCPropertyGridProperty* refs = pane->AddGroup_HEADING(group, m_row.refGroup, m_row.refDesc);
  LatchWithZypropsWnd_OHLCvRefURLs(pane, refs, m_row.model ? L"Models" : L"Folio");
  if (refs) refs->SetExpanded(false);
  // The markup adds its own settings here, which places them between the references and the
  // cosmetics.
  if (auto* m = Markup()) m->LatchWithZypropsWnd_FromLabel(pane, group);
  CMFCPropertyGridProperty* cos = pane->AddGroup_HEADING(group, L"Cosmetics", m_row.cosmetics);
  if (m_row.model) {
    // the plain pen is the leading part of the stored wide record
    pane->AddItem_PEN(cos, m_penProfit.Item(), L"Pen - Profit",
                      L"Pen used to outline trades whose latest context is PROFITABLE.  Based on latest trade price.");
    pane->AddItem_PEN(cos, m_penLoss.Item(), L"Pen - Loss",
                      L"Pen used to outline trades whose latest context is LOSING.  Based on latest trade price.");
  } else {
    // Portfolio pens are offered in their wide form, so the opacity and enabled fields travel with
    // the record, unlike the plain pens of the model page.
    pane->AddItem_PENcrx(cos, m_penProfit.Item(), L"Pen - Profit",
                         L"Pen used to outline trades whose latest context is PROFITABLE.  Based on latest trade price.");
    pane->AddItem_PENcrx(cos, m_penLoss.Item(), L"Pen - Loss",
                         L"Pen used to outline trades whose latest context is LOSING.  Based on latest trade price.");
  }
  // The pane receives the holders' own items. Once these are bound to the shared node, an edit
  // here concerns the other trade labels of the chart as well.
  pane->AddItem_FONTcrx(cos, m_fontBox.Item(), L"Font", m_row.fontText);
  pane->AddItem_BRUSHcrx(cos, m_brushProfit.Item(), L"Brush - Profit",
                         L"Brush used to paint the background for open or closed trades that are PROFITABLE");
  pane->AddItem_BRUSHcrx(cos, m_brushLoss.Item(), L"Brush - Loss",
                         L"Brush used to paint the background for open or closed trades that are at a LOSS");
  LatchWithZypropsWnd_Common(pane, group);
  return nullptr;
}

// The row picks the menu, and neither the window nor the point influences it.
wxMenu* GraphLabelTrades::DoContextMenu(wxWindow*, const CPoint&) { return LoadMenu(m_row.menu); }
