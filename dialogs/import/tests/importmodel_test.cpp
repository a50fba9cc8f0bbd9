#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "dialogs/import/importmodel.h"
#include "halvex/event.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"

namespace {

namespace fs = std::filesystem;
std::string u8(const std::wstring& w) { return plat::to_utf8(w); }

// Events reported while a test runs.
class EventLog {
 public:
  struct Entry {
    int cls;
    std::wstring module, message;
    std::vector<std::wstring> advice;
  };
  EventLog() { Zypevent::Register4Zypevents(kId, &Capture, 0xFFFFFFFFu, this); }
  ~EventLog() { Zypevent::Unregister4Zypevents(kId); }
  std::vector<Entry> entries;
  std::vector<std::wstring> Messages(int cls) const {
    std::vector<std::wstring> out;
    for (const Entry& e : entries)
      if (e.cls == cls) out.push_back(e.message);
    return out;
  }
  void Clear() { entries.clear(); }

 private:
  static constexpr int kId = 35035;
  static int Capture(int, void* user, Zypevent* e) {
    Entry entry{e->GetClass(), e->GetModule(), e->GetMessageCount() ? e->GetMessage(0) : L"", {}};
    for (std::uint32_t i = 0; i < e->GetAdviceCount(); ++i) entry.advice.push_back(e->GetAdvice(i));
    static_cast<EventLog*>(user)->entries.push_back(entry);
    e->Cancel(false);
    return 0;
  }
};

class TempDir {
 public:
  TempDir() {
    m_dir = fs::temp_directory_path() / ("dlgimport_" + std::to_string(::getpid()) + "_" + std::to_string(s_next++));
    fs::create_directories(m_dir);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  std::wstring Write(const std::string& name, const std::string& bytes) const {
    fs::path p = m_dir / name;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return plat::from_utf8(p.string());
  }
  const fs::path& path() const { return m_dir; }

 private:
  static inline int s_next = 0;
  fs::path m_dir;
};

// A store with one country, one market, data sets and nested folders.
struct StoreFixture {
  ZypmsgMgr store{L"Store"};
  QevmsgField market, bhp, watch, miners, indices;
  StoreFixture() {
    QevmsgField country(store.DeclareItem(L"AU"));
    country.r_Attr().DeclareItem(L"$Country");
    market.Seat(country.DeclareItem(L"ASX"));
    market.r_Attr().DeclareItem(L"$Market");
    bhp.Seat(DataSet(market, L"BHP", L"$OHLCvs"));
    watch.Seat(market.DeclareItem(L"Watch"));
    watch.r_Attr().DeclareItem(L"$Folder");
    miners.Seat(watch.DeclareItem(L"Miners"));
    miners.r_Attr().DeclareItem(L"$Folder");
    DataSet(miners, L"BHP", L"$OHLCvs");
    DataSet(miners, L"RIO", L"$OHLCvs");
    DataSet(watch, L"NotAFolderChild", L"$OHLCvs");
    indices.Seat(market.DeclareItem(L"Indices"));
    indices.r_Attr().DeclareItem(L"$Folder");
    DataSet(indices, L"SPX", L"$IndexDSet");
    DataSet(indices, L"NDX", L"$IndexDSet");
  }
  static QevmsgField DataSet(QevmsgField& parent, const wchar_t* name, const wchar_t* marker) {
    QevmsgField set(parent.DeclareItem(name));
    set.r_Attr().DeclareItem(L"$DataSet");
    set.r_Attr().DeclareItem(marker);
    return set;
  }
};

// Adds a template to a model's parser folder, as the parser manager would.
void AddTemplate(ImportDialogModel& m, const wchar_t* tag, const std::wstring& text) {
  QevmsgField entry(m.ParserFolder().DeclareItem(tag));
  entry.r_Attr().DeclareItem(L"Parse", QevmsgData(text), 1);
}

void Choose(ImportDialogModel& m, const std::wstring& tag) {
  int index = -1;
  for (std::size_t i = 0; i < m.Choices().size(); ++i)
    if (m.Choices()[i].tag == tag) index = int(i);
  ASSERT_GE(index, 0) << u8(tag);
  m.OnCboSelChangeImportFormat(index);
}

int Yyyymmdd(double date) {
  plat::DateParts p;
  return plat::ole_to_parts(date, p) ? p.year * 10000 + p.month * 100 + p.day : -1;
}

double V(double v) { return ParsePresent(v) ? v : 0; }  // 0 stands for missing below

dstore::Bar StoredBar(const QevmsgField& node) {
  dstore::Bar b;
  EXPECT_TRUE(dstore::ReadBar(node.c_data(), b)) << u8(Qevmsg_GetPath(node));
  return b;
}

QevmsgField Child(const QevmsgField& node, const wchar_t* name) { return QevmsgField(node.SelectObject(name)); }

std::vector<std::wstring> ChildNames(const QevmsgField& node) {
  std::vector<std::wstring> out;
  for (std::uint32_t i = 0; i < node.r_Desc().GetCount(); ++i) out.push_back(node.r_Desc().GetAt(i).c_name());
  return out;
}

std::string Hex(const QevmsgData& d) {
  std::string out;
  char buf[4];
  for (std::uint32_t i = 0; i < d.c_size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", d.data()[i]);
    out += buf;
  }
  return out;
}

const char* const kMissingHex = "ffffffffffffefff";

}  // namespace

// ---- one realistic file per default template ------------------------------------------------

TEST(ImportFixtures, EveryDefaultPriceTemplate) {
  struct Row {
    const wchar_t* code;
    int date;
    double open, high, low, close, volume, adj;
  };
  struct Fixture {
    const wchar_t* tag;
    std::string file;
    std::vector<Row> rows;
    int errors;
    int badLine;
    const wchar_t* badMessage;
  } fixtures[] = {
      {L"Gold Council-CSV",
       "Date,USD (PM)\r\n02-01-2024,\"2,062.40\"\r\n03/01/2024,2041.65\r\n05-01-2024\r\n",
       {{L"BHP", 20240102, 0, 0, 0, 2062.40, 0, 0}, {L"BHP", 20240103, 0, 0, 0, 2041.65, 0, 0}},
       1, 3, L"Line ends before <Close>"},
      {L"Metastock-TXT",
       "<ticker>,<date>,<open>,<high>,<low>,<close>,<vol>\n"
       "BHP,240102,45.10,45.80,44.90,45.50,1234567\nBHP,240103,45.50,46.00,45.20,45.90,987654\nBHP,240104,45.90,46.10\n",
       {{L"BHP", 20240102, 45.10, 45.80, 44.90, 45.50, 1234567, 0},
        {L"BHP", 20240103, 45.50, 46.00, 45.20, 45.90, 987654, 0}},
       1, 3, L"Line ends before <Low>"},
      {L"EzyChart-TXT",
       "Code,Date,Open,High,Low,Close,Volume\n"
       "BHP,240102,4510,4580,4490,4550,1234567\nBHP,240103,4550,4600,4520,4590,987654\nBHP,240104,4590,4600,4580,4570,100\n",
       {{L"BHP", 20240102, 45.10, 45.80, 44.90, 45.50, 1234567, 0},
        {L"BHP", 20240103, 45.50, 46.00, 45.20, 45.90, 987654, 0}},
       1, 3, L"<Low>=45.80 greater than <Close>=45.70"},
      {L"InsightTrader-TXT",
       "Code Date Open High Low Close Volume\n"
       "BHP 2/1/2024 4510 4580 4490 4550 12345\nBHP\t3/1/2024 4550 4600 4520 4590 9876 \nBHP 4/1/2024 4590 4600 4580 4595 nan\n",
       {{L"BHP", 20240102, 45.10, 45.80, 44.90, 45.50, 1234500, 0},
        {L"BHP", 20240103, 45.50, 46.00, 45.20, 45.90, 987600, 0}},
       1, 3, L"<Volume>=nan is not a finite decimal number"},
      {L"StockEasy-TXT",
       "Ticker,Date,Open,High,Low,Close,Volume\n"
       "CBA,20240102,110.5,111.2,109.8,110.9,2000000\nCBA,20240103,110.9,111.0,110.1,110.4,1500000\n"
       "CBA,20240231,110.4,111.5,110.2,111.1,1800000\n",
       {{L"CBA", 20240102, 110.5, 111.2, 109.8, 110.9, 2000000, 0},
        {L"CBA", 20240103, 110.9, 111.0, 110.1, 110.4, 1500000, 0}},
       1, 3, L"Date 2024-02-31 is not a calendar date"},
      {L"MetastockVol(100)-TXT",
       "# exported prices\nBHP,240102,45.10,45.80,44.90,45.50,12345\nBHP,240103,45.50,46.00,45.20,45.90,9876\n"
       "BHP,240104,45.9,46.0,45.5,45.8,0x10\n",
       {{L"BHP", 20240102, 45.10, 45.80, 44.90, 45.50, 1234500, 0},
        {L"BHP", 20240103, 45.50, 46.00, 45.20, 45.90, 987600, 0}},
       1, 3, L"<Volume>=0x10 is not a finite decimal number"},
      {L"Commsec-CSV",
       "Code,Date,Open,High,Low,Close,Volume\n"
       "NAB,05-Mar-2024,33.10,33.50,32.90,33.40,4500000\nNAB,06-Mar-2024,33.40,33.60,33.00,33.20,3900000\n"
       "NAB,08-Mar-2024,33.20,33.10,32.80,33.00,4100000\n",
       {{L"NAB", 20240305, 33.10, 33.50, 32.90, 33.40, 4500000, 0},
        {L"NAB", 20240306, 33.40, 33.60, 33.00, 33.20, 3900000, 0}},
       1, 3, L"<High>=33.10 less than <Open>=33.20"},
      {L"Yahoo-CSV",
       "\xEF\xBB\xBF" "Date,Open,High,Low,Close,Adj Close,Volume\n"
       "2024-01-02,187.15,188.44,183.89,185.64,184.94,82488700\n2024-01-03,184.22,185.88,183.43,184.25,183.56,58414500\n"
       "2024-01-04,182.15,183.09,180.88,181.91,null,71983600\n",
       {{L"BHP", 20240102, 187.15, 188.44, 183.89, 185.64, 82488700, 184.94},
        {L"BHP", 20240103, 184.22, 185.88, 183.43, 184.25, 58414500, 183.56}},
       1, 3, L"<AdjClose>=null is not a finite decimal number"},
      {L"MarketWatch-CSV",
       "Date,Open,High,Low,Close,Volume\n"
       "01/03/2024,\"1,045.20\",\"1,052.75\",\"1,040.10\",\"1,050.00\",\"2,345,678\"\n"
       "01/02/2024,\"1,038.00\",\"1,046.90\",\"1,035.50\",\"1,044.80\",\"1,987,654\"\n"
       "01/04/2024,\"1,050.00\",\"1,048.00\",\"1,041.00\",\"1,045.00\",\"2,000,000\"\n",
       {{L"BHP", 20240103, 1045.20, 1052.75, 1040.10, 1050.00, 2345678, 0},
        {L"BHP", 20240102, 1038.00, 1046.90, 1035.50, 1044.80, 1987654, 0}},
       1, 3, L"<High>=1048.00 less than <Open>=1050.00"},
      {L"MarketWatch[NoVolume]-CSV",
       "Date,Open,High,Low,Close\n"
       "01/03/2024,\"1,045.20\",\"1,052.75\",\"1,040.10\",\"1,050.00\"\n"
       "01/02/2024,\"1,038.00\",\"1,046.90\",\"1,035.50\",\"1,044.80\"\n01/05/2024,\"1,050.00\",\"1,055.00\"\n",
       {{L"BHP", 20240103, 1045.20, 1052.75, 1040.10, 1050.00, 0, 0},
        {L"BHP", 20240102, 1038.00, 1046.90, 1035.50, 1044.80, 0, 0}},
       1, 3, L"Line ends before <Low>"},
      {L"MarketWatch%[NoVolume]-CSV",
       "Date,Open,High,Low,Close\n01/03/2024,\"4.25%\",\"4.31%\",\"4.20%\",\"4.28%\"\n"
       "01/04/2024,\"4.28%\",\"4.35%\",\"4.26%\",\"4.33%\"\n01/05/2024,\"4.33%\",\"4.30%\",\"4.25%\",\"4.28%\"\n",
       {{L"BHP", 20240103, 4.25, 4.31, 4.20, 4.28, 0, 0}, {L"BHP", 20240104, 4.28, 4.35, 4.26, 4.33, 0, 0}},
       1, 3, L"<High>=4.30 less than <Open>=4.33"},
      {L"MMDDYYYY-CSV",
       "Date, Open, High, Low, Close\n01/02/2024, \"10.50\", \"10.80\", \"10.40\", \"10.70\"\n"
       "13/03/2024, \"10.70\", \"10.90\", \"10.60\", \"10.85\"\n01/03/2024, \"10.70\", \"10.90\", \"10.60\", \"10.85\"\n"
       "01/04/2024, \"10.85\", \"11.00\", \"10.80\"\n",
       {{L"BHP", 20240102, 10.50, 10.80, 10.40, 10.70, 0, 0}, {L"BHP", 20240103, 10.70, 10.90, 10.60, 10.85, 0, 0}},
       2, 4, L"Line ends before <Close>"},  // month 13 counts too
      {L"FRED-Simple-CSV",
       "observation_date,DGS10\n2024-01-02,3.95\n2024-01-03,3.91\n2024-01-04,.\n",
       {{L"BHP", 20240102, 0, 0, 0, 3.95, 0, 0}, {L"BHP", 20240103, 0, 0, 0, 3.91, 0, 0}},
       1, 3, L"<Close>=. is not a finite decimal number"},
  };
  TempDir dir;
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(u8(f.tag));
    StoreFixture s;
    EventLog events;
    QVStoreParseOHLCvDSetModel m(&s.store);
    m.Prepare4Period(s.bhp);
    for (const ParserDefault& d : ParserDefaultsWeb())
      if (!m.ParserFolder().Exists(d.tag)) AddTemplate(m, d.tag, d.parse);
    m.OnInitDialog();
    Choose(m, f.tag);
    m.SetImportPath(dir.Write("fixture.csv", f.file));
    m.DoStatusUpdate();
    ASSERT_TRUE(m.ParseEnabled());
    m.OnBnClickedParse();

    ASSERT_EQ(m.Rows().size(), f.rows.size());
    for (std::size_t i = 0; i < f.rows.size(); ++i) {
      const Row& want = f.rows[i];
      const _STradeData& got = m.Rows()[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(got.code, want.code);
      EXPECT_EQ(Yyyymmdd(got.date), want.date);
      EXPECT_NEAR(V(got.open), want.open, 1e-9);
      EXPECT_NEAR(V(got.high), want.high, 1e-9);
      EXPECT_NEAR(V(got.low), want.low, 1e-9);
      EXPECT_NEAR(V(got.close), want.close, 1e-9);
      EXPECT_NEAR(V(got.volume), want.volume, 1e-9);
      EXPECT_NEAR(V(got.adjClose), want.adj, 1e-9);
    }
    EXPECT_EQ(m.ParsedRows(), int(f.rows.size()));
    EXPECT_EQ(m.ParseErrors(), f.errors);
    const int errorColumn = int(m.List().Columns().size()) - 1;
    EXPECT_EQ(m.List().GetItemText(f.badLine, errorColumn), f.badMessage);
    // the heading says why it was not kept, and is not counted among the errors
    EXPECT_NE(m.List().GetItemText(0, errorColumn), L"");
    EXPECT_EQ(m.ParseStatus(), plat::wformat(L"Datasets:%i Errors:%i", int(f.rows.size()), f.errors));
    ASSERT_EQ(events.entries.size(), 1u);
    EXPECT_EQ(events.entries[0].message, plat::wformat(L"Parsing errors(=%i) encountered", f.errors));
    EXPECT_EQ(events.entries[0].module, L"QVStoreParseOHLCvDSetDlg::OnBnClickedParse");
    EXPECT_EQ(events.entries[0].advice, (std::vector<std::wstring>{L"Refer list control 'Parsing Error' column for details",
                                                                   L"OHLCvs data sets with errors not updated"}));
    EXPECT_TRUE(m.SaveEnabled());
  }
}

TEST(ImportFixtures, ByteOrderMarksNeverFailTheFirstLine) {
  TempDir dir;
  for (std::string mark : {std::string("\xEF\xBB\xBF"), std::string("\xEF\xBB\xBF\xEF\xBB\xBF")}) {
    StoreFixture s;
    QVStoreParseOHLCvDSetModel m(&s.store);
    m.Prepare4Period(s.bhp);
    m.OnInitDialog();
    Choose(m, L"Metastock-TXT");
    m.SetImportPath(dir.Write("bom.txt", mark + "BHP,240102,45.10,45.80,44.90,45.50,1234567\n"));
    m.OnBnClickedParse();
    EXPECT_EQ(m.ParsedRows(), 1);
    EXPECT_EQ(m.ParseErrors(), 0);
  }
}

// ---- openings, status, manager refill ---------------------------------------------------------

TEST(ImportModel, PeriodOpeningUpgradesOlderTrees) {
  StoreFixture s;
  QevmsgField old(s.market.r_Attr().DeclareItem(L"CZURezavParseOHLCvDlg"));
  old.DeclareItem(L"Parse", QevmsgData(L"old"));
  QevmsgField parsers(old.DeclareItem(L"Parsers"));
  s.bhp.r_Attr().DeclareItem(L"Filename", QevmsgData(L"/data/<name>/bhp.txt"));
  s.bhp.r_Attr().DeclareItem(L"Format", QevmsgData(L"comm"));
  s.bhp.r_Attr().DeclareItem(L"Overwrite", QevmsgData(std::uint32_t(1)));

  QVStoreParseOHLCvDSetModel m(&s.store);
  m.Prepare4Period(s.bhp);
  QevmsgField block(s.market.r_Attr().SelectObject(L"QVStoreParseOHLCvDSetDlg"));
  ASSERT_TRUE(block.IsField());
  EXPECT_FALSE(s.market.r_Attr().Exists(L"CZURezavParseOHLCvDlg"));
  EXPECT_FALSE(block.Exists(L"Parse"));
  EXPECT_TRUE(block.Exists(L"Parsers4Period"));
  EXPECT_TRUE(Qevmsg_GetPath(m.ParserFolder()).find(L"Parsers4Period.OHLCvPeriod") != std::wstring::npos);
  EXPECT_NE(s.bhp.r_Desc().GetPermissions(4), 0u);

  m.OnInitDialog();
  EXPECT_EQ(m.ImportPath(), L"/data/<name>/bhp.txt");
  EXPECT_EQ(m.Tag(), L"Commsec-CSV");  // the combo's prefix search
  EXPECT_FALSE(s.bhp.r_Attr().Exists(L"Filename") || s.bhp.r_Attr().Exists(L"Overwrite"));
  QevmsgField settings(s.bhp.r_Attr().SelectObject(L"QVStoreParseOHLCvDSetDlg"));
  EXPECT_EQ(std::wstring(Child(settings, L"Format").c_wstr()), L"comm");
  EXPECT_TRUE(settings.r_Attr().Exists(L"Synthesise"));
  EXPECT_EQ(m.Caption(), L"Datastore Market OHLCv Period Update Dialog (.Store.AU.ASX.BHP)");
  EXPECT_EQ(m.List().Columns().size(), 11u);
  EXPECT_FALSE(m.SaveEnabled());
  EXPECT_TRUE(m.ParseEnabled());
}

// An older tree keeps the user's templates under the settings block's descendant "Parsers": in a
// folder of its own, or loose. Opening must bring them where the import reads them, once.
TEST(ImportModel, OpeningAnOlderTreeKeepsTheUsersTemplates) {
  const std::wstring mine = L"[ ]<Code>[,]<DD>[.]<MM>[.]<YYYY>[,]<Close>";
  struct Case {
    bool period;
    bool loose;  // entries directly in "Parsers" rather than in its parser folder
  } cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.period ? "period" : "end-of-day") + (c.loose ? ", loose" : ", in its folder"));
    StoreFixture s;
    QevmsgField& node = c.period ? s.market : s.watch;
    QevmsgField old(node.r_Attr().DeclareItem(L"CZURezavParseOHLCvDlg"));
    QevmsgField parsers(old.DeclareItem(L"Parsers"));
    QevmsgField into = c.loose ? parsers : QevmsgField(parsers.DeclareItem(c.period ? L"OHLCvPeriod" : L"OHLCvEoD"));
    QevmsgField user(into.DeclareItem(L"DotDates-CSV"));
    user.r_Attr().DeclareItem(L"Parse", QevmsgData(mine));
    user.r_Attr().DeclareItem(L"$Edit");
    into.DeclareItem(L"Metastock-TXT").r_Attr().DeclareItem(L"Parse", QevmsgData(L"<Close>"));

    QVStoreParseOHLCvDSetModel m(&s.store);
    TempDir dir;
    if (c.period)
      m.Prepare4Period(s.bhp);
    else
      m.Prepare4FolderOHLCvs(s.watch, L"", L"");
    m.OnInitDialog();

    int mineCount = 0, metastockCount = 0;
    for (const ParserChoice& choice : m.Choices()) {
      mineCount += choice.tag == L"DotDates-CSV";
      metastockCount += choice.tag == L"Metastock-TXT";
    }
    EXPECT_EQ(mineCount, 1);
    EXPECT_EQ(metastockCount, 1);
    EXPECT_EQ(m.Choices().size(), ParserDefaultsOHLCv().size() + 1);
    std::wstring text;
    ASSERT_TRUE(ParserFolder_Template(m.ParserFolder(), L"Metastock-TXT", text));
    EXPECT_EQ(text, ParserDefaultsOHLCv()[1].parse);  // a default tag gets its default text back
    EXPECT_TRUE(Child(m.ParserFolder(), L"DotDates-CSV").r_Attr().Exists(L"$Edit"));

    Choose(m, L"DotDates-CSV");
    EXPECT_EQ(m.TemplateText(), mine);
    m.SetImportPath(dir.Write("mine.csv", "BHP,04.03.2024,45.25\n"));
    m.OnBnClickedParse();
    ASSERT_EQ(m.Rows().size(), 1u);
    EXPECT_EQ(Yyyymmdd(m.Rows()[0].date), 20240304);
    EXPECT_DOUBLE_EQ(m.Rows()[0].close, 45.25);

    // The renamed descendant stays, emptied: no second copy of any template.
    QevmsgField block(node.r_Attr().SelectObject(L"QVStoreParseOHLCvDSetDlg"));
    QevmsgField renamed = Child(block, c.period ? L"Parsers4Period" : L"Parsers4EoD");
    ASSERT_TRUE(renamed.IsField());
    EXPECT_EQ(renamed.r_Desc().GetCount(), 0u);
    EXPECT_FALSE(block.Exists(L"Parsers"));
  }
}

