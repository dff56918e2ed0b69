// Reading one cell of a stored result: the last row costs what the first
// costs. Needs the test server of tools/mariadb-test-server.sh (its
// ZORVANT_TEST_MYSQL_* variables); without it the benchmarks are skipped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "core/MySql.h"

namespace {

struct ServerTable {
  TSQLdata session;
  MySqlTable table;
  std::string error;
  bool ok = false;

  ServerTable() {
    const char* host = std::getenv("ZORVANT_TEST_MYSQL_HOST");
    const char* port = std::getenv("ZORVANT_TEST_MYSQL_PORT");
    const char* user = std::getenv("ZORVANT_TEST_MYSQL_USER");
    const char* password = std::getenv("ZORVANT_TEST_MYSQL_PASSWORD");
    if (!host || !port || !user || !password) return;
    setenv("MYSQL_TCP_PORT", port, 0);
    std::string state;
    if (!MySqlLoadLibrary(session, state, error)) return;
    session.Login.Host = host;
    session.Login.User = user;
    session.Login.Password = password;
    if (MySqlLogin(session, error) != MySqlLoginResult::Connected) return;
    // 100,000 rows made by the server itself, not stored in a table.
    if (!MySqlExecute(session, "SET SESSION max_recursive_iterations = 1000000", error)) return;
    ok = table.Open(session,
                    "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 100000) "
                    "SELECT n, CONCAT('row ', n) FROM c",
                    error);
  }
  ~ServerTable() {
    table.Free();
    MySqlDisconnect(session);
  }
};

ServerTable& Table() {
  static ServerTable t;
  return t;
}

void BM_CellOfRow(benchmark::State& state) {
  ServerTable& t = Table();
  if (!t.ok) {
    state.SkipWithError(("no MySQL test server: " + t.error).c_str());
    return;
  }
  const uint64_t row = state.range(0) == 0 ? 0 : t.table.RowCount() - 1;
  std::string text;
  for (auto _ : state) benchmark::DoNotOptimize(t.table.Cell(row, 1, text));
}
BENCHMARK(BM_CellOfRow)->Arg(0)->Arg(1);

}  // namespace
