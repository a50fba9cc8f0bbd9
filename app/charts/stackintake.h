// What a chart tab takes in from outside: the key a posted or dropped data set is written to,
// web and AI addresses filled with the charted stock, and the services the tab's intake uses
// that live outside the charts (the attachment picker, the axis-drop and model-trade dialogs, the
// AI address dialog, the script runner and the address opener). The program installs its own
// services; tests install fakes. Without one installed, the plain services answer: nothing picked,
// no runner (the run commands stay disabled), web addresses only.
//
// Threads: user-interface thread only.
#pragma once
#include <cstdint>
#include <list>
#include <string>

#include "app/charts/tabcommands.h"
#include "platform/messages.h"
#include "halvex/store.h"
#include "uicontrols/files/dragitems.h"
#include "uihelpers/asker.h"

class CStackView;
class wxWindow;
class GraphCStack;
class GraphOHLCvsDSet;

namespace charts {

// Drag formats (private clipboard formats from 0x200): a data set, an index data set, two kinds
// of script path.
constexpr unsigned kDragOHLCvs = dragitem::kDataSet, kDragIndex = dragitem::kIndexDataSet, kDragScriptPyw = dragitem::kScriptPyw,
                   kDragScriptPya = dragitem::kScriptPya;

// Commands of the advisor, the web references and the AI addresses.
enum : unsigned {
  kCmdAdvisorRun = charts::stackcmd::kAdvisorRun,
  kCmdAdvisorStop = charts::stackcmd::kAdvisorStop,
  kCmdAdvisorRunGlobal = charts::stackcmd::kAdvisorRunGlobal,
  kCmdWebHome = charts::stackcmd::kWebHome,
  kCmdWebWiki = charts::stackcmd::kWebWiki,
  kCmdWebRef1 = charts::stackcmd::kWebRef1,
  kCmdWebRef2 = charts::stackcmd::kWebRef2,
  kCmdWebRef3 = charts::stackcmd::kWebRef3,
  kCmdWebRef4 = charts::stackcmd::kWebRef4,
  kCmdAiSpawnLocal = charts::stackcmd::kAiSpawnLocal,
  kCmdAiManage = charts::stackcmd::kAiManage,
  kCmdAiSpawnGlobal = charts::stackcmd::kAiSpawnGlobal,
  kAiLocalFirst = charts::stackcmd::kAiLocalFirst,
  kAiLocalLast = charts::stackcmd::kAiLocalLast,
  kAiGlobalFirst = charts::stackcmd::kAiGlobalFirst,
  kAiGlobalLast = charts::stackcmd::kAiGlobalLast,
};

// The six web-reference commands: the slot of the view's address table and the caption shown while
// the address has no site label.
struct WebRefCommand {
  unsigned id;
  int slot;
  const wchar_t* label;
};
inline constexpr WebRefCommand kWebRefCommands[] = {
    {kCmdWebHome, 0, L"Home Page"}, {kCmdWebWiki, 1, L"Wikipedia"}, {kCmdWebRef1, 2, L"Webref #1"},
    {kCmdWebRef2, 3, L"Webref #2"}, {kCmdWebRef3, 4, L"Webref #3"}, {kCmdWebRef4, 5, L"Webref #4"}};

// Sink codes of the markup requests of the panes.
enum : std::uint32_t {
  kSnkShadesLoad = 2822,
  kSnkShadesDrop = 2823,
  kSnkEventsLoad = 2830,
  kSnkTimelinesLoad = 2831,
  kSnkAnnounceLoad = 2833,
  kSnkModelsLoad = 2836,
  kSnkModelTrade = 2837,
  kSnkDivnsLoad = 2840,
};

// Scripts larger than this are not loaded.
constexpr std::size_t kMaxScriptBytes = 200000;

// The chart-item key a posted or dropped data set replaces: "DataSetPath" for a single-set chart
// (mode 1, or an item never built), "DSetRatioPath" for the paired modes 2 to 4.
const wchar_t* PostedDataSetKey(QevmsgField& item);

// Every byte of the UTF-8 form other than letters, digits and "-._~" as %XX.
std::wstring PercentEncodeValue(const std::wstring& value);
// An AI address: "<stockcode>" (any case) replaced when the code is not empty, then "<exchange>"
// (any case) when the text holds "Exchange"; the values percent-encoded.
std::wstring SubstituteAiAddress(const std::wstring& tmpl, const std::wstring& code, const std::wstring& exchange);

// What the model-trade dialog is preset with.
struct ModelTradePreset {
  int mode = 5;
  std::wstring code, description;
  double date = 0;  // the bar's date (OLE)
  double unitPrice = 0;
};

class StackServices {
 public:
  virtual ~StackServices() = default;
  // The attachment explorer over the application's open attachments limited to the root kinds
  // (empty: all); true when confirmed, with the selected node and its path as the dialog shows it.
  virtual bool PickAttachmentItem(wxWindow* owner, const std::list<std::wstring>& filters, QevmsgField& node,
                                  std::wstring& path);
  // The axis drag-and-drop dialog over the axis's current set; true when confirmed.
  virtual bool ConfirmAxisDrop(wxWindow* owner, GraphOHLCvsDSet* current, int dropType, const std::wstring& path);
  // The model-trade dialog over the pane's "MarkupModels" node; its result.
  virtual int RunModelTradeDialog(wxWindow* owner, QevmsgField& node, const ModelTradePreset& preset);
  // The AI address dialog over the repository; test requests come to the sink with the code.
  virtual int RunAiURLsDialog(wxWindow* owner, QevmsgField& repository, const std::wstring& title, std::uint32_t code,
                              std::uint32_t sink);
  // Fills missing built-in AI templates of a repository (declared when absent) and returns it.
  virtual QevmsgField AiRepository(QevmsgField& viewConfig);
  // The script runner: whether it is installed, and one run (1 success; 0 failure left as the
  // thread's pending event).
  virtual int PythonInstalled() { return 0; }
  virtual int RunAdvisor(CStackView& view, GraphCStack& stack, const std::string& text);
  // Whether the process runs elevated.
  virtual bool Elevated();
  // Opens an address: web addresses go to the application (WM_APP + 271); anything else is
  // refused and reported with the module. True when something was opened.
  virtual bool OpenAddress(const std::wstring& url, Asker& asker, const std::wstring& module);
};

// The installed services (never null).
StackServices& TheStackServices();
void SetStackServices(StackServices* services);

}  // namespace charts
