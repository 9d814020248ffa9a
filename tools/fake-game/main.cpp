// ostrel-fake-game: stands in for Garry's Mod in tests and demonstrations.
//
// It opens a top-level X window titled like the game, names its process like
// the game (the command name, as a game run through a compatibility layer
// shows it), and repaints a moving pattern with a frame counter. The counter
// is drawn as a row of black and white cells that a test can read back from
// a captured video:
//
//   cell 0 always white, cells 1..16 the counter's bits (most significant
//   first, modulo 65536), cell 17 always black; each cell 24 x 24 pixels, one
//   every 32 pixels from (16, 16) of the window.
//
// Every frame is drawn into a pixmap and copied to the window in one
// request, so a reader never sees half of one frame and half of the next.
//
// With --clock-counter MS the counter shows the time since the program
// started, in steps of MS milliseconds, instead of the frames drawn: a test
// can then read from a video which moment of the game a frame shows, even
// when a loaded machine makes the game skip frames.
//
// With --counter-picture the whole picture follows the counter rather than
// the frames drawn, so two frames differ exactly when their counters do;
// with --clock-counter the game then shows a fixed rate of distinct
// pictures however often a loaded machine lets it draw.
//
// With --render-counters no window is opened: the program reads counters
// from standard input, one a line, and writes for each the picture the game
// shows at that counter (with --counter-picture) as raw BGRA of --size to
// standard output, at most --fps of them a second. A benchmark feeds an encoder these to compare it with a
// capture of the window on exactly the same pictures.
//
// The window id is printed on standard output (0x...) once the window is
// mapped and its first frame is on the server, so a capture started on
// that line never sees the window before the game has drawn.
// With --report-clicks every button press in the window is printed too, as
// "click BUTTON X Y" (window coordinates), so a test can tell whether a
// click reached the game or was taken by a window above it.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct Options {
    std::string title = "Garry's Mod";
    std::string comm = "hl2_linux";
    int width = 800;
    int height = 600;
    int x = 100;
    int y = 80;
    double fps = 60;
    double close_after = 0;  // seconds; 0 runs until closed
    bool still = false;      // paint once and never change
    bool report_clicks = false;
    int clock_step_ms = 0;  // 0: the counter counts frames
    bool counter_picture = false;
    bool render_counters = false;
};

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: ostrel-fake-game [--title TEXT] [--comm NAME] [--size WxH] [--position X,Y]\n"
                 "                        [--fps N] [--close-after SECONDS] [--still] [--report-clicks]\n"
                 "                        [--clock-counter MS] [--counter-picture] [--render-counters]\n");
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (a == "--title") {
            o.title = next();
        } else if (a == "--comm") {
            o.comm = next();
        } else if (a == "--size") {
            if (std::sscanf(next().c_str(), "%dx%d", &o.width, &o.height) != 2) usage();
        } else if (a == "--position") {
            if (std::sscanf(next().c_str(), "%d,%d", &o.x, &o.y) != 2) usage();
        } else if (a == "--fps") {
            o.fps = std::atof(next().c_str());
        } else if (a == "--close-after") {
            o.close_after = std::atof(next().c_str());
        } else if (a == "--still") {
            o.still = true;
        } else if (a == "--report-clicks") {
            o.report_clicks = true;
        } else if (a == "--clock-counter") {
            o.clock_step_ms = std::atoi(next().c_str());
            if (o.clock_step_ms <= 0) usage();
        } else if (a == "--counter-picture") {
            o.counter_picture = true;
        } else if (a == "--render-counters") {
            o.render_counters = true;
        } else {
            usage();
        }
    }
    if (o.width < 1 || o.height < 1 || o.fps <= 0) usage();
    return o;
}

unsigned long rgb(int r, int g, int b) {
    return (static_cast<unsigned long>(r) << 16) | (static_cast<unsigned long>(g) << 8) | static_cast<unsigned long>(b);
}

