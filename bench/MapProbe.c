/* Preloaded into a program by bench_desktop: tells the bench, through the descriptor named by
   BENCH_PROBE_FD, each time the program maps a window onto the X screen (one byte each: its
   first window, then a pop-up opened in it). Both programs that the bench compares are timed
   by this same signal. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>
#include <xcb/xcb.h>

xcb_void_cookie_t xcb_map_window(xcb_connection_t* connection, xcb_window_t window)
{
    static xcb_void_cookie_t (*real)(xcb_connection_t*, xcb_window_t);
    if (real == NULL)
        real = (xcb_void_cookie_t(*)(xcb_connection_t*, xcb_window_t))dlsym(RTLD_NEXT,
                                                                            "xcb_map_window");
    xcb_void_cookie_t cookie = real(connection, window);
    const char* fd = getenv("BENCH_PROBE_FD");
    if (fd != NULL) {
        xcb_flush(connection);
        char mapped = 'm';
        (void)!write(atoi(fd), &mapped, 1);
    }
    return cookie;
}
