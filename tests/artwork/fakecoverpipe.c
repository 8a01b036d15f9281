/* A stand-in for Coverpipe.so that perl loads with the real cover script.
 * boot_Coverpipe appends a line to $FAKE_COVERPIPE_DIR/runs, sleeps the
 * milliseconds in $FAKE_COVERPIPE_DIR/delay (if any), then copies
 * $FAKE_COVERPIPE_DIR/output (if any) to standard output byte for byte. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static FILE *open_in_dir(const char *name, const char *mode)
{
    const char *dir = getenv("FAKE_COVERPIPE_DIR");
    char path[4096];
    if (!dir || snprintf(path, sizeof path, "%s/%s", dir, name) >= (int)sizeof path)
        return NULL;
    return fopen(path, mode);
}

__attribute__((visibility("default"))) void boot_Coverpipe(void *interpreter, void *cv)
{
    (void)interpreter;
    (void)cv;
    FILE *runs = open_in_dir("runs", "a");
    if (runs) {
        fputs("run\n", runs);
        fclose(runs);
    }
    FILE *delay = open_in_dir("delay", "r");
    if (delay) {
        long ms = 0;
        if (fscanf(delay, "%ld", &ms) == 1 && ms > 0) {
            struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
            nanosleep(&ts, NULL);
        }
        fclose(delay);
    }
    FILE *output = open_in_dir("output", "rb");
    if (!output)
        return;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, output)) > 0) {
        if (write(STDOUT_FILENO, buffer, n) < 0)
            break;
    }
    fclose(output);
}
