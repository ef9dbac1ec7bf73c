// Pages that end a request: the alert-and-back refusal and the history,
// redirect and close pages. Each prints its own header and exits; messages
// and addresses are escaped for the script or attribute they stand in.
#pragma once

// Shows the formatted message as an alert, then goes back one page; exit 1.
[[noreturn]] void xGoback(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Moves steps pages through the history (negative: back), with an optional
// alert; exit 0.
[[noreturn]] void go2history(int steps, const char* message = nullptr);

// Sends the browser to url through a refresh; steps (when not 0) and the
// message are run as a script as well; exit 0.
[[noreturn]] void go2metapage(const char* url, int steps = 0, const char* message = nullptr);

// Moves steps pages through the history and sets the location to url, with
// an optional alert; exit 0.
[[noreturn]] void go2page(const char* url, int steps, const char* message = nullptr);

// Closes the window, with an optional alert on loading; exit 0.
[[noreturn]] void go2exit(const char* message = nullptr);
