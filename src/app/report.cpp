#include "app/report.h"
#include "base/text.h"
#include "platform/platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

struct REPORT {
    FILE* log;
    bool handBack;
};
REPORT g_report = {nullptr, false};

// The line, cut to its first line end: one event is one line.
void Emit(char* line)
{
    char* end = strpbrk(line, "\r\n");
    if (end) *end = '\0';
    if (g_report.handBack) {
        PlatHandBackLine(line);
        return;
    }
    PlatReportLine(line);
    if (!g_report.log) return;
    // The time in ISO 8601, UTC.
    char stamp[32] = "";
    const time_t now = time(nullptr);
    const struct tm* utc = gmtime(&now);
    if (utc) strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", utc);
    fprintf(g_report.log, "%s %s\n", stamp, line);
    fflush(g_report.log);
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
    char copy[1024];
    CopyText(copy, sizeof copy, line ? line : "");
    Emit(copy);
}

void ReportEnd()
{
    if (g_report.log) PlatCloseFile(g_report.log);
    g_report.log = nullptr;
    g_report.handBack = false;
}
