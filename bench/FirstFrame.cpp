// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// first_frame [--timeout SECONDS] [--log FILE] [--screenshot FILE.ppm] [--verbose]
//             COMMAND [ARGUMENT...]
//
// Starts COMMAND and returns as soon as the X server reports the first pixels drawn into its main
// window: the moment a user, having launched the program, sees its window. A mapped window is
// not yet a seen one: until the program draws, the screen shows whatever lay beneath.
//
// The main window is the first top-level window mapped (a child of the root that is not
// override-redirect) whose _NET_WM_WINDOW_TYPE is absent or "normal": toolkits also create
// leader, input-only and popup windows, which are never mapped or are override-redirect, and a
// splash or utility window carries another type. The first frame is the first DAMAGE report on
// that window after its MapNotify after which the window holds more than one colour: the server
// itself reports damage where it fills a window with its background as it maps (GTK's windows)
// or copies the screen beneath along when a window is moved before its first paint (the
// wizard's centring), and neither is a frame of the program's. Each top-level window gets its
// damage watch when it is created, so the first frame cannot slip past between the map and the
// watch.
//
// At the first frame the program is stopped (SIGSTOP), its peak and current resident set size
// are read from /proc (VmHWM, VmRSS of the window's _NET_WM_PID), the window is optionally
// captured, and the program is ended with SIGTERM (which lets a profiler it runs under write its
// report; Qt and GTK programs die of it at once). first_frame exits 0 once its own child has
// ended; a program still there after the timeout is killed.
//
//   --timeout SECONDS    give up when there is no first frame in time (default 20): exit 5
//   --log FILE           append one JSON line: milliseconds from the start to the map, to the
//                        first damage report and to the first frame, VmHWM and VmRSS in KiB
//   --screenshot FILE    write the window as the program left it at its first frame (binary PPM)
//   --verbose            describe the window and the figures on standard error
//
// Exit status: 0 first frame seen, 1 the log cannot be written, 2 usage, 3 no X display or no
// DAMAGE extension, 4 the command cannot be started, 5 timeout, 6 the program ended before its
// first frame.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kNoLog = 1, kUsage = 2, kNoDisplay = 3, kCannotStart = 4, kTimeout = 5,
              kEndedEarly = 6;

double now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

int usage()
{
    std::fputs("usage: first_frame [--timeout SECONDS] [--log FILE] [--screenshot FILE.ppm] [--verbose]"
               " COMMAND [ARGUMENT...]\n",
               stderr);
    return kUsage;
}

// A window may be gone by the time a request about it arrives (a toolkit's short-lived helper
// windows); that is no failure of the measurement. Where it matters, the caller looks at
// x_failed after a round trip.
bool x_failed = false;

int note_x_error(Display*, XErrorEvent*)
{
    x_failed = true;
    return 0;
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

struct Atoms
{
    Atom pid, type, normal;
};

// The atoms of a 32-bit property, empty when it is absent.
std::vector<unsigned long> cardinals(Display* display, Window window, Atom property, Atom expected)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, property, 0, 32, False, expected, &type, &format,
                           &count, &after, &data) == Success
        && type == expected && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return values;
}

bool is_main_window(Display* display, Window window, const Atoms& atoms)
{
    const auto types = cardinals(display, window, atoms.type, XA_ATOM);
    if (types.empty())
        return true;
    for (unsigned long type : types)
        if (type == atoms.normal)
            return true;
    return false;
}

pid_t window_pid(Display* display, Window window, const Atoms& atoms)
{
    const auto pids = cardinals(display, window, atoms.pid, XA_CARDINAL);
    return pids.empty() ? 0 : pid_t(pids.front());
}

struct Memory
{
    long peak_kib = -1, resident_kib = -1;
};

Memory read_memory(pid_t pid)
{
    Memory memory;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:"))
            memory.peak_kib = std::strtol(line.c_str() + 6, nullptr, 10);
        else if (line.starts_with("VmRSS:"))
            memory.resident_kib = std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return memory;
}

