/*
 * Formats one diagnostic message into a fixed stack buffer and writes it to stderr.
 */
#include "processors/kd_log.h"

#include <cstdarg>
#include <cstdio>

void kd_log_d(const char *format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "%s\n", line);
}
