/*
 * Moves a cursor over a record list owned by a data set or a series and answers script calls with
 * dates of a requested period unit. The state is a position, the record there and its unit;
 * StandOn sets the three together, while a step lets GraphDSet_ReplayStep move position and record
 * and then refreshes the unit. A null position counts as the start and PosPastEnd() as the end, so
 * a rewind or fast-forward that finds nothing still leaves a defined place. The date search
 * decides with PartsOf and SamePeriod whether a record lies in the wanted calendar period.
 */
#include "charts/model/ohlcvscurs.h"

#include <cmath>
#include <new>

#include "charts/model/ohlcvsdset.h"
#include "platform/text.h"

namespace {

// The calendar parts a date is matched by; -1 where a part cannot be computed.
struct PeriodParts {
  int year = -1, month = -1, day = -1;
  int quarterMonth = -1;  // the month its quarter starts in
  int weekDay = -1;       // day of month of the Monday its week starts on
};

// A date that cannot be split leaves all parts at -1. Wednesday 2024-05-15 gives year 2024, month
// 5, day 15, quarterMonth 4 and weekDay 13.
PeriodParts PartsOf(double date) {
  PeriodParts p;
  plat::DateParts d;
  if (!plat::ole_to_parts(date, d)) return p;
  p.year = d.year;
  p.month = d.month;
  p.day = d.day;
  const COleDateTime q = COleTime_SoQuarter(COleDateTime(date));
  if (COleTime_IsValid(q)) p.quarterMonth = q.GetMonth();
  const COleDateTime w = COleTime_SoWeek(COleDateTime(date));
  if (COleTime_IsValid(w)) p.weekDay = w.GetDay();
  return p;
}

// Dates further apart than this can never share the unit's calendar period.
double PeriodSpan(int unit) {
  switch (unit) {
    case PU_QUARTERLY: return 93;
    case PU_MONTHLY: return 32;
    case PU_WEEKLY: return 8;
    case PU_DAILY: return 2;
    default: return 0;  // yearly records never end the walk early
  }
}

// The distance must be below the span, so the default span of 0 matches nothing, not even equal
// dates. The parts are then compared from coarse to fine, and the unit decides where to stop: 31
// January and 1 February pass the monthly span of 32 but differ in month.
bool SamePeriod(double recDate, const PeriodParts& want, double date, int unit) {
  if (!(std::fabs(recDate - date) < PeriodSpan(unit))) return false;
  const PeriodParts r = PartsOf(recDate);
  if (r.year != want.year || r.quarterMonth != want.quarterMonth) return false;
  if (unit == PU_QUARTERLY) return true;
  if (r.month != want.month) return false;
  if (unit == PU_MONTHLY) return true;
  if (r.weekDay != want.weekDay) return false;
  if (unit == PU_WEEKLY) return true;
  return r.day == want.day;
}

}  // namespace

GraphOHLCvsCurs* GraphOHLCvsCurs::Factory(GraphOHLCvsDSet* dset) { return new (std::nothrow) GraphOHLCvsCurs(dset); }

GraphOHLCvsCurs* GraphOHLCvsCurs::Factory(GraphObject* series, const GraphDSetList& items) {
  return new (std::nothrow) GraphOHLCvsCurs(series, items);
}

GraphOHLCvsCurs::GraphOHLCvsCurs(GraphOHLCvsDSet* dset) : GraphObject(static_cast<GraphObject*>(dset)), m_pDSet(dset) {
  m_strObjectType = L"OHLCvsCurs";
  if (m_pDSet) {
    // Paired with Release in the destructor: m_pList points into the data set, which must outlive
    // this cursor.
    m_pDSet->AddRef();
    m_pList = m_pDSet->GetOHLCvsDataset();
  }
}

GraphOHLCvsCurs::GraphOHLCvsCurs(GraphObject* series, const GraphDSetList& items)
    : GraphObject(series), m_pSeries(series), m_pList(&items) {
  m_strObjectType = L"OHLCvsCurs";
}

GraphOHLCvsCurs::~GraphOHLCvsCurs() {
  if (m_pDSet) m_pDSet->Release(0);
}

GraphDSet* GraphOHLCvsCurs::GetAtPosPUnits(POSITION& pos, int unit) const {
  return m_pList ? GraphDSet_AtPosPUnits(*m_pList, pos, unit) : nullptr;
}

GraphDSet* GraphOHLCvsCurs::GetStepPosDSet(POSITION& pos, int unit, int steps) const {
  return m_pList ? GraphDSet_StepPos(*m_pList, pos, unit, steps) : nullptr;
}

GraphDSet* GraphOHLCvsCurs::GetPosDSetPUnits(int unit, int offset) const {
  if (!m_pList || m_pList->IsEmpty()) return nullptr;
  // Steps work on a copy, so m_pos stays put. A null position is read as the head.
  POSITION pos = m_pos;
  if (pos == PosPastEnd()) return nullptr;
  if (!pos) pos = m_pList->GetHeadPosition();
  GraphDSet* rec = nullptr;
  if (offset != 0) {
    rec = GraphDSet_StepPos(*m_pList, pos, unit, offset);
    if (!rec) return nullptr;
  }
  // A step can leave pos off the list; the unit search needs a real node, so the stepped record is
  // then the answer.
  if (m_pList->IsNode(pos)) return GraphDSet_AtPosPUnits(*m_pList, pos, unit);
  return rec;
}

