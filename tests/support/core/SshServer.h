// An OpenSSH server on 127.0.0.1 for upload tests, started by
// tools/sshd-test-server.sh in a temporary folder as the user running the
// tests; stopped at the end of the scope. Missing programs fail the test.
#pragma once

#include <string>
#include <vector>

class SshServer {
 public:
  // passwords: password logins too; slowSession: a session's sftp answers
  // only after 30 s (time to stop the server mid-session).
  explicit SshServer(bool passwords = false, bool slowSession = false);
  ~SshServer();
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  const std::string& dir() const { return dir_; }                // ends with "/"
  std::string sshConfig() const { return dir_ + "ssh_config"; }  // names the client key
  std::string hostPublicKey() const;                             // "ssh-ed25519 BASE64 comment"
  std::string log() const;                                       // sshd's log so far
  // SIGSTOP (true) or SIGCONT (false) to sshd and every process below it:
  // the link goes silent without closing.
  void Freeze(bool stopped);
  static std::string User();

 private:
  std::string dir_;
  int port_ = 0;
  bool frozen_ = false;
};

// Runs a program (argument vector, no shell) and gives its standard output
// and exit code; for ssh-keygen and friends in tests.
int RunProgram(const std::vector<std::string>& argv, std::string& output, const std::string& input = "");
