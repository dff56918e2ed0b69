#include "core/System.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

}  // namespace
