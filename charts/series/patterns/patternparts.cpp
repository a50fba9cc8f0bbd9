/*
 * Gives a detector's series and labels their common behaviour over a tree of property nodes. The
 * series seats its own node under a group node, the label hangs its node beneath that one, and the
 * box font and brushes are then bound to the label's node, so a label has to call DeclareOwnNode
 * before BindBoxStyles. Later edits and pastes reach the same three holders through TakeBoxStyle
 * and PasteBoxStyles. The inspection box text, the script traces and the menus are built here from
 * lines and rows the derived classes supply.
 */
#include "charts/series/patterns/patternparts.h"

#include <wx/menu.h>

#include <cstdio>

#include "charts/model/axismenus.h"
#include "charts/model/graphformat.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/gdirecords.h"
#include "uihelpers/texthelpers.h"

using plat::iequals;

// --- pattern objects -------------------------------------------------------------------------------

GraphsvrDSeriesobPattern::GraphsvrDSeriesobPattern(int bull, const wchar_t* trace)
    : sentiment(bull ? L"Bullish" : L"Bearish"), bullish(bull ? 1 : 0), m_trace(trace) {}

// An unknown key answers 0 and leaves no trace, so a caller can't tell it from a false flag. The
// constructor stores bullish as 1 or 0, which keeps both answers at 0 or 1.
int GraphsvrDSeriesobPattern::GetValue_b(const std::wstring& key) {
  int v;
  if (iequals(key, L"IsBullish"))
    v = bullish;
  else if (iequals(key, L"IsBearish"))
    v = !bullish;
  else
    return 0;
  PythonDebugMsg(L"%s.GetValue_b('%s')=%i\n\r", m_trace, key.c_str(), v);
  return v;
}

std::wstring GraphsvrDSeriesobPattern::PythonSerialise() {
  // A detached pattern has no first bar and ends in an empty pair of brackets, as in
  // "[Bull][Gartley][]".
  const GraphDSet* first = FirstBar();
  return plat::wformat(L"[%s][%s][%s]", bullish ? L"Bull" : L"Bear", name.c_str(),
                       first ? COleTime_Format(first->date, L"%Y-%m-%d").c_str() : L"");
}

// --- series ----------------------------------------------------------------------------------------

CPoint GraphDSeriesPatterns::DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) {
  GraphDSeries::DoDrawLegend(dc, pt, size, mode);
  const GraphDSet* it = Client2DSetItem(pt.x);
  // The selection follows the cursor even when there is no dc; such a call returns before any line
  // is drawn.
  SelectItem(pt, 0);
  if (!dc) return pt;
  return DrawLegendLines(dc, pt, LegendLines(it, pt.y, mode), size, 3);
}

void GraphDSeriesPatterns::DeclareOwnNode(QevmsgField& node, const wchar_t* oldNode, const wchar_t* group) {
  // The old node goes on each call, also when the series' own node is already seated.
  node.Delete(oldNode);
  QevmsgField holder;
  holder.Seat(node.DeclareItem(group, QevmsgData(L"", hvx::kWText2)));
  // Set before the early return below, so a repeated call still applies the permission to the
  // group.
  holder.r_Desc().SetPermissions(4, 0);
  if (m_nodeOwn.IsField()) return;
  m_nodeOwn.Seat(holder.DeclareItem(GetTag().c_str(), QevmsgData(L"", hvx::kWText2)));
  holder.r_Desc().SetPermissions(4, 0);
}

void GraphDSeriesPatterns::DefaultRefURLs(GraphObject* root, const wchar_t* set, const wchar_t* wiki,
                                          const wchar_t* video) {
  QevmsgField refs = CreateGridProps_OHLCvRefURLs(root, set);
  if (refs.IsVoid()) return;
  for (const auto& [key, url] : {std::pair{L"Wiki", wiki}, std::pair{L"UTube1", video}}) {
    QevmsgField item = refs.SelectItem(key);
    // The text test comes first, so c_wstr is read only from text data. A non-empty address is the
    // user's and stays.
    if (item.IsField() && (!item.c_data().IsText() || !*item.c_wstr())) item.SetData(QevmsgData(url, hvx::kWText2));
  }
}

