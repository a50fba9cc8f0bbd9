// Another copy of the program started on a workspace as the user starts it: the real program in a
// process of its own on the same home and display.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace journey {

class SecondCopy {
 public:
  explicit SecondCopy(const std::filesystem::path& workspace) {
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::filesystem::path program = std::filesystem::path(std::string(self, n > 0 ? n : 0)).parent_path() / "vantelo";
    m_pid = ::fork();
    if (m_pid == 0) {
      ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // its exit is judged by the files it leaves
      ::execl(program.c_str(), "vantelo", workspace.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  SecondCopy(const SecondCopy&) = delete;
  SecondCopy& operator=(const SecondCopy&) = delete;
  ~SecondCopy() {
    if (Running()) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, &m_status, 0);
    }
  }
  pid_t Pid() const { return m_pid; }
  bool Running() {
    if (m_pid <= 0 || m_ended) return false;
    if (::waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_ended = true;
    return !m_ended;
  }
  bool EndedWell() const { return m_ended && WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0; }

 private:
  pid_t m_pid = -1;
  int m_status = 0;
  bool m_ended = false;
};

}  // namespace journey
