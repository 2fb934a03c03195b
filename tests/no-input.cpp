// Starts PROGRAM with no standard input handle at all, as a service or a window may start a
// console program, its output and errors this one's, and exits with its status (2 when it
// cannot be started).  Usage: no-input PROGRAM.exe
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nullptr;
    start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (CreateProcessA(argv[1], nullptr, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                       &process) == 0) {
        return 2;
    }
    DWORD status = 2;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