TEST(ImportModel, SetOutsideAnyMarketHasNoParserFolder) {
  QevmsgField loose(L"Loose");
  QVStoreParseOHLCvDSetModel m(nullptr);
  m.Prepare4Period(loose);
  m.OnInitDialog();
  EXPECT_TRUE(m.ParserFolder().IsVoid());
  EXPECT_TRUE(m.Choices().empty());
  EXPECT_FALSE(m.ParseEnabled());
}

TEST(ImportModel, ParseTwiceSynthesiseResetsAndManagerRefill) {
  StoreFixture s;
  TempDir dir;
  QVStoreParseOHLCvDSetModel m(&s.store);
  m.Prepare4Period(s.bhp);
  AddTemplate(m, L"Closes", L"<YYYY>-<MM>-<DD>,<Close>");
  m.OnInitDialog();
  Choose(m, L"Closes");
  m.OnBnClickedSynthesize(0, true);
  m.SetImportPath(dir.Write("c.csv", "2024-01-02,7\n2024-01-03,8\nbad,\n2024-01-04,x\n"));
  m.OnBnClickedParse();
  m.OnBnClickedParse();
  // The rows stay from the first parse; the counts are the second's; the first row of the second
  // parse gets an Open because rows are kept already.
  ASSERT_EQ(m.Rows().size(), 4u);
  EXPECT_FALSE(ParsePresent(m.Rows()[0].open));
  EXPECT_EQ(m.Rows()[1].open, 8);
  EXPECT_EQ(m.Rows()[2].open, 7);
  EXPECT_EQ(m.ParseStatus(), L"Datasets:2 Errors:1");
  EXPECT_EQ(m.SaveStatus(), L"");

  m.OnBnClickedSynthesize(1, true);
  EXPECT_TRUE(m.Rows().empty());
  EXPECT_FALSE(m.SaveEnabled());
  EXPECT_TRUE(m.List().Columns().empty());

  // The manager's OK: the current tag is reselected; when it is gone, the remembered index; past
  // the end, nothing.
  int remembered = m.ComboIndex();
  m.OnManageOK(remembered);
  EXPECT_EQ(m.Tag(), L"Closes");
  m.ParserFolder().Delete(L"Closes");
  m.OnManageOK(2);
  EXPECT_EQ(m.Tag(), m.Choices()[2].tag);
  AddTemplate(m, L"Gone", L"<Close>");
  m.OnManageOK(m.ComboIndex());
  Choose(m, L"Gone");
  m.ParserFolder().Delete(L"Gone");
  m.OnManageOK(int(m.Choices().size()) + 1);
  EXPECT_EQ(m.ComboIndex(), -1);
  EXPECT_EQ(m.Tag(), L"");
  EXPECT_EQ(m.ParsedRows(), 0);
}