void paint(Display* d, Pixmap target, GC gc, const Options& o, unsigned frame, unsigned counter) {
    if (o.counter_picture) frame = counter;
    // Diagonal-looking colour bands that move every frame.
    const int band = 40;
    int shift = static_cast<int>(frame * 4 % (band * 6));
    for (int x = -band * 6; x < o.width + band * 6; x += band) {
        int index = ((x + shift) / band) % 6;
        if (index < 0) index += 6;
        static const unsigned long colours[6] = {rgb(200, 40, 40),  rgb(40, 160, 60),  rgb(40, 70, 200),
                                                 rgb(200, 170, 30), rgb(150, 40, 160), rgb(30, 160, 170)};
        XSetForeground(d, gc, colours[index]);
        XFillRectangle(d, target, gc, x + shift % band, 0, band, static_cast<unsigned>(o.height));
    }
    // A white square sweeping across.
    int sweep = static_cast<int>(frame * 6 % static_cast<unsigned>(o.width + 80)) - 80;
    XSetForeground(d, gc, rgb(255, 255, 255));
    XFillRectangle(d, target, gc, sweep, o.height / 2, 80, 80);

    // The counter strip on a grey panel.
    XSetForeground(d, gc, rgb(64, 64, 64));
    XFillRectangle(d, target, gc, 8, 8, 18 * 32 + 16, 40);
    for (int cell = 0; cell < 18; ++cell) {
        bool white;
        if (cell == 0) {
            white = true;
        } else if (cell == 17) {
            white = false;
        } else {
            white = ((counter & 0xFFFFu) >> (16 - cell)) & 1u;
        }
        XSetForeground(d, gc, white ? rgb(255, 255, 255) : rgb(0, 0, 0));
        XFillRectangle(d, target, gc, 16 + cell * 32, 16, 24, 24);
    }
    std::string text = "frame " + std::to_string(counter);
    XSetForeground(d, gc, rgb(255, 255, 255));
    XDrawString(d, target, gc, 16, 64, text.c_str(), static_cast<int>(text.size()));
}

