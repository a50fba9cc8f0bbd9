// The offering pages: initial values, control states, the preview and install steps, and the
// attach of the copies to the copied workspace.
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include "halvex/event.h"
#include "halvex/store.h"
#include "platform/text.h"
#include "uicontrols/files/filehelpers.h"
#include "uihelpers/apphelpers.h"
#include "wizard/TavrinWizard.h"
#include "wizard/wizardpaths.h"

namespace fs = std::filesystem;

namespace {

// Carries out what the wizard's pages offer, with WizardStepThru run once as a preview and again
// as the install. In the preview a page asks about targets already there, fills m_plan and lists
// rows; at stage 4 it rebuilds its rows and copies from the plan. Stage 5 writes the copies into
// the workspace named by g_strWorkspaceCopied. The pages share the step list and the globals below
// and must run in page order, because the workspace page sets g_bWorkspaceCopyPlanned, which
// decides the wording of the later attach rows.
fs::path P(const std::wstring& w) { return fs::path(plat::to_utf8(w)); }

std::wstring LocalVantelo(const wchar_t* sub = nullptr) {
  return CWinApp_LocalAppDataFilePath(sub ? sub : L"Vantelo");
}

// Lines go through "%s", so a percent sign in a path is not read as a format. The code is added
// only with withCode, which tells a real 0 from no code at all.
void ReportError(const wchar_t* module, std::initializer_list<std::wstring> lines, long code = 0, bool withCode = false) {
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module);
  for (const std::wstring& l : lines) e->Message(L"%s", l.c_str());
  if (withCode) e->HResult(code);
  e->Cancel();
}

// The text ends with a line break because AskOverwrite appends the tab and the destination as one
// more line under NOTES.
constexpr const wchar_t* kQWorkspace =
    L"SampleWorkspace.Kelmws already exists in the nominated destination folder.\nDo you wish to copy and overwrite "
    L"this file upon {Install}?\nNOTES\t: Previous workspace contents will be lost.\n";
constexpr const wchar_t* kQDatastore =
    L"SampleDatastore.Kelmqvs already exists in the nominated destination folder.\nDo you wish to copy and overwrite "
    L"this file upon {Install}?\nNOTES\t: Previous Datastore contents will be lost.\n";
// Indexed by item like FileName and the list names in RunWizardATTACH: 0 portfolio, 1 modelling, 2
// scripts map. The orders must stay the same.
constexpr const wchar_t* kQAttachments[3] = {
    L"SamplePortfolio.Kelmpfo attachment already exists in the nominated destination folder.\nDo you wish to copy "
    L"and overwrite this file upon {Install}?\nNOTES\t: Previous portfolio contents will be lost.\n",
    L"SampleModelling.Kelmpmo attachment already exists in the nominated destination folder.\nDo you wish to copy "
    L"and overwrite this file upon {Install}?\nNOTES\t: Previous modelling contents will be lost.\n",
    L"SampleScriptsmap.Kelmpsm attachment already exists in the nominated destination folder.\nDo you wish to copy "
    L"and overwrite this file upon {Install}?\nNOTES\t: Previous Python Scripts map contents will be lost.\n"};
// The scanner question has a blank before its first line break; the other two have none.
constexpr const wchar_t* kQScripts[3] = {
    L"Automation python scanner script already exists in \nthe nominated destination folder.\nDo you wish to copy "
    L"and overwrite this file upon {Install}?\nNOTES\t: Destination file may contain fresh edits.\n",
    L"Automation python advisor script already exists in\nthe nominated destination folder.\nDo you wish to copy "
    L"and overwrite this file upon {Install}?\nNOTES\t: Destination file may contain fresh edits.\n",
    L"Automation python modelling script already exists in\nthe nominated destination folder.\nDo you wish to copy "
    L"and overwrite this file upon {Install}?\nNOTES\t: Destination file may contain fresh edits.\n"};

}  // namespace

