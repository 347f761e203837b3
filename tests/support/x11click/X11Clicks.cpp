// Clicks of a pointer button, sent the way a user's double-click reaches the X server: the
// pointer moved to a point, then press, release, press, release... as XTest requests in
// one write, each after the first waiting on the server itself (XTestFakeButtonEvent's
// delay, in milliseconds of the server's clock). The server stamps each event when it
// takes it, so the presses of a double-click are as far apart as the delays say, however
// late this program or the client under test gets the processor; two xdotool runs (or one
// that sleeps between its clicks) let a busy machine stretch them past the double-click
// time. Keys typed right after the last release go in the same write (--keys): the
// server takes them as it takes the release, 0 ms after it. It returns once the server has
// taken the last event.
//
//   zek_x11_clicks [--window WINDOW] X Y [--count N] [--delay MS] [--button B] [--keys KEYS]
//
// X and Y are within WINDOW (an X window id, decimal or 0x-hex) when one is given, else on
// the root window. --count: the clicks (2, a double-click; 1 to 3), --delay: between one
// event and the next (30 ms; the presses of a double-click are then 60 ms apart),
// --button: the pointer button (1). --keys: keys typed after the clicks with no delay, as
// words of keysym names apart by spaces, the keys of a word held together ("Shift_L+p 0 1
// Return": P, 0, 1, Return). Status 0 when the server took every event, 1 when it could
// not (no display, no XTest, an X error, a keysym the keyboard lacks), 2 on wrong
// arguments.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool gXError = false;

int noteError(Display*, XErrorEvent*)
{
    gXError = true;
    return 0;
}

int usage()
{
    std::fputs("usage: zek_x11_clicks [--window WINDOW] X Y [--count N] [--delay MS] [--button B] [--keys KEYS]\n",
               stderr);
    return 2;
}

// A whole number from text, or false.
bool number(const char* text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 0);
    return end != text && *end == '\0';
}

} // namespace

int main(int argc, char** argv)
{
    long window = 0;
    long count = 2;
    long delay = 30;
    long button = 1;
    long point[2] = {0, 0};
    int points = 0;
    std::string keys;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--keys") {
            if (i + 1 == argc)
                return usage();
            keys = argv[++i];
            continue;
        }
        long* option = argument == "--window" ? &window
                       : argument == "--count" ? &count
                       : argument == "--delay" ? &delay
                       : argument == "--button" ? &button
                                                : nullptr;
        if (option) {
            if (i + 1 == argc || !number(argv[++i], *option))
                return usage();
        } else if (points < 2 && number(argv[i], point[points])) {
            ++points;
        } else {
            return usage();
        }
    }
    if (points != 2 || count < 1 || count > 3 || delay < 0 || delay > 1000 || button < 1 || button > 5)
        return usage();

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("zek_x11_clicks: cannot open the display\n", stderr);
        return 1;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fputs("zek_x11_clicks: the server has no XTest\n", stderr);
        XCloseDisplay(display);
        return 1;
    }
    XSetErrorHandler(noteError);
    // The keys' codes, each word's in the order they go down.
    std::vector<std::vector<KeyCode>> words;
    std::istringstream wordsIn(keys);
    for (std::string word; wordsIn >> word;) {
        std::vector<KeyCode>& codes = words.emplace_back();
        std::istringstream namesIn(word);
        for (std::string name; std::getline(namesIn, name, '+');) {
            const KeySym keysym = XStringToKeysym(name.c_str());
            const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
            if (code == 0) {
                std::fprintf(stderr, "zek_x11_clicks: no key for '%s'\n", name.c_str());
                XCloseDisplay(display);
                return 1;
            }
            codes.push_back(code);
        }
    }
    const Window root = DefaultRootWindow(display);
    int x = static_cast<int>(point[0]);
    int y = static_cast<int>(point[1]);
    if (window != 0) {
        Window child = 0;
        if (!XTranslateCoordinates(display, static_cast<Window>(window), root, x, y, &x, &y, &child) || gXError) {
            std::fprintf(stderr, "zek_x11_clicks: no window 0x%lx\n", static_cast<unsigned long>(window));
            XCloseDisplay(display);
            return 1;
        }
    }
    // Everything below goes in one write, taken by the server in order: the press lands
    // where the motion put the pointer, and each delay runs on the server's side.
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    const auto pause = static_cast<unsigned long>(delay);
    for (long click = 0; click < count; ++click) {
        XTestFakeButtonEvent(display, static_cast<unsigned int>(button), True, click == 0 ? CurrentTime : pause);
        XTestFakeButtonEvent(display, static_cast<unsigned int>(button), False, pause);
    }
    for (const std::vector<KeyCode>& codes : words) {
        for (KeyCode code : codes)
            XTestFakeKeyEvent(display, code, True, CurrentTime);
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            XTestFakeKeyEvent(display, *code, False, CurrentTime);
    }
    // The reply comes once the server has run every request before it, delays included.
    XSync(display, False);
    const bool failed = gXError;
    XCloseDisplay(display);
    if (failed)
        std::fputs("zek_x11_clicks: the server refused an event\n", stderr);
    return failed ? 1 : 0;
}