// Reads a window's pixels back as they are on the screen now. Through shared memory (MIT-SHM)
// the server copies them straight into ours: no megabyte through the socket while the program
// draws its first frame, which would keep the next damage report waiting to be read. Where
// shared memory cannot be had, through the socket.
class WindowReader
{
public:
    WindowReader(Display* display, Window window)
        : m_display(display)
        , m_window(window)
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, window, &attributes) || !XShmQueryExtension(display))
            return;
        m_shared = XShmCreateImage(display, attributes.visual, unsigned(attributes.depth), ZPixmap,
                                   nullptr, &m_segment, unsigned(attributes.width),
                                   unsigned(attributes.height));
        if (!m_shared)
            return;
        const size_t bytes = size_t(m_shared->bytes_per_line) * size_t(m_shared->height);
        m_segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (m_segment.shmid >= 0) {
            m_segment.shmaddr = static_cast<char*>(shmat(m_segment.shmid, nullptr, 0));
            m_segment.readOnly = False;
            x_failed = false;
            m_attached = m_segment.shmaddr != reinterpret_cast<char*>(-1)
                         && XShmAttach(display, &m_segment);
            XSync(display, False);
            m_attached = m_attached && !x_failed;
            // Freed once both sides have let go of it, also if we end early.
            shmctl(m_segment.shmid, IPC_RMID, nullptr);
        }
        if (m_attached) {
            m_shared->data = m_segment.shmaddr;
        } else {
            if (m_segment.shmid >= 0 && m_segment.shmaddr != reinterpret_cast<char*>(-1))
                shmdt(m_segment.shmaddr);
            XDestroyImage(m_shared);
            m_shared = nullptr;
        }
    }

    ~WindowReader()
    {
        if (m_attached) {
            XShmDetach(m_display, &m_segment);
            XSync(m_display, False);
            shmdt(m_segment.shmaddr);
            m_shared->data = nullptr;
            XDestroyImage(m_shared);
        }
        if (m_copied)
            XDestroyImage(m_copied);
    }

    WindowReader(const WindowReader&) = delete;
    WindowReader& operator=(const WindowReader&) = delete;

    // The window's pixels, valid until the next read; null when the window cannot be read.
    XImage* read()
    {
        if (m_attached) {
            x_failed = false;
            if (XShmGetImage(m_display, m_window, m_shared, 0, 0, AllPlanes) && !x_failed)
                return m_shared;
        }
        // No shared memory, or the window is no longer the size it had at its map.
        if (m_copied)
            XDestroyImage(m_copied);
        m_copied = nullptr;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(m_display, m_window, &attributes))
            m_copied = XGetImage(m_display, m_window, 0, 0, unsigned(attributes.width),
                                 unsigned(attributes.height), AllPlanes, ZPixmap);
        return m_copied;
    }

private:
    Display* m_display;
    Window m_window;
    XShmSegmentInfo m_segment{};
    XImage* m_shared = nullptr;
    bool m_attached = false;
    XImage* m_copied = nullptr;
};

// One colour all over is what the server leaves in a window nobody has drawn into yet: its
// background, or the screen beneath copied along when the window is moved. Only a program
// draws more than one.
bool drawn(XImage* image)
{
    const unsigned long colour = image->red_mask | image->green_mask | image->blue_mask;
    if (image->bits_per_pixel == 32) {
        // The common case, read word by word rather than through XGetPixel.
        const auto* start = reinterpret_cast<const std::uint32_t*>(image->data);
        const std::uint32_t first = start[0] & colour;
        for (int y = 0; y < image->height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                image->data + size_t(y) * size_t(image->bytes_per_line));
            for (int x = 0; x < image->width; ++x)
                if ((row[x] & colour) != first)
                    return true;
        }
        return false;
    }
    const unsigned long first = XGetPixel(image, 0, 0) & colour;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            if ((XGetPixel(image, x, y) & colour) != first)
                return true;
    return false;
}

