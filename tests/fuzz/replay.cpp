// The test build's main for a fuzz target: its entry point, compiled without the fuzzer, takes
// every file of the seed folders once, as the fuzzer takes its corpus before it mutates. A fault
// stops the process under the sanitizers; a folder without a seed fails. With --report the run
// leaves a GoogleTest-style report, which scripts/test.sh counts with the suites'.
// Usage: <target>_replay [--report <xml file>] <folder>...
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

void Report(const std::string& path, const std::string& target, double seconds, const std::string& failure) {
  if (path.empty()) return;
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::ofstream out(path);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites tests=\"1\" failures=\"" << !failure.empty()
      << "\">\n  <testsuite name=\"Seeds\" tests=\"1\" failures=\"" << !failure.empty() << "\">\n"
      << "    <testcase name=\"EachSeedOnce\" classname=\"" << Escaped(target) << "\" status=\"run\" time=\"" << seconds
      << "\"";
  if (failure.empty())
    out << "/>\n";
  else
    out << ">\n      <failure message=\"" << Escaped(failure) << "\"/>\n    </testcase>\n";
  out << "  </testsuite>\n</testsuites>\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string report;
  std::vector<fs::path> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--report" && i + 1 < argc)
      report = argv[++i];
    else
      folders.emplace_back(arg);
  }
  const std::string target = fs::path(argv[0]).filename().string();
  if (folders.empty()) {
    std::fprintf(stderr, "usage: %s [--report <xml file>] <folder>...\n", argv[0]);
    return 2;
  }
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  const auto start = std::chrono::steady_clock::now();
  std::size_t seeds = 0;
  std::string failure;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
      if (e.is_regular_file()) files.push_back(e.path());
    if (ec) {
      failure = "cannot read " + folder.string() + ": " + ec.message();
      break;
    }
    // one order on every machine, so a fault that depends on an earlier seed repeats
    std::sort(files.begin(), files.end());
    if (files.empty()) {
      failure = folder.string() + " holds no seed";
      break;
    }
    for (const fs::path& file : files) {
      std::ifstream in(file, std::ios::binary);
      const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (!in.eof() && in.fail()) {
        failure = "cannot read " + file.string();
        break;
      }
      // an exact-size block, so a read past the end is caught
      std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.empty() ? 1 : bytes.size()]);
      std::copy(bytes.begin(), bytes.end(), copy.get());
      LLVMFuzzerTestOneInput(copy.get(), bytes.size());
      ++seeds;
    }
    if (!failure.empty()) break;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Report(report, target, seconds, failure);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s: %s\n", target.c_str(), failure.c_str());
    return 1;
  }
  std::fprintf(stderr, "%s: %zu seeds taken in %.2f s\n", target.c_str(), seeds, seconds);
  return 0;
}