// Past a few hundred lines the row list is sized from the file; past 2 MiB it lives in mapped
// blocks. Every row must still be there, in file order.
TEST(ImportModel, LongFileKeepsEveryRowInOrder) {
  StoreFixture s;
  TempDir dir;
  std::string file = "<ticker>,<date>,<open>,<high>,<low>,<close>,<vol>\n";
  const int n = 30000;
  for (int i = 0; i < n; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "CODE%d,%02d%02d%02d,10,11,9,10.5,%d\n", i % 500, 10 + i / 3000, 1 + i / 250 % 12,
                  1 + i % 28, i);
    file += line;
  }
  QVStoreParseOHLCvDSetModel m(&s.store);
  m.Prepare4Period(s.bhp);
  m.OnInitDialog();
  Choose(m, L"Metastock-TXT");
  m.SetImportPath(dir.Write("long.txt", file));
  m.OnBnClickedParse();
  ASSERT_EQ(m.Rows().size(), std::size_t(n));
  EXPECT_EQ(m.ParseErrors(), 0);
  for (int i : {0, 1, 255, 256, 257, n / 2, n - 1}) {
    EXPECT_EQ(m.Rows()[std::size_t(i)].volume, i);
    EXPECT_EQ(m.Rows()[std::size_t(i)].code, plat::wformat(L"CODE%d", i % 500));
  }
}

