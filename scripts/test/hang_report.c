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
 * runner names a crash as a crash. */
#define _GNU_SOURCE
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: hang_report PROGRAM [ARGUMENT ...]\n");
        return 2;
    }
    const long limit = report_seconds();
    if (limit == 0) {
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
        const int taken = sigtimedwait(&watched, NULL, &left);
        /* The test runner stops a test by signalling this process: pass it on. */
        if (taken == SIGTERM || taken == SIGINT)
            kill(program, SIGTERM);
        if (taken < 0 && errno == EAGAIN)
            break;
    }

    fprintf(stderr, "hang_report: %s still runs after %ld s; the stacks of its threads:\n", argv[1], limit);
    print_stacks(program, &original_mask);
    kill(program, SIGKILL);
    waitpid(program, NULL, 0);
    return TimedOutStatus;
}
