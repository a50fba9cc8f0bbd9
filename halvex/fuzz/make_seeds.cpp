// Writes seed inputs for the fuzz targets: valid images and store files, among them ones nesting
// as deep as a tree may.
#include <cstdio>
#include <filesystem>
#include <string>

#include "halvex/halvex.h"
#include "halvex/nesting.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  fs::path images = argv[1], stores = argv[2];
  fs::create_directories(images);
  fs::create_directories(stores);
  for (int i = 0; i < 4; ++i) {
    QevmsgBSTR m(2, 2024);
    m.SetName(L"ZypmsgPing");
    m.r_data() = QevmsgData::Bytes(std::string(24, '\0').data(), 24);
    QevmsgField a = m.InitItem(1);
    a.DeclareItem(L"Src", QevmsgData(L"Host.Hub.Con1")).r_Stck().Push(QevmsgData(L"if\U0001F600"));
    a.DeclareItem(L"Dst", QevmsgData(L"Peer.Hub"));
    QevmsgField d = m.InitItem(16);
    for (int k = 0; k < i * 3; ++k) d.DeclareItem((L"F" + std::to_wstring(k)).c_str(), QevmsgData(k * 1.5)).r_Attr().DeclareItem(L"A", QevmsgData(std::int32_t(k)));
    m.SetImageFlags(i);
    m.PrepareZypiomage();
    FILE* f = std::fopen((images / ("seed" + std::to_string(i))).c_str(), "wb");
    std::fwrite(m.Zypiomage(), 1, m.ZypiomageSize(), f);
    std::fclose(f);
  }
  // an image whose data item nests down to the limit
  {
    QevmsgBSTR m(2, 2024);
    m.SetName(L"Deep");
    QevmsgField at = m.InitItem(16);
    for (int d = Qevmsg_GetDepth(at) + 1; d <= kZypmsgMaxDepth; ++d) at.Seat(at.r_Desc().PushBack(L"L"));
    at.SetData(QevmsgData(std::int32_t(1)));
    if (!m.PrepareZypiomage()) return 1;
    FILE* f = std::fopen((images / "seed-deep").c_str(), "wb");
    std::fwrite(m.Zypiomage(), 1, m.ZypiomageSize(), f);
    std::fclose(f);
  }
  // a store nesting down to the limit, its deepest levels in sections nested in each other
  {
    ZypmsgMgr* s = ZypmsgMgr::Factory(stores / "seed-deep", 2, 2024, 0);
    QevmsgField at(*s);
    for (int d = 1; d <= kZypmsgMaxDepth; ++d) {
      at.Seat(at.r_Desc().PushBack(L"L"));
      if (d > kZypmsgMaxDepth - 40) at.r_Desc().SetPermissions(4, 0);
    }
    at.SetData(QevmsgData(std::int32_t(1)));
    if (!s->Save()) return 1;
    delete s;
  }
  for (int i = 0; i < 3; ++i) {
    fs::path p = stores / ("seed" + std::to_string(i));
    ZypmsgMgr* s = ZypmsgMgr::Factory(p, 2, 2048, 0);
    for (int k = 0; k < i + 1; ++k) {
      QevmsgField set = s->DeclareItem((L"Set" + std::to_wstring(k)).c_str());
      set.r_Attr().DeclareItem(L"$OHLCvs");
      if (i > 0) set.r_Desc().SetPermissions(4, 0);
      for (int d = 0; d < 3; ++d) set.DeclareItem((L"D" + std::to_wstring(d)).c_str(), QevmsgData::Bytes("abcdefgh", 8));
    }
    Qevmsg_SetTStamp(*s, 45000, 0);
    s->Save();
    delete s;
  }
  return 0;
}