// The row list is sized once from the first lines, with room for later lines a little shorter:
// a list that falls short doubles into twice the fresh pages and copies every row. Codes longer
// than a row holds in place are kept whole through that.
TEST(ImportModel, RowListSizedOnceWhenLaterLinesAreShorter) {
  StoreFixture s;
  TempDir dir;
  std::string file = "<ticker>,<date>,<open>,<high>,<low>,<close>,<vol>\n";
  const int n = 30000;
  auto code = [](int i) { return plat::wformat(i % 7 ? L"C%03d" : L"LONGERCODE%03d", i % 500); };
  for (int i = 0; i < n; ++i) {
    char line[96];
    // six-digit volumes on the first thousand lines, five-digit ones after them
    std::snprintf(line, sizeof line, "%s,%02d%02d%02d,10,11,9,10.5,%d\n", u8(code(i)).c_str(), 10 + i / 3000,
                  1 + i / 250 % 12, 1 + i % 28, i < 1000 ? 100000 + i : 10000 + i);
    file += line;
  }
  QVStoreParseOHLCvDSetModel m(&s.store);
  m.Prepare4Period(s.bhp);
  m.OnInitDialog();
  Choose(m, L"Metastock-TXT");
  m.SetImportPath(dir.Write("shorter.txt", file));
  m.OnBnClickedParse();
  ASSERT_EQ(m.Rows().size(), std::size_t(n));
  EXPECT_LT(m.Rows().capacity(), std::size_t(n) * 3 / 2);
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(m.Rows()[std::size_t(i)].code, code(i)) << i;
    ASSERT_EQ(m.Rows()[std::size_t(i)].volume, i < 1000 ? 100000 + i : 10000 + i) << i;
  }
}