// Below 4 the steps preview, at 4 they copy, and at 5 the attach may run. Next sets 1 and Prev
// sets 3, both of which count as preview.
int g_nWizardStage = 0;
// 0 after Prev, which makes BeginStep turn a step into a no-op.
int g_bWizardForward = 1;
// 1 while the workspace copy is confirmed. It is combined with the attach boxes by a bitwise AND,
// so it must stay 0 or 1.
int g_bWorkspaceCopyPlanned = 1;
// Target path, set after a successful workspace copy and empty otherwise. The workspace page's
// destructor clears it, so a caller must take its copy while the wizard exists.
std::wstring g_strWorkspaceCopied;

// ---- the step list ------------------------------------------------------------------------------

int QVStartupWizardnDlg::AddRow(const std::wstring& text) {
  // The new row goes after m_nLast, limited to the end of the list: with two rows and m_nLast at 1
  // it gets index 2. The returned index is what a page remembers as its first row.
  const int at = m_nLast + 1;
  const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(at), m_rows.size());
  m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(index), text);
  m_nLast = std::max(m_nLast, static_cast<int>(index));
  return static_cast<int>(index);
}

// Cuts the tail: from row 2 of five, rows 0 and 1 remain and m_nLast becomes 1. A row past the end
// removes nothing, a negative one empties the list, and m_nLast is then -1 so the next row is
// number 0.
int QVStartupWizardnDlg::DeleteStepsFrom(int row) {
  if (row < 0) row = 0;
  while (m_rows.size() > static_cast<std::size_t>(row)) m_rows.pop_back();
  m_nLast = static_cast<int>(m_rows.size()) - 1;
  return 1;
}

// ---- shared page steps --------------------------------------------------------------------------

bool QVStartupWizardPage::Preview() { return g_nWizardStage < 4; }

bool QVStartupWizardPage::BeginStep(QVStartupWizardnDlg* list) {
  m_pList = list;
  // Going back must neither ask nor relist, so callers return at once and rows and plan stay as
  // they were.
  if (!g_bWizardForward) return false;
  // Cutting from this page's first row takes the later pages' rows too, which is wanted because
  // they depend on the answers given here.
  if (m_nFirstRow >= 0 && m_pList) m_pList->DeleteStepsFrom(m_nFirstRow);
  m_nFirstRow = -1;
  // Emptied for a new preview but kept at stage 4, where it records what the user agreed to.
  // Clearing it there would leave the install nothing to copy.
  if (Preview()) m_plan.clear();
  return true;
}

void QVStartupWizardPage::AddStep(const wchar_t* fmt, ...) {
  if (!m_pList) return;
  va_list ap;
  va_start(ap, fmt);
  std::wstring text = plat::vwformat(fmt, ap);
  va_end(ap);
  if (text.size() > 2047) text.resize(2047);
  const int row = m_pList->AddRow(text);
  // Remembers only the first row after BeginStep; that is where the next run of this step starts
  // cutting.
  if (m_nFirstRow < 0) m_nFirstRow = row;
}

// 1 for there, 0 for surely absent, -1 for unknown. Callers skip the item on -1, so the result
// must not be used as a plain truth value.
int QVStartupWizardPage::TargetExists(const std::wstring& target, const wchar_t* module) {
  std::error_code ec;
  const fs::file_status st = fs::status(P(target), ec);
  if (!ec) return fs::exists(st) ? 1 : 0;
  // Both errors mean no such target. With a plain file where the scripts folder belongs, a script
  // below it gives not_a_directory, so the copy is tried and its failure gets a row.
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return 0;
  // neither there nor surely absent: asking to overwrite would be a guess
  ReportError(module, {target, L"Destination cannot be examined, item skipped",
                       plat::from_utf8(ec.message())});
  return -1;
}

AskAnswer QVStartupWizardPage::AskOverwrite(const std::wstring& source, const wchar_t* question,
                                           const std::wstring& target) {
  // The install relies on the preview's answers and must not ask a second time.
  if (!Preview()) return AskAnswer::Yes;
  return m_asker.Ask(source, std::wstring(question) + L"\t: Destination= " + target, AskButtons::YesNoCancel,
                     AskIcon::Question);
}

// ---- page 1: workspace --------------------------------------------------------------------------

