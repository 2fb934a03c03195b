#include <cstdio>
#include <iostream>
#ifdef _WIN32
#include <io.h>
static bool at_terminal() { return _isatty(_fileno(stdin)) != 0; }
#else
#include <unistd.h>
static bool at_terminal() { return isatty(STDIN_FILENO) != 0; }
#endif

#include "det.h"

int main() {
    // A pipe or a file may hold more for the next reader: unbuffered, the read takes only the
    // number and the one character that ends it.  A line typed at a terminal is ours whole, so
    // that nothing after the number is left for the shell to run.  Should setvbuf fail, the
    // input is only read ahead, as it would be without it.
    if (!at_terminal()) (void)std::setvbuf(stdin, nullptr, _IONBF, 0);
    int n = 0;  // kept when the input holds no number at all
    std::cin >> n;
    // The answer is the whole job: if it cannot be written, say so and fail.
    if (!(std::cout << det(n) << std::flush)) {
        std::perror("nearest-factorial: cannot write the answer");
        return 1;
    }
    return 0;
}
