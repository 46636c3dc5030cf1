#pragma once

/* A scan in C through SQLCipher's own API: the floor every benchmark figure is a ratio of. */

#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sqlite3 sqlite3;

/* The file opened read-only on a connection of its own, its key given and proved; NULL (and
   the reason on stderr) when it cannot be read. */
sqlite3 *plain_open(const char *path, const char *password);
/* Milliseconds to step through every row of sql, reading each cell; -1 on a failure. rows, when
   given, gets the number of rows. */
double plain_scan_ms(sqlite3 *db, const char *sql, long long *rows);

#ifdef __cplusplus
}
#endif