QVStartupWizard0Dlg::~QVStartupWizard0Dlg() { g_strWorkspaceCopied.clear(); }

void QVStartupWizard0Dlg::OnInitDialog() {
  m_strDest = LocalVantelo();
  // Stage 1 marks a fresh start, where the box is on by default; at another stage the present
  // choice is kept.
  m_bCopy = g_nWizardStage == 1 ? 1 : m_bCopy;
  UpdateData(false);
}

std::wstring QVStartupWizard0Dlg::Source() const { return wizpath::Attachments(m_strRoot) + L"/SampleWorkspace.Kelmws"; }
std::wstring QVStartupWizard0Dlg::Target() const { return m_strDest + L"/SampleWorkspace.Kelmws"; }

// Returns 0 for Cancel alone. No, a cleared box, an unknown target and even a failed copy return
// 1, so the install goes on to the next page.
int QVStartupWizard0Dlg::WizardStepThru(QVStartupWizardnDlg* list) {
  if (!BeginStep(list)) return 1;
  constexpr const wchar_t* kModule = L"QVStartupWizard0Dlg::WizardStepThru";
  AddStep(L"1. Workspace");
  // Both are reset before the first early return, so a cleared box, No or Cancel leaves no planned
  // attach and no path from an earlier run.
  g_bWorkspaceCopyPlanned = 0;
  g_strWorkspaceCopied.clear();
  AddStep(L"     1.1 Copy Sample Workspace file to: %s", m_strDest.c_str());
  if (!m_bCopy) return 1;
  const std::wstring target = Target();
  if (Preview()) {
    const int exists = TargetExists(target, kModule);
    if (exists < 0) return 1;
    if (exists) {
      const AskAnswer a = AskOverwrite(Source(), kQWorkspace, target);
      if (a == AskAnswer::Cancel) return 0;
      if (a == AskAnswer::No) return 1;
    }
  }
  g_bWorkspaceCopyPlanned = 1;
  if (Preview()) {
    m_plan.insert(target);
    AddStep(L"          %s", m_strDest.c_str());
    return 1;
  }
  if (m_plan.count(target)) {
    // The copy names a folder as its destination and the file keeps its name, so Source and Target
    // must end in the same file name.
    if (CFile_SHFileOperation(nullptr, Source().c_str(), m_strDest.c_str()) == 0) {
      // Set only once the file is really there, because the attach steps take a non-empty path as
      // leave to open and change it.
      g_strWorkspaceCopied = target;
    } else {
      ReportError(kModule, {Source()});
      AddStep(L"          %s (FAILED)", Source().c_str());
    }
  } else {
    // not confirmed in the last preview: nothing was copied, so nothing may be attached
    g_bWorkspaceCopyPlanned = 0;
  }
  return 1;
}

// ---- page 2: data store -------------------------------------------------------------------------

std::wstring QVStartupWizard1Dlg::CommonDestination() {
  // Creates the shared folder if needed and tests it, so calling this changes the disk. The user's
  // own folder is the answer when it cannot be made or written.
  const std::wstring common = CWinApp_ProgramDataFilePath(L"Vantelo");
  std::error_code ec;
  fs::create_directories(P(common), ec);
  if (!ec && fs::is_directory(P(common), ec)) {
    // writable: a probe file can be made and removed
    const fs::path probe = P(common) / ".vantelo-write-probe";
    // Really creating a file answers the question for this user and this file system, which an
    // existing folder alone does not.
    if (FILE* f = std::fopen(probe.c_str(), "wb")) {
      std::fclose(f);
      fs::remove(probe, ec);
      return common;
    }
  }
  return LocalVantelo();
}

void QVStartupWizard1Dlg::OnInitDialog() {
  m_strDest = CommonDestination();
  if (g_nWizardStage == 1) m_bCopy = m_bAttach = 1;
  UpdateData(false);
}

// The data store is a folder with Kelmqvs.Kelmroot inside, which is why it is replaced through
// ReplaceFolder and not by a plain file copy.
std::wstring QVStartupWizard1Dlg::Source() const { return wizpath::Attachments(m_strRoot) + L"/SampleDatastore.Kelmqvs"; }
std::wstring QVStartupWizard1Dlg::Target() const { return m_strDest + L"/SampleDatastore.Kelmqvs"; }

