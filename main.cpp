#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

// How a terminal hands over what is typed: a line a read, or each key as it comes (by_keys);
// whether a read may then find nothing before a key comes; and the bytes that end a line.
struct Typing {
    bool by_keys;
    bool reads_may_find_nothing;
    std::string line_ends;
};

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// Under the UCRT a process started with no standard input handle has fileno -2.
static int input_fd() { return _fileno(stdin); }
// A console is what the console API says is one.  _isatty is true of every character device,
// NUL among them, which is an empty file to read, not a line to wait for.
static bool is_terminal(int fd) {
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}
// A console hands over a line a read, ended by a line feed, as cmd and PowerShell leave it
// (ENABLE_LINE_INPUT).
static bool typing_at(int /*fd*/, Typing& typing) {
    typing = {false, false, "\n"};
    return true;
}
static bool wait_for_input(int /*fd*/) { return true; }
static long read_some(int fd, char* into, unsigned size) { return _read(fd, into, size); }
// Text mode would look past a CR for an LF, taking the next reader's byte.
static void read_bytes(int fd) { (void)_setmode(fd, _O_BINARY); }
// Only a disk file seeks: a pipe's or a device's position is undefined on Windows.
static long long position(int fd) {
    const bool disk = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_DISK;
    return disk ? _lseeki64(fd, 0, SEEK_CUR) : -1;
}
static bool seek(int fd, long long to) { return _lseeki64(fd, to, SEEK_SET) >= 0; }
#else
#include <poll.h>
#include <unistd.h>
#ifdef __wasi__
// WASI cannot ask a terminal for its settings: keys are taken one at a time, each waited for,
// and Enter may send either byte.  Ctrl-D in the middle of a line then ends it only when pressed
// again, and where poll waits for more than one key (stty min 2) the answer waits for one more.
static bool typing_at(int /*fd*/, Typing& typing) {
    typing = {true, true, "\n\r"};
    return true;
}
#else
#include <termios.h>
// As the terminal's settings say: whole lines, a read taking at most one (canonical mode), or
// each key as it comes (stty -icanon, raw, or extproc, where another program edits the line),
// where with min 0 a read may find nothing before a key comes; and the bytes that end a line: a
// line feed, in canonical mode the eol characters too, and otherwise a CR where the terminal
// does not make it one (ICRNL off, as in raw mode, or extproc, which hands over bytes as they
// come).  A terminal that has hung up has no settings to read (EIO).
static bool typing_at(int fd, Typing& typing) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return false;
    bool lines = (settings.c_lflag & ICANON) != 0;
    bool cr_made_lf = (settings.c_iflag & ICRNL) != 0;
#ifdef EXTPROC
    if ((settings.c_lflag & EXTPROC) != 0) lines = cr_made_lf = false;
#endif
    typing = {!lines, !lines && settings.c_cc[VMIN] == 0, "\n"};
    if (lines) {
        for (const cc_t c : {settings.c_cc[VEOL], settings.c_cc[VEOL2]}) {
            if (c != _POSIX_VDISABLE) typing.line_ends += static_cast<char>(c);
        }
    } else if (!cr_made_lf) {
        typing.line_ends += '\r';
    }
    return true;
}
#endif
// Waits until there is something to read; fails as a read would (EIO) if the terminal has hung
// up, where reads find nothing for ever.
static bool wait_for_input(int fd) {
    pollfd input{fd, POLLIN, 0};
    int ready = 0;
    do ready = poll(&input, 1, -1);
    while (ready < 0 && errno == EINTR);
    if (ready < 0) return false;
    if ((input.revents & (POLLHUP | POLLERR)) != 0) {
        errno = EIO;
        return false;
    }
    return true;
}
static int input_fd() { return STDIN_FILENO; }
// One that has hung up is a terminal still, though it answers every question with EIO.
static bool is_terminal(int fd) { return isatty(fd) != 0 || errno == EIO; }
static long read_some(int fd, char* into, unsigned size) { return read(fd, into, size); }
static void read_bytes(int /*fd*/) {}
static long long position(int fd) { return lseek(fd, 0, SEEK_CUR); }
static bool seek(int fd, long long to) { return lseek(fd, static_cast<off_t>(to), SEEK_SET) >= 0; }
#endif

#include "det.h"

// What >> skips before a number, in the classic locale.
constexpr std::string_view white_space = " \t\n\v\f\r";

// A line typed at a terminal is ours whole, however long, so that nothing of it is left for the
// shell, and a line typed ahead is left alone; lines of white space alone are skipped, as >>
// skips them.  In canonical mode a read takes at most one line: one that fills the buffer may
// leave more of it, and one that ends without a line end is the end of input (Ctrl-D) typed
// mid-line, which ends the run.  Where the terminal hands over keys as they come, they are read
// one at a time, so as not to take the next line, up to the byte that Enter sends; where a read
// may find nothing, each is waited for, so that a read of nothing is the end of input there too.
// A read of nothing may also be a hang-up between two reads, which leaves no settings to read.
static bool read_typed_line(int fd, std::string& line) {
    Typing typing;
    if (!typing_at(fd, typing)) return false;
    char chunk[4096];
    const long size = typing.by_keys ? 1 : static_cast<long>(sizeof chunk);
    bool blank = true;
    for (;;) {
        if (typing.reads_may_find_nothing && !wait_for_input(fd)) return false;
        const long got = read_some(fd, chunk, static_cast<unsigned>(size));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || (got == 0 && !typing_at(fd, typing))) return false;
        const std::string_view piece(chunk, static_cast<std::size_t>(got));
        line += piece;
        blank = blank && piece.find_first_not_of(white_space) == std::string_view::npos;
        const bool ended = got > 0 && typing.line_ends.find(piece.back()) != std::string::npos;
        if (ended ? !blank : got < size) return true;
    }
}

// A file that can seek is read in blocks, and its offset then set back to just past the character
// that ends the number, where >> reading a byte at a time leaves it for the next reader.
static bool read_file(int fd, long long start, int& n) {
    std::string text;  // from the first character that is not white space
    long long skipped = 0;
    std::size_t end = 0;  // of the sign and the digits that text starts with
    char chunk[4096];
    for (;;) {
        const long got = read_some(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        std::string_view piece(chunk, static_cast<std::size_t>(got));
        if (text.empty()) {
            const std::size_t first = piece.find_first_not_of(white_space);
            skipped += static_cast<long long>(std::min(first, piece.size()));
            if (first == std::string_view::npos) continue;
            piece.remove_prefix(first);
        }
        text += piece;
        if (end == 0 && (text[0] == '+' || text[0] == '-')) end = 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end < text.size()) break;
    }
    std::istringstream(text) >> n;
    return seek(fd, start + skipped + static_cast<long long>(std::min(end + 1, text.size())));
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
        read_bytes(fd);
        const long long start = position(fd);
        if (start >= 0) {
            input_read = read_file(fd, start, n);
        } else {
            // A pipe may hold more for the next reader: unbuffered, the read takes only the
            // number and the one character that ends it.  Should setvbuf fail, the input is only
            // read ahead, as it would be without it.
            (void)std::setvbuf(stdin, nullptr, _IONBF, 0);
            std::cin >> n;
            input_read = std::ferror(stdin) == 0;
        }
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
