#pragma once

// One line on standard error for the plain-function modules' failures:
// the message formatted into 512 bytes (longer ones are cut), then a
// newline.
void kd_log_d(const char *format, ...) __attribute__((format(printf, 1, 2)));