namespace {

// Copies the store folder beside the old one first and swaps it in only when the copy is whole: a
// failed copy keeps the store that was there.
int ReplaceFolder(const std::wstring& source, const std::wstring& destFolder, const std::wstring& target) {
  // Returns 0 once the new folder is in place, else the copy's code or the system error of the
  // swap.
  std::error_code ec;
  const fs::path dest = P(destFolder);
  fs::create_directories(dest, ec);
  // Placed inside the destination so that the later rename needs no second copy; the process id
  // keeps two running wizards from sharing the name.
  const fs::path staging = dest / (".SampleDatastore.wizard-" + std::to_string(::getpid()));
  fs::remove_all(staging, ec);
  int code = CFile_SHFileOperation(nullptr, source.c_str(), plat::from_utf8(staging.string()).c_str());
  if (code == 0) {
    // The copy puts the source folder under its own name inside staging, so that inner folder is
    // what gets moved.
    const fs::path copied = staging / P(source).filename();
    const fs::path old = dest / (".SampleDatastore.old-" + std::to_string(::getpid()));
    fs::remove_all(old, ec);
    // ec decides below whether the swap goes on, so an error left from the clean-up must not reach
    // it.
    ec.clear();
    const bool hadOld = fs::exists(P(target), ec);
    // Moved aside first, since a rename cannot replace a folder that still has files in it.
    if (hadOld) fs::rename(P(target), old, ec);
    if (!ec) fs::rename(copied, P(target), ec);
    if (ec) {
      code = ec.value() ? ec.value() : 1;
      std::error_code back;
      // Puts the old store back when it was moved away and the new one did not arrive.
      if (hadOld && !fs::exists(P(target), back)) fs::rename(old, P(target), back);
    }
    fs::remove_all(old, ec);
  }
  std::error_code ignore;
  fs::remove_all(staging, ignore);
  return code;
}

}  // namespace

int QVStartupWizard1Dlg::WizardStepThru(QVStartupWizardnDlg* list) {
  if (!BeginStep(list)) return 1;
  constexpr const wchar_t* kModule = L"QVStartupWizard1Dlg::WizardStepThru";
  UpdateData(false);
  AddStep(L"2. Copy Datastore");
  AddStep(L"     2.1 Copy Sample Datastore files to: %s", m_strDest.c_str());
  if (!m_bCopy) return 1;
  const std::wstring target = Target();
  if (Preview()) {
    const int exists = TargetExists(target, kModule);
    if (exists < 0) return 1;
    if (exists) {
      const AskAnswer a = AskOverwrite(Source(), kQDatastore, target);
      if (a == AskAnswer::Cancel) return 0;
      if (a == AskAnswer::No) return 1;
    }
    // The key is the source path here, while the other pages use the target; the check below and
    // the install look up the same key.
    m_plan.insert(Source());
  }
  // Passes at once in the preview, which has just added the entry. At the install it stops a store
  // that was not confirmed.
  if (!m_plan.count(Source())) return 1;
  // Both operands are 0 or 1, so the suffix appears only if the workspace is planned and the box
  // is set.
  const wchar_t* row = (g_bWorkspaceCopyPlanned & m_bAttach) ? L"          SampleDatastore.Kelmqvs file (Attach to Workspace)"
                                                              : L"          SampleDatastore.Kelmqvs file";
  if (!Preview()) {
    const int code = ReplaceFolder(Source(), m_strDest, target);
    if (code != 0) {
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"%s", kModule)
          ->Message(L"Copy from: %s", Source().c_str())
          ->Message(L"Copy to: %s", m_strDest.c_str())
          ->HResult(0)
          ->Cancel();
      AddStep(L"          SampleDatastore.Kelmqvs (FAILED)");
      // Still 1, so a failed store does not keep the attachments and scripts from being copied;
      // the failed row tells the user.
      return 1;
    }
  }
  AddStep(L"%s", row);
  return 1;
}

// ---- page 3: attachments ------------------------------------------------------------------------

