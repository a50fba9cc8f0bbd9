// A pane's context menus and commands: the menu model and its tables, the dynamic markup items,
// the command table with its update handlers, confirmations, copy and paste dispatch, prompts.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "charts/controls/chartctrl.h"
#include "charts/markups/graphmarkups.h"
#include "charts/model/axis.h"
#include "charts/model/graphcontainers.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/base/graphdseries.h"
#include "charts/series/base/graphlabel.h"
#include "charts/tools/graphdcurve.h"
#include "charts/series/oscillators/frame/osclabel.h"
#include "charts/tools/dtoolkinds.h"
#include "charts/tools/graphdtool.h"
#include "charts/tools/graphhtool.h"
#include "platform/text.h"
#include "uihelpers/zypclipboard.h"

using namespace chartcmd;

// --- menu model ---------------------------------------------------------------------------------------

void ChartMenu::Append(UINT id, const std::wstring& text, bool checkable) {
  // A null sub marks this as a plain item. The id should not be 0, because Commands(), Find() and
  // MakeChartWxMenu() read an entry with no sub and id 0 as a separator.
  m_items.push_back(ChartMenuEntry{id, text, checkable, nullptr});
}

void ChartMenu::AppendSeparator() { m_items.push_back(ChartMenuEntry{}); }

// The submenu lives on the heap behind a unique_ptr, so the returned reference stays good when
// later appends make m_items reallocate. AppendRows and FillContextMenu rely on this when they go
// on filling a popup.
ChartMenu& ChartMenu::AppendPopup(const std::wstring& text) {
  m_items.push_back(ChartMenuEntry{0, text, false, std::make_unique<ChartMenu>()});
  return *m_items.back().sub;
}

// Turns a flat table into a nested menu. The open vector is a stack of menus being filled:
// kMenuPopup appends a submenu and pushes it, kMenuEnd pops it, and rows in between go to the menu
// on top. Rows {popup A}, {x}, {end}, {y} give A holding x, with y beside A at the outer level.
void ChartMenu::AppendRows(const ChartMenuRow* rows, std::size_t count) {
  std::vector<ChartMenu*> open{this};
  for (std::size_t i = 0; i < count; ++i) {
    const ChartMenuRow& r = rows[i];
    if (r.id == kMenuPopup)
      open.push_back(&open.back()->AppendPopup(r.text));
    else if (r.id == kMenuEnd) {
      // This menu stays at the bottom of the stack, so a surplus kMenuEnd is ignored and
      // open.back() has something to return.
      if (open.size() > 1) open.pop_back();
    } else if (r.id == 0)
      open.back()->AppendSeparator();
    else
      open.back()->Append(r.id, r.text, r.checkable);
  }
}

// Searches depth first and inserts directly above the first item carrying the anchor id. Repeated
// calls with one anchor therefore keep their call order: inserting A, then B before X gives A, B,
// X. Returns false, with the menu unchanged, when the anchor is not found.
bool ChartMenu::InsertBefore(UINT anchor, UINT id, const std::wstring& text, bool checkable) {
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    if (m_items[i].sub) {
      if (m_items[i].sub->InsertBefore(anchor, id, text, checkable)) return true;
      continue;
    }
    // Separators carry id 0, so an anchor of 0 would match the first of them; callers pass a real
    // command id.
    if (m_items[i].id == anchor) {
      // The insertion may move the entries, so the loop must end here and not go on with its old
      // positions.
      m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(i), ChartMenuEntry{id, text, checkable, nullptr});
      return true;
    }
  }
  return false;
}

// The pointer leads into m_items, so use it before the next append or insertion. Id 0 finds
// nothing, which keeps separators from being returned.
const ChartMenuEntry* ChartMenu::Find(UINT id) const {
  for (const ChartMenuEntry& e : m_items) {
    if (e.sub) {
      if (const ChartMenuEntry* f = e.sub->Find(id)) return f;
    } else if (id && e.id == id) {
      return &e;
    }
  }
  return nullptr;
}

// Gives the command ids in display order, with a submenu's ids at the place where the submenu
// stands. Separators and popup titles are left out, and an id used twice is listed twice.
std::vector<UINT> ChartMenu::Commands() const {
  std::vector<UINT> out;
  for (const ChartMenuEntry& e : m_items) {
    if (e.sub) {
      const std::vector<UINT> sub = e.sub->Commands();
      out.insert(out.end(), sub.begin(), sub.end());
    } else if (e.id) {
      out.push_back(e.id);
    }
  }
  return out;
}

// The order of calls matters: Find() takes the first route that covers an id, so a single-id
// exception must be added before a wider range around it. Either function may be empty; the
// callers test for that.
void ChartCommandTable::Add(UINT first, UINT last, std::function<void(UINT)> run,
                            std::function<void(ChartCmdUI&)> update) {
  m_routes.push_back(ChartCommandRoute{first, last, std::move(run), std::move(update)});
}

// Both ends of a range belong to it. For example, 33214 has a route of its own ahead of 33212 to
// 33217, so 33214 goes to the tool's range handler while 33213 falls through to the wider route.
const ChartCommandRoute* ChartCommandTable::Find(UINT id) const {
  for (const ChartCommandRoute& r : m_routes)
    if (id >= r.first && id <= r.last) return &r;
  return nullptr;
}

// --- tables -------------------------------------------------------------------------------------------

