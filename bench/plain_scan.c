/* The floor the benchmarks hold their figures against: the same rows stepped through with
   SQLCipher's own C API on a connection of its own, each cell read as the library hands it
   over (a text as its UTF-8 bytes), nothing kept, nothing converted. */

#include "plain_scan.h"

#include <sqlite3.h>
#include <stdio.h>
#include <time.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

sqlite3 *plain_open(const char *path, const char *password)
{
    sqlite3 *db = NULL;
    /* One thread, as the program: no locking inside SQLite's calls. */
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, NULL) != SQLITE_OK) {
        fprintf(stderr, "plain scan: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return NULL;
    }
    sqlite3_key(db, password, (int)strlen(password));
    sqlite3_busy_timeout(db, 5000);
    /* The key is proved by the first read: its derivation is no part of a scan. */
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", NULL, NULL, NULL) != SQLITE_OK) {
        fprintf(stderr, "plain scan: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return NULL;
    }
    return db;
}

double plain_scan_ms(sqlite3 *db, const char *sql, long long *rows)
{
    sqlite3_stmt *st = NULL;
    const double start = now_ms();
    if (sqlite3_prepare_v2(db, sql, -1, &st, NULL) != SQLITE_OK) {
        fprintf(stderr, "plain scan: %s\n", sqlite3_errmsg(db));
        return -1;
    }
    const int columns = sqlite3_column_count(st);
    long long n = 0;
    unsigned long long sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                sum += (unsigned long long)sqlite3_column_int64(st, c);
                break;
            case SQLITE_FLOAT:
                sum += (unsigned long long)sqlite3_column_double(st, c);
                break;
            case SQLITE_TEXT: {
                const unsigned char *t = sqlite3_column_text(st, c);
                const int bytes = sqlite3_column_bytes(st, c);
                sum += (unsigned long long)bytes + (bytes > 0 ? t[bytes - 1] : 0);
                break;
            }
            case SQLITE_BLOB:
                sum += (unsigned long long)sqlite3_column_bytes(st, c);
                break;
            default:
                break;
            }
        }
        ++n;
    }
    const int rc = sqlite3_finalize(st);
    const double ms = now_ms() - start;
    if (rc != SQLITE_OK) {
        fprintf(stderr, "plain scan: %s\n", sqlite3_errmsg(db));
        return -1;
    }
    if (rows)
        *rows = n;
    /* Read, so that no compiler drops the cells' reads. */
    static volatile unsigned long long sink;
    sink = sum;
    return ms;
}
