/*
 * Runs a real sshd for a test by way of a shell script, and can make it fall silent. The
 * constructor creates a temporary folder and starts the server there; host key, log and pid are
 * later read from files in that folder. The destructor thaws a frozen server, has the script stop
 * it and deletes the folder. RunProgram does the launching and returns -1 when there is no exit
 * code to give.
 */
#include "SshServer.h"

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "Fakes.h"

extern char** environ;

int RunProgram(const std::vector<std::string>& argv, std::string& output, const std::string& input) {
  output.clear();
  int out[2], in[2];
  // Close-on-exec keeps the spare pipe ends out of the child, where an open write end would hold
  // off end of file; the dup2 copies on 0 and 1 stay open.
  if (::pipe2(out, O_CLOEXEC) != 0) return -1;
  if (::pipe2(in, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return -1;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  ::close(in[0]);
  if (rc == 0 && !input.empty()) {
    if (::write(in[1], input.data(), input.size()) < 0) {}
  }
  ::close(in[1]);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  if (rc != 0) return -1;
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0) {}
  // A program ended by a signal gives -1, the same as one that could not be started.
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string SshServer::User() {
  const passwd* pw = ::getpwuid(::geteuid());
  return pw ? pw->pw_name : "";
}

SshServer::SshServer(bool passwords, bool slowSession) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zorvant-sshd-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    ADD_FAILURE() << "no temporary folder";
    return;
  }
  // Set only once the folder exists; an empty dir_ tells the destructor there is nothing to stop
  // or remove.
  dir_ = tmpl + "/";
  std::string out;
  std::vector<std::string> argv = {"bash", std::string(ZORVANT_SOURCE_DIR) + "/tools/sshd-test-server.sh", "start",
                                   dir_};
  argv.push_back(passwords ? "password" : "keys");
  if (slowSession) argv.push_back("slow");
  const int rc = RunProgram(argv, out);
  // The script prints the port on standard output; text without a leading number gives 0, which
  // running() reports as not started.
  port_ = rc == 0 ? std::atoi(out.c_str()) : 0;
  if (port_ <= 0) ADD_FAILURE() << "the test sshd did not start (exit " << rc << "): " << log();
}

SshServer::~SshServer() {
  if (dir_.empty()) return;
  // A stopped process does not act on an ordinary termination signal until it is continued.
  if (frozen_) Freeze(false);
  std::string out;
  RunProgram({"bash", std::string(ZORVANT_SOURCE_DIR) + "/tools/sshd-test-server.sh", "stop", dir_}, out);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string SshServer::hostPublicKey() const {
  std::string key = ReadFile(dir_ + "host_ed25519.pub");
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
  return key;
}

std::string SshServer::log() const { return ReadFile(dir_ + "sshd.log"); }

namespace {

// The parent of a process from /proc (0 when it is gone).
int ParentOf(int pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The program name in brackets may itself hold spaces or brackets, so the last ')' is the one to
  // count from: in "812 (sshd) S 640" it is at 9, and the parent's number starts at 13.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 4 > stat.size()) return 0;
  return std::atoi(stat.c_str() + close + 4);  // after ") S "
}

}  // namespace

void SshServer::Freeze(bool stopped) {
  const int root = std::atoi(ReadFile(dir_ + "pid").c_str());
  // kill with 0 or a negative number would address whole process groups, the test's own among
  // them.
  if (root <= 0) return;
  std::vector<int> tree = {root};
  // Processes below the server, found by walking up from each.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::atoi(name.c_str());
    // With root 640, a session 812 below it matches at the first hop and its child 830 at the
    // second. The walk ends at process 1, at one that is gone (0), or after 16 hops.
    for (int p = ParentOf(pid), hops = 0; p > 1 && hops < 16; p = ParentOf(p), ++hops)
      if (p == root) {
        tree.push_back(pid);
        break;
      }
  }
  for (int pid : tree) ::kill(pid, stopped ? SIGSTOP : SIGCONT);
  frozen_ = stopped;
}