TEST(ImportModel, FileErrorsAndTheUserName) {
  StoreFixture s;
  TempDir dir;
  EventLog events;
  QVStoreParseOHLCvDSetModel m(&s.store);
  m.Prepare4Period(s.bhp);
  m.OnInitDialog();
  Choose(m, L"Metastock-TXT");
  std::wstring missing = plat::from_utf8((dir.path() / "missing.txt").string());
  m.SetImportPath(missing);
  m.OnBnClickedParse();
  ASSERT_EQ(events.entries.size(), 1u);
  EXPECT_EQ(events.entries[0].cls, Zypevent::kError);
  EXPECT_EQ(events.entries[0].module, L"QVStoreParseOHLCvDSetDlg::OnBnClickedParse");
  EXPECT_EQ(events.entries[0].message, missing);

  std::wstring user = CWndApp_GetUsername();
  ASSERT_FALSE(user.empty());
  dir.Write(u8(user) + ".txt", "BHP,240102,45.10,45.80,44.90,45.50,1234567\n");
  m.SetImportPath(plat::from_utf8(dir.path().string()) + L"/<name>.txt");
  m.OnBnClickedParse();
  EXPECT_EQ(m.ParsedRows(), 1);
}

// ---- the save ---------------------------------------------------------------------------------

namespace {

// A period-mode model of BHP with a plain template, parsed from `file`.
struct SaveFixture {
  StoreFixture s;
  TempDir dir;
  QVStoreParseOHLCvDSetModel m{&s.store};
  explicit SaveFixture(const std::string& file, const wchar_t* tmpl = L"<Code>[,]<YYYY>-<MM>-<DD>,<Open>,<High>,<Low>,<Close>,<Volume>") {
    m.Prepare4Period(s.bhp);
    AddTemplate(m, L"Plain", tmpl);
    m.OnInitDialog();
    Choose(m, L"Plain");
    m.SetImportPath(dir.Write("f.csv", file));
    m.OnBnClickedParse();
  }
};

}  // namespace

