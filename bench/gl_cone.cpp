// A peer of the viewer in the usual shape of a legacy OpenGL program: a red-and-white cone spinning
// a degree a frame in an 800x600 window, drawn through GLX on whatever driver libGL finds (Mesa's
// llvmpipe on a machine without a GPU), double-buffered, with a depth buffer and swap interval 1
// (0 with --immediate). Where the driver cannot pace swaps (Mesa's software driver on a server
// without DRI3: Xvfb, Xwayland without a GPU), it waits for the next retrace through Present after
// each swap, as Mesa's DRI3 loader paces them. With a log file named, it appends a line after each
// swap in the viewer's frame log format, so that the figures count its frames as the viewer's.
// Usage: gl_cone [--immediate] [frame log]; it ends on SIGTERM or when its window is closed.
#include "retrace_wait.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

constexpr int width = 800;
constexpr int height = 600;
constexpr int segments = 32;  // around the cone, alternately red and white

volatile std::sig_atomic_t ending = 0;

[[noreturn]] void fail(const char* what)
{
    bench::fail("gl_cone", what);
}

// Sets the swap interval through whichever GLX extension the driver offers; false if none.
bool setSwapInterval(Display* display, GLXDrawable drawable, int interval)
{
    const std::string_view extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    const auto proc = [](const char* name) {
        return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
    };
    if (extensions.find("GLX_EXT_swap_control") != std::string_view::npos) {
        using Set = void (*)(Display*, GLXDrawable, int);
        reinterpret_cast<Set>(proc("glXSwapIntervalEXT"))(display, drawable, interval);
        return true;
    }
    if (extensions.find("GLX_MESA_swap_control") != std::string_view::npos) {
        using Set = int (*)(unsigned);
        return reinterpret_cast<Set>(proc("glXSwapIntervalMESA"))(interval) == 0;
    }
    return false;
}

// Opens the window with a double-buffered RGB visual and a depth buffer, and makes a context
// current on it.
Window openWindow(Display* display, Atom closeMessage)
{
    int attributes[] = {
        GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8,   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE,
        8,        GLX_DEPTH_SIZE,   16,           None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (!visual)
        fail("no double-buffered RGB visual with a depth buffer");
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes set{};
    set.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    set.event_mask = StructureNotifyMask;
    const Window window =
        XCreateWindow(display, root, 0, 0, width, height, 0, visual->depth, InputOutput,
                      visual->visual, CWColormap | CWEventMask, &set);
    XStoreName(display, window, "GL cone");
    Atom protocols[] = {closeMessage};
    XSetWMProtocols(display, window, protocols, 1);
    XMapWindow(display, window);
    const GLXContext context = glXCreateContext(display, visual, nullptr, True);
    XFree(visual);
    if (!context || !glXMakeCurrent(display, window, context))
        fail("cannot make a GL context current on the window");
    return window;
}

// A 45-degree vertical field of view and the camera 4 units back from the cone, looking at it.
void setUpScene()
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double top = 0.1 * std::tan(M_PI / 8);  // near plane at 0.1
    glFrustum(-top * width / height, top * width / height, -top, top, 0.1, 100);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_FLAT);
    glClearColor(0, 0, 0, 1);
}

// The cone, apex up, its sides in segments alternately red and white, closed by a white base.
void drawCone(float degrees)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -4);
    glRotatef(20, 1, 0, 0);
    glRotatef(degrees, 0, 1, 0);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < segments; ++i) {
        const float a0 = 2 * static_cast<float>(M_PI) * i / segments;
        const float a1 = 2 * static_cast<float>(M_PI) * (i + 1) / segments;
        const float x0 = std::cos(a0), z0 = std::sin(a0), x1 = std::cos(a1), z1 = std::sin(a1);
        if (i % 2 == 0)
            glColor3f(1, 0, 0);
        else
            glColor3f(1, 1, 1);
        glVertex3f(0, 1, 0);  // the apex
        glVertex3f(x1, -1, z1);
        glVertex3f(x0, -1, z0);
        glColor3f(1, 1, 1);
        glVertex3f(0, -1, 0);  // the base's centre
        glVertex3f(x0, -1, z0);
        glVertex3f(x1, -1, z1);
    }
    glEnd();
}

// Whether the window manager asked to close the window, among the events waiting.
bool closeAsked(Display* display, Atom closeMessage)
{
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage &&
            static_cast<Atom>(event.xclient.data.l[0]) == closeMessage)
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    int next = 1;
    const bool immediate = argc > next && std::strcmp(argv[next], "--immediate") == 0;
    next += immediate ? 1 : 0;
    std::FILE* log = argc > next ? std::fopen(argv[next], "a") : nullptr;
    if (argc > next && !log)
        fail("cannot open the frame log");
    std::signal(SIGTERM, [](int) { ending = 1; });

    Display* display = XOpenDisplay(nullptr);
    if (!display)
        fail("cannot open the display");
    const Atom closeMessage = XInternAtom(display, "WM_DELETE_WINDOW", False);
    const Window window = openWindow(display, closeMessage);
    std::optional<bench::RetraceWait> retraces;
    if (!setSwapInterval(display, window, immediate ? 0 : 1) && !immediate)
        retraces.emplace(XGetXCBConnection(display), window);
    setUpScene();
    for (float degrees = 0; !ending && !closeAsked(display, closeMessage); degrees += 1) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawCone(degrees);
        glXSwapBuffers(display, window);
        bench::logShown(log, retraces ? retraces->next() : 0);
    }
    retraces.reset();
    XCloseDisplay(display);
    return 0;
}