const wchar_t* QVStartupWizard2Dlg::FileName(int item) {
  static const wchar_t* names[3] = {L"SamplePortfolio.Kelmpfo", L"SampleModelling.Kelmpmo", L"SampleScriptsmap.Kelmpsm"};
  // No range check: item has to be 0, 1 or 2.
  return names[item];
}

std::wstring QVStartupWizard2Dlg::Source(int item) const {
  return wizpath::Attachments(m_strRoot) + L"/" + FileName(item);
}
std::wstring QVStartupWizard2Dlg::Target(int item) const {
  return m_strBase + L"/WS&Attachments/" + FileName(item);
}

void QVStartupWizard2Dlg::OnInitDialog() {
  m_strBase = LocalVantelo();
  for (int i = 0; i < 3; ++i) {
    m_strDest[i] = LocalVantelo(L"Vantelo/WS&Attachments");
    if (g_nWizardStage == 1) m_bCopy[i] = 1;
    // Follows the plan flag, which the wizard's constructor sets to 1, so the attach boxes start
    // on.
    m_bAttach[i] = g_bWorkspaceCopyPlanned;
  }
  UpdateData(false);
}

int QVStartupWizard2Dlg::WizardStepThru(QVStartupWizardnDlg* list) {
  if (!BeginStep(list)) return 1;
  constexpr const wchar_t* kModule = L"QVStartupWizard2Dlg::WizardStepThru";
  UpdateData(true);
  UpdateData(false);
  AddStep(L"3. Workspace Attachments");
  static const wchar_t* lines[3] = {L"     3.1 Copy Sample Portfolio attachment to: %s",
                                    L"     3.2 Copy Sample Modelling attachment to: %s",
                                    L"     3.3 Copy Sample Scriptsmap attachment to: %s"};
  for (int i = 0; i < 3; ++i) {
    AddStep(lines[i], m_strBase.c_str());
    if (!m_bCopy[i]) continue;
    const std::wstring target = Target(i);
    if (Preview()) {
      const int exists = TargetExists(target, kModule);
      if (exists < 0) continue;
      if (exists) {
        const AskAnswer a = AskOverwrite(Source(i), kQAttachments[i], target);
        // Cancel ends the page and the remaining items are not offered; an item confirmed before
        // it stays in the plan.
        if (a == AskAnswer::Cancel) return 0;
        if (a == AskAnswer::No) continue;
      }
      m_plan.insert(target);
    } else if (m_plan.count(target)) {
      const int code = CFile_SHFileOperation(nullptr, Source(i).c_str(), (m_strBase + L"/WS&Attachments").c_str());
      if (code != 0) {
        Zypevent* e = Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", kModule)->Message(L"%s", Source(i).c_str());
        if (i == 2) e->Message(L"Python SampleScriptsmap copy failed 0x%02x", code);
        e->Cancel();
        AddStep(L"          %s (FAILED)", FileName(i));
        // Moves on to the next item, so one failed copy does not hold back the others and the
        // success row is skipped.
        continue;
      }
    }
    if (g_bWorkspaceCopyPlanned & m_bAttach[i])
      AddStep(L"          %s file (Attach to Workspace)", FileName(i));
    else
      AddStep(L"          %s file", FileName(i));
  }
  return 1;
}

// ---- page 4: scripts ----------------------------------------------------------------------------

void QVStartupWizard3Dlg::OnInitDialog() {
  for (int c = 0; c < 3; ++c) {
    m_strDest[c] = LocalVantelo(L"Vantelo/PythonScripts");
    m_strSource[c] = wizpath::Scripts(m_strRoot);
    if (g_nWizardStage == 1) m_bBox[c] = 1;
  }
  ApplyControlStates();
}

bool QVStartupWizard3Dlg::BoxEnabled(int c) const { return CFile_Exists(m_strSource[c].c_str()) != 0; }

// A category whose source folder is missing loses its tick, and the step then lists its heading
// with no files.
void QVStartupWizard3Dlg::ApplyControlStates() {
  UpdateData(false);
  for (int c = 0; c < 3; ++c)
    if (!BoxEnabled(c)) m_bBox[c] = 0;
  UpdateData(false);
}

