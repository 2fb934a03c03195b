#include <cstdio>
#include <iostream>

#include "det.h"

int main() {
    int n = 0;  // kept when the input holds no number at all
    std::cin >> n;
    // The answer is the whole job: if it cannot be written, say so and fail.
    if (!(std::cout << det(n) << std::flush)) {
        std::perror("nearest-factorial: cannot write the answer");
        return 1;
    }
    return 0;
}
