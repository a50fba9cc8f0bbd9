// What the process writes to its standard output and error, for the journeys that check the program
// keeps quiet there.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace journey {

// What the process writes to its standard output and error while it lives (both go to a file).
class Output {
 public:
  // errorsToo false: standard output only.
  explicit Output(bool errorsToo = true) {
    std::fflush(stdout);
    std::fflush(stderr);
    char name[] = "/tmp/vantelo-journey-out-XXXXXX";
    m_fd = ::mkstemp(name);
    m_path = name;
    m_out = ::dup(1);
    m_err = ::dup(2);
    ::dup2(m_fd, 1);
    if (errorsToo) ::dup2(m_fd, 2);
  }
  // Back to where they went; what was written.
  std::string End() {
    if (m_fd < 0) return m_text;
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(m_out, 1);
    ::dup2(m_err, 2);
    ::close(m_out);
    ::close(m_err);
    ::close(m_fd);
    m_fd = -1;
    std::ifstream in(m_path, std::ios::binary);
    m_text.assign(std::istreambuf_iterator<char>(in), {});
    std::remove(m_path.c_str());
    return m_text;
  }
  ~Output() { End(); }

 private:
  int m_fd = -1, m_out = -1, m_err = -1;
  std::string m_path, m_text;
};

}  // namespace journey
