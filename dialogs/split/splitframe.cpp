/*
 * Puts the split model on the library's dialog frame. A static table describes the controls, and
 * the model reaches them through the SplitControls interface that the frame itself implements.
 * Opening, OK and radio clicks are forwarded to the model, which reads and sets the controls by
 * calling back into the same object.
 */
#include "dialogs/split/splitframe.h"

using namespace splitdlg;

// The frame passes itself on while it is still being built, so the model may keep the reference
// here but must not call the controls until they are attached.
QVStoreStockSplitFrame::QVStoreStockSplitFrame(const QevmsgField& dataSet, const QevmsgField& day)
    : m_split(dataSet, day, *this) {}

const DlgDef& QVStoreStockSplitFrame::Def() const {
  static const DlgDef def{
      kIdd,
      L"Datastore Stock Split Dialog",
      {
          {0, CtlKind::Group, L"Stock Splits"},
          {kRadioRemove, CtlKind::Radio, L"Remove stock split", 0, kRadioRemove},
          {kRadioSplit, CtlKind::Radio, L"Split", 0, kRadioRemove},
          {kRadioReverse, CtlKind::Radio, L"Reverse Split", 0, kRadioRemove},
          {kRadioDemerger, CtlKind::Radio, L"Demerger", 0, kRadioRemove},
          {0, CtlKind::Label, L"Before:"},
          {kBefore, CtlKind::Edit},
          {0, CtlKind::Label, L"After:"},
          {kAfter, CtlKind::Edit},
          {0, CtlKind::Label, L"Retained Ratio:"},
          {kRatio, CtlKind::Edit},
          {0, CtlKind::Note, L"USAGE NOTES:"},
          {0, CtlKind::Note, L"1. A stock split of one share into ten would be Before 1 and After 10."},
          {0, CtlKind::Note, L"2. A reverse stock split of eight shares into one would be Before 8 and After 1."},
          {0, CtlKind::Note, L"3. A demerger keeping 85% would be Retained Ratio 0.85, or 0.15 demerged."},
          {1, CtlKind::Button, L"OK"},
          {2, CtlKind::Button, L"Cancel"},
      },
      DlgKeys::ClassLibrary};
  return def;
}

int QVStoreStockSplitFrame::GetKind() { return Ctl().GetRadio(kRadioRemove); }

void QVStoreStockSplitFrame::SetKind(int kind) { Ctl().SetRadio(kRadioRemove, kind >= 0 && kind <= 3 ? kind : -1); }

// A range test from 2149 to 2154 would also catch the After box (2151) and the ratio box (2153),
// so the radio ids are compared one by one.
void QVStoreStockSplitFrame::OnCommand(int id) {
  if (id == kRadioRemove || id == kRadioSplit || id == kRadioReverse || id == kRadioDemerger) m_split.OnBnClickedRadio();
}
