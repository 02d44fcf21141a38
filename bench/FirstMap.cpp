// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// first_map [--timeout SECONDS] [--elapsed] [--verbose] COMMAND [ARGUMENT...]
//
// Starts COMMAND and returns as soon as the X server maps its first top-level window: the time a
// user waits from launching the setup program to seeing its window. The program is then ended
// with SIGTERM (the window's _NET_WM_PID, so that a wrapper such as /usr/bin/time survives to
// write its report), and first_map exits 0 once its own child has ended.
//
// Everything that costs a round trip to the server is done before the start, so after the map
// only one property read, a signal and a wait remain. The watch on the root window is in place before the program
// starts, so no map can be missed.
//
//   --timeout SECONDS  give up when no window is mapped in time (default 20): exit 5
//   --elapsed          print the milliseconds from start to map on standard output
//   --verbose          print the mapped window's title and size on standard error
//
// Exit status: 0 mapped and ended, 2 usage, 3 no X display, 4 the command cannot be started,
// 5 timeout, 6 the program ended before mapping a window.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kUsage = 2, kNoDisplay = 3, kCannotStart = 4, kTimeout = 5, kEndedEarly = 6;

double now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

int usage()
{
    std::fputs("usage: first_map [--timeout SECONDS] [--elapsed] [--verbose] COMMAND [ARGUMENT...]\n",
               stderr);
    return kUsage;
}

// Waits up to timeout_ms for the child's pidfd; true when it has ended.
bool wait_readable(int fd, double timeout_ms)
{
    pollfd entry{fd, POLLIN, 0};
    int ready;
    do
        ready = poll(&entry, 1, int(timeout_ms));
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// Ends the whole process group, the program and any wrapper, and reaps the child.
void kill_group(pid_t child)
{
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
}

pid_t window_pid(Display* display, Window window, Atom net_wm_pid)
{
    if (net_wm_pid == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display, window, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success
        && type == XA_CARDINAL && format == 32 && count == 1)
        pid = pid_t(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

void describe(Display* display, Window window)
{
    char* title = nullptr;
    XFetchName(display, window, &title);
    Window root;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth);
    std::fprintf(stderr, "first_map: window 0x%lx \"%s\" %ux%u\n", window, title ? title : "",
                 width, height);
    if (title)
        XFree(title);
}

} // namespace

int main(int argc, char* argv[])
{
    double timeout_s = 20;
    bool print_elapsed = false, verbose = false;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string_view option = argv[first];
        if (option == "--timeout" && first + 1 < argc) {
            char* end = nullptr;
            timeout_s = std::strtod(argv[++first], &end);
            if (*end != '\0' || !(timeout_s > 0))
                return usage();
        } else if (option == "--elapsed") {
            print_elapsed = true;
        } else if (option == "--verbose") {
            verbose = true;
        } else if (option == "--") {
            ++first;
            break;
        } else if (option.starts_with("-")) {
            return usage();
        } else {
            break;
        }
    }
    if (first >= argc)
        return usage();

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "first_map: cannot open display \"%s\"\n", XDisplayName(nullptr));
        return kNoDisplay;
    }
    const int xfd = ConnectionNumber(display);
    fcntl(xfd, F_SETFD, FD_CLOEXEC);
    const Window root = DefaultRootWindow(display);
    const Atom net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double started = now_ms();
    // posix_spawn rather than fork: no copy of our page tables on the measured path. The child
    // gets its own process group, so that a timeout can end a wrapper and the program together.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[first], nullptr, &attributes, argv + first, environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        std::fprintf(stderr, "first_map: cannot run %s: %s\n", argv[first], std::strerror(spawned));
        return kCannotStart;
    }
    const int child_fd = int(syscall(SYS_pidfd_open, child, 0));
    if (child_fd < 0) {
        std::perror("first_map: pidfd_open");
        kill_group(child);
        return kCannotStart;
    }

    const double deadline = started + timeout_s * 1e3;
    Window mapped = None;
    double mapped_at = 0;
    bool child_ended = false;
    while (mapped == None) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            // A child of the root without override-redirect is a top-level window, not a popup.
            if (event.type == MapNotify && event.xmap.event == root
                && !event.xmap.override_redirect) {
                mapped_at = now_ms();
                mapped = event.xmap.window;
                break;
            }
        }
        if (mapped != None)
            break;
        const double left = deadline - now_ms();
        if (left <= 0) {
            std::fprintf(stderr, "first_map: no window mapped within %g s\n", timeout_s);
            kill_group(child);
            return kTimeout;
        }
        pollfd watched[2] = {{xfd, POLLIN, 0}, {child_fd, POLLIN, 0}};
        if (poll(watched, 2, int(left) + 1) < 0 && errno != EINTR) {
            std::perror("first_map: poll");
            kill_group(child);
            return kTimeout;
        }
        if (watched[1].revents & POLLIN) {
            // A map the server sent before the program's end still counts: one round trip
            // brings in every event that came before it.
            if (child_ended)
                break;
            child_ended = true;
            XSync(display, False);
        }
    }
    if (mapped == None) {
        int status = 0;
        waitpid(child, &status, 0);
        std::fprintf(stderr, "first_map: %s ended before mapping a window (status 0x%x)\n",
                     argv[first], status);
        return kEndedEarly;
    }

    pid_t program = window_pid(display, mapped, net_wm_pid);
    // Only a process started here is signalled: the program or, under a wrapper, its child.
    if (program <= 0 || getpgid(program) != child)
        program = child;
    if (verbose)
        describe(display, mapped);
    kill(program, SIGTERM);
    if (!wait_readable(child_fd, 5000)) {
        std::fprintf(stderr, "first_map: %s did not end on SIGTERM, killed\n", argv[first]);
        kill_group(child);
    } else {
        waitpid(child, nullptr, 0);
    }
    if (print_elapsed)
        std::printf("%.3f\n", mapped_at - started);
    return 0;
}
