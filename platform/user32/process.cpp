#include "process.h"

#include <window_system.h>

namespace user32 {

Process::~Process()
{
    windows = {};  // the windows left open close first, through the connection
    windowing::disconnect();
}

Process& process()
{
    static Process state;
    return state;
}

}  // namespace user32
