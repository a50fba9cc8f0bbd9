/*
 * Filters the bars a data set delivers and passes the rest to the Append that the derived series
 * supplies. Attaching a set restarts the weekend count before the base takes the set over. The
 * settings half seats the series' node, clears obsolete children from it, and builds the
 * moving-average headings by calling back into the derived class for each entry of the tree.
 */
#include "charts/series/price/graphdseriesbars.h"

#include "uicontrols/props/zypropertieswnd.h"

GraphDSeriesBars::GraphDSeriesBars(const wchar_t* tag, std::int32_t style, const wchar_t* type)
    : GraphDSeries(tag, 1, style, 0) {
  m_strType = type;
}

void GraphDSeriesBars::AttachOHLCvsDSet(GraphOHLCvsDSet* set) {
  // Reset ahead of the base attach, so bars appended during that call already count towards the
  // new set.
  m_weekend.Reset();
  GraphDSeries::AttachOHLCvsDSet(set);
}

void GraphDSeriesBars::AppendOHLCv(double date, wchar_t unit, double open, double high, double low, double close,
                                   double volume) {
  if ((unit == L'D' || unit == 5) && m_weekend.Drops(date)) return;
  Append(date, unit, open, high, low, close, volume, GDSET_MISSING, 0, true);
}

void GraphDSeriesBars::AppendOHLCvs(double date, wchar_t unit, double open, double high, double low, double close,
                                    double volume, double shorts, std::int32_t shortsPoT) {
  if (unit == L'D' && m_weekend.Drops(date)) return;
  Append(date, unit, open, high, low, close, volume, shorts, shortsPoT, false);
}

void GraphDSeriesBars::DeclareSeriesNode(GraphObject* root, QevmsgField& parent, QevmsgField& node,
                                         const wchar_t* name) {
  if (!node.IsField()) node.Seat(parent.DeclareItem(name, QevmsgData(L"", hvx::kWText2)));
  // The old names are deleted after the base has filled the node, so a child of one of these names
  // does not survive, whoever declared it.
  GraphDSeries::CreateGridProps(root, node);
  for (const wchar_t* old : {L"DSeriesOHLC", L"OHLC", L"Price", L"DSeriesHL", L"DSeriesCandles", L"DSeriesLine",
                             L"DSeriesBars", L"DSeriesPercent"})
    node.Delete(old);
}

void GraphDSeriesBars::LatchMovingAverages(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
  CMFCPropertyGridProperty* mas =
      pane->AddGroup_HEADING(parent, L"Moving Averages", L"Moving average data series display management");
  if (m_nodeMAnnn.IsField())
    for (std::uint32_t i = 0; i < m_nodeMAnnn.r_Desc().GetCount(); ++i)
      LatchWithZypropsWnd_MAnnn(m_nodeMAnnn.r_Desc().GetAt(i).c_name(), pane, mas);
}
