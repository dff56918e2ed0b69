/* A stand-in for the MySQL client library: every entry point the loader
   resolves, a client version chosen at build time, and no server. Built with
   FAKE_NO_ESCAPE it lacks mysql_real_escape_string. */
#include <stddef.h>

#ifndef FAKE_CLIENT_VERSION
#define FAKE_CLIENT_VERSION 60099
#endif

#define STR2(x) #x
#define STR(x) STR2(x)

#define EXPORT __attribute__((visibility("default")))

EXPORT unsigned long mysql_get_client_version(void) { return FAKE_CLIENT_VERSION; }
EXPORT const char* mysql_get_client_info(void) { return "fake " STR(FAKE_CLIENT_VERSION); }
EXPORT int mysql_server_init(int argc, char** argv, char** groups) {
  (void)argc;
  (void)argv;
  (void)groups;
  return 0;
}
#define FAKE_UNUSED(name) \
  EXPORT void name(void) {}

#ifdef FAKE_REFUSE_CHARSET
/* A server that takes the login and then refuses the character set. */
static char fake_handle[64];
EXPORT void* mysql_init(void* mysql) {
  (void)mysql;
  return fake_handle;
}
EXPORT int mysql_options(void* mysql, int option, const void* arg) {
  (void)mysql;
  (void)option;
  (void)arg;
  return 0;
}
EXPORT void* mysql_real_connect(void* mysql, const char* host, const char* user, const char* password, const char* db,
                                unsigned int port, const char* socket, unsigned long flags) {
  (void)host;
  (void)user;
  (void)password;
  (void)db;
  (void)port;
  (void)socket;
  (void)flags;
  return mysql;
}
EXPORT int mysql_set_character_set(void* mysql, const char* name) {
  (void)mysql;
  (void)name;
  return 1;
}
EXPORT const char* mysql_error(void* mysql) {
  (void)mysql;
  return "character set refused";
}
EXPORT void mysql_close(void* mysql) { (void)mysql; }
#else
/* No server behind it: a connection cannot even be started. */
EXPORT void* mysql_init(void* mysql) {
  (void)mysql;
  return NULL;
}
FAKE_UNUSED(mysql_options)
FAKE_UNUSED(mysql_real_connect)
FAKE_UNUSED(mysql_set_character_set)
FAKE_UNUSED(mysql_close)
FAKE_UNUSED(mysql_error)
#endif
FAKE_UNUSED(mysql_get_server_info)
FAKE_UNUSED(mysql_character_set_name)
FAKE_UNUSED(mysql_list_dbs)
FAKE_UNUSED(mysql_list_tables)
FAKE_UNUSED(mysql_select_db)
FAKE_UNUSED(mysql_real_query)
FAKE_UNUSED(mysql_store_result)
FAKE_UNUSED(mysql_num_fields)
FAKE_UNUSED(mysql_num_rows)
FAKE_UNUSED(mysql_data_seek)
FAKE_UNUSED(mysql_fetch_row)
FAKE_UNUSED(mysql_fetch_lengths)
FAKE_UNUSED(mysql_fetch_field)
FAKE_UNUSED(mysql_fetch_field_direct)
FAKE_UNUSED(mysql_free_result)
FAKE_UNUSED(mysql_row_tell)
FAKE_UNUSED(mysql_row_seek)
#ifndef FAKE_NO_ESCAPE
FAKE_UNUSED(mysql_real_escape_string)
#endif
