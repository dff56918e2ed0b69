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
/* No server behind it: a connection cannot even be started. */
EXPORT void* mysql_init(void* mysql) {
  (void)mysql;
  return NULL;
}

#define FAKE_UNUSED(name) \
  EXPORT void name(void) {}
FAKE_UNUSED(mysql_options)
FAKE_UNUSED(mysql_real_connect)
FAKE_UNUSED(mysql_get_server_info)
FAKE_UNUSED(mysql_character_set_name)
FAKE_UNUSED(mysql_set_character_set)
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
FAKE_UNUSED(mysql_close)
FAKE_UNUSED(mysql_error)
#ifndef FAKE_NO_ESCAPE
FAKE_UNUSED(mysql_real_escape_string)
#endif
