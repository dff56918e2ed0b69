#include "core/System.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "Fakes.h"

namespace {

// Polls a real child to its end (at most 10 s).
bool WaitFor(sys::ChildProcess& child) {
  for (int i = 0; i < 1000; ++i) {
    if (child.Finished()) return true;
    ::usleep(10000);
  }
  return false;
}

TEST(StartChild, StandardInputAndErrorTail) {
  TempDir dir;
  const std::string out = dir.file("out.txt");
  sys::StartOptions options;
  options.standardInput = std::string("line one\nsecret two");
  options.keepErrorTail = true;
  options.ownProcessGroup = true;
  auto child = sys::SpawnChild(
      "/bin/sh", {"-c", "cat > \"$0\"; echo first >&2; printf 'last line\\r\\n\\n' >&2; exit 3", out}, options);
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(WaitFor(*child));
  EXPECT_EQ(child->ExitCode(), 3);
  EXPECT_EQ(ReadFile(out), "line one\nsecret two");
  EXPECT_EQ(child->ErrorTail(), "last line");

  // An empty text is end of file at once; a child that ignores its input
  // and writes much error output neither blocks nor loses the last line.
  options.standardInput = std::string();
  child = sys::SpawnChild("/bin/sh",
                          {"-c",
                           "cat > \"$0\"; i=0; while [ $i -lt 3000 ]; do echo \"noise $i\" >&2; "
                           "i=$((i+1)); done; echo done >&2",
                           out},
                          options);
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(WaitFor(*child));
  EXPECT_EQ(child->ExitCode(), 0);
  EXPECT_EQ(ReadFile(out), "");
  EXPECT_EQ(child->ErrorTail(), "done");

  // Without the options nothing is kept.
  child = sys::SpawnChild("/bin/sh", {"-c", "exit 0 </dev/null"}, {});
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(WaitFor(*child));
  EXPECT_EQ(child->ErrorTail(), "");
}

// Ending a group: SIGTERM first, so a child that cleans up on it can; one
// that ignores it is killed after the grace period, its group with it.
TEST(StartChild, KillGroupTermsThenKills) {
  TempDir dir;
  sys::StartOptions options;
  options.ownProcessGroup = true;
  auto child = sys::SpawnChild(
      "/bin/sh", {"-c", "trap 'echo clean > \"$0\"; exit 0' TERM; while :; do sleep 0.05; done", dir.file("clean")},
      options);
  ASSERT_NE(child, nullptr);
  ::usleep(200000);
  child->KillGroup();
  EXPECT_TRUE(child->Finished());
  EXPECT_EQ(ReadFile(dir.file("clean")), "clean\n");

  // TERM ignored by the leader and a member of its group: both end.
  child = sys::SpawnChild("/bin/sh",
                          {"-c", "trap '' TERM; sh -c 'trap \"\" TERM; echo $$ > \"$0\"; while :; do sleep 0.05; done' \"$0\" & "
                                 "while :; do sleep 0.05; done",
                           dir.file("member")},
                          options);
  ASSERT_NE(child, nullptr);
  int member = 0;
  for (int i = 0; i < 200 && member <= 0; ++i) {
    ::usleep(10000);
    member = std::atoi(ReadFile(dir.file("member")).c_str());
  }
  ASSERT_GT(member, 0);
  child->KillGroup();
  EXPECT_TRUE(child->Finished());
  EXPECT_EQ(child->ExitCode(), -1);
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    // Gone, or a zombie that nobody has reaped yet.
    const std::string stat = ReadFile("/proc/" + std::to_string(member) + "/stat");
    const size_t close = stat.rfind(')');
    gone = close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
    if (!gone) ::usleep(10000);
  }
  EXPECT_TRUE(gone);
}

}  // namespace
