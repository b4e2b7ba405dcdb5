/*
 * Keeps one observer for the whole program, which the setter replaces and a notification calls
 * unless it is empty.
 */
#include "present_observer.h"

namespace d3d9 {

namespace {
PresentObserver& observer()
{
    static PresentObserver current;
    return current;
}
}  // namespace

void setPresentObserver(PresentObserver newObserver)
{
    observer() = std::move(newObserver);
}

void notifyPresentObserver(IDirect3DDevice9* device)
{
    if (observer())
        observer()(device);
}

}  // namespace d3d9
