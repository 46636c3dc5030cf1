// How long a program's windows keep the operator waiting: pings each given top-level window
// every interval with the window manager's ping (_NET_WM_PING), which the program answers from
// its event loop, and counts the stalls: a run of pings answered later than a threshold is one
// stall, as long as its first ping waited. Run beside an idle copy of the program, pinged in the
// same period, the machine's own stalls can be told from the program's.
//
//   portiva-bench-ping --seconds N [--interval 20] [--threshold 50] WINDOW...
//
// WINDOW is an X window id (decimal or 0x hex, as xdotool prints it). Prints one line per window:
// "<window>: pings P, answered A, stalls over 50 ms S, over 100 ms T, longest L ms". SIGINT or
// SIGTERM ends the period early, with the same lines.

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <poll.h>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t g_stop = 0;

void stop(int)
{
    g_stop = 1;
}

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return a;
}

struct Window {
    xcb_window_t id = 0;
    std::map<uint32_t, Clock::time_point> waiting; // ping number: when sent
    int pings = 0;
    int answered = 0;
    double threshold = 50;
    // The stall going on: the longest wait of its pings so far (0: none).
    double stall = 0;
    std::vector<double> stalls;

    void answer(uint32_t number, Clock::time_point now)
    {
        const auto it = waiting.find(number);
        if (it == waiting.end())
            return;
        const double waited = msBetween(it->second, now);
        waiting.erase(it);
        ++answered;
        if (waited > threshold) {
            stall = std::max(stall, waited);
        } else if (stall > 0) {
            stalls.push_back(stall);
            stall = 0;
        }
    }
    void end(Clock::time_point now)
    {
        // Pings never answered belong to a stall that lasts until now.
        for (const auto &[number, sent] : waiting)
            stall = std::max(stall, msBetween(sent, now));
        if (stall > 0)
            stalls.push_back(stall);
        stall = 0;
    }
};

} // namespace

int main(int argc, char **argv)
{
    double seconds = 0, interval = 20, threshold = 50;
    std::vector<Window> windows;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--seconds" || a == "--interval" || a == "--threshold") && i + 1 < argc) {
            const double v = std::atof(argv[++i]);
            (a == "--seconds" ? seconds : a == "--interval" ? interval : threshold) = v;
        } else {
            Window w;
            w.id = xcb_window_t(std::strtoul(argv[i], nullptr, 0));
            windows.push_back(w);
        }
    }
    if (windows.empty() || seconds <= 0 || interval <= 0) {
        std::fprintf(stderr, "usage: portiva-bench-ping --seconds N [--interval 20] "
                             "[--threshold 50] WINDOW...\n");
        return 2;
    }
    for (Window &w : windows)
        w.threshold = threshold;
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "portiva-bench-ping: no display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    // The answers go to the root window, to whoever listens for its own structure notices.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(c, "_NET_WM_PING");
    xcb_flush(c);

    std::signal(SIGINT, stop);
    std::signal(SIGTERM, stop);
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    uint32_t number = 0x40000000; // apart from the window manager's own time stamps
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        Clock::time_point now = Clock::now();
        if (g_stop || msBetween(start, now) >= seconds * 1000)
            break;
        if (now >= next) {
            ++number;
            for (Window &w : windows) {
                xcb_client_message_event_t e{};
                e.response_type = XCB_CLIENT_MESSAGE;
                e.format = 32;
                e.window = w.id;
                e.type = protocols;
                e.data.data32[0] = ping;
                e.data.data32[1] = number;
                e.data.data32[2] = w.id;
                xcb_send_event(c, 0, w.id, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char *>(&e));
                w.waiting[number] = now;
                ++w.pings;
            }
            xcb_flush(c);
            next += std::chrono::microseconds(int64_t(interval * 1000));
        }
        const int wait = std::max(0, int(msBetween(Clock::now(), next)));
        poll(&fd, 1, wait);
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            now = Clock::now();
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *m = reinterpret_cast<xcb_client_message_event_t *>(event);
                if (m->type == protocols && m->data.data32[0] == ping) {
                    for (Window &w : windows) {
                        if (w.id == m->data.data32[2])
                            w.answer(m->data.data32[1], now);
                    }
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "portiva-bench-ping: the display went away\n");
            return 1;
        }
    }
    const Clock::time_point end = Clock::now();
    for (Window &w : windows) {
        w.end(end);
        const auto over = [&](double ms) {
            return std::count_if(w.stalls.begin(), w.stalls.end(),
                                 [ms](double s) { return s > ms; });
        };
        const double longest =
            w.stalls.empty() ? 0 : *std::max_element(w.stalls.begin(), w.stalls.end());
        std::printf("0x%x: pings %d, answered %d, stalls over %.0f ms %ld, over 100 ms %ld, "
                    "longest %.0f ms\n",
                    w.id, w.pings, w.answered, threshold, long(over(threshold)), long(over(100)),
                    longest);
    }
    xcb_disconnect(c);
    return 0;
}
