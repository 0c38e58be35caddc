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