TEST(ImportSave, DailyRecordsGolden) {
  SaveFixture f("BHP,2024-03-03,10.5,11,10,10.75,1000\n");
  EventLog events;
  f.m.OnBnClickedSave();
  QevmsgField y(Child(f.s.bhp, L"Y2024")), mo(Child(y, L"M03")), d(Child(mo, L"D03"));
  ASSERT_TRUE(d.IsField());
  std::string missing5;
  for (int i = 0; i < 5; ++i) missing5 += kMissingHex;
  EXPECT_EQ(Hex(y.c_data()), "e5d63401" + missing5);
  EXPECT_EQ(Hex(mo.c_data()), "add73401" + missing5);
  EXPECT_EQ(Hex(d.c_data()),
            "afd73401" "0000000000002540" "0000000000002640" "0000000000002440" "0000000000802540" "0000000000408f40");
  EXPECT_EQ(d.c_type(), hvx::kRecord);
  EXPECT_NE(y.r_Desc().GetPermissions(4), 0u);
  EXPECT_EQ(f.m.SaveStatus(), L"Datasets:1/1");
  EXPECT_EQ(events.Messages(Zypevent::kInfo), (std::vector<std::wstring>{L"Updated OHLCvs DSet:BHP 1(OHLCv)",
                                                                          L"Updated OHLCvs DSets: 1(OHLCv) Errors: 0"}));
  // The settings block and the synthesis bits.
  QevmsgField block(f.s.bhp.r_Attr().SelectObject(L"QVStoreParseOHLCvDSetDlg"));
  EXPECT_EQ(std::wstring(Child(block, L"Format").c_wstr()), L"Plain");
  EXPECT_EQ(Child(block, L"Overwrite").c_uint(), 0u);
  EXPECT_EQ(Child(block, L"Overwrite").c_type(), hvx::kUInt32);
}

TEST(ImportSave, OverwriteRule) {
  enum { Absent, Zero, Present };
  const double stored[] = {dstore::kMissing, 0, 5};
  const double parsed[] = {dstore::kMissing, 0, 7};
  for (int st = 0; st < 3; ++st)
    for (int pa = 0; pa < 3; ++pa)
      for (bool overwrite : {false, true}) {
        SCOPED_TRACE(std::to_string(st) + "/" + std::to_string(pa) + (overwrite ? " on" : " off"));
        QevmsgField set(L"Set");
        dstore::Bar old;
        old.close = stored[st];
        old.open = 1;
        double date = 0;
        plat::ole_from_parts(2024, 3, 4, 0, 0, 0, date);
        dstore::Bar first;
        first.open = 1;
        DayRecords_WriteBar(set, date, first, DRL_DAILY, true);
        QevmsgField day(Child(Child(Child(set, L"Y2024"), L"M03"), L"D04"));
        dstore::Bar b = StoredBar(day);
        b.close = stored[st];
        QevmsgData v = day.c_data();
        dstore::WriteBar(v, b);
        day.SetData(v);

        dstore::Bar row;
        row.close = parsed[pa];
        bool counted = DayRecords_WriteBar(set, date, row, DRL_DAILY, overwrite);
        bool writes = pa == Present && (overwrite || st != Present);
        EXPECT_EQ(counted, writes);
        EXPECT_EQ(StoredBar(day).close, writes ? 7 : stored[st]);
        EXPECT_EQ(StoredBar(day).open, 1);
      }
}

TEST(ImportSave, OverwriteOffTwiceCountsNothingOnRewritesAll) {
  SaveFixture f("BHP,2024-03-04,10,11,9,10.5,100\nBHP,2024-03-05,10.5,11,10,10.8,0\n");
  f.m.OnBnClickedSave();
  EXPECT_EQ(f.m.BarsUpdated(), 2);
  f.m.OnBnClickedSave();
  EXPECT_EQ(f.m.BarsUpdated(), 0);
  EXPECT_EQ(f.m.SaveStatus(), L"");
  f.m.SetOverwrite(true);
  f.m.OnBnClickedSave();
  EXPECT_EQ(f.m.BarsUpdated(), 2);
  // A zero volume neither fills nor overwrites.
  QevmsgField d(Child(Child(Child(f.s.bhp, L"Y2024"), L"M03"), L"D05"));
  EXPECT_FALSE(dstore::IsPresentToWrite(StoredBar(d).volume));
}

TEST(ImportSave, MonthlyThenDailyAndOlderHistoryInOrder) {
  SaveFixture f("BHP,2024-03-04,10,11,9,10.5,100\n");
  f.m.OnBnClickedRadio(DRL_MONTHLY);
  f.m.OnBnClickedSave();
  QevmsgField y(Child(f.s.bhp, L"Y2024")), mo(Child(y, L"M03"));
  EXPECT_EQ(mo.r_Desc().GetCount(), 0u);
  EXPECT_EQ(StoredBar(mo).close, 10.5);
  EXPECT_EQ(StoredBar(mo).date, 20240301);
  f.m.OnBnClickedRadio(DRL_DAILY);
  f.m.OnBnClickedSave();
  EXPECT_EQ(StoredBar(Child(mo, L"D04")).close, 10.5);
  EXPECT_EQ(StoredBar(mo).close, 10.5);

  // Older history imported later, in no order, lands in name order at every level.
  f.m.SetImportPath(f.dir.Write("old.csv",
                                "BHP,2023-11-02,1,2,1,2,5\nBHP,2024-01-05,1,2,1,2,5\nBHP,2023-02-10,1,2,1,2,5\n"
                                "BHP,2023-02-03,1,2,1,2,5\nBHP,2022-12-30,1,2,1,2,5\n"));
  Choose(f.m, L"Plain");
  f.m.OnBnClickedParse();
  f.m.OnBnClickedSave();
  f.s.bhp.r_Attr().DeclareItem(L"Description");
  EXPECT_EQ(ChildNames(f.s.bhp), (std::vector<std::wstring>{L"Y2022", L"Y2023", L"Y2024"}));
  EXPECT_EQ(ChildNames(Child(f.s.bhp, L"Y2023")), (std::vector<std::wstring>{L"M02", L"M11"}));
  EXPECT_EQ(ChildNames(Child(Child(f.s.bhp, L"Y2023"), L"M02")), (std::vector<std::wstring>{L"D03", L"D10"}));
  EXPECT_EQ(ChildNames(y), (std::vector<std::wstring>{L"M01", L"M03"}));
  // The readers then give the days in date order.
  OHLCvsPeriodList periods;
  DStoreExtract_OHLCvsItems(f.s.bhp, periods);
  std::vector<int> days;
  for (const OHLCvsPeriod& p : periods)
    if (p.unit == u'D') days.push_back(Yyyymmdd(p.date));
  EXPECT_EQ(days, (std::vector<int>{20221230, 20230203, 20230210, 20231102, 20240105, 20240304}));
}

