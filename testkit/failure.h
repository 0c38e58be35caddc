// How the kit says that something it was asked to do went wrong: tests
// install a report that fails the running test, the bench's programs keep
// the default, which prints the message.
#pragma once

#include <functional>
#include <string>

using FailureReport = std::function<void(const std::string& message)>;

// Replaces the report (the default writes the message to stderr).
void SetFailureReport(FailureReport report);
// Reports `message` through the current report.
void ReportFailure(const std::string& message);
