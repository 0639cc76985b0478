// The report of a run without a window: one line per event, in English, on standard output
// (or, in the copy started for administrator rights, handed back to the process that started
// it) and, when asked for, appended to a log file with the time of each line.
#ifndef KV_REPORT_H
#define KV_REPORT_H

// Starts the report. logPath (null or empty: none) is opened for appending, created when
// absent; handBack sends the lines to the starting process instead of standard output and the
// log. False when the log cannot be opened; the report then goes to standard output alone.
bool ReportBegin(const char* logPath, bool handBack);
// One line of the report (printf-style, no line end).
void Report(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// A line of a report made elsewhere (the elevated copy's), passed on as it is; a line that
// begins with its time and a tab, as the copy hands each back, is logged with that time.
void ReportPassOn(const char* line, void* user);
void ReportEnd();

#endif
