// The window resizing presets dialog.
#include "dialogs/sets/presetsdlg.h"

#include "halvex/event.h"
#include "platform/text.h"

namespace {
// Upper limit handed to ReadUInt for all four size boxes; the lower limits differ and stand in the
// table in DoDataExchange.
constexpr std::uint32_t kMaxSize = 10000;
// A view area this small counts as none.
constexpr int kMinView = 10;

// A preset that lacks the field shows an empty cell, which keeps it apart from a stored zero.
std::wstring SizeCell(const QevmsgField& item, const wchar_t* key) {
  QevmsgField f(item.SelectObject(key));
  return f.IsField() ? plat::wformat(L"%i", static_cast<int>(f.c_uint())) : std::wstring();
}
}  // namespace

QVAppResizingDlg::QVAppResizingDlg(const QevmsgField& config) { m_config.Seat(config); }

const DlgDef& QVAppResizingDlg::Def() const {
  // Built once, on the first call, and shared by all instances, so nothing that depends on one
  // dialog's state belongs in it. The ids here are the ones DoDataExchange, DoStatusUpdate and
  // OnOtherCommand use to reach the controls.
  static const DlgDef def{
      2049,
      L"Vantelo Resizing and Presets Dialog",
      {
          {kList, CtlKind::List},
          {2164, CtlKind::Group, L"Preset Details"},
          {0, CtlKind::Label, L"Preset Tag"},
          {kTag, CtlKind::Edit, L"", 63},
          {kAdopt, CtlKind::Button, L"Reset with Current Sizes"},
          {0, CtlKind::Label, L"Whole Application Width"},
          {kAppWidth, CtlKind::Edit},
          {kAppWidthBtn, CtlKind::Button, L"Apply Width"},
          {0, CtlKind::Label, L"Height"},
          {kAppHeight, CtlKind::Edit},
          {kAppHeightBtn, CtlKind::Button, L"Apply Height"},
          {0, CtlKind::Label, L"Chart Stack View Width"},
          {kViewWidth, CtlKind::Edit},
          {kViewWidthBtn, CtlKind::Button, L"Apply Width"},
          {0, CtlKind::Label, L"Height"},
          {kViewHeight, CtlKind::Edit},
          {kViewHeightBtn, CtlKind::Button, L"Apply Height"},
          {0, CtlKind::Label, L"Comments:"},
          {kComments, CtlKind::Edit, L"", 127},
          {kAction, CtlKind::Button, L"Action"},
          {kBoth, CtlKind::Button, L"Apply Width + Height"},
          {0, CtlKind::Note,
           L"NOTES:\nThe presets list has a context menu for managing presets.\nReset with Current Sizes fills the "
           L"size boxes with the current sizes.\nThe Apply buttons set the window's sizes."},
          {1, CtlKind::Button, L"OK"},
          {2, CtlKind::Button, L"Cancel"},
      },
      DlgKeys::Frame};
  return def;
}

bool QVAppResizingDlg::OnInitDialog() {
  Guard(L"OnInitDialog", [&] {
    // The presets node is declared under the configuration, so a workspace without one gets it
    // here. It has to be seated before InitList, and a void node is thrown as an event inside
    // Guard so that the list is not filled from it.
    m_set.Seat(m_config.DeclareItem(L"QVAppResizingDlg", QevmsgData(), 0));
    if (m_set.IsVoid()) Zypevent::ThrowZypevent();
    InitList();
  });
  ReadCaption();
  DoStatusUpdate();
  RunPosted();
  return true;
}

// Although nothing is stored, the boxes are still checked: a size out of range makes this return
// false.
bool QVAppResizingDlg::OnOK() { return DoDataExchange(true); }

// Moves the tag, the four sizes and the comments between boxes and members: save reads the boxes,
// otherwise the members are shown. The Apply methods call it both ways, first to take the typed
// values and last to show the sizes that resulted.
bool QVAppResizingDlg::DoDataExchange(bool save) {
  if (!Exchange(save, kTag, m_tag)) return false;
  struct Size {
    int id;
    std::uint32_t* member;
    std::uint32_t min;
  };
  // Each row ties a box to its member and its smallest accepted value. A whole-application width
  // of 639 is refused, 640 passes; a view size may go down to 100.
  const Size sizes[] = {{kAppWidth, &m_appWidth, 640},
                        {kAppHeight, &m_appHeight, 480},
                        {kViewWidth, &m_viewWidth, 100},
                        {kViewHeight, &m_viewHeight, 100}};
  for (const Size& s : sizes) {
    if (!save) {
      Ctl().SetText(s.id, plat::wformat(L"%u", *s.member));
      continue;
    }
    std::wstring why;
    std::uint32_t v = 0;
    // The value lands in v first, so a refused entry leaves its own member as it was; Refuse gets
    // the box id and the reason.
    if (!dlgframe::ReadUInt(Ctl().GetText(s.id), s.min, kMaxSize, v, why)) {
      Refuse(s.id, why);
      return false;
    }
    *s.member = v;
  }
  return Exchange(save, kComments, m_comments);
}

