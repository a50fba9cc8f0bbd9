// GraphForm: the latched price data set, the pane's replay cursor and the script calls. Each
// stepping call goes to every series first (each keeps a cursor of its own), then to the form's
// cursor, whose answer is the result.
#include "charts/model/graphform.h"
#include "charts/model/ohlcvscurs.h"
#include "charts/model/ohlcvsdset.h"

GraphOHLCvsDSet* GraphForm::LatchOHLCvsDSet(GraphOHLCvsDSet* set) {
  // A cursor over the old set must not outlive the latch.
  if (m_pCurs) m_pCurs->Release();
  m_pCurs = nullptr;
  if (m_pDSet) m_pDSet->Release();
  m_pDSet = nullptr;
  if (!set) return nullptr;
  set->AddRef();
  m_pDSet = set;
  for (SeriesList::Pos p = m_series.GetHeadPosition(); p;) {
    SGraphDSeries& e = m_series.GetNext(p);
    MapEntry(e);
    e.object->AttachOHLCvsDSet(set);
  }
  for (MarkupList::Pos p = m_markups.GetHeadPosition(); p;) m_markups.GetNext(p).object->AttachOHLCvsDSet(set);
  return set;
}

GraphOHLCvsCurs* GraphForm::GetOHLCvsCurs() {
  if (!m_pCurs) m_pCurs = GraphOHLCvsCurs::Factory(m_pDSet);
  return m_pCurs;
}

void GraphForm::SetReplayCursor(int mode, double date) {
  for (SeriesList::Pos p = m_series.GetHeadPosition(); p;) m_series.GetNext(p).object->SetReplayCursor(mode, date);
  for (MarkupList::Pos p = m_markups.GetHeadPosition(); p;) m_markups.GetNext(p).object->SetReplayCursor(mode, date);
}

void GraphForm::SetLimitEA(double low, double high) {
  for (SeriesList::Pos p = m_series.GetHeadPosition(); p;) m_series.GetNext(p).object->SetLimitEA(low, high);
}

double GraphForm::PYCB_Rewind(EPUnits units) {
  for (SeriesList::Pos p = m_series.GetHeadPosition(); p;) m_series.GetNext(p).object->PYCB_Rewind(units);
  GraphOHLCvsCurs* c = GetOHLCvsCurs();
  return c ? c->PYCB_Rewind(units) : 0.0;
}

double GraphForm::PYCB_FastForward(EPUnits units) {
  for (SeriesList::Pos p = m_series.GetHeadPosition(); p;) m_series.GetNext(p).object->PYCB_FastForward(units);
  GraphOHLCvsCurs* c = GetOHLCvsCurs();
  return c ? c->PYCB_FastForward(units) : 0.0;
}

double GraphForm::PYCB_SetCursorPos(double date, EPUnits units) {
  for (SeriesList::Pos p = m_series.GetHeadPosition(); p;)
    m_series.GetNext(p).object->PYCB_SetCursorPos(date, units);
  GraphOHLCvsCurs* c = GetOHLCvsCurs();
  return c ? c->PYCB_SetCursorPos(date, units) : 0.0;
}

int GraphForm::PYCB_Step(EPUnits units, int count) {
  for (SeriesList::Pos p = m_series.GetHeadPosition(); p;) m_series.GetNext(p).object->PYCB_Step(units, count);
  GraphOHLCvsCurs* c = GetOHLCvsCurs();
  return c ? c->PYCB_Step(units, count) : 0;
}

double GraphForm::PYCB_GetCursorPos() {
  GraphOHLCvsCurs* c = GetOHLCvsCurs();
  return c ? c->PYCB_GetCursorPos() : 0.0;
}

GraphPaneShadeBars* GraphForm::FindShadeBars() const {
  // The advisor series is tagged exactly "QVA"; only the first such series is asked.
  GraphPaneSeries* s = SelectDSeries(L"QVA");
  return s ? dynamic_cast<GraphPaneShadeBars*>(s) : nullptr;
}

int GraphForm::PYCB_ShadeBarClear(EPUnits units) {
  GraphPaneShadeBars* s = FindShadeBars();
  return s ? s->PYCB_ShadeBarClear(units) : 0;
}

std::uint32_t GraphForm::PYCB_ShadeBarMask(EPUnits units, std::uint32_t mask) {
  GraphPaneShadeBars* s = FindShadeBars();
  return s ? s->PYCB_ShadeBarMask(units, mask) : 0;
}

int GraphForm::PYCB_ShadeBarUpdate(EPUnits units, int offset, int type, double value) {
  GraphPaneShadeBars* s = FindShadeBars();
  return s ? s->PYCB_ShadeBarUpdate(units, offset, type, value) : 0;
}