namespace {

// Rows appear in this order, and each kMenuPopup needs its own kMenuEnd. The rows for flags aside,
// FillContextMenu uses several of these ids, such as kShades and kEvents, as anchors; removing
// such a row also removes the entries that would be listed above it.
constexpr ChartMenuRow kChartArea[] = {
    {kMenuPopup, L"Markups"},
    {kNewFlag, L"New Flag"},
    {kSplits, L"Splits", true},
    {0, nullptr},
    {kShades, L"Shade Series..."},
    {kAnnouncements, L"Announcements..."},
    {kEvents, L"Event Series..."},
    {kTimelines, L"Time Lines..."},
    {kTrades, L"Portfolio Positions..."},
    {kDivns, L"Dividend Payments..."},
    {kModels, L"Modelling Positions..."},
    {kMenuEnd, nullptr},
    {0, nullptr},
    {kPeriodAxis, L"Period Axis", true},
    {0, nullptr},
    {kCopyImage, L"Copy Image"},
    {kObjectCopy, L"Copy"},
    {kObjectPaste, L"Paste"},
    {0, nullptr},
    {kDToolDeleteAll, L"Delete all Drawing Items..."},
    {kModelTrade, L"Modelling Trade..."},
    {0, nullptr},
    {kMenuPopup, L"Market Replay"},
    {kReplayLimit, L"Limit"},
    {kReplayPlay, L"Play"},
    {kReplayStep, L"Step (->Right)"},
    {kReplayMove, L"Move"},
    {kReplayRewind, L"Rewind"},
    {kReplayStop, L"Stop"},
    {0, nullptr},
    {kReplayProperties, L"Properties"},
    {kMenuEnd, nullptr},
    {kMenuPopup, L"Python Advisor"},
    {kModelBegin, L"Trade Modelling Begin"},
    {kModelEnd, L"Trade Modelling End"},
    {kMenuEnd, nullptr},
    {0, nullptr},
    {kShuffleUp, L"Shuffle Up"},
    {kShuffleDown, L"Shuffle Down"},
    {kHide, L"Hide"},
    {kRemove, L"Remove"},
};

constexpr ChartMenuRow kMarkupLabel[] = {
    {kPortfolioTrades, L"Portfolio Trades", true},
    {kDropEventSeries, L"Drop Event Series"},
    {0, nullptr},
    {kObjectCopy, L"Copy"},
    {kObjectPaste, L"Paste"},
    {kObjectDelete, L"Delete..."},
    {kObjectEdit, L"Edit..."},
    {0, nullptr},
    {kMarkupDrop, L"Drop..."},
    {kMarkupLabelProperties, L"Properties"},
};

constexpr ChartMenuRow kShadeLabel[] = {
    {kShadeLoad, L"Load Shades..."},
    {kShadeDrop, L"Drop..."},
    {0, nullptr},
    {kMarkupProperties, L"Properties"},
};

// Messages carry pointers as 64-bit numbers. Going through uintptr_t keeps the conversion valid
// where pointers are narrower than that.
std::uint64_t AsParamMenus(const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace

// FillContextMenu picks these rows by position, 0 to 6, so their order is fixed. The two numbers
// after the anchor bound the ids for listed entries and must agree with the ranges that
// BuildCommandTable routes.
const ChartMenuKind kChartMenuKinds[7] = {
    {kEvents, 33021, 33024},  {kShades, 33981, 33985},    {kTrades, 33026, 33029},        {kModels, 33154, 33157},
    {kDivns, 33204, 33207},   {kTimelines, 33016, 33019}, {kAnnouncements, 33031, 33035},
};

ChartMenu MakeChartMarkupMenu(bool shadeSet) {
  ChartMenu m;
  if (shadeSet)
    m.AppendRows(kShadeLabel);
  else
    m.AppendRows(kMarkupLabel);
  return m;
}

ChartMenu ChartCtrl::ChartAreaMenu() {
  ChartMenu m;
  // Appended first so that the placing menus stand above the rows of the table.
  AppendPlacingMenus(m);
  m.AppendRows(kChartArea);
  return m;
}

// --- dynamic markup items -------------------------------------------------------------------------------

void ChartCtrl_ContextMenu(ChartCtrl* ctrl, ChartMenu& menu) {
  if (ctrl) ctrl->FillContextMenu(menu);
}

// Adds the entries that depend on the pane's present contents, and records in the menu maps what
// each new id stands for. The command handlers look ids up in those maps later, so this has to run
// before the menu is shown. Pass a freshly built menu, since a second call on the same one would
// insert the entries again.
void ChartCtrl::FillContextMenu(ChartMenu& menu) {
  // Copies the names of the node's children into strings, so the menu does not depend on the
  // property tree afterwards.
  auto names = [this](const wchar_t* node) {
    std::vector<std::wstring> out;
    QevmsgField n = markupProps.SelectItem(node);
    for (std::uint32_t i = 0; i < n.r_Desc().GetCount(); ++i) out.push_back(n.r_Desc().GetAt(i).c_name());
    return out;
  };
  // The member pointer picks the kind of markup wanted, which lets one loop serve shades,
  // portfolio and model markups. Without a form the list is empty.
  auto markups = [this](bool (GraphMarkup::*is)() const) {
    std::vector<GraphMarkup*> out;
    if (!form) return out;
    for (auto pos = form->EnumMarkups(); pos;)
      if (auto* m = dynamic_cast<GraphMarkup*>(form->GetNextMarkup(pos)); m && (m->*is)()) out.push_back(m);
    return out;
  };
  auto fillNames = [&](const ChartMenuKind& k, std::map<UINT, std::wstring>& map, const wchar_t* node) {
    // Cleared before any early return, so ids from an earlier showing cannot act on names that are
    // no longer offered.
    map.clear();
    if (!menu.Has(k.anchor) || !markupProps.Exists(node)) return;
    // The id is raised before use, so the first entry gets the anchor's id plus one. Names that
    // would go past k.last are left out of both the menu and the map.
    UINT id = k.anchor;
    for (const std::wstring& n : names(node))
      if (++id <= k.last && menu.InsertBefore(k.anchor, id, n, true)) map[id] = n;
  };
  auto fillMarkups = [&](const ChartMenuKind& k, std::map<UINT, GraphMarkup*>& map, bool ok,
                         bool (GraphMarkup::*is)() const) {
    // As with the names, the old entries go first. This matters more here because the map holds
    // plain pointers to markups, which it does not own.
    map.clear();
    if (!menu.Has(k.anchor) || !ok) return;
    UINT id = k.anchor;
    for (GraphMarkup* m : markups(is))
      if (++id <= k.last && menu.InsertBefore(k.anchor, id, m->GetLabelTag(), true)) {
        map[id] = m;
        // The markup remembers its menu number too, because the Load Shades and Drop commands of a
        // shade label send it along.
        m->MenuId() = id;
      }
  };
  const ChartMenuKind* k = kChartMenuKinds;
  fillNames(k[0], menuEvents, L"MarkupEvents");
  {
    // Shades need no property node of their own: having any child at all under markupProps is
    // enough, unlike the other kinds, which test for a named node.
    const bool any = markupProps.IsField() && markupProps.r_Desc().GetCount() > 0;
    if (any && menu.Has(k[1].anchor)) {
      // The shade sets are recalculated before the list is made, so that fillMarkups walks the
      // form's markups as they stand after that step.
      SetRecalcMask(CHART_RECALC_SHADESETS, 0);
      RecalcLayout_Shadesets();
    }
    fillMarkups(k[1], menuShades, any, &GraphMarkup::IsShade);
  }
  fillMarkups(k[2], menuTrades, markupProps.Exists(L"MarkupTrades"), &GraphMarkup::IsFolio);
  fillMarkups(k[3], menuModels, markupProps.Exists(L"MarkupModels"), &GraphMarkup::IsModel);
  fillNames(k[4], menuDivns, L"MarkupDivns");
  fillNames(k[5], menuTimelines, L"MarkupTimelines");
  fillNames(k[6], menuAnnouncements, L"MarkupAnnouncements");
  // the stack's items: what its owner can add, and the panes hidden with "Hide"
  menuShow.clear();
  // A pane whose owner offers nothing to add gets neither Add Chart nor Show. menuShow is already
  // empty by then, so an old Show id finds nothing.
  if (m_stackAdds.empty()) return;
  menu.AppendSeparator();
  ChartMenu& add = menu.AppendPopup(L"Add Chart");
  for (std::size_t i = 0; i < m_stackAdds.size() && kStackAddFirst + i <= kStackAddLast; ++i)
    add.Append(kStackAddFirst + static_cast<UINT>(i), m_stackAdds[i].text);
  ChartMenu* show = nullptr;
  UINT id = kStackShowFirst;
  // Walks the whole stack from its head, this pane included. The id advances for hidden panes
  // only: with three panes and just the second hidden, that one gets kStackShowFirst.
  for (ChartCtrl* c = HeadChart(); c && id <= kStackShowLast; c = c->nextChart) {
    // A nonzero state means the pane is displayed, so there is nothing to bring back.
    if (c->IsObjectEoD()) continue;
    // Created at the first hidden pane, so no empty Show submenu appears when all panes are
    // visible.
    if (!show) show = &menu.AppendPopup(L"Show");
    show->Append(id, c->GetUniqueTag());
    // The tag is stored rather than the pane's pointer; the Show command searches the stack for it
    // again when it runs.
    menuShow[id++] = c->GetUniqueTag();
  }
}

// --- requests and questions -------------------------------------------------------------------------------

void ChartCtrl::PostRequest(const wchar_t* request) {
  // The request is an item name in a small property tree, sent to stackSink with this pane's
  // address. The window id goes along only when the pane has a window, otherwise 0.
  QevmsgField tree(L"ChartCtrl");
  tree.DeclareItem(request);
  PostZypeerSnc(stackSink, CSTK_REQUEST, tree, AsParamMenus(this), GetHandle() ? GetId() : 0);
}

// This form can speak about another pane and carry a value. ChartAdd passes a null pane, as the
// chart it asks for does not exist yet.
void ChartCtrl::PostRequest(const wchar_t* request, const ChartCtrl* pane, const QevmsgData& value) {
  QevmsgField tree(L"ChartCtrl");
  tree.DeclareItem(request, value);
  PostZypeerSnc(stackSink, CSTK_REQUEST, tree, AsParamMenus(pane), 0);
}

// Uses the asker set on this pane when there is one, else the message box. The callers in these
// commands go ahead on Yes alone, so No and Cancel both leave things as they were.
AskAnswer ChartCtrl::Confirm(const std::wstring& caption, const std::wstring& text) {
  Asker& a = m_confirm ? *m_confirm : MessageBoxAsker();
  return a.Ask(caption, text, AskButtons::YesNoCancel, AskIcon::Question);
}

namespace {
std::function<std::wstring(UINT)>& PromptSource() {
  // Held inside a function so that it exists by the first call, whatever the start-up order. All
  // panes share this one source.
  static std::function<std::wstring(UINT)> source;
  return source;
}
}  // namespace

void ChartCtrl::SetMenuPrompts(std::function<std::wstring(UINT)> source) { PromptSource() = std::move(source); }

std::wstring ChartCtrl::MenuPrompt(UINT id) const {
  // Id 0, id 0xFFFF and an unset source all give an empty prompt, which OnMenuSelect then writes
  // to the status bar, clearing the text of the item before.
  if (!id || id == 0xFFFF || !PromptSource()) return {};
  std::wstring text = PromptSource()(id);
  // Keeps what stands before the first line break: "Copies the chart\nCopy" becomes "Copies the
  // chart". Text without a break is kept whole.
  if (auto lf = text.find(L'\n'); lf != std::wstring::npos) text.resize(lf);
  return text;
}

void ChartCtrl::OnMenuSelect(UINT id) {
  const std::wstring text = MenuPrompt(id);
  // Works without an application object, or with a top window that is not a frame; the prompt is
  // then dropped. The status bar is tested as well because wx expects one to exist when text is
  // set.
  auto* frame = wxTheApp ? dynamic_cast<wxFrame*>(wxTheApp->GetTopWindow()) : nullptr;
  if (frame && frame->GetStatusBar()) frame->SetStatusText(wxString(text));
}

// --- context helpers --------------------------------------------------------------------------------------

GraphObject* ChartCtrl::Labelled() const {
  // The click may have landed on the markup itself or on a label belonging to it; both lead to the
  // same markup. Anything else gives null, which the update handlers use to grey the label
  // commands.
  if (auto* m = dynamic_cast<GraphMarkup*>(contextObject)) return m;
  if (auto* l = dynamic_cast<GraphPaneLabel*>(contextObject)) return l->GetOwnerMarkup();
  return nullptr;
}

void ChartCtrl::RemoveMarkupLabel() {
  auto* m = dynamic_cast<GraphMarkup*>(Labelled());
  if (!m || !form) return;
  // Taken before the markup is removed, because m must not be used after RemoveMarkup, while its
  // property node still has to be dropped.
  QevmsgField node(m->r_Props());
  // The focus is released while the label and its owner can still be compared; after the removal
  // the focus would refer to an object that is gone.
  if (focusLabel.GetFocus() && focusLabel.GetFocus()->GetOwnerMarkup() == m) focusLabel.Release();
  // Context pointers to the markup are cleared ahead of the removal, so that later commands find
  // no target instead of a removed one.
  contextObject = nullptr;
  if (contextMarkup == m) contextMarkup = nullptr;
  form->RemoveMarkup(m, 1);  // by identity: several kinds share the empty tag
  if (node.IsField()) {
    node.Truncate();
    node.Drop();
  }
  Invalidate();
}

// Each case follows the same order: find the object under the click, copy the names needed later,
// ask, find the container, clear the context pointer, remove. Any answer but Yes returns with
// nothing changed and no redraw.
void ChartCtrl::DeleteItemsConfirmed(UINT id) {
  const std::wstring notes = L"NOTES: Dropped Drawing items may be re-established later for chart.";
  switch (id) {
    case kDToolDelete:
    case kDToolDeleteType: {
      auto* tool = dynamic_cast<GraphPaneDTool*>(dtoolContext);
      if (!tool || !form) return;
      // These are copies, since the tag and container name are still needed for the lookup and for
      // the error message once the question has been answered.
      const std::wstring kind = tool->GetObjectType();
      const std::wstring tag = tool->GetTag();
      const std::wstring container = tool->GetDToolsTag();
      // The two commands differ in wording and in the final call: one removes the item by tag, the
      // other hands the tool to RemoveKind as the pattern of what to remove.
      const bool one = id == kDToolDelete;
      const std::wstring text =
          one ? L"Are you sure you wish to permanently remove this drawing item from the Chart?\n" + notes
              : plat::wformat(L"Are you sure you wish to permanently remove drawing tools of this%s type from the "
                              L"Chart?\n",
                              tag.c_str()) +
                    notes;
      if (Confirm(L"Drawing Tool = " + kind, text) != AskAnswer::Yes) return;
      // The container is looked up by the name the tool carries. When it is missing the event is
      // thrown, so the code below can use c without testing it; OnChartCommand runs the handler
      // inside a guard.
      GraphFormDTools* c = form->SelectDTools(container.c_str());
      if (!c)
        Zypevent::MakeEvent(1)
            ->Module_(one ? L"ChartCtrl::OnDToolDeleteItem" : L"ChartCtrl::OnDToolDeleteType")
            ->Message(one ? L"Orphaned item [%s], cannot isolate parent[%s]"
                          : L"Orphaned DTool [%s], cannot isolate parent[%s]",
                      tag.c_str(), container.c_str())
            ->Throw();
      // Cleared before the removal, which may destroy the tool. The local pointer is still good
      // for RemoveKind on the way in.
      dtoolContext = nullptr;
      if (one)
        c->RemoveItem(tag.c_str(), container.c_str());
      else
        c->RemoveKind(*tool);
      break;
    }
    case kDToolDeleteAll: {
      if (Confirm(L"Drawing Tool = *",
                  L"Are you sure you wish to permanently remove all drawing tools from this Chart?\n" + notes) !=
          AskAnswer::Yes)
        return;
      // Whatever tool was under the click is among those about to go, so the context is emptied
      // first.
      dtoolContext = nullptr;
      // Visits each drawing tool container of the form and asks it to remove everything, with "*"
      // standing for both the tag and the container name.
      if (form)
        for (auto pos = form->EnumDTools(); pos;) form->GetNextFormDTool(pos)->RemoveItem(L"*", L"*");
      break;
    }
    case kHToolDelete: {
      auto* tool = dynamic_cast<GraphPaneHTool*>(htoolContext);
      if (!tool || !form) return;
      if (Confirm(L"Harmonic Tool = " + tool->GetObjectType(),
                  L"Are you sure you wish to permanently remove this harmonic item from the Chart?\nNOTES: Dropped "
                  L"Harmonic items may be re-established later for chart.") != AskAnswer::Yes)
        return;
      // Copied because RemoveItem needs the tag after the context has been cleared.
      const std::wstring tag = tool->GetTag();
      GraphFormHTools* c = form->SelectHTools(tool->GetHToolsTag().c_str());
      if (!c)
        Zypevent::MakeEvent(1)
            ->Module_(L"ChartCtrl::OnHToolItemDelete")
            ->Message(L"Orphaned item [%s], cannot isolate parent[%s]", tag.c_str(), tool->GetHToolsTag().c_str())
            ->Throw();
      htoolContext = nullptr;
      c->RemoveItem(tag.c_str());
      break;
    }
    case kDCurveDelete: {
      auto* curve = dynamic_cast<GraphPaneDCurve*>(dcurveContext);
      if (!curve || !form) return;
      if (Confirm(L"Regression Curve = " + curve->GetObjectType(),
                  L"Are you sure you wish to permanently remove this regression curve from the Chart?\nAlternatively "
                  L"you could toggle the menu item for curve type and recover it later\nNOTES: Dropped regression "
                  L"curves may be re-established later for chart.") != AskAnswer::Yes)
        return;
      const std::wstring tag = curve->GetTag();
      GraphFormDCurves* c = nullptr;
      // A curve's container is found by climbing its parents and stopping at the first
      // GraphFormDCurves. If none is above it, the form's "DCurves" container is tried next, and
      // only when that is missing too is the event thrown.
      for (auto* p = curve->GetParentObject(); p && !c; p = p->GetParentObject()) c = dynamic_cast<GraphFormDCurves*>(p);
      if (!c) c = form->SelectDCurves(L"DCurves");
      if (!c)
        Zypevent::MakeEvent(1)
            ->Module_(L"ChartCtrl::OnDCurveItemDelete")
            ->Message(L"Orphaned item [%s], cannot isolate parent[%s]", tag.c_str(), L"DCurves")
            ->Throw();
      dcurveContext = nullptr;
      c->RemoveItem(tag.c_str());
      break;
    }
    // An id that is not one of the delete commands returns without a redraw.
    default: return;
  }
  Invalidate();
}

// --- copy and paste dispatch --------------------------------------------------------------------------------

// The first context that is set takes the command: label, axis, drawing tool, harmonic tool,
// markup, curve. Without one, Paste goes by the kind last copied.
bool ChartCtrl::DispatchCopyPaste(bool paste, ChartCmdUI* ui) {
  // Notes which branch took the command. Updates pass through here as well as real commands, so
  // the note may come from a menu that was merely opened.
  auto note = [this](const wchar_t* what) { m_lastDispatch = what; };
  if (auto* label = dynamic_cast<GraphLabel*>(contextObject)) {
    note(L"Label");
    if (ui) {
      // When ui is set the method only reports state. The label may fill in text that names what
      // Paste would take; if it leaves the text empty, the menu keeps its own wording.
      std::wstring text;
      ui->Enable(paste ? label->OnUpdateObjectPaste(&text) != 0 : true);
      if (paste && !text.empty()) ui->SetText(text);
    } else if (paste) {
      label->OnObjectPaste();
    } else {
      label->OnObjectCopy();
    }
    return true;
  }
  // Reached when no label is under the click. The axis handles both commands and their states
  // itself.
  if (contextAxis) {
    note(L"Axis");
    if (ui)
      paste ? contextAxis->OnUpdateObjectPaste(*ui) : contextAxis->OnUpdateObjectCopy(*ui);
    else
      paste ? contextAxis->OnObjectPaste() : contextAxis->OnObjectCopy();
    return true;
  }
  // Fallback for context objects that do not copy themselves. Row order is the order of
  // precedence, and kind is both what Copy writes to the clipboard and what the Paste state
  // compares with the kind last copied.
  const struct {
    GraphObject* object;
    const wchar_t* name;
    const wchar_t* kind;
  } items[] = {{dtoolContext, L"DTool", L"GraphDTools"},
               {htoolContext, L"HTool", L"GraphHTools"},
               {contextMarkup, L"Markup", L"GraphMarkup"},
               {dcurveContext, L"DCurve", L"GraphDCurves"}};
  // Tools and curves copy and paste themselves; the update also names what Paste would take.
  auto byItself = [&](auto* item, const wchar_t* what) {
    note(what);
    if (ui) {
      std::wstring text;
      ui->Enable(paste ? item->OnUpdateObjectPaste(&text) != 0 : item->OnUpdateObjectCopy() != 0);
      if (paste && !text.empty()) ui->SetText(text);
    } else if (paste) {
      item->OnObjectPaste();
    } else {
      item->OnObjectCopy();
    }
    return true;
  };
  // These casts are tried ahead of the table, so an object with its own copy and paste is not
  // handled by the generic clipboard path.
  if (auto* tool = dynamic_cast<GraphDTool*>(dtoolContext)) return byItself(tool, L"DTool");
  if (auto* tool = dynamic_cast<GraphHTool*>(htoolContext)) return byItself(tool, L"HTool");
  // The curve stands last in precedence, so it steps back when a harmonic tool or a markup is also
  // set as context.
  if (auto* curve = dynamic_cast<GraphDCurve*>(dcurveContext); curve && !htoolContext && !contextMarkup)
    return byItself(curve, L"DCurve");
  for (const auto& it : items) {
    if (!it.object) continue;
    note(it.name);
    if (ui) {
      // Copy is available for any of these objects. Paste needs a matching kind: with a drawing
      // tool under the click and "GraphHTools" last copied, the item is greyed.
      ui->Enable(!paste || GraphObject::LastCopiedKind() == it.kind);
    } else if (!paste) {
      it.object->Copy2Clipboard(it.kind, it.object->GetUniqueTag().c_str(), it.object->r_Props());
    } else if (it.object == dtoolContext) {
      OnObjectDToolsPaste();
    } else if (it.object == htoolContext) {
      OnObjectHToolsPaste();
    }
    return true;
  }
  // Copy needs something under the click, so with no context it is greyed and the result is false.
  // Paste can go on, as the last copied kind tells it where to go.
  if (!paste) {
    note(L"");
    if (ui) ui->Enable(false);
    return false;
  }
  const std::wstring& kind = GraphObject::LastCopiedKind();
  if (kind == L"GraphDTools") {
    note(L"DTools");
    ui ? OnUpdateObjectPasteDTools(*ui) : OnObjectDToolsPaste();
  } else if (kind == L"GraphHTools") {
    note(L"HTools");
    ui ? OnUpdateObjectPasteHTools(*ui) : OnObjectHToolsPaste();
  } else if (kind == L"GraphLabel") {
    note(L"LabelPaste");
    ui ? OnUpdateObjectLabelPaste(*ui) : OnObjectLabelPaste();
  } else {
    note(L"");
    if (ui) ui->Enable(false);
    return false;
  }
  return true;
}

// These four differ only in two arguments: paste or copy, and a null ui to act or a given ui to
// report state. Keeping both paths in one method makes the greyed state follow the same choice of
// target as the command.
void ChartCtrl::OnObjectCopy() { DispatchCopyPaste(false, nullptr); }
void ChartCtrl::OnUpdateObjectCopy(ChartCmdUI& ui) { DispatchCopyPaste(false, &ui); }
void ChartCtrl::OnObjectPaste() { DispatchCopyPaste(true, nullptr); }
void ChartCtrl::OnUpdateObjectPaste(ChartCmdUI& ui) { DispatchCopyPaste(true, &ui); }

void ChartCtrl::OnObjectDelete() {
  // Without a markup as context the command does nothing; the matching update greys the item.
  if (contextMarkup) contextMarkup->OnObjectDelete();
}
void ChartCtrl::OnUpdateObjectDelete(ChartCmdUI& ui) {
  if (contextMarkup)
    contextMarkup->OnUpdateObjectDelete(ui);
  else
    ui.Enable(false);
}
void ChartCtrl::OnObjectEdit() {
  if (contextMarkup) contextMarkup->OnObjectEdit();
}
void ChartCtrl::OnUpdateObjectEdit(ChartCmdUI& ui) {
  if (contextMarkup)
    contextMarkup->OnUpdateObjectEdit(ui);
  else
    ui.Enable(false);
}

void ChartCtrl::OnUpdateObjectLabelPaste(ChartCmdUI& ui) {
  // Paste is offered when this form has a label of the type last copied. The two tool versions
  // below apply the same test to their containers.
  ui.Enable(form && form->SelectLabel(GraphObject::LastCopiedType().c_str(), nullptr) != nullptr);
}
void ChartCtrl::OnUpdateObjectPasteDTools(ChartCmdUI& ui) {
  ui.Enable(form && form->SelectDTools(GraphObject::LastCopiedType().c_str()) != nullptr);
}
void ChartCtrl::OnUpdateObjectPasteHTools(ChartCmdUI& ui) {
  ui.Enable(form && form->SelectHTools(GraphObject::LastCopiedType().c_str()) != nullptr);
}

// --- the command table --------------------------------------------------------------------------------------

const ChartCommandTable& ChartCtrl::CommandTable() {
  // Built on first use and then kept. The handlers capture this pane and refer to its members, so
  // a table belongs to one pane and cannot be shared with another.
  if (!m_commands) {
    m_commands = std::make_unique<ChartCommandTable>();
    BuildCommandTable(*m_commands);
  }
  return *m_commands;
}

int ChartCtrl::OnChartCommand(UINT id) {
  // The result says whether the number has a route here, not whether anything was done: a route
  // without a run function still returns 1. An unknown number returns 0.
  const ChartCommandRoute* r = CommandTable().Find(id);
  if (!r) return 0;
  Zypevent_Guard(L"ChartCtrl::OnChartCommand", [&] {
    if (r->run) r->run(id);
  });
  return 1;
}

bool ChartCtrl::OnUpdateChartCommand(ChartCmdUI& ui) {
  // Returning false lets the caller grey items that this pane does not route. A route without an
  // update function returns true and leaves the item as it is.
  const ChartCommandRoute* r = CommandTable().Find(ui.Id());
  if (!r) return false;
  Zypevent_Guard(L"ChartCtrl::OnUpdateChartCommand", [&] {
    if (r->update) r->update(ui);
  });
  return true;
}

std::vector<ChartCmdState> ChartCtrl::UpdateMenuStates(const ChartMenu& menu) {
  std::vector<ChartCmdState> out;
  // One state per command, in the order of Commands(), so the results can be matched to the menu
  // by position. Commands without a route come out disabled.
  for (UINT id : menu.Commands()) {
    ChartCmdState s(id);
    if (!OnUpdateChartCommand(s)) s.enabled = false;
    out.push_back(s);
  }
  return out;
}

// Registers the pane's commands. Handlers run long after this method has returned, so they read
// contexts, maps and sinks through this or through references to members, and see the values at
// the moment of the click. Earlier routes win where ranges overlap.
void ChartCtrl::BuildCommandTable(ChartCommandTable& t) {
  // Makes a handler that reports the command to stackSink with this pane and the chosen id, so one
  // handler can serve a range: choosing 33019 posts code 2831 together with 33019.
  auto post = [this](std::uint32_t code) {
    return [this, code](UINT id) { PostZypeerSnc(stackSink, code, AsParamMenus(this), static_cast<std::int64_t>(id)); };
  };
  auto markupLabel = [this] { return dynamic_cast<GraphMarkup*>(Labelled()); };
  // The map is a member captured by reference, because it is refilled each time the menu is
  // prepared. The name is resolved in the form at the click, so an entry whose markup has gone
  // does nothing.
  auto toggleNamed = [this](std::map<UINT, std::wstring>& map) {
    return [this, &map](UINT id) {
      auto it = map.find(id);
      GraphPaneMarkup* m = it != map.end() && form ? form->SelectMarkup(it->second.c_str()) : nullptr;
      if (!m) return;
      m->ObjectEoD(m->IsObjectEoD() ? 0 : 1);
      Invalidate();
    };
  };
  // A name that no longer resolves shows as unchecked.
  auto checkNamed = [this](std::map<UINT, std::wstring>& map) {
    return [this, &map](ChartCmdUI& ui) {
      auto it = map.find(ui.Id());
      GraphPaneMarkup* m = it != map.end() && form ? form->SelectMarkup(it->second.c_str()) : nullptr;
      ui.SetCheck(m && m->IsObjectEoD() ? 1 : 0);
    };
  };
  // Reads the markup pointer straight from the map, so the map must have been filled for the menu
  // now showing.
  auto checkMarkup = [](std::map<UINT, GraphMarkup*>& map) {
    return [&map](ChartCmdUI& ui) {
      auto it = map.find(ui.Id());
      ui.SetCheck(it != map.end() && it->second->IsObjectEoD() ? 1 : 0);
    };
  };
  // The first message goes out on each use. The second follows only when no sink is registered and
  // an object is under the click. Since sink is a reference tested after the first post, it is
  // judged by the value it holds by then.
  auto requester = [this](std::uint64_t ask, std::uint64_t take, GraphObject* const& context,
                          const std::uint32_t& sink) {
    return [this, ask, take, &context, &sink](UINT) {
      PostZypeerSnc(stackSink, CSTK_CTRLCHART, ask, 0);
      if (!sink && context) PostZypeerSnc(stackSink, CSTK_CTRLCHART, take, static_cast<std::int64_t>(AsParamMenus(this)));
    };
  };
  auto requesterUI = [](GraphObject* const& context, const std::uint32_t& sink) {
    // The check mark shows that a sink is registered, while the enabled state depends on the
    // object under the click.
    return [&context, &sink](ChartCmdUI& ui) {
      ui.Enable(context != nullptr);
      ui.SetCheck(sink ? 1 : 0);
    };
  };
  auto toggleShown = [this](GraphObject* const& context) {
    return [this, &context](UINT) {
      if (!context) return;
      // Flips between 0 and 1; shownUI reads the same state for the check mark.
      context->ObjectEoD(context->IsObjectEoD() ? 0 : 1);
      Invalidate();
    };
  };
  auto shownUI = [](GraphObject* const& context) {
    return [&context](ChartCmdUI& ui) {
      ui.Enable(context != nullptr);
      ui.SetCheck(context && context->IsObjectEoD() ? 1 : 0);
    };
  };
  auto confirmDelete = [this](UINT id) { DeleteItemsConfirmed(id); };
  // Placed first, so the placing routes take precedence over any route below that covers the same
  // id.
  AddPlacingRoutes(t);

  // The base map's own entries first: derived panes override these through the virtuals.
  t.Add(kObjectCopy, [this](UINT) { OnObjectCopy(); }, [this](ChartCmdUI& ui) { OnUpdateObjectCopy(ui); });
  t.Add(kObjectPaste, [this](UINT) { OnObjectPaste(); }, [this](ChartCmdUI& ui) { OnUpdateObjectPaste(ui); });
  t.Add(kObjectDelete, [this](UINT) { OnObjectDelete(); }, [this](ChartCmdUI& ui) { OnUpdateObjectDelete(ui); });
  t.Add(kObjectEdit, [this](UINT) { OnObjectEdit(); }, [this](ChartCmdUI& ui) { OnUpdateObjectEdit(ui); });

  t.Add(kCopyImage, [this](UINT) {
    // There is no image to take until the pane has a window.
    if (GetHandle()) CWnd_CopyImage2Clipboard(this, true);
  });
  t.Add(
      kInspectShades,
      [this](UINT) { PostZypeerSnc(stackSink, CSTK_SHADES, AsParamMenus(this), static_cast<std::int64_t>(AsParamMenus(this))); },
      [this](ChartCmdUI& ui) { ui.Enable(inspectSink != 0); });
  t.Add(
      kPeriodAxis,
      [this](UINT) {
        // The axis is looked up by name at each use, and a form without it turns the command into
        // a no-op with a greyed item.
        GraphAxis* axis = form ? form->SelectAxis(periodAxisName) : nullptr;
        if (!axis) return;
        // Bit 0x20 of the style decides both the direction of the toggle here and the check mark
        // in the update below; change the two together.
        if (axis->GetStyle() & 0x20)
          axis->SetStyle(0x2000, 0x20);
        else
          axis->SetStyle(0x2020, 0);
        // The axis is laid out before the pane, and the redraw comes last, so that it paints the
        // new arrangement.
        axis->RecalcLayout(0x30000, 0);
        RecalcLayout(0x900, 0);
        Invalidate();
      },
      [this](ChartCmdUI& ui) {
        GraphAxis* axis = form ? form->SelectAxis(periodAxisName) : nullptr;
        ui.Enable(axis != nullptr);
        ui.SetCheck(axis && (axis->GetStyle() & 0x20) ? 1 : 0);
      });
  // the tool of the catalogue's New entry (the flag lines), armed on this pane as its ribbon
  // command arms it on every pane
  t.Add(
      kNewFlag, [this](UINT) { DToolItemEoD(PaneNewDTool().bit); },
      [this](ChartCmdUI& ui) { ui.Enable(form != nullptr && form->SelectDTools(L"DTools") != nullptr); });
  // the pane's split notes on and off (the "Splits Display" setting); nothing to show without splits
  t.Add(
      kSplits,
      [this](UINT) {
        // Only bit 0x1 is tested, so off is stored as 2 and not as 0: 1 becomes 2, while 2 or 0
        // becomes 1.
        splitsEoD.Set(splitsEoD.Get() & 0x1 ? 2u : 1u);
        Invalidate();
      },
      [this](ChartCmdUI& ui) {
        const GraphOHLCvsDSet* set = form ? form->GetOHLCvsDSet() : nullptr;
        ui.Enable(set && set->EnumSplits());
        ui.SetCheck(splitsEoD.Get() & 0x1 ? 1 : 0);
      });
  t.Add(kDToolDeleteType, confirmDelete, [this](ChartCmdUI& ui) { ui.Enable(dtoolContext != nullptr); });
  // With no update function the item keeps its state, so this one stays available whether or not a
  // tool is under the click.
  t.Add(kDToolDeleteAll, confirmDelete);
  t.Add(kDToolDelete, confirmDelete, [this](ChartCmdUI& ui) { ui.Enable(dtoolContext != nullptr); });
  t.Add(kDToolProperties, [this](UINT) { OnDToolItemProperties(); });
  // The pane does not move itself; it asks the owner of the stack. The first pane has no prevChart
  // and the last no nextChart, which greys the direction that leads nowhere.
  t.Add(
      kShuffleUp, [this](UINT) { PostRequest(L"ShuffleUp"); },
      [this](ChartCmdUI& ui) { ui.Enable(prevChart != nullptr); });
  t.Add(
      kShuffleDown, [this](UINT) { PostRequest(L"ShuffleDown"); },
      [this](ChartCmdUI& ui) { ui.Enable(nextChart != nullptr); });
  t.Add(
      kHide, [this](UINT) { PostRequest(L"Hide"); }, [this](ChartCmdUI& ui) { ui.Enable(IsObjectEoD() != 0); });
  t.Add(
      kRemove,
      [this](UINT) {
        // The lock is tested again here, so the command is refused even when it arrives without
        // the menu having been updated.
        if (!IsLocked(0x380)) PostRequest(L"Drop");
      },
      [this](ChartCmdUI& ui) { ui.Enable(IsLocked(0x380) == 0); });
  t.Add(
      kDToolCopy,
      [this](UINT) {
        // The busy cursor is held by a pointer so it can be skipped when there is no wx
        // application; it ends when the handler returns.
        if (!dtoolContext) return;
        std::unique_ptr<wxBusyCursor> wait;
        if (wxTheApp) wait = std::make_unique<wxBusyCursor>();
        if (auto* tool = dynamic_cast<GraphDTool*>(dtoolContext))
          tool->OnObjectCopy();
        else
          dtoolContext->Copy2Clipboard(L"GraphDTools", dtoolContext->GetUniqueTag().c_str(), dtoolContext->r_Props());
      },
      [this](ChartCmdUI& ui) { ui.Enable(dtoolContext != nullptr); });
  // A route with no run function claims the id and shows it greyed, and OnChartCommand still
  // answers 1 for it.
  t.Add(kChartPaste, nullptr, [](ChartCmdUI& ui) { ui.Enable(false); });
  t.Add(
      kDropEventSeries, [this](UINT) { RemoveMarkupLabel(); },
      [markupLabel](ChartCmdUI& ui) { ui.Enable(markupLabel() != nullptr); });
  t.Add(kLabelProperties, [this](UINT) { OnLabelContextProperties(); });
  t.Add(
      kMarkupDrop,
      [this, markupLabel](UINT) {
        GraphMarkup* m = markupLabel();
        // A non-null m means contextObject is set, since Labelled() starts from it; the lock test
        // can therefore use it directly. The update below depends on the same order.
        if (!m || contextObject->IsLocked(0x380)) return;
        const std::wstring text =
            L"Are you sure you wish to permanently remove these Trade markups from the Chart?\nAlternatively you could "
            L"toggle the 'Trade' menu item and recover it later\nNOTES: Dropped trade markups may be re-established "
            L"later for chart.";
        if (Confirm(L"Trade Positions = " + m->GetUniqueTag(), text) != AskAnswer::Yes) return;
        // Focus and contexts are let go before Destroy_Markups, as in RemoveMarkupLabel, because m
        // may not be used afterwards.
        if (focusLabel.GetFocus() && focusLabel.GetFocus()->GetOwnerMarkup() == m) focusLabel.Release();
        contextObject = nullptr;
        if (contextMarkup == m) contextMarkup = nullptr;
        Destroy_Markups(m);
      },
      [this, markupLabel](ChartCmdUI& ui) { ui.Enable(markupLabel() && !contextObject->IsLocked(0x380)); });
  t.Add(
      kPortfolioTrades,
      [this, markupLabel](UINT) {
        // Chosen from a label, this switches the markup off and drops the context, as its label is
        // no longer shown. The item is checked whenever a markup is found.
        if (GraphMarkup* m = markupLabel()) {
          m->ObjectEoD(0);
          contextObject = nullptr;
          Invalidate();
        }
      },
      [markupLabel](ChartCmdUI& ui) {
        GraphMarkup* m = markupLabel();
        ui.Enable(m != nullptr);
        ui.SetCheck(m ? 1 : 0);
      });
  // The range starts at the title itself, so both the title and its listed entries are posted. For
  // events the title is posted but the entries, 33021 to 33024, are toggled in this pane.
  t.Add(kTimelines, 33019, post(2831));
  t.Add(kEvents, post(2830));
  t.Add(33021, 33024, toggleNamed(menuEvents), checkNamed(menuEvents));
  t.Add(kTrades, post(2832));
  t.Add(
      33026, 33029,
      [this](UINT id) {
        auto it = menuTrades.find(id);
        if (it == menuTrades.end()) return;
        // The cast is unchecked and relies on FillContextMenu putting only markups that pass
        // IsFolio into menuTrades.
        auto* m = static_cast<GraphMarkupFolio*>(it->second);
        m->ObjectEoD(m->IsObjectEoD() ? 0 : 1);
        // Registration happens when the markup is switched on, after its state has changed;
        // switching it off skips it.
        if (m->IsObjectEoD()) m->Register4WSFolioTrades();
        Invalidate();
      },
      checkMarkup(menuTrades));
  t.Add(kAnnouncements, 33035, post(2833));
  t.Add(kMarkupProperties, [this](UINT) { OnMarkupProperties(); });
  t.Add(kMarkupLabelProperties, [this](UINT) { OnMarkupProperties(); });
  t.Add(kModels, post(2836));
  t.Add(
      33154, 33157,
      [this](UINT id) {
        auto it = menuModels.find(id);
        if (it == menuModels.end()) return;
        // Relies on menuModels holding only markups that pass IsModel.
        auto* m = static_cast<GraphMarkupModels*>(it->second);
        m->ObjectEoD(m->IsObjectEoD() ? 0 : 1);
        if (m->IsObjectEoD()) m->Register4WSModelTrades();
        Invalidate();
      },
      checkMarkup(menuModels));
  t.Add(kModelTrade, [this](UINT) {
    // The tree is filled when the command runs, so contextPoint and the date must still belong to
    // the click that opened the menu.
    QevmsgField tree(L"");
    tree.DeclareItem(L"CPointx", QevmsgData(static_cast<std::uint32_t>(contextPoint.x)), 1);
    tree.DeclareItem(L"CPointy", QevmsgData(static_cast<std::uint32_t>(contextPoint.y)), 1);
    tree.DeclareItem(L"TrdDte", QevmsgData(ContextDate()), 1);
    tree.DeclareItem(L"UntPrc", QevmsgData(1.234), 1);
    PostZypeerSnc(stackSink, 2837, tree, AsParamMenus(this), 0);
  });
  t.Add(
      kStackAddFirst, kStackAddLast,
      [this](UINT id) {
        // The id's distance from the start of the range is the index in m_stackAdds. The range may
        // be wider than the list: with two entries, kStackAddFirst + 2 gives index 2 and is
        // ignored.
        const std::size_t i = id - kStackAddFirst;
        if (i < m_stackAdds.size())
          PostRequest(L"ChartAdd", nullptr, QevmsgData(static_cast<std::uint32_t>(m_stackAdds[i].command)));
      },
      [this](ChartCmdUI& ui) { ui.Enable(ui.Id() - kStackAddFirst < m_stackAdds.size() && stackSink); });
  t.Add(
      kStackShowFirst, kStackShowLast,
      [this](UINT id) {
        // The tag from the menu is searched for in the stack again, so a pane that has left the
        // stack is not touched. The first pane with that tag is taken.
        auto it = menuShow.find(id);
        if (it == menuShow.end()) return;
        for (ChartCtrl* c = HeadChart(); c; c = c->nextChart)
          if (c->GetUniqueTag() == it->second) return PostRequest(L"Show", c, QevmsgData(it->second.c_str()));
      },
      [this](ChartCmdUI& ui) { ui.Enable(menuShow.count(ui.Id()) && stackSink); });
  t.Add(kDivns, post(2840));
  t.Add(33204, 33207, toggleNamed(menuDivns), checkNamed(menuDivns));
  // The range commands of an item's popup go to the item under the click.
  auto itemRange = [this](GraphObject* ChartCtrl::*context) {
    return [this, context](UINT id) {
      if (auto* item = dynamic_cast<GraphPaneItem*>(this->*context)) {
        item->OnItemContextRange(id);
        Invalidate();
      }
    };
  };
  auto itemRangeUI = [this](GraphObject* ChartCtrl::*context) {
    return [this, context](ChartCmdUI& ui) {
      if (auto* item = dynamic_cast<GraphPaneItem*>(this->*context))
        item->OnUpdateItemContextRange(ui);
      else
        ui.Enable(false);
    };
  };
  // Must stay ahead of the next route, which covers 33214 too but has no run function.
  t.Add(33214, itemRange(&ChartCtrl::dtoolContext), itemRangeUI(&ChartCtrl::dtoolContext));
  t.Add(33212, 33217, nullptr, [this](ChartCmdUI& ui) { ui.Enable(dtoolContext != nullptr); });
  t.Add(33523, 33527, itemRange(&ChartCtrl::dtoolContext), itemRangeUI(&ChartCtrl::dtoolContext));
  // Replay commands 33219-33226 and the modelling limits: chartctrlreplay.cpp.
  t.Add(kReplayLimit, kReplayEnd, [this](UINT id) { OnReplayCommand(id); },
        [this](ChartCmdUI& ui) { OnUpdateReplayCommand(ui); });
  t.Add(kReplayProperties, nullptr, [](ChartCmdUI& ui) { ui.Enable(false); });
  t.Add(kDToolShow, toggleShown(dtoolContext), shownUI(dtoolContext));
  t.Add(kDToolEdit, requester(6, 7, dtoolContext, dtoolSink), requesterUI(dtoolContext, dtoolSink));
  // Shares the replay handlers, which receive the id and tell the commands apart by it.
  t.Add(kModelBegin, kModelEnd, [this](UINT id) { OnReplayCommand(id); },
        [this](ChartCmdUI& ui) { OnUpdateReplayCommand(ui); });
  t.Add(33532, 33536, itemRange(&ChartCtrl::dcurveContext), itemRangeUI(&ChartCtrl::dcurveContext));
  t.Add(kDCurveDelete, confirmDelete, [this](ChartCmdUI& ui) { ui.Enable(dcurveContext != nullptr); });
  t.Add(kDCurveProperties, [this](UINT) { OnDCurveItemProperties(); });
  t.Add(kDCurveShow, toggleShown(dcurveContext), shownUI(dcurveContext));
  t.Add(kDCurveLimits, requester(4, 5, dcurveContext, dcurveSink), requesterUI(dcurveContext, dcurveSink));
  t.Add(
      axiscmd::kRangeFirst, axiscmd::kRangeLast,
      [this](UINT id) {
        // Axis items are passed on to the axis under the click; with none, nothing happens here
        // and the update greys them.
        if (contextAxis) contextAxis->OnDAxisContextRange(id);
      },
      [this](ChartCmdUI& ui) {
        if (contextAxis)
          contextAxis->OnUpdateDAxisContextRange(ui);
        else
          ui.Enable(false);
      });
  t.Add(33630, 33649, itemRange(&ChartCtrl::htoolContext), itemRangeUI(&ChartCtrl::htoolContext));
  // the Bat tool's "Edit Bat" carries the next number: the same edit of the tool's limits
  t.Add(kHToolLimits, kHToolLimits + 1, requester(8, 9, htoolContext, htoolSink), requesterUI(htoolContext, htoolSink));
  t.Add(kHToolProperties, [this](UINT) { OnHToolItemProperties(); });
  t.Add(kHToolDelete, confirmDelete, [this](ChartCmdUI& ui) { ui.Enable(htoolContext != nullptr); });
  t.Add(kShades, post(2822));
  // A shade set by its entry: the chart pop-up's list, else the set whose own label offers it (the
  // list is made only as the chart pop-up opens, and the label's title must act before that).
  auto shadeSet = [this, markupLabel](UINT id) -> GraphMarkup* {
    // The map has priority; the label's markup is accepted only if it is a shade set whose own
    // object id equals the command.
    if (auto it = menuShades.find(id); it != menuShades.end()) return it->second;
    GraphMarkup* m = markupLabel();
    return m && m->IsShade() && m->GetObjectID() == id ? m : nullptr;
  };
  t.Add(
      33981, 33985,
      [this, shadeSet](UINT id) {
        GraphMarkup* m = shadeSet(id);
        if (!m) return;
        m->ObjectEoD(m->IsObjectEoD() ? 0 : 1);
        // Layout is recalculated when the set becomes visible; hiding it needs only the redraw.
        if (m->IsObjectEoD()) RecalcLayout(512, 0);
        Invalidate();
      },
      [shadeSet](ChartCmdUI& ui) {
        GraphMarkup* m = shadeSet(ui.Id());
        // Without a set the item is left as it was, neither greyed nor renamed.
        if (!m) return;
        ui.SetCheck(m->IsObjectEoD() ? 1 : 0);
        // The entry is renamed from the set's tag: a tag of "Trend" shows as "Shades(Trend)".
        ui.SetText(plat::wformat(L"Shades(%s)", m->GetTag().c_str()));
      });
  t.Add(
      33986, 33989,
      [this, markupLabel](UINT id) {
        // Load and drop are posted with the markup's menu number, but load sends this pane's
        // address and drop sends the markup's. The remaining ids of the range go to the markup
        // itself.
        GraphMarkup* m = markupLabel();
        if (!m) return;
        if (id == kShadeLoad)
          PostZypeerSnc(stackSink, 2822, AsParamMenus(this), static_cast<std::int64_t>(m->MenuId()));
        else if (id == kShadeDrop)
          PostZypeerSnc(stackSink, 2823, AsParamMenus(m), static_cast<std::int64_t>(m->MenuId()));
        else
          m->OnLabelContextRange(id);
      },
      [markupLabel](ChartCmdUI& ui) {
        // Load and drop stay enabled as long as a markup is found; for the others the markup
        // decides.
        GraphMarkup* m = markupLabel();
        if (!m)
          ui.Enable(false);
        else if (ui.Id() != kShadeLoad && ui.Id() != kShadeDrop)
          m->OnUpdateLabelContextRange(ui);
      });
  // The trade and dividend labels' switches (and the model label's Clear) reach that label.
  for (const auto& [first, last] : {std::pair<UINT, UINT>{32994, 33002}, std::pair<UINT, UINT>{33190, 33199}})
    t.Add(
        first, last,
        [this, markupLabel](UINT id) {
          // The redraw follows even if the markup ignored the id, because its handler reports
          // nothing back here.
          if (GraphMarkup* m = markupLabel()) {
            m->OnLabelContextRange(id);
            Invalidate();
          }
        },
        [markupLabel](ChartCmdUI& ui) {
          if (GraphMarkup* m = markupLabel())
            m->OnUpdateLabelContextRange(ui);
          else
            ui.Enable(false);
        });
  // The Rainbow (33038-33042) and MMA (33044-33048) labels' own items reach the context label.
  for (const auto& [first, last] : {std::pair<UINT, UINT>{33038, 33042}, std::pair<UINT, UINT>{33044, 33048}})
    t.Add(
        first, last,
        [this](UINT id) {
          if (auto* l = dynamic_cast<GraphLabel*>(contextObject)) l->OnLabelContextRange(id);
        },
        [this](ChartCmdUI& ui) {
          // The state is asked of a GraphLabelOsc, a narrower type than the run handler accepts,
          // so other labels show these items greyed and unchecked.
          auto* l = dynamic_cast<GraphLabelOsc*>(contextObject);
          // Starts as false because the call is skipped when there is no such label, and SetCheck
          // reads the value either way.
          bool checked = false;
          ui.Enable(l && l->OnUpdateLabelContextRange(ui.Id(), checked));
          ui.SetCheck(checked ? 1 : 0);
        });
  t.Add(
      kSignalLine,
      [this](UINT id) {
        // A series handles the command alone. A label handles it and then opens its properties.
        if (auto* s = dynamic_cast<GraphDSeries*>(contextObject)) {
          s->OnDSeriesContextRange(id);
        } else if (auto* l = dynamic_cast<GraphLabel*>(contextObject)) {
          l->OnLabelContextRange(id);
          OnLabelContextProperties();
        }
      },
      [this](ChartCmdUI& ui) { ui.Enable(contextObject != nullptr); });
}

// --- the pop-up -------------------------------------------------------------------------------------------

namespace {
std::function<void(wxMenu&)>& PopupHook() {
  // One hook for all panes, kept in a function so that it is ready at the first call.
  static std::function<void(wxMenu&)> hook;
  return hook;
}
}  // namespace

void SetChartPopupHook(std::function<void(wxMenu&)> hook) { PopupHook() = std::move(hook); }

int ChartCtrl::TrackChartPopup(ChartMenu& menu, CPoint client) {
  // Without a window there is nothing to show the menu on, and 0 means no command was run.
  // Otherwise a wxMenu is built for this showing and freed on return.
  if (!GetHandle()) return 0;
  std::unique_ptr<wxMenu> popup(MakeChartWxMenu(menu));
  return TrackWxPopup(*popup, client);
}

// Shows a menu that the caller continues to own. Item states are set first, the choice is recorded
// while the menu is open, and the command runs after it has closed and the bindings are removed.
// Returns 0 when nothing was chosen, else the result of OnChartCommand.
int ChartCtrl::TrackWxPopup(wxMenu& popup, CPoint client) {
  if (!GetHandle()) return 0;
  UpdateChartWxMenu(popup, [this](ChartCmdUI& ui) {
    if (!OnUpdateChartCommand(ui)) ui.Enable(false);
  });
  // An object's own menu is kept by the object and shown again later: the bindings of this
  // showing go with it.
  UINT chosen = 0;
  // Only notes the choice. Running the command here would start it while the menu is still open
  // and its handlers still bound.
  auto onMenu = [&chosen](wxCommandEvent& e) { chosen = CommandFromWxId(e.GetId()); };
  auto onHighlight = [this](wxMenuEvent& e) { OnMenuSelect(CommandFromWxId(e.GetMenuId())); };
  // As it opens, wx asks for the items' states once more through this window. Answered here and
  // never passed up: the tab above shares some of the numbers for other commands (its pane list,
  // zoom and add commands) and would grey or check items that are not its own.
  auto onUpdate = [this, &popup](wxUpdateUIEvent& e) {
    // Update events from sources other than a menu, such as a toolbar, are passed on untouched.
    if (!dynamic_cast<wxMenu*>(e.GetEventObject())) {
      e.Skip();
      return;
    }
    // a sub-menu's own item keeps its state
    const wxMenuItem* item = popup.FindItem(e.GetId());
    // Ids that are not in this popup are also ended here, since the event is not skipped.
    if (!item || item->IsSubMenu()) return;
    // Asked on an event of its own: wx checks the item with whatever the answer set, and a plain
    // item cannot be checked (handlers shared with check items set a check all the same).
    wxUpdateUIEvent asked(e.GetId());
    WxAxisCmdUI ui(asked);
    if (!OnUpdateChartCommand(ui)) ui.Enable(false);
    // Copies over just what the handler set, so the rest of the item's state stays as it was.
    if (asked.GetSetEnabled()) e.Enable(asked.GetEnabled());
    if (asked.GetSetChecked() && item->IsCheckable()) e.Check(asked.GetChecked());
    if (asked.GetSetText()) e.SetText(asked.GetText());
  };
  // The handlers are named variables because wx needs the same functor object to find the binding
  // again in Unbind.
  popup.Bind(wxEVT_MENU, onMenu);
  popup.Bind(wxEVT_MENU_HIGHLIGHT, onHighlight);
  Bind(wxEVT_UPDATE_UI, onUpdate);
  // Called once states and bindings are in place, right before the menu is shown.
  if (PopupHook()) PopupHook()(popup);
  // Blocks until the menu closes, which is why the handlers can refer to the local variable
  // chosen.
  PopupMenu(&popup, client.x, client.y);
  // Comes before the command runs, because the handler refers to popup and would otherwise outlive
  // this call on the window.
  Unbind(wxEVT_UPDATE_UI, onUpdate);
  popup.Unbind(wxEVT_MENU, onMenu);
  popup.Unbind(wxEVT_MENU_HIGHLIGHT, onHighlight);
  if (!chosen) return 0;
  return OnChartCommand(chosen);
}

// --- the wx face ------------------------------------------------------------------------------------------

wxMenu* MakeChartWxMenu(const ChartMenu& model) {
  // The caller owns the returned menu. Submenus built by the recursion are handed to their parent,
  // which deletes them with itself.
  auto* menu = new wxMenu();
  for (const ChartMenuEntry& e : model.Entries()) {
    // Popups are tested first, as they also have id 0 and would otherwise be taken for separators.
    if (e.sub)
      menu->AppendSubMenu(MakeChartWxMenu(*e.sub), wxString(e.text));
    else if (!e.id)
      menu->AppendSeparator();
    else
      menu->Append(CommandWxId(e.id), wxString(e.text), wxEmptyString, e.checkable ? wxITEM_CHECK : wxITEM_NORMAL);
  }
  return menu;
}

void UpdateChartWxMenu(wxMenu& menu, const std::function<void(ChartCmdUI&)>& handler) {
  // Chart menus use the same update walk as axis menus, with the given handler answering for each
  // item.
  UpdateAxisMenu(menu, handler);
}