// Pictures for the counters on standard input, as raw BGRA on standard
// output; the pixels are what a capture of the window at the same counter
// reads, the same drawing into a pixmap of the same depth.
int render_counters(Display* d, Window root, const Options& o) {
    const int screen = DefaultScreen(d);
    GC gc = XCreateGC(d, root, 0, nullptr);
    Pixmap back = XCreatePixmap(d, root, static_cast<unsigned>(o.width), static_cast<unsigned>(o.height),
                                static_cast<unsigned>(DefaultDepth(d, screen)));
    const std::size_t row_bytes = static_cast<std::size_t>(o.width) * 4;
    std::string frame;
    (void)fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
    // No faster than --fps, as a capture at that rate hands frames over: an
    // encoder fed in bursts works in fewer, larger steps.
    const auto period =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / o.fps));
    auto next = std::chrono::steady_clock::now();
    int status = 0;
    for (unsigned long counter = 0; status == 0 && std::scanf("%lu", &counter) == 1;) {
        std::this_thread::sleep_until(next);
        next = std::max(next + period, std::chrono::steady_clock::now() - period);
        paint(d, back, gc, o, static_cast<unsigned>(counter), static_cast<unsigned>(counter));
        XImage* image = XGetImage(d, back, 0, 0, static_cast<unsigned>(o.width), static_cast<unsigned>(o.height),
                                  AllPlanes, ZPixmap);
        if (image == nullptr || image->bits_per_pixel != 32) {
            std::fprintf(stderr, "ostrel-fake-game: the screen is not 32 bits a pixel\n");
            status = 1;
        } else {
            frame.clear();
            for (int y = 0; y < o.height; ++y) {
                frame.append(
                    image->data + static_cast<std::size_t>(y) * static_cast<std::size_t>(image->bytes_per_line),
                    row_bytes);
            }
            // Whole frames into a deep pipe, as the recorder hands them to
            // its encoder: the reader's share then matches the recorder's.
            for (std::size_t done = 0; done < frame.size() && status == 0;) {
                const ssize_t n = write(STDOUT_FILENO, frame.data() + done, frame.size() - done);
                if (n > 0) {
                    done += static_cast<std::size_t>(n);
                } else if (n < 0 && errno != EINTR) {
                    status = 1;
                }
            }
        }
        if (image != nullptr) XDestroyImage(image);
    }
    XFreePixmap(d, back);
    XFreeGC(d, gc);
    XCloseDisplay(d);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parse(argc, argv);
    using clock = std::chrono::steady_clock;
    // Set again when the window is announced: the zero of the clock counter
    // and of --close-after. The first frame, drawn before, shows 0.
    auto start = clock::now();
    auto counter_at = [&](unsigned frame) -> unsigned {
        if (o.clock_step_ms == 0 || frame == 0) return frame;
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
        return static_cast<unsigned>(std::max<long long>(elapsed, 0) / o.clock_step_ms);
    };
    // The command name is what /proc/PID/comm shows (15 bytes at most).
    prctl(PR_SET_NAME, o.comm.c_str(), 0, 0, 0);

    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "ostrel-fake-game: cannot open the display\n");
        return 1;
    }
    int screen = DefaultScreen(d);
    Window root = RootWindow(d, screen);
    if (o.render_counters) return render_counters(d, root, o);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(d, screen);
    attributes.event_mask = ExposureMask | StructureNotifyMask | (o.report_clicks ? ButtonPressMask : 0);
    Window w = XCreateWindow(d, root, o.x, o.y, static_cast<unsigned>(o.width), static_cast<unsigned>(o.height), 0,
                             CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);

    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
    Atom net_wm_pid = XInternAtom(d, "_NET_WM_PID", False);
    Atom wm_delete = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XChangeProperty(d, w, net_wm_name, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(o.title.data()),
                    static_cast<int>(o.title.size()));
    XChangeProperty(d, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(o.title.data()), static_cast<int>(o.title.size()));
    long pid = static_cast<long>(getpid());
    XChangeProperty(d, w, net_wm_pid, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    XClassHint class_hint{const_cast<char*>("hl2_linux"), const_cast<char*>("hl2_linux")};
    XSetClassHint(d, w, &class_hint);
    XSizeHints size_hints{};
    size_hints.flags = USPosition | USSize;
    size_hints.x = o.x;
    size_hints.y = o.y;
    size_hints.width = o.width;
    size_hints.height = o.height;
    XSetWMNormalHints(d, w, &size_hints);
    XSetWMProtocols(d, w, &wm_delete, 1);

    GC gc = XCreateGC(d, w, 0, nullptr);
    Pixmap back = XCreatePixmap(d, w, static_cast<unsigned>(o.width), static_cast<unsigned>(o.height),
                                static_cast<unsigned>(DefaultDepth(d, screen)));
    // A window manager that is still starting can lose the request (openbox
    // has, on a loaded machine: the window stayed unmapped and unmanaged),
    // so the request is made again while no map has come.
    XMapWindow(d, w);
    XFlush(d);
    for (bool mapped = false; !mapped;) {
        if (XPending(d) == 0) {
            pollfd connection{ConnectionNumber(d), POLLIN, 0};
            if (poll(&connection, 1, 2000) == 0) {
                std::fprintf(stderr, "ostrel-fake-game: not mapped yet; asking again\n");
                XMapWindow(d, w);
                XFlush(d);
                continue;
            }
        }
        XEvent e;
        XNextEvent(d, &e);
        mapped = e.type == MapNotify;
    }

    const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / o.fps));
    auto next = clock::now();
    unsigned frame = 0;
    int width = o.width, height = o.height;
    paint(d, back, gc, o, frame, counter_at(frame));
    XCopyArea(d, back, w, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0);
    // Only once the server has drawn the first frame: a capture that starts
    // on our word must find the game's picture, not an empty window.
    XSync(d, False);
    start = clock::now();
    next = start;
    std::printf("0x%lx\n", w);
    std::fflush(stdout);
    for (;;) {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == wm_delete) {
                XFreePixmap(d, back);
                XFreeGC(d, gc);
                XCloseDisplay(d);
                return 0;
            }
            if (e.type == ConfigureNotify && (e.xconfigure.width != width || e.xconfigure.height != height)) {
                width = e.xconfigure.width;
                height = e.xconfigure.height;
                o.width = width;
                o.height = height;
                XFreePixmap(d, back);
                back = XCreatePixmap(d, w, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                     static_cast<unsigned>(DefaultDepth(d, screen)));
                paint(d, back, gc, o, frame, counter_at(frame));
            }
            if (e.type == ButtonPress) {
                std::printf("click %u %d %d\n", e.xbutton.button, e.xbutton.x, e.xbutton.y);
                std::fflush(stdout);
            }
            if (e.type == Expose && e.xexpose.count == 0) {
                XCopyArea(d, back, w, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0);
            }
        }
        auto now = clock::now();
        if (o.close_after > 0 && now - start >= std::chrono::duration<double>(o.close_after)) break;
        if (!o.still && now >= next) {
            ++frame;
            paint(d, back, gc, o, frame, counter_at(frame));
            XCopyArea(d, back, w, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0);
            XFlush(d);
            next += period;
            if (next < now) next = now + period;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    XFreePixmap(d, back);
    XFreeGC(d, gc);
    XCloseDisplay(d);
    return 0;
}
