// Writes the seeds of the workspace items fuzz target into the folder given.
#include <cstdio>
#include <filesystem>

#include "app/workspace/fuzz/items_seeds.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  int n = 0;
  for (const std::string& seed : itemsfuzz::Seeds()) {
    FILE* f = std::fopen((dir / ("seed" + std::to_string(n++))).c_str(), "wb");
    if (!f) return 1;
    std::fwrite(seed.data(), 1, seed.size(), f);
    std::fclose(f);
  }
  return 0;
}
