// zorvant-sftp: runs an upload script of the program with OpenSSH's sftp.
//   zorvant-sftp [--ssh-config=FILE] /script=PATH | PATH   (password on standard input)
//   zorvant-sftp --scramble                                (text on standard input)
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/Filelib.h"
#include "uploader/Askpass.h"
#include "uploader/SftpRunner.h"

using namespace sftprun;

namespace {

constexpr int64_t kTimeLimitMs = 3600LL * 1000;
// Longer than the 20 seconds that ssh-keyscan gets for a connection attempt, so it can give up by
// itself first.
constexpr int64_t kKeyscanLimitMs = 30 * 1000;

// Written by the signal handler and read in WaitChild; it is never reset, so a signal that came
// before the wait is seen there too.
volatile sig_atomic_t g_stopSignal = 0;
void OnStop(int sig) { g_stopSignal = sig; }

int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "zorvant-sftp: %s\n", message.c_str());
  return code;
}

// Reads a descriptor to its end, at most limit bytes; false when longer or on an error.
bool ReadAll(int fd, std::string& out, size_t limit) {
  out.clear();
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
    // The test follows the append, so exactly limit bytes pass, and on false out may hold up to a
    // buffer more.
    if (out.size() > limit) return false;
  }
}

bool ReadFileLimited(const std::string& path, std::string& out, size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ReadAll(fd, out, limit);
  ::close(fd);
  return ok;
}

bool WritePrivateFile(const std::string& path, const std::string& content) {
  // O_EXCL makes a name that exists already an error, so nothing found there is overwritten or
  // followed as a link.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return ::close(fd) == 0 && done == content.size();
}

// The private folder and what lies in it; removed on every way out.
struct PrivateFolder {
  std::string path;
  std::vector<std::string> files;
  ~PrivateFolder() {
    // rmdir works only on an empty folder, so the files go first. For a listed file that was not
    // created, unlink just fails.
    for (const std::string& f : files) ::unlink(f.c_str());
    if (!path.empty()) ::rmdir(path.c_str());
  }
  bool Create() {
    const char* tmp = ::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zorvant-sftp-XXXXXX";
    // mkdtemp puts the random name into pattern itself and creates the folder with mode 0700; path
    // is set only on success, so the destructor does not try to remove a folder that was not made.
    if (!::mkdtemp(pattern.data())) return false;
    path = pattern;
    return true;
  }
  std::string File(const std::string& name) {
    // Listed before it exists, so a file written only in part is removed as well.
    files.push_back(path + "/" + name);
    return files.back();
  }
};

// Starts program (looked up in PATH) with its own process group and the
// given standard input and output; the child dies with the runner.
pid_t Start(const std::vector<std::string>& argv, int inFd, int outFd, int errFd = -1) {
  std::vector<char*> args;
  // The pointers lead into argv's strings and are gathered before the fork, which leaves the child
  // only system calls up to execvp.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The death signal covers only a parent that dies after prctl; another parent id here means that
  // ours was gone before it.
  if (::getppid() != parent) ::_exit(127);
  // dup2's copies lose close-on-exec and live on in the new program; -1 keeps the runner's own
  // descriptor.
  if (inFd >= 0) ::dup2(inFd, 0);
  if (outFd >= 0) ::dup2(outFd, 1);
  if (errFd >= 0) ::dup2(errFd, 2);
  ::signal(SIGPIPE, SIG_DFL);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

int NullInput() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

bool HasKey(const std::vector<HostKey>& keys, const HostKey& key) {
  for (const HostKey& k : keys)
    if (k.type == key.type && k.base64 == key.base64) return true;
  return false;
}

// Waits for the child; at the limit or on a stop signal its group is ended.
// While waiting, serve() runs when one of fds (-1 for none) is readable.
enum class WaitEnd { Exited, TimeLimit, Stopped };
// Checks the child without blocking, then sleeps in poll for at most 100 ms, so an exit, the limit
// or a stop signal is noticed soon even when no descriptor stirs. status is set by waitpid and is
// meant for use after Exited.
WaitEnd WaitChild(pid_t pid, int64_t limitMs, int& status, const std::vector<int>& fds,
                  const std::function<void()>& serve) {
  std::vector<pollfd> polled;
  for (int fd : fds)
    if (fd >= 0) polled.push_back({fd, POLLIN, 0});
  const int64_t end = NowMs() + limitMs;
  for (;;) {
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) return WaitEnd::Exited;
    const bool stop = g_stopSignal != 0;
    // SIGKILL goes to the group and then to the child itself, which may not have reached setpgid
    // yet; the waitpid below reaps it. A stop signal wins over the time limit in the result.
    if (stop || NowMs() >= end || (w < 0 && errno != EINTR)) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
      return stop ? WaitEnd::Stopped : WaitEnd::TimeLimit;
    }
    const int r = ::poll(polled.data(), polled.size(), 100);
    if (r > 0 && serve) serve();
  }
}