std::wstring GraphDSeriesPatterns::LegendDateLine(const GraphDSet* item, int y) const {
  const std::wstring date = item ? COleTime_Format(item->date, L"%d-%b-%Y") : std::wstring();
  return plat::wformat(L"Dte=%s  Y=%.2f", date.c_str(), Client2valueY(y));
}

std::wstring GraphDSeriesPatterns::ScriptLine(wchar_t kind, const wchar_t* key, int unit, const std::wstring* value) {
  return plat::wformat(L"GetValue_%c('%s',%i,0)=%s", kind, key, unit, value ? value->c_str() : L"null");
}

void GraphDSeriesPatterns::TraceObject(const wchar_t* series, const wchar_t* name, int unit, std::int64_t handle,
                                       const wchar_t* request, const std::wstring* serialised) const {
  PythonDebugMsg(L"%s.GetObject('%s',%i,%i,'%s')=%s\n\r", series, name ? name : L"", unit, static_cast<int>(handle),
                 request, serialised ? serialised->c_str() : L"null");
}

// --- labels ----------------------------------------------------------------------------------------

GraphLabelPatterns::GraphLabelPatterns(GraphDSeries* series, const wchar_t* type, std::span<const wchar_t* const> tags,
                                       int order)
    : GraphLabel(series, series ? series->GetTag().c_str() : type, nullptr),
      m_fontBox(DefaultBoxFont()),
      m_brushBull(DefaultBrush(0x00FF00)),
      m_brushBear(DefaultBrush(0x0000FF)),
      m_type(type),
      m_tags(tags) {
  m_nOrder = order;
  // Tags compare without regard to case. With order 100 the first tag gives 101 and the third 103;
  // a label whose tag is not listed keeps 100. The span is kept, not copied, so the array must
  // outlive the label.
  for (std::size_t i = 0; i < tags.size(); ++i)
    if (iequals(m_strTag, tags[i])) m_nOrder = order + static_cast<int>(i) + 1;
}

LOGFONTcrx GraphLabelPatterns::DefaultBoxFont() {
  LOGFONTcrx f{};
  f.lf.lfHeight = -16;
  f.lf.lfWeight = 400;
  f.lf.lfOutPrecision = 7;
  f.lf.lfPitchAndFamily = 2;
  LOGFONT_SetFaceName(f.lf, L"Arial");
  f.marker = kLOGFONTcrxMarker;
  f.textColor = 0;
  f.pointSize = 8;
  return f;
}

LOGBRUSHcrx GraphLabelPatterns::DefaultBrush(std::uint32_t colour) {
  LOGBRUSHcrx b{};
  b.lb.lbStyle = 0;
  b.lb.lbColor = colour;
  b.lb.lbHatch = 3;
  b.opacity = 40;
  b.enabled = 1;
  return b;
}

void GraphLabelPatterns::DeclareOwnNode(GraphObject* root, QevmsgField& parent) {
  if (!m_nodeOwn.IsField()) m_nodeOwn.Seat(parent.DeclareItem(m_strTag.c_str(), QevmsgData(L"", hvx::kWText2)));
  GraphLabel::CreateGridProps(root, m_nodeOwn);
}

void GraphLabelPatterns::BindBoxStyles() {
  LOGFONTcrx font = m_fontBox.Get();
  m_fontBox.Bind(LOGFONTcrxDeclareItem(m_nodeOwn, L"FontBox", font));
  // The rename has to run before BrushBull is declared below: once that item exists the condition
  // fails and the colours saved under BrushBox would not be carried over. If both names exist,
  // BrushBull wins.
  if (m_nodeOwn.Exists(L"BrushBox") && !m_nodeOwn.Exists(L"BrushBull"))
    QevmsgRefactor_Rename(m_nodeOwn, L"BrushBox", L"BrushBull");
  m_brushBull.Bind(m_nodeOwn.DeclareItem(L"BrushBull", m_brushBull));
  m_brushBear.Bind(m_nodeOwn.DeclareItem(L"BrushBear", m_brushBear));
}

