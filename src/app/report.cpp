#include "app/report.h"
#include "base/text.h"
#include "platform/platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

struct REPORT {
    FILE* log;
    bool handBack;
};
REPORT g_report = {nullptr, false};

// The time now in ISO 8601, UTC ("2040-01-02T03:04:05Z"); empty when the clock cannot be read.
void Stamp(char* stamp, size_t size)
{
    PLATTIME t;
    stamp[0] = '\0';
    if (PlatUtcNow(&t))
        snprintf(stamp, size, "%04d-%02d-%02dT%02d:%02d:%02dZ", static_cast<int>(t.year), static_cast<int>(t.month),
                 static_cast<int>(t.day), static_cast<int>(t.hour), static_cast<int>(t.minute),
                 static_cast<int>(t.second));
}

// A line on standard output and, with its time, in the log.
void Write(const char* stamp, const char* line)
{
    PlatReportLine(line);
    if (!g_report.log) return;
    fprintf(g_report.log, "%s %s\n", stamp, line);
    fflush(g_report.log);
}

// Whether text begins with a time as Stamp writes it, and a tab.
bool Stamped(const char* text)
{
    static const char Shape[] = "0000-00-00T00:00:00Z";
    for (size_t i = 0; i + 1 < sizeof Shape; ++i) {
        const char c = text[i];
        if (Shape[i] == '0' ? (c < '0' || c > '9') : c != Shape[i]) return false;
    }
    return text[sizeof Shape - 1] == '\t';
}

// The line, cut to its first line end: one event is one line. Its time is taken here, where
// it happens: the copy started for administrator rights hands back each line with its time.
void Emit(char* line)
{
    char* end = strpbrk(line, "\r\n");
    if (end) *end = '\0';
    char stamp[32];
    Stamp(stamp, sizeof stamp);
    if (g_report.handBack) {
        char handed[1100];
        JoinText(handed, sizeof handed, stamp, "\t", line);  // the line fits: it came from 1024 bytes
        PlatHandBackLine(handed);
        return;
    }
    Write(stamp, line);
}

}  // namespace

bool ReportBegin(const char* logPath, bool handBack)
{
    ReportEnd();
    g_report.handBack = handBack;
    if (handBack || !logPath || !logPath[0]) return true;
    g_report.log = PlatOpenFile(logPath, "ab");
    return g_report.log != nullptr;
}

void Report(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Emit(line);
}

void ReportPassOn(const char* line, void*)
{
    char copy[1100];
    CopyText(copy, sizeof copy, line ? line : "");
    if (!Stamped(copy)) {
        Emit(copy);
        return;
    }
    // The copy's own time for its line.
    char* text = strchr(copy, '\t');
    *text = '\0';
    char* end = strpbrk(text + 1, "\r\n");
    if (end) *end = '\0';
    Write(copy, text + 1);
}

void ReportEnd()
{
    if (g_report.log) PlatCloseFile(g_report.log);
    g_report.log = nullptr;
    g_report.handBack = false;
}
