// The MariaDB server that tools/test.sh starts on loopback, as its
// environment names it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/MySql.h"

// Connections use the default port, which the client library takes from
// MYSQL_TCP_PORT once, when it is first initialised: set before any test.
inline const bool kTestServerPortSet = [] {
  if (const char* port = std::getenv("ZORVANT_TEST_MYSQL_PORT")) setenv("MYSQL_TCP_PORT", port, 0);
  return true;
}();

// Entry 1 ("test") of a server list for the test server; false without one.
inline bool TestServerLogin(TSQLlogin& login) {
  const char* host = std::getenv("ZORVANT_TEST_MYSQL_HOST");
  const char* port = std::getenv("ZORVANT_TEST_MYSQL_PORT");
  const char* user = std::getenv("ZORVANT_TEST_MYSQL_USER");
  const char* password = std::getenv("ZORVANT_TEST_MYSQL_PASSWORD");
  if (!kTestServerPortSet || !host || !port || !user || !password) return false;
  login.Index = 1;
  login.ServerName = "test";
  login.Host = host;
  login.User = user;
  login.Password = password;
  return true;
}

// tools/test.sh starts the server and requires it; a binary run by hand may
// go without.
inline bool TestServerRequired() {
  const char* required = std::getenv("ZORVANT_REQUIRE_MYSQL");
  return required != nullptr && *required != '\0' && std::string(required) != "0";
}

// In a test body or SetUp: fills `login`, else fails or skips the test.
#define REQUIRE_TEST_SERVER(login)                                                                      \
  if (!TestServerLogin(login)) {                                                                        \
    if (TestServerRequired())                                                                           \
      FAIL() << "no MySQL test server (ZORVANT_TEST_MYSQL_* not set) but ZORVANT_REQUIRE_MYSQL is set"; \
    GTEST_SKIP() << "no MySQL test server (ZORVANT_TEST_MYSQL_* not set)";                              \
  }
