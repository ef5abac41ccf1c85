// The process state that keeps memory out of core files, read back from
// outside: the real zarel-bridge, and a peer without privileges that tries
// to read it as a debugger would.
#include "main/process_hardening.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "test_support.h"

namespace zarel {
namespace {

using testing::TempDir;

// The soft and hard core file limits of a process as /proc shows them.
std::string coreLimitsOf(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (line.rfind("Max core file size", 0) != 0) continue;
    std::istringstream fields(line.substr(std::string("Max core file size").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    return soft + " " + hard;
  }
  return "<no core limit line>";
}

// Leaves this process, and whatever it runs next, without capabilities: a
// root process of the test keeps none of root's rights to trace others.
// false when that failed.
bool dropAllCapabilities() {
  for (int cap = 0; cap <= CAP_LAST_CAP; ++cap) prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[2] = {};
  return syscall(SYS_capset, &header, none) == 0;
}

// Whether a process with no capabilities may read `pid`'s environment, which
// takes the same right as reading its memory. Both sides are without
// capabilities: a peer may never read a process with rights beyond its own.
bool unprivilegedPeerCanRead(pid_t pid) {
  const pid_t probe = fork();
  if (probe == 0) {
    if (!dropAllCapabilities()) _exit(2);
    const int fd = open(("/proc/" + std::to_string(pid) + "/environ").c_str(), O_RDONLY);
    _exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(probe, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the probe could not drop its capabilities";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A child without capabilities that runs `program` with standard input and
// output on pipes; with nullptr it says "ready" and waits to be ended.
class Child {
 public:
  Child(const char* program, const TempDir& data) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    const std::string dataHome = data.path().string();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      close(in[1]);
      close(out[0]);
      if (!dropAllCapabilities()) _exit(2);
      if (!program) {
        [[maybe_unused]] const auto said = write(STDOUT_FILENO, "ready\n", 6);
        pause();
        _exit(0);
      }
      setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
      execl(program, program, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~Child() {
    close(input_);
    close(output_);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

  // One request answered: the bridge is past its start-up.
  std::string answer(const std::string& request) {
    EXPECT_EQ(write(input_, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    return readLine();
  }

  std::string readLine() {
    std::string line;
    char c = 0;
    while (read(output_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

TEST(KeepMemoryOutOfDumps, LeavesNoCoreLimitAndANonDumpableProcess) {
  const pid_t child = fork();
  if (child == 0) {
    const bool hardened = keepMemoryOutOfDumps().empty();
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    _exit(hardened && prctl(PR_GET_DUMPABLE) == 0 && core.rlim_cur == 0 && core.rlim_max == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(KeepMemoryOutOfDumps, TheBridgeStartsHardened) {
  TempDir data;
  Child bridge(ZAREL_BRIDGE_PATH, data);
  EXPECT_EQ(bridge.answer("{\"id\":1,\"cmd\":\"vault_get_root\",\"args\":{}}\n"),
            "{\"id\":1,\"ok\":true,\"result\":null}");
  EXPECT_EQ(coreLimitsOf(bridge.pid()), "0 0");
  EXPECT_FALSE(unprivilegedPeerCanRead(bridge.pid()));
  // An ordinary process of the same kind: the probe reads it.
  Child ordinary(nullptr, data);
  ASSERT_EQ(ordinary.readLine(), "ready");
  EXPECT_TRUE(unprivilegedPeerCanRead(ordinary.pid()));
}

}  // namespace
}  // namespace zarel
