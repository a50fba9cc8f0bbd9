// Split preprocessing: numbers the split records of a set and writes the factors the extraction
// applies.
#include <cstdio>
#include <exception>
#include <vector>

#include "datastore/TavrinDStore.h"
#include "datastore/splitwalk.h"
#include "halvex/event.h"

namespace {

constexpr const wchar_t* kModule = L"QVStorePreprocess_OHLCvsSplits";

// num / den, or 1 for a record whose counts make no ratio (the dialog never writes 0).
double Ratio(std::uint32_t num, std::uint32_t den) {
  return num == 0 || den == 0 ? 1.0 : static_cast<double>(num) / static_cast<double>(den);
}

void Scale(QevmsgField& rec, const wchar_t* name, double by) {
  QevmsgField f(rec.r_Desc().DeclareItem(name, QevmsgData(1.0)));
  f.SetData(QevmsgData(f.c_double() * by));
}

// Declares the items of a split record with their defaults, keeping stored values, and resets its
// factors.
void DeclareRecord(QevmsgField& rec) {
  QevmsgDesc& d = rec.r_Desc();
  d.DeclareItem(L"Type", QevmsgData(std::uint32_t(0)));
  d.DeclareItem(L"Before", QevmsgData(std::uint32_t(1)));
  d.DeclareItem(L"After", QevmsgData(std::uint32_t(1)));
  d.DeclareItem(L"Demerge", QevmsgData(1.0));
  d.DeclareItem(L"PFactor", QevmsgData(1.0), 1);
  d.DeclareItem(L"VFactor", QevmsgData(1.0), 1);
}

void Report(Zypevent* e) {
  if (e->GetModule().empty()) e->Module_(L"%s", kModule);
  e->Cancel(true);
}

}  // namespace

int QVStorePreprocess_OHLCvsSplits(QevmsgField& set) {
  std::vector<QevmsgField> seen;  // the base marker, then every split in date order
  std::uint32_t count = 0;
  dstore::ForEachBar(set, [&](QevmsgField& day, wchar_t unit) {
    if (unit != L'D') return true;
    try {
      if (seen.empty()) {
        // The base marker. A split recorded on the first day keeps its kind: it adjusts no
        // earlier bar, so it only carries the number and the factors of the splits after it.
        QevmsgField rec(day.r_Attr().DeclareItem(L"Split", QevmsgData(std::uint32_t(0))));
        DeclareRecord(rec);
        seen.push_back(rec);
        return true;
      }
      QevmsgObject found = day.r_Attr().SelectObject(L"Split");
      if (!found) return true;
      QevmsgField rec(found);
      DeclareRecord(rec);
      const QevmsgDesc& d = rec.r_Desc();
      const std::uint32_t type = d.SelectObject(L"Type") ? QevmsgField(d.SelectObject(L"Type")).c_uint() : 0;
      const std::uint32_t before = QevmsgField(d.SelectObject(L"Before")).c_uint();
      const std::uint32_t after = QevmsgField(d.SelectObject(L"After")).c_uint();
      const double demerge = QevmsgField(d.SelectObject(L"Demerge")).c_double();
      // Before and After are the share counts as the record carries them: earlier prices are
      // scaled by Before / After and volumes by After / Before, for a split and a reverse split
      // alike. A record whose counts go the other way from its kind (the split dialog refuses
      // such an entry; an older file may hold one) is read by its counts, with a warning.
      double p = 1, v = 1;
      switch (type) {
        case 1:
        case 2:
          if (before != 0 && after != 0 && (type == 1 ? before > after : before < after))
            Zypevent::MakeEvent(Zypevent::kWarning)
                ->Module_(L"%s", kModule)
                ->Message(L"Split record of %s: a %s of %u into %u", day.c_name(),
                          type == 1 ? L"split" : L"reverse split", before, after)
                ->Advice(L"Its share counts are applied as stored; correct it in the Stock Split dialog")
                ->Cancel(true);
          p = Ratio(before, after);
          v = Ratio(after, before);
          break;
        case 3:
          p = demerge;
          break;
        default:
          day.r_Attr().Delete(L"Split");
          return true;
      }
      for (QevmsgField& earlier : seen) {
        earlier.Print(stdout, 0, 1);
        Scale(earlier, L"PFactor", p);
        Scale(earlier, L"VFactor", v);
      }
      seen.push_back(rec);
      rec.SetData(QevmsgData(++count));
    } catch (Zypevent* e) {
      Report(e);
    } catch (const std::exception& x) {
      Report(Zypevent_catch(x));
    } catch (...) {
      Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", kModule)->Message(L"Unknown exception")->Cancel(true);
    }
    return true;
  });
  // Always rewritten, so a marker left from splits since removed does not keep a stale count.
  if (!seen.empty()) seen.front().SetData(QevmsgData(count));
  return static_cast<int>(count);
}
