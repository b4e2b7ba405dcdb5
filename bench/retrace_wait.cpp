/*
 * Ties each retrace wait to one numbered Present request: the constructor opens a private event
 * queue, next() sends a request and blocks on that queue until the completion with its number
 * arrives, and any failure ends the process through fail().
 */
#include "retrace_wait.h"

#include <xcb/present.h>

#include <time.h>

#include <cstdlib>
#include <memory>

namespace bench {

RetraceWait::RetraceWait(xcb_connection_t* connection, xcb_window_t window)
    : connection_(connection), window_(window)
{
    // xcb caches this reply and owns it, so it must not be freed here.
    const xcb_query_extension_reply_t* present =
        xcb_get_extension_data(connection, &xcb_present_id);
    if (!present || !present->present)
        fail("retrace wait", "the X server has no Present extension");
    const xcb_present_event_t selection = xcb_generate_id(connection);
    // Registered before the events are selected, so that no completion can land in the
    // connection's general queue.
    completions_ = xcb_register_for_special_xge(connection, &xcb_present_id, selection, nullptr);
    xcb_present_select_input(connection, selection, window, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
}

RetraceWait::~RetraceWait()
{
    // Needs the connection still open, so the owner must disconnect only after this object is
    // gone.
    xcb_unregister_for_special_event(connection_, completions_);
}

std::uint64_t RetraceWait::next()
{
    // Target 0 with divisor 1 is the next retrace, whatever the count is now.
    xcb_present_notify_msc(connection_, window_, ++serial_, 0, 1, 0);
    // Waiting does not send buffered requests; unflushed, this one could block forever.
    xcb_flush(connection_);
    for (;;) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(
            xcb_wait_for_special_event(connection_, completions_), &std::free);
        if (!event)
            fail("retrace wait", "the X server went away");
        const auto* complete =
            reinterpret_cast<const xcb_present_complete_notify_event_t*>(event.get());
        if (complete->event_type == XCB_PRESENT_COMPLETE_NOTIFY && complete->serial == serial_)
            return complete->msc;
    }
}

void logShown(std::FILE* log, std::uint64_t msc)
{
    if (!log)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying: 12 s and 345 ns give 12000000345.
    const long long nanoseconds = static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    if (msc)
        std::fprintf(log, "%lld shown %llu\n", nanoseconds, static_cast<unsigned long long>(msc));
    else
        std::fprintf(log, "%lld shown\n", nanoseconds);
    std::fflush(log);
}

void fail(const char* program, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", program, what);
    std::exit(1);
}

}  // namespace bench
