// A program's controls as a screen reader meets them: its accessibility tree
// read through the session's AT-SPI bus, from outside the program.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct AccessibleNode
{
    std::string role; // as AT-SPI names it: "push button", "slider", "label"...
    std::string name;
    std::string description;
    int x = 0, y = 0, width = 0, height = 0; // in its window's coordinates
};

// Every object in the accessibility tree of process `pid`, in tree order;
// empty while the process has not joined the bus.
std::vector<AccessibleNode> AccessibleTree(pid_t pid);
