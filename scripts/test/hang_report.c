/* Runs a test program (the command line it is given). When
 * MIROVAN_HANG_REPORT_SECONDS is set and the program still runs after that
 * many seconds, prints the stack of each of its threads and stops it, so a
 * test that hangs in an unattended run shows where it waits instead of
 * only timing out. Without the variable the program simply runs.
 *
 *   MIROVAN_HANG_REPORT_SECONDS=540 hang_report PROGRAM [ARGUMENT ...]
 *
 * Every test runs through it, so it is a small program rather than a
 * script: a shell and a timer process per test cost more CPU time than
 * many of the tests themselves. It exits with the program's status, and
 * ends by the same signal when the program was ended by one, so the test
 * runner names a crash as a crash.
 *
 * When MIROVAN_DISPLAY_POOL names a folder of X displays (an empty file
 * per display number, made by scripts/test/with_display.sh), the program
 * runs on one that no other test holds: tests side by side on one display
 * take the keyboard focus from each other's windows. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum
{
    TimedOutStatus = 124
};

/* The report's stacks, from gdb attached to `program`, on standard error. */
static void print_stacks(pid_t program, const sigset_t *original_mask)
{
    char pid_text[32];
    snprintf(pid_text, sizeof pid_text, "%d", (int)program);
    const pid_t debugger = fork();
    if (debugger == 0) {
        sigprocmask(SIG_SETMASK, original_mask, NULL);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execlp("gdb", "gdb", "--batch", "--quiet", "-ex", "set print thread-events off", "-p", pid_text, "-ex",
               "thread apply all backtrace 30", (char *)NULL);
        fprintf(stderr, "hang_report: gdb is not installed\n");
        _exit(127);
    }
    if (debugger > 0)
        waitpid(debugger, NULL, 0);
}

/* Ends this process as the program ended: by its exit status, or by the
 * signal that ended it. */
static int end_like(int status)
{
    if (WIFSIGNALED(status)) {
        const int signal_number = WTERMSIG(status);
        signal(signal_number, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal_number);
        sigprocmask(SIG_UNBLOCK, &only, NULL);
        raise(signal_number);
        return 128 + signal_number;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

/* The seconds of MIROVAN_HANG_REPORT_SECONDS; 0 when unset or not a
 * positive number. */
static long report_seconds(void)
{
    const char *text = getenv("MIROVAN_HANG_REPORT_SECONDS");
    if (text == NULL || *text == '\0')
        return 0;
    char *end = NULL;
    const long seconds = strtol(text, &end, 10);
    return (*end == '\0' && seconds > 0) ? seconds : 0;
}

/* Locks the display file `name` of the pool folder `pool` (blocking or
 * not) and makes it this process's DISPLAY. Returns the open lock, which
 * holds it until this process ends, or -1. */
static int lock_display(int pool, const char *name, int how)
{
    const int lock = openat(pool, name, O_RDONLY | O_CLOEXEC);
    if (lock < 0)
        return -1;
    if (flock(lock, how) != 0) {
        close(lock);
        return -1;
    }
    char display[300];
    snprintf(display, sizeof display, ":%s", name);
    setenv("DISPLAY", display, 1);
    return lock;
}

/* Takes a display of MIROVAN_DISPLAY_POOL that no other test holds; with
 * none free (more tests at once than displays), waits for one. Returns
 * the lock, or -1 without a pool. */
static int take_display(void)
{
    const char *folder = getenv("MIROVAN_DISPLAY_POOL");
    if (folder == NULL || *folder == '\0')
        return -1;
    DIR *pool = opendir(folder);
    if (pool == NULL) {
        fprintf(stderr, "hang_report: cannot read the display pool %s: %s\n", folder, strerror(errno));
        return -1;
    }
    int lock = -1;
    char waited_for[256] = "";
    for (const struct dirent *entry; lock < 0 && (entry = readdir(pool)) != NULL;) {
        if (entry->d_name[0] == '.' || strlen(entry->d_name) >= sizeof waited_for)
            continue;
        lock = lock_display(dirfd(pool), entry->d_name, LOCK_EX | LOCK_NB);
        if (waited_for[0] == '\0')
            strcpy(waited_for, entry->d_name);
    }
    if (lock < 0 && waited_for[0] != '\0')
        lock = lock_display(dirfd(pool), waited_for, LOCK_EX);
    closedir(pool);
    return lock;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: hang_report PROGRAM [ARGUMENT ...]\n");
        return 2;
    }
    const long limit = report_seconds();
    /* Held by this process while the program runs, so the program and
     * what it starts never keep it. */
    const int display = take_display();
    if (limit == 0 && display < 0) {
        execvp(argv[1], argv + 1);
        fprintf(stderr, "hang_report: cannot run %s: %s\n", argv[1], strerror(errno));
        return 127;
    }

    /* The signals are taken synchronously below; the program gets them
     * unblocked again. */
    sigset_t watched, original_mask;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    sigaddset(&watched, SIGTERM);
    sigaddset(&watched, SIGINT);
    sigprocmask(SIG_BLOCK, &watched, &original_mask);

    const pid_t program = fork();
    if (program < 0) {
        perror("hang_report: fork");
        return 127;
    }
    if (program == 0) {
        sigprocmask(SIG_SETMASK, &original_mask, NULL);
        execvp(argv[1], argv + 1);
        fprintf(stderr, "hang_report: cannot run %s: %s\n", argv[1], strerror(errno));
        _exit(127);
    }

    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += limit;
    for (;;) {
        int status = 0;
        if (waitpid(program, &status, WNOHANG) == program)
            return end_like(status);
        int taken = 0;
        if (limit == 0) {
            taken = sigwaitinfo(&watched, NULL);
        } else {
            struct timespec now, left;
            clock_gettime(CLOCK_MONOTONIC, &now);
            left.tv_sec = deadline.tv_sec - now.tv_sec;
            left.tv_nsec = deadline.tv_nsec - now.tv_nsec;
            if (left.tv_nsec < 0) {
                left.tv_nsec += 1000000000L;
                left.tv_sec -= 1;
            }
            if (left.tv_sec < 0)
                break;
            taken = sigtimedwait(&watched, NULL, &left);
            if (taken < 0 && errno == EAGAIN)
                break;
        }
        /* The test runner stops a test by signalling this process: pass it on. */
        if (taken == SIGTERM || taken == SIGINT)
            kill(program, SIGTERM);
    }

    fprintf(stderr, "hang_report: %s still runs after %ld s; the stacks of its threads:\n", argv[1], limit);
    print_stacks(program, &original_mask);
    kill(program, SIGKILL);
    waitpid(program, NULL, 0);
    return TimedOutStatus;
}
