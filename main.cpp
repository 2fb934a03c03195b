#include <cerrno>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
// Under the UCRT a process started with no standard input handle has fileno -2.
static int input_fd() { return _fileno(stdin); }
static bool is_terminal(int fd) { return _isatty(fd) != 0; }
static long read_some(int fd, char* into, unsigned size) { return _read(fd, into, size); }
// Text mode would look past a CR for an LF, taking the next reader's byte.
static void read_bytes(int fd) { (void)_setmode(fd, _O_BINARY); }
#else
#include <unistd.h>
static int input_fd() { return STDIN_FILENO; }
static bool is_terminal(int fd) { return isatty(fd) != 0; }
static long read_some(int fd, char* into, unsigned size) { return read(fd, into, size); }
static void read_bytes(int /*fd*/) {}
#endif

#include "det.h"

// A line typed at a terminal is ours whole, however long, so that nothing after the number is
// left for the shell; lines of white space alone are skipped, as >> skips them.  A terminal hands
// over at most a line per read: a read that fills the buffer may leave more of it, and one that
// ends without a line end is the end of input (Ctrl-D) typed mid-line, which ends the run.
static bool read_typed_line(int fd, std::string& line) {
    char chunk[4096];
    for (;;) {
        const long got = read_some(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        line.append(chunk, static_cast<std::size_t>(got));
        const bool ended = got > 0 && chunk[got - 1] == '\n';
        const bool blank = line.find_first_not_of(" \t\n\v\f\r") == std::string::npos;
        if (ended ? !blank : got < static_cast<long>(sizeof chunk)) return true;
    }
}

int main() {
    int n = 0;  // kept when the input holds no number at all
    const int fd = input_fd();
    bool input_read = false;
    if (fd < 0) {
        errno = EBADF;  // no standard input at all, as if it were closed
    } else if (is_terminal(fd)) {
        std::string line;
        input_read = read_typed_line(fd, line);
        std::istringstream(line) >> n;
    } else {
        // A pipe or a file may hold more for the next reader: unbuffered, the read takes only
        // the number and the one character that ends it.  Should setvbuf fail, the input is
        // only read ahead, as it would be without it.
        read_bytes(fd);
        (void)std::setvbuf(stdin, nullptr, _IONBF, 0);
        std::cin >> n;
        input_read = std::ferror(stdin) == 0;
    }
    // An answer to input that could not be read would be made up; one that cannot be written is
    // lost.  Either way, say why and fail.
    if (!input_read) {
        std::perror("nearest-factorial: cannot read the input");
        return 1;
    }
    if (!(std::cout << det(n) << std::flush)) {
        std::perror("nearest-factorial: cannot write the answer");
        return 1;
    }
    return 0;
}