// Takes the three values as given: the caller must pass a record that sits at pos, and the unit is
// not read from the record as StandOn does.
void GraphOHLCvsCurs::SetCursorPos(GraphDSet* record, POSITION pos, int unit) {
  m_pRecord = record;
  m_pos = pos;
  m_nPUnits = unit;
}

double GraphOHLCvsCurs::PYCB_Rewind(int unit) {
  StandOn(nullptr, nullptr);
  if (!m_pList || m_pList->IsEmpty()) return 0;
  POSITION pos = m_pList->GetHeadPosition();
  GraphDSet* rec = GraphDSet_AtPosPUnits(*m_pList, pos, unit);
  if (!rec) return 0;
  StandOn(pos, rec);
  return rec->date;
}

double GraphOHLCvsCurs::PYCB_FastForward(int unit) {
  // Set before the search, so an empty list or a missing unit leaves the cursor past the end with
  // no record.
  StandOn(PosPastEnd(), nullptr);
  if (!m_pList || m_pList->IsEmpty()) return 0;
  POSITION pos = m_pList->GetTailPosition();
  GraphDSet* rec = GraphDSet_AtPosPUnits(*m_pList, pos, unit);
  if (!rec) return 0;
  StandOn(pos, rec);
  return rec->date;
}

int GraphOHLCvsCurs::PYCB_Step(int unit, int steps) {
  if (!m_pList) {
    StandOn(unit == 0 ? nullptr : m_pos, nullptr);
    return 0;
  }
  GraphDSet* rec = m_pRecord;
  const int held = GraphDSet_ReplayStep(*m_pList, m_pos, rec, unit, steps);
  m_pRecord = rec;
  m_nPUnits = rec ? rec->nPUnits : 0;
  return held;
}

// Answers 0 when the list is empty or the date lies outside it, yet in the latter case the cursor
// still moves, to the head or tail record whatever its unit. Inside the range it answers the date
// of the record it ends on.
double GraphOHLCvsCurs::PYCB_SetCursorPos(double date, int unit) {
  if (!m_pList || m_pList->IsEmpty()) {
    StandOn(PosPastEnd(), nullptr);
    return 0;
  }
  const GraphDSetList& list = *m_pList;
  const PeriodParts want = PartsOf(date);
  if (date < list.GetHead()->date) {
    StandOn(list.GetHeadPosition(), list.GetHead());
    return 0;
  }
  if (date > list.GetTail()->date) {
    StandOn(list.GetTailPosition(), list.GetTail());
    return 0;
  }
  // Guarantees a record and a live node for the code below. A cursor over a series has no m_pDSet,
  // so its searches start at the tail each time.
  if (!(m_pDSet && m_pRecord && list.IsNode(m_pos))) StandOn(list.GetTailPosition(), list.GetTail());

  if (date == m_pRecord->date) {
    // On a record of another unit with the same date: the unit is searched from there.
    if (m_pRecord->nPUnits != unit) {
      POSITION pos = m_pos;
      if (GraphDSet* rec = GraphDSet_AtPosPUnits(list, pos, unit)) StandOn(pos, rec);
    }
    return m_pRecord->date;
  }
  const bool forward = date > m_pRecord->date;
  // Each record of the unit that does not pass the date becomes the cursor, so without a match in
  // the same period the last one before the date is crossed stays. With daily records at 10, 11
  // and 14 and a wanted date of 12, a walk from 10 ends on 11, and a walk from 14 ends on 14.
  for (POSITION p = m_pos; p; p = forward ? list.NextPos(p) : list.PrevPos(p)) {
    GraphDSet* rec = list.GetAt(p);
    if (rec->nPUnits != unit) continue;
    if (forward ? rec->date > date : rec->date < date) break;
    StandOn(p, rec);
    if (SamePeriod(rec->date, want, date, unit)) break;
  }
  return m_pRecord ? m_pRecord->date : 0;
}

double GraphOHLCvsCurs::PYCB_GetDSetDATE(const wchar_t* caller, const wchar_t* verb, int unit) {
  const wchar_t* who = caller ? caller : L"";
  const wchar_t* what = verb ? verb : L"";
  if (!m_pList || m_pList->IsEmpty()) {
    PythonDebugMsg(L"%s.GetDSetDATE('%s',%i)=-1.0(Empty)\n\r", who, what, unit);
    return -1.0;
  }
  double value = 0;
  if (plat::iequals(what, L"DATEmax") || plat::iequals(what, L"DATEmin")) {
    POSITION pos = plat::iequals(what, L"DATEmax") ? m_pList->GetTailPosition() : m_pList->GetHeadPosition();
    if (GraphDSet* rec = GraphDSet_AtPosPUnits(*m_pList, pos, unit)) value = rec->date;
  } else if (plat::iequals(what, L"DATEcurs")) {
    // This verb can move the cursor: if the held record has another unit, the cursor goes to the
    // record of the requested unit found from its position. If none is found, it stays and the
    // answer is 0.
    if (m_pRecord) {
      if (m_pRecord->nPUnits == unit || !m_pos || m_pos == PosPastEnd()) {
        value = m_pRecord->date;
      } else {
        POSITION pos = m_pos;
        if (GraphDSet* rec = GraphDSet_AtPosPUnits(*m_pList, pos, unit)) {
          StandOn(pos, rec);
          value = rec->date;
        }
      }
    }
  } else {
    PythonDebugMsg(L"%s.GetDSetDATE('%s',%i)=-1.0(Unknownverb)\n\r", who, what, unit);
    return -1.0;
  }
  PythonDebugMsg(L"%s.GetDSetDATE('%s',%i)=%.2f\n\r", who, what, unit, value);
  return value;
}