bool GraphLabelPatterns::TakeBoxStyle(const wchar_t* name, const QevmsgField& item) {
  // Stops at the first matching key, so at most one holder changes. False means the name is no box
  // style and the caller has to handle it.
  return Take(name, L"FontBox", m_fontBox, item) || Take(name, L"BrushBull", m_brushBull, item) ||
         Take(name, L"BrushBear", m_brushBear, item);
}

void GraphLabelPatterns::PasteBoxStyles(QevmsgField& tree) {
  Paste(tree, L"FontBox", m_fontBox);
  Paste(tree, L"BrushBull", m_brushBull);
  Paste(tree, L"BrushBear", m_brushBear);
}

bool GraphLabelPatterns::IsOwnCopy(QevmsgField& field) const {
  // Copies carry the detector's type or the tag of the label they came from.
  const std::wstring text = field.c_wstr() ? field.c_wstr() : L"";
  // A field without text compares as an empty string.
  bool ours = iequals(text, m_type);
  for (const wchar_t* t : m_tags) ours = ours || iequals(text, t);
  if (!ours) {
    field.Print(stdout);
    std::fflush(stdout);
  }
  return ours;
}

QevmsgAttr* GraphLabelPatterns::PageHead(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent, QevmsgField& marker,
                                         const wchar_t* comboTag, const wchar_t* markerName, const wchar_t* refsHeading,
                                         const wchar_t* refsText) {
  pane->SetComboTag(comboTag);
  marker.r_Attr().DeclareItem(markerName, QevmsgData(L"", hvx::kWText2));
  CMFCPropertyGridProperty* refs = pane->AddGroup_HEADING(parent, refsHeading, refsText);
  // The reference set is looked up by the detector's type, not by the label's tag, so labels of
  // one type share it.
  LatchWithZypropsWnd_OHLCvRefURLs(pane, refs, m_type);
  if (refs) refs->SetExpanded(false);
  return &marker.r_Attr();
}

// Entries come first, then the two bulk commands, then the enable switch. The caller receives a
// new menu; in MenuFromRows it passes to the parent menu through AppendSubMenu.
wxMenu* GraphLabelPatterns::MaskPopup(std::span<const MaskEntry> entries, UINT selectAll, UINT deselectAll,
                                      UINT enable) {
  auto* m = new wxMenu();
  for (const MaskEntry& e : entries) m->Append(CommandWxId(e.command), wxString(e.text), wxEmptyString, wxITEM_CHECK);
  m->AppendSeparator();
  m->Append(CommandWxId(selectAll), wxString(L"Select All"));
  m->Append(CommandWxId(deselectAll), wxString(L"De-Select All"));
  m->AppendSeparator();
  m->Append(CommandWxId(enable), wxString(L"Enable"), wxEmptyString, wxITEM_CHECK);
  return m;
}

wxMenu* GraphLabelPatterns::MenuFromRows(const std::vector<LabelMenuItem>& rows,
                                         const std::function<wxMenu*(bool)>& popup) {
  // Once built, the menu is returned as it is and both arguments are ignored, so changed rows have
  // no effect on it.
  if (m_pMenu) return m_pMenu;
  auto* menu = new wxMenu();
  for (const LabelMenuItem& it : rows) {
    if (!it.text) {
      menu->AppendSeparator();
    } else if (it.command == 1 || it.command == 2) {
      // Commands 1 and 2 are reserved as pop-up markers and never reach CommandWxId; 1 asks popup
      // for the bullish menu, 2 for the bearish one.
      menu->AppendSubMenu(popup(it.command == 1), wxString(it.text));
    } else {
      // Mark 0 gives a plain item, 2 a radio item and another non-zero mark a check item.
      // wxWidgets groups adjacent radio items, so their order in the rows matters.
      const wxItemKind kind = it.mark == 2 ? wxITEM_RADIO : it.mark ? wxITEM_CHECK : wxITEM_NORMAL;
      menu->Append(CommandWxId(it.command), wxString(it.text), wxEmptyString, kind);
    }
  }
  m_pMenu = menu;
  return m_pMenu;
}