bool write_ppm(XImage* image, const char* path)
{
    auto channel = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0)
            return 0;
        const int shift = __builtin_ctzl(mask);
        const unsigned long maximum = mask >> shift;
        return int(((pixel & mask) >> shift) * 255 / maximum);
    };
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    bool written = std::fprintf(file, "P6\n%d %d\n255\n", image->width, image->height) > 0;
    std::vector<unsigned char> row(size_t(image->width) * 3);
    for (int y = 0; y < image->height && written; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            row[size_t(x) * 3] = (unsigned char)channel(pixel, image->red_mask);
            row[size_t(x) * 3 + 1] = (unsigned char)channel(pixel, image->green_mask);
            row[size_t(x) * 3 + 2] = (unsigned char)channel(pixel, image->blue_mask);
        }
        written = std::fwrite(row.data(), 1, row.size(), file) == row.size();
    }
    return std::fclose(file) == 0 && written;
}

std::string describe(Display* display, Window window)
{
    char* title = nullptr;
    XFetchName(display, window, &title);
    Window root;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth);
    char text[512];
    std::snprintf(text, sizeof text, "window 0x%lx \"%s\" %ux%u", window, title ? title : "", width,
                  height);
    if (title)
        XFree(title);
    return text;
}

} // namespace

int main(int argc, char* argv[])
{
    double timeout_s = 20;
    const char* log_path = nullptr;
    const char* screenshot_path = nullptr;
    bool verbose = false;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string_view option = argv[first];
        if (option == "--timeout" && first + 1 < argc) {
            char* end = nullptr;
            timeout_s = std::strtod(argv[++first], &end);
            if (*end != '\0' || !(timeout_s > 0))
                return usage();
        } else if (option == "--log" && first + 1 < argc) {
            log_path = argv[++first];
        } else if (option == "--screenshot" && first + 1 < argc) {
            screenshot_path = argv[++first];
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
        std::fprintf(stderr, "first_frame: cannot open display \"%s\"\n", XDisplayName(nullptr));
        return kNoDisplay;
    }
    int damage_event = 0, damage_error = 0;
    if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
        std::fprintf(stderr, "first_frame: the X server has no DAMAGE extension\n");
        return kNoDisplay;
    }
    int damage_major = 1, damage_minor = 1;
    XDamageQueryVersion(display, &damage_major, &damage_minor);
    XSetErrorHandler(note_x_error);
    const int xfd = ConnectionNumber(display);
    fcntl(xfd, F_SETFD, FD_CLOEXEC);
    const Window root = DefaultRootWindow(display);
    const Atoms atoms{XInternAtom(display, "_NET_WM_PID", False),
                      XInternAtom(display, "_NET_WM_WINDOW_TYPE", False),
                      XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False)};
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
        std::fprintf(stderr, "first_frame: cannot run %s: %s\n", argv[first], std::strerror(spawned));
        return kCannotStart;
    }
    const int child_fd = int(syscall(SYS_pidfd_open, child, 0));
    if (child_fd < 0) {
        std::perror("first_frame: pidfd_open");
        kill_group(child);
        return kCannotStart;
    }

    const double deadline = started + timeout_s * 1e3;
    std::vector<std::pair<Window, Damage>> damages;
    auto watch = [&](Window window) {
        for (const auto& known : damages)
            if (known.first == window)
                return;
        damages.emplace_back(window, XDamageCreate(display, window, XDamageReportNonEmpty));
        XFlush(display);
    };
    Window mapped = None;
    double mapped_at = 0, damaged_at = 0, frame_at = 0;
    int blank_reports = 0;
    XImage* frame = nullptr;
    std::unique_ptr<WindowReader> reader;
    XRectangle damaged{};
    bool child_ended = false;
    while (frame_at == 0) {
        while (frame_at == 0 && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify && event.xcreatewindow.parent == root
                && !event.xcreatewindow.override_redirect) {
                watch(event.xcreatewindow.window);
            } else if (event.type == MapNotify && mapped == None && event.xmap.event == root
                       && !event.xmap.override_redirect
                       && is_main_window(display, event.xmap.window, atoms)) {
                mapped_at = now_ms();
                mapped = event.xmap.window;
                watch(mapped);
                reader = std::make_unique<WindowReader>(display, mapped);
            } else if (event.type == damage_event + XDamageNotify && mapped != None) {
                const auto& report = reinterpret_cast<const XDamageNotifyEvent&>(event);
                if (report.drawable != mapped)
                    continue;
                const double at = now_ms();
                if (damaged_at == 0)
                    damaged_at = at;
                // Empty the damage, so that the next drawing is reported, and look at what is
                // on the screen now.
                XDamageSubtract(display, report.damage, None, None);
                XImage* image = reader->read();
                const unsigned long colour = image ? XGetPixel(image, 0, 0) : 0;
                if (image && drawn(image)) {
                    frame_at = at;
                    frame = image;
                    damaged = report.area;
                } else {
                    ++blank_reports;
                }
                if (verbose && frame_at != 0)
                    std::fprintf(stderr, "first_frame: %.1f ms damage %dx%d+%d+%d, drawn\n",
                                 at - started, report.area.width, report.area.height,
                                 report.area.x, report.area.y);
                else if (verbose)
                    std::fprintf(stderr,
                                 "first_frame: %.1f ms damage %dx%d+%d+%d, all one colour (pixel"
                                 " 0x%lx): not drawn by the program\n",
                                 at - started, report.area.width, report.area.height,
                                 report.area.x, report.area.y, colour);
            }
        }
        if (frame_at != 0)
            break;
        const double left = deadline - now_ms();
        if (left <= 0) {
            std::fprintf(stderr, "first_frame: %s within %g s\n",
                         mapped == None ? "no window mapped" : "nothing drawn into the window",
                         timeout_s);
            kill_group(child);
            return kTimeout;
        }
        pollfd watched[2] = {{xfd, POLLIN, 0}, {child_fd, POLLIN, 0}};
        if (poll(watched, 2, int(left) + 1) < 0 && errno != EINTR) {
            std::perror("first_frame: poll");
            kill_group(child);
            return kTimeout;
        }
        if (watched[1].revents & POLLIN) {
            // What the server reported before the program's end still counts: one round trip
            // brings in every event that came before it.
            if (child_ended)
                break;
            child_ended = true;
            XSync(display, False);
        }
    }
    if (frame_at == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        std::fprintf(stderr, "first_frame: %s ended before its first frame (status 0x%x)\n",
                     argv[first], status);
        return kEndedEarly;
    }

    pid_t program = window_pid(display, mapped, atoms);
    // Only a process started here is signalled: the program or, under a wrapper, its child.
    if (program <= 0 || getpgid(program) != child)
        program = child;
    kill(program, SIGSTOP);
    const Memory memory = read_memory(program);
    if (screenshot_path && !write_ppm(frame, screenshot_path))
        std::fprintf(stderr, "first_frame: cannot write %s\n", screenshot_path);
    if (verbose)
        std::fprintf(stderr,
                     "first_frame: %s, pid %d; map %.1f ms, first frame %.1f ms (%d one-colour"
                     " reports before); VmHWM %ld KiB, VmRSS %ld KiB\n",
                     describe(display, mapped).c_str(), int(program), mapped_at - started,
                     frame_at - started, blank_reports, memory.peak_kib, memory.resident_kib);
    kill(program, SIGTERM);
    kill(program, SIGCONT);
    if (!wait_readable(child_fd, timeout_s * 1e3)) {
        std::fprintf(stderr, "first_frame: %s did not end, its process group killed\n", argv[first]);
        kill_group(child);
    } else {
        waitpid(child, nullptr, 0);
    }
    if (log_path) {
        char line[512];
        const int length = std::snprintf(
            line, sizeof line,
            "{\"program\": \"%s\", \"map_ms\": %.3f, \"first_damage_ms\": %.3f, "
            "\"frame_ms\": %.3f, \"blank_reports\": %d, \"vm_hwm_kib\": %ld, "
            "\"vm_rss_kib\": %ld, \"damage\": [%d, %d, %d, %d]}\n",
            argv[first], mapped_at - started, damaged_at - started, frame_at - started,
            blank_reports, memory.peak_kib, memory.resident_kib, damaged.x, damaged.y,
            damaged.width, damaged.height);
        const int fd = open(log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, line, size_t(length)) != length || close(fd) != 0) {
            std::fprintf(stderr, "first_frame: cannot append to %s: %s\n", log_path,
                         std::strerror(errno));
            return kNoLog;
        }
    }
    return 0;
}
