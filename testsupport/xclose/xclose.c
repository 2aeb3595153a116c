/* Asks X windows to close as a window manager does when the user clicks a
 * window's close button: a WM_DELETE_WINDOW message of the WM_PROTOCOLS kind.
 * The virtual displays of the tests run no window manager.
 *   xclose WINDOW-ID...   (decimal or 0x hexadecimal, as xdotool prints them) */
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: xclose WINDOW-ID...\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "xclose: cannot open the display\n");
        return 1;
    }
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        char* end = NULL;
        Window window = (Window)strtoul(argv[i], &end, 0);
        if (end == argv[i] || *end != '\0' || window == 0) {
            fprintf(stderr, "xclose: not a window id: %s\n", argv[i]);
            status = 2;
            continue;
        }
        XEvent event = {0};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)deleteWindow;
        event.xclient.data.l[1] = CurrentTime;
        if (!XSendEvent(display, window, False, NoEventMask, &event)) {
            fprintf(stderr, "xclose: cannot send to window %s\n", argv[i]);
            status = 1;
        }
    }
    XSync(display, False);
    XCloseDisplay(display);
    return status;
}