TEST(ImportSave, CodesInPeriodMode) {
  {
    SaveFixture f("bhp,2024-03-04,10,11,9,10.5,100\nBhp,2024-03-05,10,11,9,10.5,100\nRIO,2024-03-06,1,2,1,2,3\n");
    f.m.OnBnClickedSave();
    EXPECT_EQ(f.m.BarsUpdated(), 2);  // the RIO row is skipped without error
    EXPECT_EQ(f.m.SaveStatus(), L"Datasets:1/2");
  }
  {
    SaveFixture f("RIO,2024-03-04,10,11,9,10.5,100\nBHP,2024-03-05,10,11,9,10.5,100\n");
    EventLog events;
    f.m.OnBnClickedSave();
    EXPECT_FALSE(f.s.bhp.Exists(L"Y2024"));
    ASSERT_EQ(events.Messages(Zypevent::kError), std::vector<std::wstring>{L"Equity code mismatch [RIO] vs [BHP]"});
    EXPECT_EQ(events.entries[0].module, L"QVStoreParseOHLCvDSetDlg::DoEquitySave");
  }
}

TEST(ImportSave, EndOfDayIntoNestedFoldersCaseBlind) {
  StoreFixture s;
  TempDir dir;
  EventLog events;
  QVStoreParseOHLCvDSetModel m(&s.store);
  m.Prepare4FolderOHLCvs(s.watch, dir.Write("eod.txt", "bhp,240304,10,11,9,10.5,100\nRIO,240304,1,2,1,2,3\n"),
                         L"Metastock-TXT");
  EXPECT_TRUE(QevmsgField(s.watch.r_Attr().SelectObject(L"QVStoreParseOHLCvDSetDlg")).r_Attr().Exists(L"Parsers4EoD"));
  EXPECT_EQ(std::wstring(m.ParserFolder().c_name()), L"OHLCvEoD");
  m.OnInitDialog();
  EXPECT_EQ(m.Tag(), L"Metastock-TXT");
  EXPECT_EQ(m.Caption(), L"Datastore Market OHLCv Period Update Dialog ()");
  m.OnBnClickedParse();
  ASSERT_EQ(m.Rows().size(), 2u);
  m.OnBnClickedSave();
  QevmsgField nestedBhp(Child(s.miners, L"BHP")), rio(Child(s.miners, L"RIO"));
  EXPECT_TRUE(nestedBhp.Exists(L"Y2024"));
  EXPECT_FALSE(rio.Exists(L"Y2024"));
  EXPECT_FALSE(s.bhp.Exists(L"Y2024"));  // outside the folder
  EXPECT_EQ(m.DataSetsSaved(), 1);
  EXPECT_EQ(m.BarsUpdated(), 1);
  QevmsgField block(s.watch.r_Attr().SelectObject(L"QVStoreParseOHLCvDSetDlg"));
  EXPECT_EQ(std::wstring(Child(block, L"Format").c_wstr()), L"Metastock-TXT");

  events.Clear();
  m.SetImportPath(dir.Write("eod2.txt", "XYZ,240304,10,11,9,10.5,100\n"));
  Choose(m, L"Metastock-TXT");
  m.OnBnClickedParse();
  m.OnBnClickedSave();
  EXPECT_EQ(events.Messages(Zypevent::kError),
            std::vector<std::wstring>{L"Cannot isolate Datastore OHLCvs entry for stock[XYZ]"});
  EXPECT_EQ(events.entries.back().module, L"QVStoreParseOHLCvDSetDlg::OnBnClickedSave");
}

TEST(ImportSave, ItemOpeningUsesTheItemsNameAsCode) {
  StoreFixture s;
  TempDir dir;
  QVStoreParseOHLCvDSetModel m(&s.store);
  QevmsgField rio(Child(s.miners, L"RIO"));
  m.Prepare4ItemOHLCvs(rio, dir.Write("i.txt", "RIO,240304,10,11,9,10.5,100\nBHP,240304,1,2,1,2,3\n"),
                       L"Metastock-TXT");
  m.OnInitDialog();
  m.OnBnClickedParse();
  m.OnBnClickedSave();
  EXPECT_EQ(m.BarsUpdated(), 1);
  EXPECT_EQ(StoredBar(Child(Child(Child(rio, L"Y2024"), L"M03"), L"D04")).close, 10.5);
}

TEST(ImportSave, PagedOutSetIsPagedOutAgainHoldingTheBars) {
  SaveFixture f("BHP,2024-03-04,10,11,9,10.5,100\n");
  const std::uint64_t pos = f.s.bhp.GetZypos();
  ASSERT_NE(f.s.store.PageOut(pos, true), -1);
  ASSERT_NE(f.s.store.PageState(f.s.store.Zypos2Object(pos), 0, 0) & kZypPagedOut, 0u);
  f.m.OnBnClickedSave();
  EXPECT_EQ(f.m.BarsUpdated(), 1);
  QevmsgObject node = f.s.store.Zypos2Object(pos);
  std::uint32_t bits = f.s.store.PageState(node, 0, 0);
  EXPECT_NE(bits & kZypPagedOut, 0u);
  EXPECT_NE(bits & kZypPageModified, 0u);
  f.s.store.PageIn(pos);
  QevmsgField set(f.s.store.Zypos2Object(pos));
  EXPECT_EQ(StoredBar(Child(Child(Child(set, L"Y2024"), L"M03"), L"D04")).close, 10.5);
}