// One positive dimension is enough here, a looser test than the kMinView one that enables the view
// buttons.
bool QVAppResizingDlg::HasView() {
  if (!host) return false;
  const resizegeom::Box v = host->ViewArea();
  return v.Width() > 0 || v.Height() > 0;
}

void QVAppResizingDlg::DoStatusUpdate() {
  SetListDlg::DoStatusUpdate();
  // Without a host an empty box stands in, so the tests below need no null check. A view 10 wide
  // leaves its button disabled, 11 enables it.
  const resizegeom::Box v = host ? host->ViewArea() : resizegeom::Box{};
  Ctl().Enable(kViewWidthBtn, v.Width() > kMinView);
  Ctl().Enable(kViewHeightBtn, v.Height() > kMinView);
}

std::vector<ListColumn> QVAppResizingDlg::Columns() const {
  return {{L"Preset Name", 120}, {L"App Width", 100},   {L"App Height", 100},
          {L"View Width", 100},  {L"View Height", 100}, {L"Comments", 300}};
}

// The order must match Columns(), since cells are paired with headings by position.
std::vector<std::wstring> QVAppResizingDlg::Cells(const QevmsgField& item) const {
  return {item.c_name(),
          SizeCell(item, L"AppWidth"),
          SizeCell(item, L"AppHeight"),
          SizeCell(item, L"ViewWidth"),
          SizeCell(item, L"ViewHeight"),
          setlist::TextOf(item, L"Comments")};
}

// Fills the members only; the boxes change when DoDataExchange(false) runs. The tag comes from the
// item's own name, whereas PrefillAppend reads the stored PresetName field.
void QVAppResizingDlg::LoadItem(QevmsgField& item) {
  m_tag = item.c_name();
  m_appWidth = QevmsgField(item.SelectObject(L"AppWidth")).c_uint();
  m_appHeight = QevmsgField(item.SelectObject(L"AppHeight")).c_uint();
  m_viewWidth = QevmsgField(item.SelectObject(L"ViewWidth")).c_uint();
  m_viewHeight = QevmsgField(item.SelectObject(L"ViewHeight")).c_uint();
  if (item.Exists(L"Comments")) m_comments = setlist::TextOf(item, L"Comments");
}

void QVAppResizingDlg::PrefillAppend(const QevmsgField* last) {
  // With no earlier preset the members keep what they hold, at first the defaults from the class.
  if (!last) return;
  m_tag = setlist::TextOf(*last, L"PresetName");
  m_appWidth = QevmsgField(last->SelectObject(L"AppWidth")).c_uint();
  m_appHeight = QevmsgField(last->SelectObject(L"AppHeight")).c_uint();
  m_viewWidth = QevmsgField(last->SelectObject(L"ViewWidth")).c_uint();
  m_viewHeight = QevmsgField(last->SelectObject(L"ViewHeight")).c_uint();
  if (last->Exists(L"Comments")) m_comments = setlist::TextOf(*last, L"Comments");
}

// These field names are read back by Cells, LoadItem and PrefillAppend, so a renamed key has to
// change in all of them.
void QVAppResizingDlg::WriteItem(QevmsgField& item) {
  item.DeclareItem(L"PresetName", QevmsgData(m_tag), 1);
  item.DeclareItem(L"AppWidth", QevmsgData(m_appWidth), 1);
  item.DeclareItem(L"AppHeight", QevmsgData(m_appHeight), 1);
  item.DeclareItem(L"ViewWidth", QevmsgData(m_viewWidth), 1);
  item.DeclareItem(L"ViewHeight", QevmsgData(m_viewHeight), 1);
  item.DeclareItem(L"Comments", QevmsgData(m_comments), 1);
}