// The server as the messages name it: host, and ":" port when one is set.
std::string Where(const UploadPlan& plan) { return plan.host + (plan.port > 0 ? ":" + std::to_string(plan.port) : ""); }

// The cause of a failed run from ssh's and sftp's messages: the last line
// that names one (a refused connection, a link gone silent, a refused login,
// a host key that is not the pinned one), as the line to end with; "" when
// no line names a cause.
std::string FailureCause(const std::string& messages, const std::string& where) {
  // Within a line the first entry found wins. Each cause must hold one %s, because the replace
  // below uses its position without a test.
  static const struct {
    const char* text;
    const char* cause;
  } kCauses[] = {
      {"Host key verification failed", "Host key verification failed. The host key of %s is not the pinned key"},
      {"REMOTE HOST IDENTIFICATION HAS CHANGED",
       "Host key verification failed. The host key of %s is not the pinned key"},
      {"Permission denied", "the login to %s was refused"},
      {"Too many authentication failures", "the login to %s was refused"},
      {"Timeout, server", "the link to %s timed out"},
      {"not responding", "the link to %s timed out"},
      {"Connection refused", "the server %s could not be reached"},
      {"Connection timed out", "the server %s could not be reached"},
      {"No route to host", "the server %s could not be reached"},
      {"Network is unreachable", "the server %s could not be reached"},
      {"Could not resolve hostname", "the server %s could not be reached"},
      {"kex_exchange_identification", "the server %s could not be reached"},
  };
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < messages.size();) {
    size_t nl = messages.find('\n', pos);
    if (nl == std::string::npos) nl = messages.size();
    std::string line = messages.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    pos = nl + 1;
  }
  for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    for (const auto& c : kCauses)
      if (line->find(c.text) != std::string::npos) {
        std::string text = c.cause;
        // With where "srv:22", a line ending in "Connection refused" gives "the server srv:22
        // could not be reached: " and then the line itself.
        return text.replace(text.find("%s"), 2, where) + ": " + *line;
      }
  return "";
}

std::string SelfPath() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// The role of the copy that ssh starts: the password goes as one line to standard output, where
// ssh reads it, and a result other than 0 means that there is none.
int Askpass(const char* socketPath) {
  std::string password;
  if (!AskpassFetch(socketPath, password)) return 1;
  password += "\n";
  const bool ok = std::fwrite(password.data(), 1, password.size(), stdout) == password.size();
  return std::fflush(stdout) == 0 && ok ? 0 : 1;
}

int Scramble() {
  std::string text, line;
  if (!ReadAll(0, text, 1024) || !PasswordFromInput(text, line)) return Fail(kExitFailure, "input too long");
  std::printf("%s\n", ScramblePassword(line).c_str());
  return 0;
}

