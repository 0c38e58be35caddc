// A program's controls as a screen reader meets them: its accessibility tree
// read through the session's AT-SPI bus, from outside the program.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct AccessibleNode
{
    int role = 0;         // an AtspiRole: ATSPI_ROLE_PUSH_BUTTON, ATSPI_ROLE_SLIDER...
    std::string roleName; // for people only: its text changes between AT-SPI releases
    std::string name;
    std::string description;
    int x = 0, y = 0, width = 0, height = 0; // in its window's coordinates
};

// Every object in the accessibility tree of process `pid`, in tree order;
// empty while the process has not joined the bus.
std::vector<AccessibleNode> AccessibleTree(pid_t pid);

// What an assistive tool does to a control of process `pid`: the first
// object in its tree of `role` (an AtspiRole) named `name` (any name when
// empty). Each is false when there is no such object, it lacks the
// interface, or the program does not answer.
// Carries out its action `action` (a button's 0: "click").
bool DoAccessibleAction(pid_t pid, int role, const std::string& name, int action = 0);
// Selects the row of its table that holds the cell named `cell`.
bool SelectAccessibleRow(pid_t pid, int role, const std::string& name, const std::string& cell);
// Sets its value (a slider's).
bool SetAccessibleValue(pid_t pid, int role, const std::string& name, double value);
// The titles of the windows process `pid` shows now (its frames and
// dialogs that are showing), in the order of its tree.
std::vector<std::string> ShowingWindows(pid_t pid);
