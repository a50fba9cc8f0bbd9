// The explorer roots' configuration dialogs.
#include "dialogs/config/rootdlgs.h"

#include <cstdio>

#include "halvex/event.h"

// Lets the user edit the description of an explorer root, with one base class doing the work for
// four dialogs. The derived classes supply a definition and the ids of the name and description
// boxes; the base loads the description from the configuration node, exchanges it with the box and
// writes it back on OK. The name is displayed but not read back.
DlgDef ExplorerRootConfigureDlg::MakeDef(int idd, const wchar_t* caption, Ids ids, const wchar_t* nameLabel,
                                         const wchar_t* who) {
  const std::wstring note =
      std::wstring(L"1. Should ") + who + L" be exchanged, consideration should be given to your data privacy.";
  return DlgDef{idd,
                caption,
                {
                    {0, CtlKind::Label, nameLabel},
                    {ids.name, CtlKind::Edit, L"", 127},
                    {0, CtlKind::Label, L"Description:"},
                    {ids.description, CtlKind::Edit, L"", 127},
                    {0, CtlKind::Note, L"NOTES:"},
                    {0, CtlKind::Note, note},
                    {1, CtlKind::Button, L"OK"},
                    {2, CtlKind::Button, L"Cancel"},
                },
                DlgKeys::Frame};
}

// The two ids must equal those the class passes to its base constructor, since DoDataExchange
// addresses the boxes through m_ids. The same holds for the three definitions below.
const DlgDef& QVStoreConfigureDlg::Def() const {
  static const DlgDef def = MakeDef(2035, L"Datastore Explorer Configuration Dialog", {2045, 2046}, L"Datastore name:",
                                    L"Datastores");
  return def;
}
const DlgDef& QVFolioConfigureDlg::Def() const {
  static const DlgDef def = MakeDef(2036, L"Portfolio Explorer Configuration Dialog", {2131, 2132}, L"Portfolio name:",
                                    L"Portfolio's");
  return def;
}
const DlgDef& QVModelConfigureDlg::Def() const {
  static const DlgDef def = MakeDef(2037, L"Modelstore Explorer Configuration Dialog", {2133, 2134},
                                    L"Modelstore name:", L"Modelstore's");
  return def;
}
const DlgDef& REDezavazConfigureDlg::Def() const {
  static const DlgDef def = MakeDef(2038, L"Python Advisors Explorer Configuration Dialog", {2135, 2136},
                                    L"Advisors Map name:", L"Python Experts");
  return def;
}

bool ExplorerRootConfigureDlg::OnInitDialog() {
  Guard(L"OnInitDialog", [&] {
    if (m_config.r_Attr().Exists(L"Monitor4Update")) QevmsgRefactor_Delete(m_config.r_Attr(), L"Monitor4Update");
    // The description is an attribute here, while the market dialogs keep theirs as a descendant,
    // so the two helpers cannot be swapped.
    m_description = dlgframe::DeclareAttrText(m_config, L"Description", L"<Description>");
  });
  ReadCaption();
  DoStatusUpdate();
  return true;
}

bool ExplorerRootConfigureDlg::DoDataExchange(bool save) {
  if (!save) {
    Exchange(false, m_ids.name, m_name);
    return Exchange(false, m_ids.description, m_description);
  }
  // the name box is not read back
  return Exchange(true, m_ids.description, m_description);
}

bool ExplorerRootConfigureDlg::OnOK() {
  // A failed exchange returns before the node is touched.
  if (!DoDataExchange(true)) return false;
  bool ok = Guard(L"OnOK", [&] {
    dlgframe::WriteAttrText(m_config, L"Description", m_description);
  });
  return ok;
}