// Case does not matter. "Remodel.pya" contains "model" and is therefore modelling, not advisor, so
// a .pya file falls in exactly one category. Scanner scripts go by extension alone.
bool QVStartupWizard3Dlg::InCategory(const std::wstring& name, int c) {
  const std::wstring lower = plat::to_lower(name);
  auto ends = [&](const wchar_t* ext) {
    const std::wstring e(ext);
    // The length test comes first: for a name shorter than the extension the subtraction would
    // wrap around.
    return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
  };
  const bool model = lower.find(L"model") != std::wstring::npos;
  switch (c) {
    case kScanner: return ends(L".pys");
    case kAdvisor: return ends(L".pya") && !model;
    case kModelling: return ends(L".pya") && model;
  }
  return false;
}

int QVStartupWizard3Dlg::WizardStepThru(QVStartupWizardnDlg* list) {
  if (!BeginStep(list)) return 1;
  constexpr const wchar_t* kModule = L"QVStartupWizard3Dlg::WizardStepThru";
  AddStep(L"4. Python advisor, modelling and scanner scripts");
  static const wchar_t* lines[3] = {L"     4.1 Copy sample scanner files to: %s", L"     4.2 Copy sample advisor files to: %s",
                                    L"     4.3 Copy sample modelling files to: %s"};
  for (int c = 0; c < 3; ++c) {
    AddStep(lines[c], m_strDest[c].c_str());
    // The folder is read afresh for each category, since the three categories pick from the same
    // files by name.
    CEnumFilesinFolder files(m_strSource[c].c_str());
    int counted = 0;
    while (m_bBox[c] && files.GetNextFile()) {
      if (files.IsFolder()) continue;
      const std::wstring name = files.GetFilename();
      if (!InCategory(name, c)) continue;
      const ZypFindData& fd = files.GetFindData();
      // A non-zero high part means 4 GiB or more, where the low part alone could look small. This
      // comes before the count, so oversized files use up no place.
      if (fd.nFileSizeHigh != 0 || fd.nFileSizeLow > kMaxBytes) continue;
      // Counted before the question, so a file answered with No still takes a place. With twelve
      // scanner files the last two found are passed over.
      if (++counted > kMaxFiles) continue;
      const std::wstring source = files.GetFilepath();
      const std::wstring target = m_strDest[c] + L"/" + name;
      if (Preview()) {
        const int exists = TargetExists(target, kModule);
        if (exists < 0) continue;
        if (exists) {
          const AskAnswer a = AskOverwrite(source, kQScripts[c], target);
          // Leaves this category only: files already confirmed stay planned and the next category
          // is still offered.
          if (a == AskAnswer::Cancel) break;
          if (a == AskAnswer::No) continue;
        }
        m_plan.insert(target);
        AddStep(L"          %s", name.c_str());
      } else if (m_plan.count(target)) {
        const int code = CFile_SHFileOperation(nullptr, source.c_str(), m_strDest[c].c_str());
        if (code == 0) {
          AddStep(L"          %s", name.c_str());
        } else {
          Zypevent::MakeEvent(Zypevent::kError)
              ->Module_(L"%s", kModule)
              ->Message(L"%s", source.c_str())
              ->Message(L"Python script copy failed 0x%02x", code)
              ->Cancel();
          AddStep(L"          %s (FAILED)", name.c_str());
        }
      }
    }
  }
  return 1;
}

// ---- attach -------------------------------------------------------------------------------------