// Goes through the script, the password, the host key, the private files, the password socket and
// the sftp run in that order; a failure ends it at once with an exit code. The key is checked
// before the password socket exists, so a server whose scanned key does not fit the pin gets no
// login attempt.
int Upload(const std::string& scriptFile, const std::string& sshConfig) {
  std::string script;
  if (!ReadFileLimited(scriptFile, script, 64 * 1024)) return Fail(kExitScript, "cannot read " + scriptFile);
  UploadPlan plan;
  std::string why;
  if (!ParseUploadScript(script, plan, why)) return Fail(kExitScript, "script refused, " + why);

  std::string input, password;
  if (!ReadAll(0, input, 1024) || !PasswordFromInput(input, password))
    return Fail(kExitFailure, "password longer than 1024 bytes");

  HostKey key;
  // key is filled here for a public key and by MatchFingerprint for a fingerprint; either way it
  // is the one key written to known_hosts, so ssh checks it again on its own connection.
  const PinKind pin = ClassifyPin(plan.hostKey, key);
  if (pin == PinKind::None) return Fail(kExitHostKey, "no host key pinned");
  {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return Fail(kExitFailure, "no pipe");
    std::vector<std::string> scan = {"ssh-keyscan", "-T", "20"};
    if (plan.port > 0) scan.insert(scan.end(), {"-p", std::to_string(plan.port)});
    scan.push_back(plan.host);
    // Its progress comments would hide sftp's message: they go nowhere.
    const int in = NullInput();
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // After this the runner closes its copy of the write end; only then can reading reach the end
    // of the output.
    const pid_t pid = Start(scan, in, out[1], quiet);
    ::close(out[1]);
    if (in >= 0) ::close(in);
    if (quiet >= 0) ::close(quiet);
    if (pid < 0) {
      ::close(out[0]);
      return Fail(kExitFailure, "cannot start ssh-keyscan");
    }
    ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
    std::string keys;
    int status = 0;
    // The read end is non-blocking, so drain takes what is there and returns instead of holding up
    // WaitChild's checks.
    auto drain = [&] {
      char buf[4096];
      ssize_t n;
      while ((n = ::read(out[0], buf, sizeof buf)) > 0 && keys.size() < 256 * 1024)
        keys.append(buf, static_cast<size_t>(n));
    };
    const WaitEnd end = WaitChild(pid, kKeyscanLimitMs, status, {out[0]}, drain);
    // The child may have written and ended between the last poll and waitpid; this takes the rest.
    drain();
    ::close(out[0]);
    if (end == WaitEnd::Stopped) return Fail(kExitFailure, "stopped");
    const std::vector<HostKey> scanned = ParseKeyscan(keys);
    // No key at all: nothing answered, which is no key mismatch.
    if (scanned.empty())
      return Fail(kExitUnreachable,
                  "the server " + Where(plan) + " could not be reached: no host key came back from it");
    if (pin == PinKind::Fingerprint && !MatchFingerprint(plan.hostKey, scanned, key))
      return Fail(kExitHostKey, "Host key verification failed. The host key of " + Where(plan) +
                                    " does not match the pinned fingerprint");
    if (pin == PinKind::PublicKey && !HasKey(scanned, key))
      return Fail(kExitHostKey,
                  "Host key verification failed. The host key of " + Where(plan) + " does not match the pinned key");
  }

  PrivateFolder folder;
  if (!folder.Create()) return Fail(kExitFailure, "cannot create a private folder");
  const std::string knownHosts = folder.File("known_hosts");
  const std::string batch = folder.File("batch");
  if (!WritePrivateFile(knownHosts, KnownHostsLine(kHostKeyAlias, key)) || !WritePrivateFile(batch, BatchText(plan)))
    return Fail(kExitFailure, "cannot write into " + folder.path);

  int listenFd = -1;
  bool served = false;
  // The variables set below pass through sftp to ssh. ssh starts SSH_ASKPASS, which is this
  // program again; main there finds ZORVANT_SFTP_ASKPASS and fetches the password from the socket.
  // "force" makes ssh use askpass even with a terminal.
  if (!password.empty()) {
    const std::string socketPath = folder.File("askpass");
    listenFd = AskpassListen(socketPath);
    const std::string self = SelfPath();
    if (listenFd < 0 || self.empty()) {
      if (listenFd >= 0) ::close(listenFd);
      return Fail(kExitFailure, "cannot serve the password");
    }
    ::setenv("ZORVANT_SFTP_ASKPASS", socketPath.c_str(), 1);
    ::setenv("SSH_ASKPASS", self.c_str(), 1);
    ::setenv("SSH_ASKPASS_REQUIRE", "force", 1);
  }

  SftpCall call;
  call.sshConfig = sshConfig;
  call.knownHosts = knownHosts;
  call.batchFile = batch;
  call.password = !password.empty();
  std::vector<std::string> argv = SftpArguments(plan, call);
  argv.insert(argv.begin(), "sftp");
  // sftp's and ssh's messages pass through a pipe: on to our own error
  // output as they come, and kept to name the cause of a failure.
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) {
    if (listenFd >= 0) ::close(listenFd);
    return Fail(kExitFailure, "no pipe");
  }
  const int in = NullInput();
  const pid_t pid = Start(argv, in, -1, err[1]);
  if (in >= 0) ::close(in);
  ::close(err[1]);
  if (pid < 0) {
    ::close(err[0]);
    if (listenFd >= 0) ::close(listenFd);
    return Fail(kExitFailure, "cannot start sftp");
  }
  ::fcntl(err[0], F_SETFL, ::fcntl(err[0], F_GETFL) | O_NONBLOCK);
  std::string messages;
  auto pass = [&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(err[0], buf, sizeof buf)) > 0) {
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(2, buf + done, static_cast<size_t>(n - done));
        if (w <= 0 && errno != EINTR) break;
        if (w > 0) done += w;
      }
      messages.append(buf, static_cast<size_t>(n));
      // Past 64 KiB only the last 32 KiB stay, which suits FailureCause, as it looks from the end.
      if (messages.size() > 64 * 1024) messages.erase(0, messages.size() - 32 * 1024);
    }
  };
  int status = 0;
  // Both descriptors share this one callback, so it tries both; each is non-blocking, and the loop
  // ends when no connection waits.
  const WaitEnd end = WaitChild(pid, kTimeLimitMs, status, {listenFd, err[0]}, [&] {
    if (listenFd >= 0)
      while (AskpassServe(listenFd, password, served)) {}
    pass();
  });
  pass();
  ::close(err[0]);
  if (listenFd >= 0) ::close(listenFd);
  // volatile keeps the compiler from leaving out these writes, as the characters are not read
  // afterwards.
  volatile char* p = password.data();
  for (size_t i = 0; i < password.size(); ++i) p[i] = 0;
  if (end == WaitEnd::TimeLimit) return Fail(kExitTimeLimit, "sftp ran longer than an hour and was ended");
  if (end == WaitEnd::Stopped) return Fail(kExitFailure, "stopped");
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
  // 127 is what Start's child returns when execvp fails.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return Fail(kExitFailure, "cannot start sftp");
  // Other codes of sftp pass through unchanged; an end by signal counts as the runner's own
  // failure.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : kExitFailure;
  const std::string cause = FailureCause(messages, Where(plan));
  if (!cause.empty()) return Fail(code, cause);
  if (!WIFEXITED(status)) return Fail(code, "sftp ended by signal " + std::to_string(WTERMSIG(status)));
  // sftp's own last line says what went wrong.
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // This comes before the arguments are read: ssh calls its askpass program with the prompt as
  // argument, which would be taken for a script path below.
  if (const char* socketPath = ::getenv("ZORVANT_SFTP_ASKPASS"); socketPath && *socketPath) return Askpass(socketPath);

  struct sigaction sa {};
  sa.sa_handler = OnStop;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  std::string sshConfig, scriptFile;
  bool scramble = false;
  // "/script=" is tested before the plain path, because it does not begin with "-" and would be
  // taken whole as a file name. A second script file falls through to the usage message.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--scramble") {
      scramble = true;
    } else if (a.rfind("--ssh-config=", 0) == 0) {
      sshConfig = a.substr(13);
    } else if (a.rfind("/script=", 0) == 0 && scriptFile.empty()) {
      scriptFile = a.substr(8);
    } else if (!a.empty() && a[0] != '-' && scriptFile.empty()) {
      scriptFile = a;
    } else {
      return Fail(kExitScript, "usage: zorvant-sftp [--ssh-config=FILE] /script=PATH | PATH");
    }
  }
  if (scramble) return Scramble();
  if (scriptFile.empty()) return Fail(kExitScript, "usage: zorvant-sftp [--ssh-config=FILE] /script=PATH | PATH");
  return Upload(scriptFile, sshConfig);
}
