// What user32 keeps for the whole process, in one place: the registered window classes, the one
// thread's message queue and the live windows. It is made on first use and destroyed at exit, the
// windows first, each closing its window system's window, then the window system's connection
// they were on. A process that ends through diagnostics::leave (_exit) skips this, as it skips
// every destructor; a quit signal only sets a flag, and the program's own close path follows.
#pragma once

#include "classes.h"
#include "handle_table.h"
#include "queue.h"
#include "window.h"

#include <vector>

namespace user32 {

struct Process {
    std::vector<WindowClass> classes;
    Queue queue;
    HandleTable<Window> windows;

    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();
};

// The process's state, made on the first call.
Process& process();

}  // namespace user32