TEST(ImportSave, SettingsMovedFromOlderAttributes) {
  StoreFixture s;
  QevmsgField block(s.bhp.r_Attr().DeclareItem(L"QVStoreParseOHLCvDSetDlg"));
  block.r_Attr().DeclareItem(L"Filename", QevmsgData(L"/old/path.txt"));
  block.r_Attr().DeclareItem(L"Format", QevmsgData(L"Metastock-TXT"));
  block.r_Attr().DeclareItem(L"Overwrite", QevmsgData(std::uint32_t(1)));
  block.r_Attr().DeclareItem(L"Synthesise", QevmsgData(std::int32_t(8 | 2)));
  TempDir dir;
  QVStoreParseOHLCvDSetModel m(&s.store);
  m.Prepare4Period(s.bhp);
  m.OnInitDialog();
  EXPECT_EQ(m.ImportPath(), L"/old/path.txt");
  EXPECT_TRUE(m.Overwrite());
  EXPECT_TRUE(m.Boxes().checked[1] && m.Boxes().checked[3] && !m.Boxes().checked[0]);
  m.SetImportPath(dir.Write("p.txt", "BHP,240304,10,11,9,10.5,100\n"));
  m.SetOverwrite(false);
  m.OnBnClickedSynthesize(0, true);
  m.OnBnClickedParse();
  m.OnBnClickedSave();
  for (const wchar_t* name : {L"Filename", L"Format", L"Overwrite"}) EXPECT_FALSE(block.r_Attr().Exists(name));
  EXPECT_EQ(std::wstring(Child(block, L"Filename").c_wstr()), m.ImportPath());
  EXPECT_EQ(Child(block, L"Overwrite").c_uint(), 0u);
  EXPECT_EQ(QevmsgField(block.r_Attr().SelectObject(L"Synthesise")).c_int(), 1 | 2 | 8);
}

// ---- the index import -------------------------------------------------------------------------

TEST(IndexImport, FredWithSynthesisIntoTheCloseSlot) {
  StoreFixture s;
  TempDir dir;
  EventLog events;
  QevmsgField spx(Child(s.indices, L"SPX"));
  QVStoreParseIndexDSetModel m(&s.store);
  m.Prepare4Period(spx);
  EXPECT_TRUE(s.market.r_Attr().Exists(L"QVStoreParseIndexDSetDlg"));
  AddTemplate(m, ParserDefaultIndexFRED().tag, ParserDefaultIndexFRED().parse);
  m.OnInitDialog();
  Choose(m, L"FRED-Simple-CSV");
  EXPECT_FALSE(m.Boxes().enabled[3]);
  for (int box : {0, 1, 2}) m.OnBnClickedSynthesize(box, true);
  m.SetImportPath(dir.Write("sp500.csv", "observation_date,SP500\n2024-01-02,4742.83\n2024-01-03,4704.81\n2024-01-04,.\n"));
  m.OnBnClickedParse();
  ASSERT_EQ(m.IndexRows().size(), 2u);
  EXPECT_EQ(m.IndexRows()[0].code, L"SPX");
  EXPECT_EQ(m.IndexRows()[1].index, 4704.81);
  EXPECT_EQ(m.ParseStatus(), L"Datasets:2 Errors:1");
  EXPECT_EQ(events.entries.back().advice.back(), L"IndexDSet's with errors not updated");
  m.OnBnClickedSave();
  QevmsgField m01(Child(Child(spx, L"Y2024"), L"M01"));
  dstore::Bar first = StoredBar(Child(m01, L"D02")), second = StoredBar(Child(m01, L"D03"));
  EXPECT_FALSE(dstore::IsPresentToWrite(first.open));
  EXPECT_EQ(first.high, 4742.83);
  EXPECT_EQ(first.low, 4742.83);
  EXPECT_EQ(first.close, 4742.83);
  EXPECT_EQ(second.open, 4704.81);
  EXPECT_EQ(second.close, 4704.81);
  EXPECT_EQ(m.SaveStatus(), L"Datasets:2");
  EXPECT_EQ(events.Messages(Zypevent::kInfo).back(), L"Updated IndexDSets: 2(Index) Errors: 0");
  EXPECT_EQ(QevmsgField(QevmsgField(spx.r_Attr().SelectObject(L"QVStoreParseIndexDSetDlg")).r_Attr().SelectObject(
                L"Synthesise"))
                .c_int(),
            7);
}

TEST(IndexImport, EndOfDayWritesOnlyIntoSetsNamedLikeTheFirstCode) {
  StoreFixture s;
  TempDir dir;
  EventLog events;
  QVStoreParseIndexDSetModel m(&s.store);
  m.Prepare4FolderOHLCvs(s.indices, dir.Write("idx.csv", "spx,2024-01-02,4742.83\nNDX,2024-01-02,16543.9\nSPX,2024-01-03,4704.81\n"),
                         L"Codes");
  EXPECT_EQ(std::wstring(m.ParserFolder().c_name()), L"OHLCvEoD");
  AddTemplate(m, L"Codes", L"<Code>[,]<YYYY>-<MM>-<DD>,<Index>");
  m.OnInitDialog();
  EXPECT_EQ(m.GetImportFormat(), L"Codes");
  m.OnBnClickedParse();
  m.OnBnClickedSave();
  EXPECT_TRUE(Child(s.indices, L"SPX").Exists(L"Y2024"));
  EXPECT_FALSE(Child(s.indices, L"NDX").Exists(L"Y2024"));
  EXPECT_FALSE(Child(s.miners, L"BHP").Exists(L"Y2024"));
  EXPECT_EQ(m.BarsUpdated(), 2);
  auto infos = events.Messages(Zypevent::kInfo);
  ASSERT_GE(infos.size(), 2u);
  EXPECT_EQ(infos[infos.size() - 2], L"Updated IndexDSet:SPX 2(IndexDSet)");

  events.Clear();
  QVStoreParseIndexDSetModel none(&s.store);
  none.Prepare4FolderOHLCvs(s.watch, dir.Write("idx2.csv", "SPX,2024-01-02,4742.83\n"), L"Codes");
  AddTemplate(none, L"Codes", L"<Code>[,]<YYYY>-<MM>-<DD>,<Index>");
  none.OnInitDialog();
  none.OnBnClickedParse();
  none.OnBnClickedSave();
  EXPECT_EQ(events.Messages(Zypevent::kError),
            std::vector<std::wstring>{L"Cannot isolate Datastore IndexDSet entry for stock[SPX]"});
}
