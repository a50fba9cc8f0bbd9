// The window resizing presets dialog: Apply buttons that size the main window or its view area,
// and a list editor of named presets of the four sizes kept in the workspace's configuration.
#pragma once
#include <cstdint>
#include <string>

#include "dialogs/sets/resizegeom.h"
#include "dialogs/sets/setlist.h"

class wxTopLevelWindow;

class QVAppResizingDlg : public SetListDlg {
 public:
  static constexpr int kList = 2014, kTag = 2019, kAdopt = 2163, kAppWidth = 2098, kAppWidthBtn = 2111,
                       kAppHeight = 2155, kAppHeightBtn = 2112, kViewWidth = 2156, kViewWidthBtn = 2159,
                       kViewHeight = 2157, kViewHeightBtn = 2160, kComments = 2027, kBoth = 2165;

  // config: the workspace's "Config"; the presets live in its descendant "QVAppResizingDlg".
  explicit QVAppResizingDlg(const QevmsgField& config);
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"QVAppResizingDlg"; }
  bool OnInitDialog() override;
  // Writes nothing: presets are in the node already and sizes were applied by the buttons.
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  void DoStatusUpdate() override;
  std::wstring TitleName() const override { return m_tag; }
  int ListId() const override { return kList; }
  const SetListMenu& Menu() const override { return setlist::kMenu2002; }

  // The main window and its view area; set by the caller before the dialog runs (null: the Apply
  // buttons do nothing).
  ResizeHost* host = nullptr;

  std::wstring m_tag, m_comments;
  std::uint32_t m_appWidth = 640, m_appHeight = 480, m_viewWidth = 100, m_viewHeight = 100;

 protected:
  std::vector<ListColumn> Columns() const override;
  std::vector<std::wstring> Cells(const QevmsgField& item) const override;
  void LoadItem(QevmsgField& item) override;
  void PrefillAppend(const QevmsgField* last) override;
  void WriteItem(QevmsgField& item) override;
  std::wstring ItemName() const override { return m_tag; }
  const wchar_t* EditFunction() const override { return L"OnPresetItemEdit"; }
  void OnOtherCommand(int id) override;

 private:
  bool ApplyAppWidth();
  bool ApplyAppHeight();
  bool ApplyViewWidth();
  bool ApplyViewHeight();
  void AdoptCurrent();
  bool HasView();
  QevmsgField m_config;
};

// The main frame as the presets dialog moves it: the display holding the frame, the frame's
// rectangle and the view window's client area (view may be null).
class WxResizeHost : public ResizeHost {
 public:
  WxResizeHost(wxTopLevelWindow* frame, wxWindow* view) : m_frame(frame), m_view(view) {}
  resizegeom::Box Window() override;
  resizegeom::Box ViewArea() override;
  resizegeom::Box Screen() override;
  void Move(const resizegeom::Box& window) override;

 private:
  wxTopLevelWindow* m_frame;
  wxWindow* m_view;
};

// The frame's tools command: runs the presets dialog on the workspace's "Config" node with the
// frame and its tab area. Answers dlgframe::kIdOk, kIdCancel or -1.
int RunResizingDialog(const QevmsgField& config, wxTopLevelWindow* frame, wxWindow* tabArea);