namespace {

// Owns the opened store and closes it on every way out, exceptions included. It must not be
// copied, or the store would be deleted twice.
struct StoreCloser {
  ZypmsgMgr* store = nullptr;
  ~StoreCloser() { delete store; }
};

// A file whose last saves cannot be read while an earlier one can is offered, as the program
// offers any tree file it opens.
ZypmsgMgr* OpenOrThrow(const std::wstring& path, Asker& asker) {
  // Gives the caller a store it must delete, or throws. Refusing the offered earlier save ends in
  // the throw as well.
  ZypmsgMgr* s = ZypmsgMgr::OpenOrOffer(P(path), [&](const std::wstring& question) {
    return asker.Ask(path, question, AskButtons::YesNo, AskIcon::Warning) == AskAnswer::Yes;
  });
  if (!s) Zypevent::ThrowZypevent();
  return s;
}

// One item: check the copy opens, then one open, change, save and close of the workspace.
void AttachItem(const wchar_t* module, const std::wstring& check, const wchar_t* listName, const wchar_t* entry,
                const std::wstring& path, bool scriptsMap, Asker& asker) {
  {
    // Opened just to prove that the copy can be read, and closed again before the workspace is
    // opened. A bad copy throws here, with the workspace untouched.
    StoreCloser copy{OpenOrThrow(check, asker)};
  }
  StoreCloser ws{OpenOrThrow(g_strWorkspaceCopied, asker)};
  // Refers into the open store; being declared after ws, it is destroyed before the store closes.
  QevmsgField root(*ws.store);
  if (!root.r_Attr().Exists(L"$Kelmws"))
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"%s", module)
        ->Message(L"%s", g_strWorkspaceCopied.c_str())
        ->Message(L"Invalid or corrupted Vantelo workspace file")
        ->Throw();
  if (scriptsMap) QevmsgRefactor_Rename(root.r_Attr(), L"WSAdvisor", L"WScripts");
  // the attribute, else an older workspace's plain descendant (the restore reads it there too)
  QevmsgField list;
  if (root.r_Attr().Exists(listName))
    list.Seat(root.r_Attr().DeclareItem(listName));
  else if (root.Exists(listName))
    list.Seat(root.SelectItem(listName));
  else
    list.Seat(root.r_Attr().DeclareItem(listName));
  // Old entries go first, so the list ends with this one path and attaching again does not add a
  // second.
  list.r_Desc().Truncate(0);
  list.r_Desc().PushBack(entry, QevmsgData(path));
  ws.store->SetModified();
  // Each item is saved on its own, so a later item's failure leaves the earlier ones attached.
  if (!ws.store->Save()) Zypevent::ThrowZypevent();
}

// Turns any exception from the steps into a reported event and 0, so a failed attach does not end
// the wizard.
int GuardedAttach(const wchar_t* module, const std::function<void()>& steps) {
  try {
    steps();
    return 1;
  } catch (...) {
    Zypevent_ReportCaught(module);
    return 0;
  }
}

}  // namespace

int QVStartupWizard1Dlg::RunWizardATTACH() {
  // Nothing to attach to counts as success, since a workspace the user declined is no error.
  if (g_strWorkspaceCopied.empty()) return 1;
  // a store the user chose not to copy or not to attach is left out
  if (!m_bCopy || !m_bAttach) return 1;
  constexpr const wchar_t* kModule = L"QVStartupWizard1Dlg::RunWizardATTACH";
  return GuardedAttach(kModule, [&] {
    // The root file is what gets opened as a check, while the entry stores the folder that holds
    // it.
    AttachItem(kModule, Target() + L"/Kelmqvs.Kelmroot", L"QVStore", L"WSD", Target(), false, m_asker);
  });
}

int QVStartupWizard2Dlg::RunWizardATTACH(const std::wstring&) {
  // Guards against running outside the attach stage, where the copies may not be there yet; unlike
  // an empty path this is a failure.
  if (g_nWizardStage != 5) return 0;
  if (g_strWorkspaceCopied.empty()) return 1;
  constexpr const wchar_t* kModule = L"QVStartupWizard2Dlg::RunWizardATTACH";
  static const wchar_t* lists[3] = {L"WSFolio", L"WSModel", L"WScripts"};
  static const wchar_t* entries[3] = {L"WSP", L"WSm", L"WSS"};
  return GuardedAttach(kModule, [&] {
    for (int i = 0; i < 3; ++i) {
      if (!m_bCopy[i] || !m_bAttach[i]) continue;
      // The last index is the scripts map, the one item that first renames an older WSAdvisor list
      // to WScripts.
      AttachItem(kModule, Target(i), lists[i], entries[i], Target(i), i == 2, m_asker);
    }
  });
}
