/*
 * Holds the process's one current report in a function-local static, built with the stderr default
 * on first use.
 */
#include "failure.h"

#include <cstdio>

namespace
{
FailureReport& Report()
{
    static FailureReport report = [](const std::string& message)
    { std::fprintf(stderr, "testkit: %s\n", message.c_str()); };
    return report;
}
} // namespace

void SetFailureReport(FailureReport report)
{
    Report() = std::move(report);
}

void ReportFailure(const std::string& message)
{
    Report()(message);
}