// False means no host or a refused box, and the window has not moved then. After the move the
// members are read back from the window, because it may not end up at the requested size: if 1700
// was typed and the window stands at 1600, the box shows 1600.
bool QVAppResizingDlg::ApplyAppWidth() {
  if (!host || !DoDataExchange(true)) return false;
  host->Move(resizegeom::AppWidth(host->Window(), host->Screen(), m_appWidth));
  // Resizing the window can change the view as well, so its width is refreshed too; with no view
  // the typed value stays.
  if (HasView()) m_viewWidth = static_cast<std::uint32_t>(host->ViewArea().Width());
  m_appWidth = static_cast<std::uint32_t>(host->Window().Width());
  DoDataExchange(false);
  return true;
}

// Same sequence as ApplyAppWidth for the other dimension: take the boxes, move, read back, show.
bool QVAppResizingDlg::ApplyAppHeight() {
  if (!host || !DoDataExchange(true)) return false;
  host->Move(resizegeom::AppHeight(host->Window(), host->Screen(), m_appHeight));
  if (HasView()) m_viewHeight = static_cast<std::uint32_t>(host->ViewArea().Height());
  m_appHeight = static_cast<std::uint32_t>(host->Window().Height());
  DoDataExchange(false);
  return true;
}

bool QVAppResizingDlg::ApplyViewWidth() {
  if (!host || !DoDataExchange(true)) return false;
  // without a view area there is nothing to size: the window would grow by the whole entry
  if (!HasView()) return true;
  const resizegeom::Box screen = host->Screen();
  if (m_appWidth > static_cast<std::uint32_t>(screen.Width())) m_appWidth = static_cast<std::uint32_t>(screen.Width());
  // The view is sized by moving the main window, which is why the current view width goes into the
  // calculation next to the window's own box.
  host->Move(resizegeom::ViewWidth(host->Window(), host->ViewArea().Width(), screen, m_viewWidth));
  m_viewWidth = static_cast<std::uint32_t>(host->ViewArea().Width());
  // The window's width followed the view's, so the application box must be updated as well; the
  // Apply Width + Height chain reads it afterwards.
  m_appWidth = static_cast<std::uint32_t>(host->Window().Width());
  DoDataExchange(false);
  return true;
}

bool QVAppResizingDlg::ApplyViewHeight() {
  if (!host || !DoDataExchange(true)) return false;
  // True rather than false, so that the combined command goes on to the application sizes when
  // there is no view.
  if (!HasView()) return true;
  const resizegeom::Box screen = host->Screen();
  if (m_appHeight > static_cast<std::uint32_t>(screen.Height()))
    m_appHeight = static_cast<std::uint32_t>(screen.Height());
  host->Move(resizegeom::ViewHeight(host->Window(), host->ViewArea().Height(), screen, m_viewHeight));
  m_appHeight = static_cast<std::uint32_t>(host->Window().Height());
  DoDataExchange(false);
  return true;
}

void QVAppResizingDlg::AdoptCurrent() {
  // Taking the boxes first keeps a tag or comment being typed: the closing DoDataExchange(false)
  // rewrites every box from the members and would otherwise put older text back.
  if (!host || !DoDataExchange(true)) return;
  const resizegeom::Box w = host->Window(), v = host->ViewArea();
  m_appWidth = static_cast<std::uint32_t>(w.Width());
  m_appHeight = static_cast<std::uint32_t>(w.Height());
  // A view of 10 or less counts as absent, and the size already entered stays instead of being
  // overwritten by a useless one.
  if (v.Width() > kMinView) m_viewWidth = static_cast<std::uint32_t>(v.Width());
  if (v.Height() > kMinView) m_viewHeight = static_cast<std::uint32_t>(v.Height());
  DoDataExchange(false);
}

// For the combined button the view goes first. If sizing the view leaves the window 1300 wide,
// ApplyViewWidth writes 1300 to the application box, and ApplyAppWidth then applies that 1300, not
// the width typed before.
void QVAppResizingDlg::OnOtherCommand(int id) {
  switch (id) {
    case kAppWidthBtn: ApplyAppWidth(); break;
    case kAppHeightBtn: ApplyAppHeight(); break;
    case kViewWidthBtn: ApplyViewWidth(); break;
    case kViewHeightBtn: ApplyViewHeight(); break;
    // each step reads the boxes the one before has updated; a refused box stops the rest
    case kBoth: ApplyViewWidth() && ApplyViewHeight() && ApplyAppWidth() && ApplyAppHeight(); break;
    case kAdopt: AdoptCurrent(); break;
    default: break;
  }
}
